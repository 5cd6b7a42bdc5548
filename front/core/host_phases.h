#pragma once
// Where the main thread spends its time outside the runtime: host code
// brackets its expensive stretches (phases) with begin and end and counts
// cheap events (operations). While sampling, closed stretches are kept in a
// ring of the last 2048 segments, and `report` divides a frame's window
// among the phases. Diagnostics only; main thread only (elsewhere the
// operations do nothing).

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "front/core/batch_value.h"

namespace front::core {

class HostPhases {
 public:
  enum class Phase : std::uint8_t { runtime, apply, rows, anchor, text, scroll, draw, image };
  static constexpr std::array<std::string_view, 8> kPhaseNames{"runtime", "apply", "rows",  "anchor",
                                                               "text",    "scroll", "draw", "image"};
  enum class Operation : std::uint8_t { ownerSync, intrinsicReports, intrinsicLayoutRequests,
                                        nativeControlMeasurements, nodeLayouts };
  static constexpr std::size_t kRingSize = 2048;

  struct Segment {
    Phase phase;
    double start, end;
  };

  static HostPhases& shared();
  // A separate instance (tests), with its own clock and main-thread test.
  HostPhases(std::function<double()> clock, std::function<bool()> on_main);

  void count(Operation op, std::int64_t amount);
  bool begin(Phase phase);
  void end(bool began);
  template <typename F>
  void measure(Phase phase, F&& body) {
    bool began = begin(phase);
    struct End {
      HostPhases& p;
      bool began;
      ~End() { p.end(began); }
    } guard{*this, began};
    body();
  }
  void set_sampling(bool on);
  void hold(bool on);
  std::optional<ValueMap> report(double from, double to) const;

  std::int64_t counted(Operation op) const { return counts_[static_cast<std::size_t>(op)]; }
  double total() const { return total_; }
  const std::vector<Segment>& ring() const { return ring_; }

 private:
  bool active() const { return sampling_ || holds_ > 0; }
  void record(Phase phase, double start, double end);
  void start_counting();

  std::function<double()> clock_;
  std::function<bool()> on_main_;
  std::array<std::int64_t, 5> counts_{};
  std::optional<double> count_since_;
  bool sampling_ = false;
  std::int64_t holds_ = 0;
  std::int64_t interval_ = 0;
  double total_ = 0;
  std::vector<Segment> ring_;
  std::size_t next_ = 0;
  double since_;
  std::vector<std::pair<Phase, double>> open_;
};

}  // namespace front::core
