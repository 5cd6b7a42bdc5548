#pragma once
// The personal dictionary as the recognizer and the transcript use it: its
// terms, and its corrections ("heard -> meant" lines) applied as whole-word,
// case-insensitive replacements.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvanel::store {

struct DictionaryTerms {
  std::vector<std::string> terms;
  std::vector<std::pair<std::string, std::string>> corrections;  // heard, meant
};

DictionaryTerms parse_dictionary_text(std::string_view text);

// Applies the corrections one after another, each to the result of the one
// before.
std::string apply_vocab_corrections(std::string_view text,
                                    const std::vector<std::pair<std::string, std::string>>& corrections);

}  // namespace orvanel::store
