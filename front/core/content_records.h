#pragma once
// Plain records exchanged as JSON for the system's content index and for
// home-screen widget placements, compared by their canonical JSON text
// (keys sorted at every level).

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace front::core {

struct ContentIndexEntry {
  std::string id;
  std::string title;
  std::optional<std::string> description;
  std::optional<std::vector<std::string>> within;

  std::string json() const;
  static std::expected<ContentIndexEntry, std::string> read(std::string_view json);
  bool operator==(const ContentIndexEntry& o) const;  // canonical JSON equality
};

namespace widget_placement {

using Placement = std::map<std::string, std::optional<std::string>>;

struct Order {
  std::string process;
  std::uint64_t sequence = 0;
  bool operator==(const Order&) const = default;
};

struct Record {
  std::vector<std::string> parameters;
  std::string digest;
  double readAt = 0;
  Order order;
  std::vector<Placement> placements;

  std::string json() const;
  static std::expected<Record, std::string> read(std::string_view json);
  bool operator==(const Record& o) const;  // canonical JSON equality
};

struct Answer {
  std::vector<Placement> placements;
  std::optional<double> readAt;
  bool operator==(const Answer&) const = default;
};

struct Mark {
  std::vector<std::string> names;
  std::string digest;
  std::map<std::string, std::pair<std::string, std::int64_t>> within;  // kind, row
};

enum class Write : std::uint8_t { kept, failed, readAt, placements };

}  // namespace widget_placement
}  // namespace front::core
