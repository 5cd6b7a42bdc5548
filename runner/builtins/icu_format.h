#pragma once
// Locale formatting for the built-ins that need it, served by ICU:
//   formatDate (time ms, offset minutes, style, locale): "short", "medium",
//     "long" or "full" dates at the given offset from UTC;
//   formatTime with a locale (time, offset, "short" or "2-digit", locale);
//   formatNumber (number, min fraction digits, max fraction digits, locale);
//   formatDecimal (number, locale): grouped, up to three fraction digits;
//   toFixed (number, digits): the script language's fixed-point text.
// Anything else (formatDay, formatShortcut, unknown styles, bad arguments)
// is declined, which the call reports as TypeMismatch.

#include "runner/vm/hooks.h"

namespace runner {

FormatHook icu_format_hook();

// The script language's Number.prototype.toFixed: exact decimal value, ties
// away from zero; none for digits outside 0..100.
std::optional<std::string> to_fixed_text(double x, double digits);

}  // namespace runner
