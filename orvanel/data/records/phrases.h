#pragma once
// Spoken phrases of voice commands: normalization of what was said, the
// phrase syntax with `{name}` parameters, and the matcher that captures the
// words a parameter stands for.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvanel::records {

// The pieces of a text between space characters (U+0020), empty ones dropped.
std::vector<std::string_view> split_words(std::string_view text);

struct PhraseToken {
  enum class Kind : unsigned char { Literal, Parameter };
  Kind kind = Kind::Literal;
  std::string text;  // the normalized word, or the parameter's name as written
  bool operator==(const PhraseToken&) const = default;
};

// Parameter name -> captured words joined by single spaces.
using PhraseCaptures = std::map<std::string, std::string>;

struct Phrase {
  std::vector<PhraseToken> tokens;

  // fold_unicode, then every character that is not a letter or digit becomes
  // a space, and the words are joined by single spaces.
  static std::string normalize(std::string_view text);
  // Splits at spaces; "{name}" pieces are parameters, the rest normalized
  // words. Never fails.
  static Phrase parse(std::string_view text);
  // The names written as {name} in a raw text (an address), in order,
  // repeats kept; a name is [A-Za-z_][A-Za-z0-9_]*.
  static std::vector<std::string> placeholders(std::string_view text);

  std::vector<std::string> literals() const;
  std::vector<std::string> parameters() const;

  // Matches already normalized text.
  std::optional<PhraseCaptures> match_normalized(std::string_view normalized) const;
  // The matcher: a parameter takes at least one word and as few as possible.
  static std::optional<PhraseCaptures> match_slice(const std::vector<PhraseToken>& tokens,
                                                   std::size_t token_at,
                                                   const std::vector<std::string_view>& words,
                                                   std::size_t word_at,
                                                   const PhraseCaptures& captures);

  // The phrase's tokens with each parameter replaced by "x" (collision tests).
  std::string sample_text() const;
};

}  // namespace orvanel::records
