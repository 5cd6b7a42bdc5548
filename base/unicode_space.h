#pragma once
// Unicode white space (the White_Space property): what "trimmed" means for the
// texts that users and agents hand in (queries, ids, names, whole lines).

#include <string_view>

namespace base {

bool is_unicode_white_space(char32_t cp);

// `s` without leading and trailing white space. `s` must be valid UTF-8.
std::string_view trim_unicode(std::string_view s);

// Whether `s` is empty or white space only.
inline bool is_blank_unicode(std::string_view s) {
  return trim_unicode(s).empty();
}

}  // namespace base
