#include "runner/logs/log_rings.h"

#include <fmt/format.h>

#include "base/fault.h"
#include "runner/vm/json_text.h"

namespace runner {

void RecentLines::push_recent_line(std::string line) {
  base::check(!borrowed_, "recent lines borrowed");
  borrowed_ = true;
  lines_.push_back(std::move(line));
  if (lines_.size() > kBound) {
    lines_.pop_front();
    ++dropped_;
  }
  borrowed_ = false;
}

std::vector<std::string> RecentLines::take_recent_lines(std::string_view kind) {
  base::check(!borrowed_, "recent lines borrowed");
  borrowed_ = true;
  std::vector<std::string> out;
  out.reserve(lines_.size() + (dropped_ > 0 ? 1 : 0));
  if (dropped_ > 0) {
    out.push_back(fmt::format("{} earlier {} lines were dropped; `logs` has the journal", dropped_, kind));
  }
  for (auto& line : lines_) out.push_back(std::move(line));
  lines_.clear();
  dropped_ = 0;
  borrowed_ = false;
  return out;
}

void append_log_stamp(std::string& out, double clock) {
  // A stamp follows the one number rule of JSON output and log lines.
  push_json_number(out, clock);
}

void TimedLog::push_timed_log_line(double clock, std::string_view line) {
  std::string* storage;
  if (ring_.size() < kBound) {
    if (ring_.capacity() == 0) ring_.reserve(kBound);
    storage = &ring_.emplace_back();
  } else {
    ++dropped_;
    storage = &ring_[front_];
    front_ = (front_ + 1) % kBound;
    storage->clear();
  }
  *storage += "t=";
  append_log_stamp(*storage, clock);
  *storage += ' ';
  *storage += line;
}

}  // namespace runner
