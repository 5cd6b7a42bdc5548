#pragma once
// The runner's two line records: the recent-lines buffer (the last 64 lines,
// filled only while work measuring is on) and the timed log (the last 4096
// lines, each "t={clock} {line}", reusing the dropped line's storage).

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace runner {

class RecentLines {
 public:
  static constexpr std::size_t kBound = 64;

  // Appends a line, dropping the oldest beyond the bound. A push while
  // another is under way is an internal fault.
  void push_recent_line(std::string line);
  // Moves every line out, oldest first, leaving the ring empty. When lines
  // were dropped since the last take, a summary line naming how many (and
  // the ring's kind word, "alert" or "journal") comes first.
  std::vector<std::string> take_recent_lines(std::string_view kind);
  const std::deque<std::string>& lines() const { return lines_; }
  std::uint64_t dropped() const { return dropped_; }

 private:
  std::deque<std::string> lines_;
  std::uint64_t dropped_ = 0;
  bool borrowed_ = false;
};

// A ring of line storage: once full, each push rewrites the oldest line's
// storage in place, so a full log allocates only for a line longer than the
// one it replaces.
class TimedLog {
 public:
  static constexpr std::size_t kBound = 4096;

  void push_timed_log_line(double clock, std::string_view line);
  std::size_t size() const { return ring_.size(); }
  // Line i, oldest first.
  const std::string& line(std::size_t i) const { return ring_[(front_ + i) % ring_.size()]; }
  std::uint64_t dropped() const { return dropped_; }

 private:
  std::vector<std::string> ring_;
  std::size_t front_ = 0;  // the oldest line once the ring is full
  std::uint64_t dropped_ = 0;
};

// The time stamp of a line: "null" when not finite, the digits of a whole
// number below 10^15 in magnitude (negative zero is "0"), else the shortest
// form that reads back, in plain positional digits (never an exponent).
void append_log_stamp(std::string& out, double clock);

}  // namespace runner
