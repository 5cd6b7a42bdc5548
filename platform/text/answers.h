// The text answers cache: measurement answers of paragraphs filed by the
// bytes of everything that decides their layout, and within a paragraph by
// the width they were laid out at. Shared by the two engines of a session
// under its own lock, and held within a byte budget however many distinct
// paragraphs arrive.
#pragma once

#include <cstdint>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/text/paragraph.h"

namespace platform::text {

inline constexpr std::int64_t kTextAnswersLimit = 2'621'440;

// The width token: the bits of the width rounded to a 32-bit float as a
// double, 0 for both zeros, and two quiet-NaN sentinels for the request
// widths -2 (min-content) and any other negative width (max-content).
inline constexpr std::uint64_t kMinContentToken = 0x7FF8000000000001ULL;
inline constexpr std::uint64_t kMaxContentToken = 0x7FF8000000000002ULL;
std::uint64_t width_token(double width);

// The key bytes of a spec: runs with their style blocks, inline boxes and
// rooms, the strut, and the paragraph settings that change layout.
std::string answer_key(const Spec& spec);

class TextAnswers {
 public:
  struct Stats {
    std::int64_t paragraphs = 0;
    std::int64_t offers = 0;
    std::int64_t bytes = 0;
    bool operator==(const Stats&) const = default;
  };
  static constexpr std::size_t kOffersPerEntry = 8;

  explicit TextAnswers(std::int64_t limit) : limit_(limit) {}

  std::int64_t limit() const { return limit_; }
  // Stores an answer; the first answer stored for a width stays.
  void offer(std::string_view key, std::uint64_t bits, LoramMetrics metrics,
             std::optional<std::size_t> line_count);
  bool contains(std::string_view key, std::uint64_t bits);
  // The answer at these bits, else (for a positive finite range width) the
  // first answer whose width range covers it.
  std::optional<LoramMetrics> metrics(std::string_view key, std::uint64_t bits,
                                      std::optional<double> range_width, bool unbounded_only);
  void remove_all();
  Stats stats() const;

 private:
  struct Offer {
    std::uint64_t bits = 0;
    LoramMetrics metrics;
    std::optional<std::size_t> lines;
  };
  struct Entry {
    std::string key;
    std::vector<Offer> offers;
    std::size_t next = 0;
    std::int64_t bytes = 0;
  };
  using Recency = std::list<Entry>;  // oldest first

  Recency::iterator find(std::string_view key);
  void touch(Recency::iterator it);
  static std::int64_t line_charge(const std::optional<std::size_t>& lines);

  const std::int64_t limit_;
  mutable std::mutex lock_;
  Recency recency_;
  std::unordered_map<std::string_view, Recency::iterator> index_;
  Stats stats_;
};

}  // namespace platform::text
