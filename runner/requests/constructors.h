#pragma once
// The requests of a fixed shape, each built one way, and the reader of the
// fetch `cache` option.

#include <expected>
#include <string>
#include <string_view>

#include "runner/requests/request.h"

namespace runner {

inline constexpr std::string_view kActivityUrl = "loram-activity:";
inline constexpr std::uint32_t kNativeCallReplyCap = 1'048'576;

Request get_request(std::string_view url);
Request storage_request(std::string_view work);
Request native_call_request(std::string_view body);
Request activity_request(std::string_view json);

std::expected<RequestCache, std::string> read_cache_mode(std::string_view text);

}  // namespace runner
