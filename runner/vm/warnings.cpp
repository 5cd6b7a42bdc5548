#include "runner/vm/warnings.h"

#include <array>

#include <fmt/format.h>

#include "base/utf.h"
#include "runner/vm/json_text.h"

namespace runner {

namespace {

constexpr std::array<std::string_view, 15> kSvgLengthProps = {
    "x1",    "y1",     "x2",     "y2",          "fx",           "fy",   "fr",  "textX",
    "textY", "textDx", "textDy", "markerWidth", "markerHeight", "refX", "refY"};

}  // namespace

std::string invalid_value_warning(std::uint32_t instance_id, std::string_view prop_name,
                                  const plan::Value& value) {
  std::string json;
  // A value can be 64 MiB of text; the warning keeps a short prefix only.
  if (!write_value_json_bounded(value, json, &push_json_number, kWarningValueBytes) ||
      json.size() > kWarningValueBytes) {
    json.resize(base::valid_utf8_prefix(std::string_view(json).substr(0, kWarningValueBytes)));
    json += "\xE2\x80\xA6";
  }
  bool svg = false;
  for (std::string_view name : kSvgLengthProps)
    svg |= name == prop_name;
  return fmt::format("{}view {}: invalid {} value {}; unset", svg ? "runtime-svg-length: " : "",
                     instance_id, prop_name, json);
}

}  // namespace runner
