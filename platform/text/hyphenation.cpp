#include "platform/text/hyphenation.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <mutex>
#include <unordered_map>

#include <hyphen.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

#include "platform/text/attributed.h"

namespace platform::text {

struct HyphenDictionary {
  HyphenDict* dict = nullptr;
  explicit HyphenDictionary(HyphenDict* d) : dict(d) {}
  HyphenDictionary(const HyphenDictionary&) = delete;
  HyphenDictionary& operator=(const HyphenDictionary&) = delete;
  ~HyphenDictionary() {
    if (dict != nullptr) hnj_hyphen_free(dict);
  }
};

namespace {

constexpr std::size_t kLocaleLimit = 64;
constexpr std::size_t kWordsPerLanguage = 4096;
constexpr std::size_t kLongestCachedWord = 128;

struct Caches {
  std::mutex lock;
  std::map<std::string, std::shared_ptr<const HyphenDictionary>, std::less<>> locales;  // null: none
  std::map<std::string, std::unordered_map<std::u16string, std::vector<std::uint16_t>>,
           std::less<>>
      points;
};

Caches& caches() {
  static Caches* c = new Caches;  // lives for the process
  return *c;
}

// "en-us" -> ("en", "US"); none when the tag is not a plain language tag.
std::optional<std::pair<std::string, std::string>> split_tag(std::string_view tag) {
  if (tag.empty() || tag.size() > 35) return std::nullopt;
  std::string language, region;
  std::size_t i = 0;
  while (i < tag.size() && std::isalpha(static_cast<unsigned char>(tag[i])))
    language += char(std::tolower(static_cast<unsigned char>(tag[i++])));
  if (language.size() < 2 || language.size() > 8) return std::nullopt;
  while (i < tag.size()) {
    if (tag[i] != '-' && tag[i] != '_') return std::nullopt;
    ++i;
    std::string part;
    while (i < tag.size() && std::isalnum(static_cast<unsigned char>(tag[i]))) part += tag[i++];
    if (part.empty()) return std::nullopt;
    if (part.size() == 2 && region.empty())
      for (char c : part) region += char(std::toupper(static_cast<unsigned char>(c)));
  }
  return std::pair{language, region};
}

std::shared_ptr<const HyphenDictionary> load_dictionary(const std::string& language,
                                                        const std::string& region) {
  std::vector<std::filesystem::path> candidates;
  if (!region.empty()) candidates.push_back(kHyphenationFolder / ("hyph_" + language + "_" + region + ".dic"));
  candidates.push_back(kHyphenationFolder / ("hyph_" + language + ".dic"));
  for (const auto& path : candidates) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) continue;
    if (HyphenDict* d = hnj_hyphen_load(path.c_str())) return std::make_shared<const HyphenDictionary>(d);
  }
  return nullptr;
}

bool is_letter(char16_t c) {
  if (c < 128) return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
  return !U16_IS_SURROGATE(c) && u_isalpha(c);
}

std::vector<std::uint16_t> compute_points(std::u16string_view word, const HyphenDictionary& d) {
  std::vector<std::uint16_t> out;
  const std::size_t L = word.size();
  if (L < 5) return out;
  // The dictionaries are UTF-8 and lower case; positions come back per code
  // point, mapped here to UTF-16 offsets.
  icu::UnicodeString u(false, word.data(), int32_t(word.size()));
  u.toLower(icu::Locale::getRoot());
  if (std::size_t(u.length()) != L) return out;  // case mapping changed the length
  std::string utf8;
  u.toUTF8String(utf8);
  std::vector<char> hyphens(utf8.size() + 5, 0);
  char** rep = nullptr;
  int* pos = nullptr;
  int* cut = nullptr;
  const int failed = hnj_hyphen_hyphenate2(d.dict, utf8.data(), int(utf8.size()), hyphens.data(),
                                           nullptr, &rep, &pos, &cut);
  if (rep != nullptr) {
    for (std::size_t i = 0; i < utf8.size(); ++i) std::free(rep[i]);
    std::free(rep);
  }
  std::free(pos);
  std::free(cut);
  if (failed != 0) return out;
  std::size_t unit = 0;
  std::size_t code_point = 0;
  while (unit < L) {
    UChar32 c = 0;
    U16_NEXT(word.data(), unit, L, c);
    (void)c;
    const std::size_t after = unit;  // a break after this code point
    if (code_point < hyphens.size() && (hyphens[code_point] & 1) != 0 && after >= 2 && after <= L - 2)
      out.push_back(std::uint16_t(after));
    ++code_point;
  }
  return out;
}

}  // namespace

std::optional<HyphenationLocale> hyphenation_locale(std::string_view tag_in) {
  const std::string tag(tag_in.empty() ? std::string_view("en") : tag_in);
  Caches& c = caches();
  {
    std::lock_guard guard(c.lock);
    if (const auto it = c.locales.find(tag); it != c.locales.end()) {
      if (!it->second) return std::nullopt;
      return HyphenationLocale{tag, it->second};
    }
  }
  const auto parts = split_tag(tag);
  if (!parts) return std::nullopt;  // no locale for it: asked again next time
  auto dictionary = load_dictionary(parts->first, parts->second);
  {
    std::lock_guard guard(c.lock);
    if (c.locales.size() > kLocaleLimit - 1) c.locales.clear();
    c.locales[tag] = dictionary;
  }
  if (!dictionary) return std::nullopt;
  return HyphenationLocale{tag, std::move(dictionary)};
}

void hyphenation_points(std::u16string_view word, std::int64_t offset,
                        const HyphenationLocale& locale, std::vector<std::int64_t>& out) {
  Caches& c = caches();
  const bool cacheable = word.size() <= kLongestCachedWord;
  if (cacheable) {
    std::lock_guard guard(c.lock);
    if (const auto lang = c.points.find(locale.tag); lang != c.points.end())
      if (const auto it = lang->second.find(std::u16string(word)); it != lang->second.end()) {
        for (auto p : it->second) out.push_back(offset + p);
        return;
      }
  }
  const auto points = locale.dictionary ? compute_points(word, *locale.dictionary)
                                        : std::vector<std::uint16_t>{};
  for (auto p : points) out.push_back(offset + p);
  if (cacheable) {
    std::lock_guard guard(c.lock);
    auto& words = c.points[locale.tag];
    if (words.size() > kWordsPerLanguage - 1) words.clear();
    words[std::u16string(word)] = points;
  }
}

std::size_t cached_hyphenation_locales() {
  std::lock_guard guard(caches().lock);
  return caches().locales.size();
}

std::size_t cached_hyphenation_words(std::string_view tag) {
  std::lock_guard guard(caches().lock);
  const auto it = caches().points.find(tag);
  return it == caches().points.end() ? 0 : it->second.size();
}

void insert_soft_hyphens(Spec& spec) {
  if (spec.hyphens != 2 || !spec.source.inserted.empty()) return;
  const auto locale = hyphenation_locale(spec.language);
  if (!locale) return;
  std::int64_t o = 0;
  for (auto& run : spec.runs) {
    const std::u16string t = utf16_of(run.text);
    const std::size_t g = t.size();
    if (g < 5) {
      o += std::int64_t(g);
      continue;
    }
    std::vector<std::int64_t> positions;
    std::size_t i = 0;
    while (i < g) {
      if (!is_letter(t[i])) {
        ++i;
        continue;
      }
      const std::size_t start = i;
      bool marked = false;
      for (; i < g && (is_letter(t[i]) || t[i] == 0x00AD); ++i)
        if (t[i] == 0x00AD) marked = true;
      if (!marked && i - start >= 5)
        hyphenation_points(std::u16string_view(t).substr(start, i - start), std::int64_t(start),
                           *locale, positions);
    }
    if (positions.empty()) {
      o += std::int64_t(g);
      continue;
    }
    std::u16string rebuilt;
    std::size_t at = 0;
    for (std::size_t k = 0; k < positions.size(); ++k) {
      const auto b = std::size_t(positions[k]);
      rebuilt.append(t, at, b - at);
      rebuilt += u'\u00AD';
      spec.source.inserted.push_back(o + std::int64_t(b + k));
      at = b;
    }
    rebuilt.append(t, at, std::u16string::npos);
    std::string utf8;
    icu::UnicodeString(false, rebuilt.data(), int32_t(rebuilt.size())).toUTF8String(utf8);
    run.text = std::move(utf8);
    o += std::int64_t(rebuilt.size());
  }
  spec.emergency_breaks.clear();
}

}  // namespace platform::text
