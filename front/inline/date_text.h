#pragma once
// Date, time, relative-time and duration texts worded for the user's locale,
// calendar and time zone. The runtime asks for them through a plain-function
// callback on the owner thread while it lays out.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace front::inline_text {

// The record the runtime passes by pointer (88 bytes, little-endian).
struct DateTextRequest {
  double date = 0;              // the moment to show, ms since the epoch (UTC)
  double reference = 0;         // the current time, same unit
  double count = 0;             // whole units between date and reference ("relative")
  std::uint32_t unit = 0;       // 0 minute, 1 hour, 2 day, 3 month, 4 year
  std::uint32_t padding = 0;
  double utcOffsetMinutes = 0;  // not read here
  const char* mode = nullptr;
  std::uint64_t modeLength = 0;
  const char* locale = nullptr;
  std::uint64_t localeLength = 0;
  const char* timeZone = nullptr;
  std::uint64_t timeZoneLength = 0;
};
static_assert(sizeof(DateTextRequest) == 88);
static_assert(offsetof(DateTextRequest, unit) == 24);
static_assert(offsetof(DateTextRequest, mode) == 40);
static_assert(offsetof(DateTextRequest, timeZoneLength) == 80);

// The text for one request, or none ("no text").
std::optional<std::string> format_date_text(const DateTextRequest& request);

// How many formatters the process-wide caches hold; each stays below its
// bound however many locales are asked for.
struct DateTextCacheSizes {
  std::size_t relative = 0, durations = 0, dates = 0;
};
DateTextCacheSizes date_text_cache_sizes();

// The callback entry point: writes at most `capacity` bytes of the UTF-8 text
// into `buffer` (when not null, no terminator) and returns the full length;
// 0 means no text. The context is not used.
std::uint64_t date_text_callback(void* context, const DateTextRequest* request, std::uint8_t* buffer,
                                 std::uint64_t capacity);

}  // namespace front::inline_text
