#pragma once
// A meeting's transcript lines kept compactly: every text in one buffer, one
// space between two lines (so that a run of lines reads as their texts joined
// by spaces, in place), and per line its start, speaker and name.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvanel/data/records/records.h"

namespace orvanel::notes {

class LineBuffer {
 public:
  LineBuffer() = default;
  explicit LineBuffer(const std::vector<records::Line>& lines);

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

  std::string_view text(std::size_t i) const {
    return std::string_view(chars_).substr(begin(i), entries_[i].text_end - begin(i));
  }
  double start(std::size_t i) const { return entries_[i].start; }
  records::Speaker speaker(std::size_t i) const {
    return static_cast<records::Speaker>(entries_[i].name_and_speaker & kSpeakerMask);
  }
  // The name shown in place of the speaker's label, when the line has one.
  std::optional<std::string_view> name(std::size_t i) const {
    const std::uint32_t ref = entries_[i].name_and_speaker >> kSpeakerBits;
    if (ref == 0) return std::nullopt;
    return std::string_view(names_[ref - 1]);
  }
  // The texts of lines [first, last) joined by single spaces.
  std::string_view joined(std::size_t first, std::size_t last) const {
    if (first >= last) return {};
    return std::string_view(chars_).substr(begin(first), entries_[last - 1].text_end - begin(first));
  }

  // The distinct names of the lines, as they first come.
  const std::vector<std::string>& names() const { return names_; }

  // The line as a record, and all of them.
  records::Line line(std::size_t i) const;
  std::vector<records::Line> lines() const;

 private:
  static constexpr unsigned kSpeakerBits = 1;
  static constexpr std::uint32_t kSpeakerMask = (1u << kSpeakerBits) - 1;

  std::uint32_t begin(std::size_t i) const { return i == 0 ? 0 : entries_[i - 1].text_end + 1; }

  struct Entry {
    double start;
    std::uint32_t text_end;          // where the text ends in `chars_`
    std::uint32_t name_and_speaker;  // (name's place + 1, 0 for none) << 1 | speaker
  };
  std::string chars_;
  std::vector<Entry> entries_;
  std::vector<std::string> names_;  // the distinct names, as they first come
};

}  // namespace orvanel::notes
