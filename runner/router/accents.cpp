#include "runner/router/accents.h"

#include <unicode/normalizer2.h>

#include <array>

#include "base/fault.h"
#include "base/utf.h"

namespace runner {

namespace {

// The base letter of each of U+00C0..U+017F, or 0 for a letter that stays;
// made once from the canonical decompositions.
const std::array<char32_t, 0x180 - 0xC0>& base_letters() {
  static const std::array<char32_t, 0x180 - 0xC0> table = [] {
    std::array<char32_t, 0x180 - 0xC0> t{};
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    base::check(U_SUCCESS(status), "ICU NFD data");
    for (char32_t cp = 0xC0; cp < 0x180; ++cp) {
      icu::UnicodeString d;
      if (nfd->getDecomposition(static_cast<UChar32>(cp), d) && d.length() > 0) {
        t[cp - 0xC0] = static_cast<char32_t>(d.char32At(0));
      }
    }
    return t;
  }();
  return table;
}

}  // namespace

FoldedText fold_accent_text(std::string_view text) {
  FoldedText out;
  out.text.reserve(text.size());
  const auto& bases = base_letters();
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t start = pos;
    char32_t cp = base::decode_utf8(text, pos);
    if (cp >= 0x300 && cp <= 0x36F) {
      out.changed = true;
      continue;
    }
    if (cp >= 0xC0 && cp < 0x180 && bases[cp - 0xC0] != 0) {
      base::append_utf8(out.text, bases[cp - 0xC0]);
      out.changed = true;
      continue;
    }
    out.text.append(text.substr(start, pos - start));
  }
  return out;
}

FoldAccents fold_accents_function() {
  return [](std::string_view text, std::size_t limit) -> FoldResult {
    FoldedText folded = fold_accent_text(text);
    if (!folded.changed) return FoldUnchanged{};
    if (folded.text.size() > limit) return FoldTooLong{};
    return std::move(folded.text);
  };
}

}  // namespace runner
