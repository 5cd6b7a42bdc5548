#pragma once
// Language recognition and sentence embeddings, the natural-language services
// the notes search ranks meetings by meaning with. The interface keeps the
// shape the notes library relies on: every operation answers "none" or "no"
// instead of failing, language codes are stable texts ("en", "de"), and two
// vectors made for one language are comparable by cosine similarity.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// A candidate language with its weight (0 to 1) for the recognizer.
using LanguageHint = std::pair<std::string, double>;

class LanguageServices {
 public:
  virtual ~LanguageServices() = default;

  // The dominant language of `text`; none for blank text or when the
  // recognizer cannot tell.
  virtual std::optional<std::string> dominant_language(std::string_view text) = 0;
  // Same, with prior weights for the languages the text is likely to be in.
  virtual std::optional<std::string> dominant_language_with_hints(
      std::string_view text, const std::vector<LanguageHint>& hints) = 0;
  // Whether sentence vectors exist for `language`.
  virtual bool has_sentence_embedding(std::string_view language) = 0;
  // The sentence vector of `text` in `language`; none for blank text, an
  // unknown language or a text with nothing to embed.
  virtual std::optional<std::vector<double>> sentence_embedding_vector(std::string_view language,
                                                                       std::string_view text) = 0;
  // One line saying what backs these services, for diagnostics.
  virtual std::string describe() const = 0;
};

// The services of this machine: language recognition by the Compact Language
// Detector 2 library, and sentence vectors made by hashing the folded words and
// their character trigrams into a fixed-size, L2-normalised vector. These
// vectors measure shared vocabulary, not meaning, so ranking by them is an
// approximation of what a trained sentence-embedding model gives.
class LocalLanguageServices final : public LanguageServices {
 public:
  static constexpr std::size_t kDimensions = 512;

  std::optional<std::string> dominant_language(std::string_view text) override;
  std::optional<std::string> dominant_language_with_hints(
      std::string_view text, const std::vector<LanguageHint>& hints) override;
  bool has_sentence_embedding(std::string_view language) override;
  std::optional<std::vector<double>> sentence_embedding_vector(std::string_view language,
                                                               std::string_view text) override;
  std::string describe() const override;
};

// The process-wide instance of the local services (stateless, thread-safe).
LanguageServices& local_language_services();

}  // namespace platform
