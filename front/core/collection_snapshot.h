#pragma once
// The snapshot of a virtualised list: which rows exist and their sizes, the
// pinned rows, how far the runtime has built ahead, and a scroll correction.

#include <cstdint>
#include <optional>
#include <vector>

namespace front::core {

struct CollectionSnapshot {
  struct Row {
    std::uint32_t view = 0;
    std::uint32_t root = 0;
    std::uint64_t epoch = 0;
    std::int64_t index = 0;
    std::optional<double> size;
    bool measured = false;
    bool operator==(const Row&) const = default;
  };
  struct Fixed {
    std::uint32_t view = 0;
    std::vector<std::uint32_t> roots;
    std::uint64_t epoch = 0;
    double size = 0;
    bool operator==(const Fixed&) const = default;
  };
  struct Correction {
    std::uint64_t sequence = 0;
    double offset = 0;
    std::optional<double> from;
    bool smooth = false;
    bool toEnd = false;
    bool operator==(const Correction&) const = default;
  };
  struct Window {
    std::vector<double> built, retire, reveal, edges, margin;  // two values each
    std::int64_t mask = 0;
    double leadSeconds = 0;
    double maxLead = 0;
    std::optional<std::vector<double>> visibleRange;
    std::int64_t visibleRangeMask = 0;
    bool operator==(const Window&) const = default;
  };

  std::uint32_t view = 0;
  bool horizontal = false;
  std::optional<std::uint32_t> parent;
  std::uint64_t revision = 0;
  std::uint64_t sequence = 0;
  double extent = 0;
  std::vector<Row> rows;
  std::vector<Fixed> fixed;
  std::optional<Correction> correction;
  std::int64_t count = 0;
  bool pending = false, seeking = false, waiting = false;
  std::uint64_t request = 0, lastRequest = 0;
  std::optional<Window> window;
  bool live = false, atEnd = false;

  bool busy() const { return seeking || waiting; }
  bool operator==(const CollectionSnapshot&) const = default;
};

}  // namespace front::core
