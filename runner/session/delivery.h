#pragma once
// The delivery record of a session (what build it runs, where its plan came
// from), overlaid from the build manifest at session start and read by plan
// code field by field; and the two small JSON readers the overlay uses.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plan/value.h"

namespace runner {

struct DeliveryRecord {
  std::string version;
  std::string build_number;
  std::string compatibility_id;
  std::vector<std::string> executors{"native"};
  std::string stream = "embedded";
  std::vector<std::string> interpreted;
  std::string refused_reason;
  std::optional<std::string> sunset;
  std::optional<std::string> web_auth_callback;
  std::uint64_t seq = 0;
  std::uint64_t embedded_seq = 0;
  std::uint64_t refused_seq = 0;
  char32_t store_letter = U'A';
  bool production = false;
  bool staged = false;
  bool operator==(const DeliveryRecord&) const = default;
};

DeliveryRecord overlay_delivery_manifest(const DeliveryRecord& base, std::string_view manifest);

// The raw value text of a top-level member, without surrounding white space.
std::optional<std::string_view> json_member_raw_trimmed(std::string_view object, std::string_view key);

// The decoded text and the bytes consumed, up to and including the closing quote.
std::optional<std::pair<std::string, std::size_t>> decode_json_string_literal(std::string_view text);

std::optional<plan::Value> delivery_field_value(const DeliveryRecord& record, std::string_view name);

}  // namespace runner
