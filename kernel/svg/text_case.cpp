#include "kernel/svg/text_case.h"

#include <unicode/ucasemap.h>

#include <algorithm>
#include <climits>
#include <memory>

namespace kernel::svg {
namespace {

using Convert = int32_t (*)(const UCaseMap*, char*, int32_t, const char*, int32_t, UErrorCode*);

std::optional<std::string> convert(std::string_view text, std::size_t limit, Convert fn) {
  if (text.size() > INT32_MAX) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UCaseMap, decltype(&ucasemap_close)> map(ucasemap_open("", 0, &status), &ucasemap_close);
  if (U_FAILURE(status)) return std::nullopt;
  // ICU writes at most the capacity and reports an overflow past it, so the
  // result is never built beyond the limit. A UTF-8 text grows at most
  // threefold; a capacity below the limit that still overflows is retried at
  // the size ICU asks for.
  std::size_t capacity = std::min<std::size_t>({limit, text.size() * 3 + 4, INT32_MAX});
  std::string out;
  int32_t n = 0;
  for (int attempt = 0; attempt < 2; ++attempt) {
    status = U_ZERO_ERROR;
    out.assign(capacity, '\0');
    n = fn(map.get(), out.data(), static_cast<int32_t>(capacity), text.data(), static_cast<int32_t>(text.size()), &status);
    if (status != U_BUFFER_OVERFLOW_ERROR || n < 0 || static_cast<std::size_t>(n) > limit ||
        static_cast<std::size_t>(n) <= capacity)
      break;
    capacity = static_cast<std::size_t>(n);
  }
  if (U_FAILURE(status) || n < 0 || static_cast<std::size_t>(n) > limit) return std::nullopt;
  out.resize(static_cast<std::size_t>(n));
  return out;
}

}  // namespace

std::optional<std::string> bounded_lowercase(std::string_view text, std::size_t limit) {
  return convert(text, limit, &ucasemap_utf8ToLower);
}
std::optional<std::string> bounded_uppercase(std::string_view text, std::size_t limit) {
  return convert(text, limit, &ucasemap_utf8ToUpper);
}

}  // namespace kernel::svg
