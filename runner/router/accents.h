#pragma once
// Accent folding for searches: combining marks U+0300..U+036F removed and the
// Latin letters U+00C0..U+017F that are a base letter with marks replaced by
// that base letter (by their canonical decomposition); letters without one
// (Æ, Ð, ß, Đ, ı, Ł, Œ and the like) stay.

#include <string>
#include <string_view>

#include "runner/vm/hooks.h"

namespace runner {

struct FoldedText {
  std::string text;
  bool changed = false;
};

FoldedText fold_accent_text(std::string_view text);

// The environment's `fold_accents` over fold_accent_text.
FoldAccents fold_accents_function();

}  // namespace runner
