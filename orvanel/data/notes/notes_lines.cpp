#include "orvanel/data/notes/notes_lines.h"

#include <limits>
#include <unordered_map>

#include "base/fault.h"

namespace orvanel::notes {

LineBuffer::LineBuffer(const std::vector<records::Line>& lines) {
  static_assert(static_cast<std::uint32_t>(records::Speaker::Others) <= kSpeakerMask);
  std::size_t total = lines.empty() ? 0 : lines.size() - 1;
  for (const records::Line& line : lines)
    total += line.text.size();
  // Meeting files are far smaller than 4 GB.
  base::check(total <= std::numeric_limits<std::uint32_t>::max(), "transcript too large");
  chars_.reserve(total);
  entries_.reserve(lines.size());
  std::unordered_map<std::string_view, std::uint32_t> name_refs;
  for (const records::Line& line : lines) {
    if (!entries_.empty()) chars_ += ' ';
    chars_ += line.text;
    std::uint32_t ref = 0;
    if (line.name) {
      auto [at, added] =
          name_refs.try_emplace(*line.name, static_cast<std::uint32_t>(names_.size()) + 1);
      if (added) names_.push_back(*line.name);
      ref = at->second;
    }
    entries_.push_back({line.start, static_cast<std::uint32_t>(chars_.size()),
                        ref << kSpeakerBits | static_cast<std::uint32_t>(line.speaker)});
  }
}

records::Line LineBuffer::line(std::size_t i) const {
  records::Line out;
  out.speaker = speaker(i);
  out.start = start(i);
  out.text = std::string(text(i));
  if (auto n = name(i)) out.name = std::string(*n);
  return out;
}

std::vector<records::Line> LineBuffer::lines() const {
  std::vector<records::Line> out;
  out.reserve(size());
  for (std::size_t i = 0; i < size(); ++i)
    out.push_back(line(i));
  return out;
}

}  // namespace orvanel::notes
