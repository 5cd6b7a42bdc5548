#pragma once
// The built-in time texts: relative phrases, running clocks, dates and times
// of day in short English, as a pure function of the request.

#include <optional>
#include <string>

namespace kernel::text {

struct TimeTextRequest {
  std::string format;  // compared byte for byte
  std::string locale;  // read only by the front end's formatter
  std::string style;   // read only by the front end's formatter
  double time = 0;     // ms since 1970-01-01T00:00:00Z
  double now = 0;      // ms since the same epoch
  double offset = 0;   // local offset from UTC in minutes, east positive
};

std::optional<std::string> format_time_text(const TimeTextRequest& request);

}  // namespace kernel::text
