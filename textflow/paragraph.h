#pragma once
// Three text services of a paragraph: balanced line breaking, white-space
// collapse with its offset map, and paragraph base directions.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace textflow {

struct BreakCandidate {
  float end = 0;         // advance to the end of a line broken here (hyphen included)
  float next_start = 0;  // advance to where the following line starts
  bool hyphen = false;
};

struct BalanceParams {
  bool pretty = false;
  std::uint32_t target_lines = 0;
  float width = 0;
  float indent = 0;
  float scale = 0;  // a length; the front end passes its font size
};

// Balancing is quadratic in the candidates at worst; longer paragraphs get no
// result (the caller keeps its greedy breaks).
inline constexpr std::size_t kMaxBalanceCandidates = 2048;

// Candidate indices at which lines end (target - 1 of them, ascending), or no
// result.
std::optional<std::vector<std::size_t>> balance_breaks(std::span<const BreakCandidate> candidates,
                                                       const BalanceParams& params);

struct CollapseMapEntry {
  std::uint64_t output_byte = 0;
  std::uint64_t output_utf16 = 0;
  std::uint64_t removed = 0;
  friend bool operator==(const CollapseMapEntry&, const CollapseMapEntry&) = default;
};

// The running state of a collapse: output position and removed characters.
struct CollapseState {
  std::uint64_t output_byte = 0;
  std::uint64_t output_utf16 = 0;
  std::uint64_t removed = 0;
  std::vector<CollapseMapEntry> map;
  // Appends a kept character to a piece and advances the output position.
  void append(std::string& piece, std::string_view character);
};

// Records that n more characters are removed at the current output position.
void extend_text_run(CollapseState& state, std::uint64_t n);

// One white-space character of a run, with the piece it came from.
struct PendingSpace {
  char ch;
  std::size_t piece;
};
// Pre-line: keeps each line feed of the run in its piece; every other
// character is removed.
void push_forced_breaks(CollapseState& state, std::span<const PendingSpace> run,
                        std::vector<std::string>& pieces);

struct CollapseUnchanged {};
struct CollapseFailed {};
struct Collapsed {
  std::vector<std::string> pieces;
  std::vector<CollapseMapEntry> map;
};
using CollapseResult = std::variant<CollapseUnchanged, CollapseFailed, Collapsed>;

CollapseResult collapse_white_space(std::string_view text, std::span<const std::uint64_t> piece_lengths,
                                    std::uint8_t white_space);

// One direction per paragraph (0 left-to-right, 1 right-to-left); always at
// least one entry. Ill-formed UTF-8 reads as U+FFFD.
std::vector<std::uint8_t> paragraph_directions(std::string_view text, bool default_rtl);

}  // namespace textflow
