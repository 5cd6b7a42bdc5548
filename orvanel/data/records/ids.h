#pragma once
// Identifiers of meetings and dictations: a UUID held as its 16 bytes, read
// from any of the usual text forms and written only as 36 upper-case,
// hyphenated characters. The text form orders as the bytes do.

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "orvanel/data/json/json.h"

namespace orvanel::records {

struct UpperUuid {
  std::array<std::uint8_t, 16> bytes{};

  // A fresh random version-4 UUID from the system's entropy source.
  static UpperUuid random_v4();

  // 32 hexadecimal digits; the hyphenated 8-4-4-4-12 form; that form in
  // braces; or behind "urn:uuid:" (any case). Digits in either case. The
  // error describes the fault (without the "invalid UUID" lead).
  static std::expected<UpperUuid, std::string> parse(std::string_view text);

  // "4F1A2B3C-0000-4000-8000-000000000000"
  std::string as_upper_string() const;

  friend auto operator<=>(const UpperUuid&, const UpperUuid&) = default;
};

// JSON: a string in one of the forms above; "invalid UUID '{text}': {reason}"
// for a string of another form, an invalid-type error for other values.
std::expected<UpperUuid, json::Error> read_uuid(const json::Decoder& d, const json::Node& node);
inline void write_uuid(json::Writer& w, const UpperUuid& id) {
  w.string(id.as_upper_string());
}

}  // namespace orvanel::records

template <>
struct std::hash<orvanel::records::UpperUuid> {
  std::size_t operator()(const orvanel::records::UpperUuid& id) const noexcept {
    std::size_t h = 1469598103934665603ull;
    for (std::uint8_t b : id.bytes)
      h = (h ^ b) * 1099511628211ull;
    return h;
  }
};
