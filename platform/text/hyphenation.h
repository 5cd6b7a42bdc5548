// Automatic hyphenation: the hyphenation dictionary of a language tag, the
// hyphenation points of a word (cached for the process), and the insertion
// of soft hyphens into a paragraph that asks for automatic hyphens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/paragraph.h"

namespace platform::text {

struct HyphenDictionary;

struct HyphenationLocale {
  std::string tag;
  std::shared_ptr<const HyphenDictionary> dictionary;
};

// Where the hyphenation dictionaries ("hyph_<language>[_<REGION>].dic") are.
inline const std::filesystem::path kHyphenationFolder = "/usr/share/hyphen";

// The hyphenation locale of a language tag ("en" for the empty tag); none
// when no dictionary serves it. At most 64 tags are remembered.
std::optional<HyphenationLocale> hyphenation_locale(std::string_view tag);

// Appends the hyphenation points of `word` (each at least 2 units from its
// start and 2 from its end), moved by `offset`, to `out`. Words of at most
// 128 units are remembered, at most 4096 per language.
void hyphenation_points(std::u16string_view word, std::int64_t offset,
                        const HyphenationLocale& locale, std::vector<std::int64_t>& out);

// Test support: how many tags and words are remembered now.
std::size_t cached_hyphenation_locales();
std::size_t cached_hyphenation_words(std::string_view tag);

// Inserts soft hyphens at the hyphenation points of the words of a spec with
// automatic hyphens (once), recording them in its source map.
void insert_soft_hyphens(Spec& spec);

inline bool hyphens_auto(const Spec& spec) { return spec.hyphens == 2; }

}  // namespace platform::text
