#include "kernel/arena/text_transform.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <array>

#include "base/ascii.h"
#include "kernel/attributes/attributes.h"

namespace kernel::arena {

namespace key = kernel::attributes::key;

namespace {

std::string to_utf8(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

void push_utf8(std::string& out, UChar32 c) {
  char buf[4];
  std::int32_t n = 0;
  UBool error = false;
  U8_APPEND(reinterpret_cast<std::uint8_t*>(buf), n, 4, c, error);
  if (!error) out.append(buf, static_cast<std::size_t>(n));
}

bool ignorable(UChar32 c) {
  auto wb = u_getIntPropertyValue(c, UCHAR_WORD_BREAK);
  return wb == U_WB_FORMAT || wb == U_WB_EXTEND || wb == U_WB_ZWJ;
}
bool word_letter(UChar32 c) {
  auto wb = u_getIntPropertyValue(c, UCHAR_WORD_BREAK);
  auto lb = u_getIntPropertyValue(c, UCHAR_LINE_BREAK);
  return (wb == U_WB_ALETTER && lb != U_LB_JL && lb != U_LB_JV) || wb == U_WB_HEBREW_LETTER ||
         lb == U_LB_COMPLEX_CONTEXT;
}
bool word_continuer(UChar32 c) {
  auto wb = u_getIntPropertyValue(c, UCHAR_WORD_BREAK);
  return wb == U_WB_NUMERIC || wb == U_WB_EXTENDNUMLET;
}
bool mid_word(UChar32 c) {
  if (c == 0x2E || c == 0x3A || c == 0xFE55 || c == 0xFF0E || c == 0xFF1A) return false;
  auto wb = u_getIntPropertyValue(c, UCHAR_WORD_BREAK);
  return wb == U_WB_MIDLETTER || wb == U_WB_MIDNUMLET || wb == U_WB_SINGLE_QUOTE;
}

// The titlecase of one character, as the capitalize rule wants it.
void push_title(std::string& out, UChar32 c) {
  if (c >= 0x1C4 && c <= 0x1C6) return push_utf8(out, 0x1C5);
  if (c >= 0x1C7 && c <= 0x1C9) return push_utf8(out, 0x1C8);
  if (c >= 0x1CA && c <= 0x1CC) return push_utf8(out, 0x1CB);
  if (c >= 0x1F1 && c <= 0x1F3) return push_utf8(out, 0x1F2);
  if (c >= 0x1F80 && c <= 0x1FAF) return push_utf8(out, c | 8);
  if ((c >= 0x10D0 && c <= 0x10FA) || (c >= 0x10FD && c <= 0x10FF)) return push_utf8(out, c);
  bool special_title = c == 0xDF || c == 0x587 || (c >= 0x1FB2 && c <= 0x1FB4) || c == 0x1FB7 ||
                       c == 0x1FBC || (c >= 0x1FC2 && c <= 0x1FC4) || c == 0x1FC7 || c == 0x1FCC ||
                       (c >= 0x1FF2 && c <= 0x1FF4) || c == 0x1FF7 || c == 0x1FFC ||
                       (c >= 0xFB00 && c <= 0xFB06) || (c >= 0xFB13 && c <= 0xFB17);
  icu::UnicodeString s(c);
  if (special_title)
    s.toTitle(nullptr, icu::Locale::getRoot(), U_TITLECASE_NO_BREAK_ADJUSTMENT);
  else
    s.toUpper(icu::Locale::getRoot());
  out += to_utf8(s);
}

MaybeOwned keep_or(std::string_view input, std::string result) {
  if (result == input) return MaybeOwned(input);
  return MaybeOwned(std::move(result));
}

}  // namespace

MaybeOwned apply_text_transform(TextTransform transform, std::string_view text,
                                std::optional<char32_t> previous) {
  switch (transform) {
    case TextTransform::None:
      return MaybeOwned(text);
    case TextTransform::Uppercase: {
      icu::UnicodeString s = icu::UnicodeString::fromUTF8(text);
      s.toUpper(icu::Locale::getRoot());
      return keep_or(text, to_utf8(s));
    }
    case TextTransform::Lowercase: {
      icu::UnicodeString s = icu::UnicodeString::fromUTF8(text);
      s.toLower(icu::Locale::getRoot());
      return keep_or(text, to_utf8(s));
    }
    case TextTransform::Capitalize:
      break;
  }
  std::optional<UChar32> prev, prev2;
  if (previous && !ignorable(static_cast<UChar32>(*previous))) prev = static_cast<UChar32>(*previous);
  std::string out;
  out.reserve(text.size());
  std::int32_t i = 0, n = static_cast<std::int32_t>(text.size());
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  while (i < n) {
    std::int32_t start = i;
    UChar32 c;
    U8_NEXT(bytes, i, n, c);
    if (c < 0) {  // an ill-formed sequence passes through as it is
      out.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
      continue;
    }
    if (ignorable(c)) {
      push_utf8(out, c);
      continue;
    }
    bool inside = prev && (word_letter(*prev) || word_continuer(*prev) ||
                           (mid_word(*prev) && prev2 && word_letter(*prev2) && word_letter(c)));
    bool letter = (c < 0x80 && ((c | 0x20) >= 'a' && (c | 0x20) <= 'z')) ||
                  (c >= 0xAA && u_hasBinaryProperty(c, UCHAR_ALPHABETIC));
    if (inside || !letter)
      push_utf8(out, c);
    else
      push_title(out, c);
    prev2 = prev;
    prev = c;
  }
  return keep_or(text, std::move(out));
}

std::string_view input_type_of(const AttributeList& attributes) {
  static constexpr std::array<std::string_view, 22> kTypes = {
      "hidden", "text",  "search", "tel",   "url",      "email",  "password", "date",
      "month",  "week",  "time",   "datetime-local",    "number", "range",    "color",
      "checkbox", "radio", "file", "submit", "image",   "reset",  "button"};
  auto t = attribute_text(attributes, key::type);
  if (t)
    for (std::string_view k : kTypes)
      if (base::ascii_iequals(*t, k)) return k;
  return "text";
}

bool is_line_stripping_type(const AttributeList& attributes) {
  std::string_view t = input_type_of(attributes);
  return t == "text" || t == "search" || t == "tel" || t == "url" || t == "email" || t == "password";
}

MaybeOwned strip_line_breaks(std::string_view text) {
  if (text.find_first_of("\r\n") == std::string_view::npos) return MaybeOwned(text);
  std::string out;
  for (char c : text)
    if (c != '\r' && c != '\n') out += c;
  return MaybeOwned(std::move(out));
}

MaybeOwned trim_form_whitespace(std::string_view text) {
  auto blank = [](char c) { return c == '\t' || c == '\f' || c == ' '; };
  std::size_t b = 0, e = text.size();
  while (b < e && blank(text[b])) ++b;
  while (e > b && blank(text[e - 1])) --e;
  return MaybeOwned(text.substr(b, e - b));
}

MaybeOwned control_value_text(const AttributeList& attributes) {
  std::string_view v = attribute_text(attributes, key::value).value_or(std::string_view{});
  auto tag = attribute_text(attributes, key::semanticTag);
  if (tag && *tag == "textarea") {
    if (v.find('\r') == std::string_view::npos) return MaybeOwned(v);
    std::string out;
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (v[i] == '\r') {
        out += '\n';
        if (i + 1 < v.size() && v[i + 1] == '\n') ++i;
      } else {
        out += v[i];
      }
    }
    return MaybeOwned(std::move(out));
  }
  if (!is_line_stripping_type(attributes)) return MaybeOwned(v);
  std::string_view type = input_type_of(attributes);
  MaybeOwned stripped = strip_line_breaks(v);
  if (type == "url" || type == "email") {
    MaybeOwned trimmed = trim_form_whitespace(stripped.view());
    if (stripped.borrowed()) return trimmed;  // borrowed from v, trimmed or not
    return MaybeOwned(std::string(trimmed.view()));
  }
  return stripped;
}

}  // namespace kernel::arena
