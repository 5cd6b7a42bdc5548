#include "platform/language_services.h"

#include <cld2/public/compact_lang_det.h>
#include <cld2/public/encodings.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/utf.h"

namespace platform {
namespace {

bool is_blank(std::string_view text) {
  std::size_t pos = 0;
  std::string clean = base::sanitize_utf8(text);
  while (pos < clean.size()) {
    char32_t cp = base::decode_utf8(clean, pos);
    if (!u_isUWhiteSpace(static_cast<UChar32>(cp))) return false;
  }
  return true;
}

// A detected language as this machine's code ("en", "zh", "zh-Hant").
std::optional<std::string> code_of(CLD2::Language language) {
  if (language == CLD2::UNKNOWN_LANGUAGE || language == CLD2::TG_UNKNOWN_LANGUAGE) {
    return std::nullopt;
  }
  const char* code = CLD2::LanguageCode(language);
  if (code == nullptr || *code == '\0') return std::nullopt;
  return std::string(code);
}

std::optional<CLD2::Language> known_language(std::string_view code) {
  if (code.empty()) return std::nullopt;
  std::string name(code);
  CLD2::Language language = CLD2::GetLanguageFromName(name.c_str());
  if (language == CLD2::UNKNOWN_LANGUAGE || language == CLD2::TG_UNKNOWN_LANGUAGE) {
    return std::nullopt;
  }
  return language;
}

std::optional<std::string> detect(std::string_view text, const std::vector<LanguageHint>& hints) {
  if (is_blank(text)) return std::nullopt;
  std::string clean = base::sanitize_utf8(text);

  // The strongest hint steers the detector; all hints go in as a
  // Content-Language list, strongest first.
  std::vector<LanguageHint> ordered = hints;
  std::stable_sort(
      ordered.begin(), ordered.end(),
      [](const LanguageHint& a, const LanguageHint& b) { return a.second > b.second; });
  std::string content_hint;
  for (const auto& [code, weight] : ordered) {
    if (!known_language(code) || weight <= 0) continue;
    if (!content_hint.empty()) content_hint += ',';
    content_hint += code;
  }
  CLD2::CLDHints cld_hints{content_hint.empty() ? nullptr : content_hint.c_str(), nullptr,
                           CLD2::UNKNOWN_ENCODING, CLD2::UNKNOWN_LANGUAGE};
  std::optional<CLD2::Language> top_hint;
  if (!ordered.empty()) top_hint = known_language(ordered.front().first);
  if (top_hint) cld_hints.language_hint = *top_hint;

  CLD2::Language language3[3];
  int percent3[3];
  double scores3[3];
  int text_bytes = 0;
  bool reliable = false;
  int length = static_cast<int>(std::min<std::size_t>(clean.size(), 1 << 30));
  CLD2::Language found =
      CLD2::ExtDetectLanguageSummary(clean.data(), length, true, &cld_hints, 0, language3, percent3,
                                     scores3, nullptr, &text_bytes, &reliable);
  std::optional<std::string> code = code_of(found);
  // A text too short to tell apart takes the language the hints make most
  // likely, as a recognizer weighted by priors would.
  if ((!code || !reliable) && top_hint) return code_of(*top_hint);
  return code;
}

// FNV-1a over the bytes, seeded so that the word and trigram features of one
// text land in unrelated places.
std::uint64_t hash_feature(std::string_view kind, std::string_view feature) {
  std::uint64_t h = 1469598103934665603ull;
  for (std::string_view part : {kind, std::string_view("\x1f", 1), feature}) {
    for (unsigned char c : part) {
      h ^= c;
      h *= 1099511628211ull;
    }
  }
  return h;
}

void add_feature(std::vector<double>& vector, std::string_view kind, std::string_view feature,
                 double weight) {
  std::uint64_t h = hash_feature(kind, feature);
  std::size_t slot = h % LocalLanguageServices::kDimensions;
  // The sign bit keeps colliding features from only ever adding up.
  double sign = ((h >> 63) & 1u) != 0 ? -1.0 : 1.0;
  vector[slot] += sign * weight;
}

// Case-folded runs of letters and digits.
std::vector<std::u32string> words_of(std::string_view text) {
  std::vector<std::u32string> words;
  std::string clean = base::sanitize_utf8(text);
  std::u32string word;
  std::size_t pos = 0;
  while (pos <= clean.size()) {
    char32_t cp = pos < clean.size() ? base::decode_utf8(clean, pos) : (pos++, U' ');
    auto c = static_cast<UChar32>(cp);
    if (u_isalnum(c) || u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) {
      word.push_back(static_cast<char32_t>(u_foldCase(c, U_FOLD_CASE_DEFAULT)));
    } else if (!word.empty()) {
      words.push_back(std::move(word));
      word.clear();
    }
  }
  return words;
}

std::string utf8_of(std::u32string_view s) {
  std::string out;
  for (char32_t cp : s)
    base::append_utf8(out, cp);
  return out;
}

}  // namespace

std::optional<std::string> LocalLanguageServices::dominant_language(std::string_view text) {
  return detect(text, {});
}

std::optional<std::string> LocalLanguageServices::dominant_language_with_hints(
    std::string_view text, const std::vector<LanguageHint>& hints) {
  return detect(text, hints);
}

bool LocalLanguageServices::has_sentence_embedding(std::string_view language) {
  return known_language(language).has_value();
}

std::optional<std::vector<double>> LocalLanguageServices::sentence_embedding_vector(
    std::string_view language, std::string_view text) {
  if (is_blank(text) || !has_sentence_embedding(language)) return std::nullopt;
  std::vector<double> vector(kDimensions, 0.0);
  bool any = false;
  for (const std::u32string& word : words_of(text)) {
    any = true;
    add_feature(vector, "w", utf8_of(word), 1.0);
    // Trigrams of the word with its boundaries marked, so that inflected forms
    // ("meeting", "meetings") still share most of their features.
    std::u32string padded = U"\u2402" + word + U"\u2403";
    for (std::size_t i = 0; i + 3 <= padded.size(); ++i) {
      add_feature(vector, "t", utf8_of(std::u32string_view(padded).substr(i, 3)), 0.5);
    }
  }
  if (!any) return std::nullopt;
  double norm = 0;
  for (double x : vector)
    norm += x * x;
  norm = std::sqrt(norm);
  if (norm == 0) return std::nullopt;
  for (double& x : vector)
    x /= norm;
  return vector;
}

std::string LocalLanguageServices::describe() const {
  return std::string("language by CLD2 ") + CLD2::DetectLanguageVersion() +
         "; sentence vectors by hashed words and character trigrams (" +
         std::to_string(kDimensions) + " dimensions), an approximation of meaning";
}

LanguageServices& local_language_services() {
  static LocalLanguageServices services;
  return services;
}

}  // namespace platform
