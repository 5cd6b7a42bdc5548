#include "orvanel/data/records/folding.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <array>
#include <utility>

#include "base/ascii.h"
#include "base/utf.h"

namespace orvanel::records {

namespace {

// The letters that folding turns into plain Latin letters.
struct Fold {
  char32_t from;
  const char* to;
};
constexpr Fold kFolds[] = {
    {U'à', "a"}, {U'á', "a"}, {U'â', "a"},  {U'ã', "a"},  {U'ä', "a"},  {U'å', "a"}, {U'ā', "a"},
    {U'ă', "a"}, {U'ą', "a"}, {U'ǎ', "a"},  {U'æ', "ae"}, {U'ç', "c"},  {U'ć', "c"}, {U'ĉ', "c"},
    {U'ċ', "c"}, {U'č', "c"}, {U'ð', "d"},  {U'ď', "d"},  {U'đ', "d"},  {U'è', "e"}, {U'é', "e"},
    {U'ê', "e"}, {U'ë', "e"}, {U'ē', "e"},  {U'ĕ', "e"},  {U'ė', "e"},  {U'ę', "e"}, {U'ě', "e"},
    {U'ĝ', "g"}, {U'ğ', "g"}, {U'ġ', "g"},  {U'ģ', "g"},  {U'ĥ', "h"},  {U'ħ', "h"}, {U'ì', "i"},
    {U'í', "i"}, {U'î', "i"}, {U'ï', "i"},  {U'ĩ', "i"},  {U'ī', "i"},  {U'ĭ', "i"}, {U'į', "i"},
    {U'ı', "i"}, {U'ǐ', "i"}, {U'ĵ', "j"},  {U'ķ', "k"},  {U'ĺ', "l"},  {U'ļ', "l"}, {U'ľ', "l"},
    {U'ŀ', "l"}, {U'ł', "l"}, {U'ñ', "n"},  {U'ń', "n"},  {U'ņ', "n"},  {U'ň', "n"}, {U'ò', "o"},
    {U'ó', "o"}, {U'ô', "o"}, {U'õ', "o"},  {U'ö', "o"},  {U'ø', "o"},  {U'ō', "o"}, {U'ŏ', "o"},
    {U'ő', "o"}, {U'ǒ', "o"}, {U'œ', "oe"}, {U'ŕ', "r"},  {U'ŗ', "r"},  {U'ř', "r"}, {U'ś', "s"},
    {U'ŝ', "s"}, {U'ş', "s"}, {U'š', "s"},  {U'ș', "s"},  {U'ß', "ss"}, {U'ţ', "t"}, {U'ť', "t"},
    {U'ŧ', "t"}, {U'ț', "t"}, {U'ù', "u"},  {U'ú', "u"},  {U'û', "u"},  {U'ü', "u"}, {U'ũ', "u"},
    {U'ū', "u"}, {U'ŭ', "u"}, {U'ů', "u"},  {U'ű', "u"},  {U'ų', "u"},  {U'ǔ', "u"}, {U'ŵ', "w"},
    {U'ý', "y"}, {U'ÿ', "y"}, {U'ŷ', "y"},  {U'ź', "z"},  {U'ż', "z"},  {U'ž', "z"},
};
static_assert(std::size(kFolds) == 97);

constexpr auto kSortedFolds = [] {
  std::array<Fold, std::size(kFolds)> a{};
  for (std::size_t i = 0; i < a.size(); ++i)
    a[i] = kFolds[i];
  std::sort(a.begin(), a.end(), [](const Fold& x, const Fold& y) { return x.from < y.from; });
  return a;
}();

const char* folded_letters(char32_t c) {
  auto it = std::lower_bound(kSortedFolds.begin(), kSortedFolds.end(), c,
                             [](const Fold& f, char32_t v) { return f.from < v; });
  return it != kSortedFolds.end() && it->from == c ? it->to : nullptr;
}

bool is_dropped_mark(char32_t c) {
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) ||
         (c >= 0x1DC0 && c <= 0x1DFF) || (c >= 0x20D0 && c <= 0x20FF) ||
         (c >= 0xFE20 && c <= 0xFE2F);
}

// Full lower-case mapping of one code point, without context.
void append_lower(std::u32string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return;
  }
  UChar src[2];
  int32_t n = 0;
  U16_APPEND_UNSAFE(src, n, static_cast<UChar32>(c));
  UChar dst[8];
  UErrorCode err = U_ZERO_ERROR;
  int32_t len = u_strToLower(dst, 8, src, n, "", &err);
  if (U_FAILURE(err) || len > 8) {
    out.push_back(static_cast<char32_t>(u_tolower(static_cast<UChar32>(c))));
    return;
  }
  for (int32_t i = 0; i < len;) {
    UChar32 cp;
    U16_NEXT(dst, i, len, cp);
    out.push_back(static_cast<char32_t>(cp));
  }
}

std::u32string decode(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  std::string valid = base::is_valid_utf8(text) ? std::string() : base::sanitize_utf8(text);
  std::string_view s = valid.empty() ? text : std::string_view(valid);
  for (std::size_t i = 0; i < s.size();)
    out.push_back(base::decode_utf8(s, i));
  return out;
}

}  // namespace

std::string fold_unicode(std::string_view text) {
  // Plain ASCII only needs lower-casing (no marks, wide forms or accents).
  bool ascii = true;
  for (char c : text)
    ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) return to_lower_unicode(text);
  std::string out;
  out.reserve(text.size());
  std::u32string lower;
  for (char32_t c : decode(text)) {
    if (is_dropped_mark(c)) continue;
    if (c == 0x3000)
      c = U' ';
    else if (c >= 0xFF01 && c <= 0xFF5E)
      c -= 0xFEE0;
    lower.clear();
    append_lower(lower, c);
    for (char32_t l : lower) {
      if (const char* f = l >= 0xC0 ? folded_letters(l) : nullptr)
        out += f;
      else
        base::append_utf8(out, l);
    }
  }
  return out;
}

std::string to_lower_unicode(std::string_view text) {
  bool ascii = true;
  for (char c : text)
    ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) {
    return base::ascii_lower(text);
  }
  std::u16string src =
      base::to_utf16(base::is_valid_utf8(text) ? std::string(text) : base::sanitize_utf8(text));
  std::u16string dst(src.size() + 16, u'\0');
  UErrorCode err = U_ZERO_ERROR;
  int32_t len = u_strToLower(reinterpret_cast<UChar*>(dst.data()), static_cast<int32_t>(dst.size()),
                             reinterpret_cast<const UChar*>(src.data()),
                             static_cast<int32_t>(src.size()), "", &err);
  if (err == U_BUFFER_OVERFLOW_ERROR) {
    dst.assign(static_cast<std::size_t>(len), u'\0');
    err = U_ZERO_ERROR;
    len = u_strToLower(reinterpret_cast<UChar*>(dst.data()), static_cast<int32_t>(dst.size()),
                       reinterpret_cast<const UChar*>(src.data()), static_cast<int32_t>(src.size()),
                       "", &err);
  }
  if (U_FAILURE(err)) return std::string(text);
  dst.resize(static_cast<std::size_t>(len));
  return base::from_utf16(dst);
}

bool is_unicode_space(char32_t c) {
  return u_isUWhiteSpace(static_cast<UChar32>(c));
}

namespace {

// The code point at `i` and the byte after it; a byte that starts no valid
// sequence stands alone, as U+FFFD.
char32_t code_point_at(std::string_view text, std::size_t& i) {
  if (static_cast<unsigned char>(text[i]) < 0x80) return static_cast<unsigned char>(text[i++]);
  if (base::valid_utf8_prefix(text.substr(i, std::min<std::size_t>(4, text.size() - i))) == 0) {
    ++i;
    return 0xFFFD;
  }
  return base::decode_utf8(text, i);
}

// The code point that ends at `end` (after `begin`) and where it starts, read
// the way a walk from the front would read it.
char32_t code_point_before(std::string_view text, std::size_t begin, std::size_t& end) {
  if (static_cast<unsigned char>(text[end - 1]) < 0x80)
    return static_cast<unsigned char>(text[--end]);
  for (std::size_t k = 1; k <= 4 && k <= end - begin; ++k) {
    std::size_t at = end - k;
    if ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) continue;  // a continuation
    // A lead byte: the last code point when its sequence is valid and ends
    // exactly here.
    if (base::valid_utf8_prefix(text.substr(at, k)) == k) {
      std::size_t i = at;
      char32_t c = base::decode_utf8(text, i);
      if (i == end) {
        end = at;
        return c;
      }
    }
    break;
  }
  --end;
  return 0xFFFD;
}

}  // namespace

std::string_view trim_unicode_space(std::string_view text) {
  // From each end only: the middle of a long line is never decoded.
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t next = begin;
    if (!is_unicode_space(code_point_at(text, next))) break;
    begin = next;
  }
  std::size_t end = text.size();
  while (end > begin) {
    std::size_t before = end;
    if (!is_unicode_space(code_point_before(text, begin, before))) break;
    end = before;
  }
  return text.substr(begin, end - begin);
}

bool is_alphanumeric(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  UChar32 u = static_cast<UChar32>(c);
  if (u_hasBinaryProperty(u, UCHAR_ALPHABETIC)) return true;
  int8_t t = u_charType(u);
  return t == U_DECIMAL_DIGIT_NUMBER || t == U_LETTER_NUMBER || t == U_OTHER_NUMBER;
}

}  // namespace orvanel::records
