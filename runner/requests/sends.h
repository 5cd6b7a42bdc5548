#pragma once
// Rules the commit applies to the sends and module calls a turn queued:
// names without their fragment, origin tags on posted messages, refusal of
// numbers JSON cannot carry; and the text services of fetch URLs.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "plan/value.h"

namespace runner {

// The part of a name before its first "#".
std::string_view strip_fragment(std::string_view name);

// Origin bits, in the order their names are listed.
inline constexpr std::uint8_t kOriginDevice = 1;
inline constexpr std::uint8_t kOriginWake = 2;
inline constexpr std::uint8_t kOriginTool = 4;
inline constexpr std::uint8_t kOriginAction = 8;
// The origin kind that means there is no origin.
inline constexpr std::uint8_t kNoOriginKind = 4;

struct QueuedCall {
  std::string name;
  std::vector<plan::Value> arguments;
};

// Prefixes the first argument of every "postMessage" call of two arguments
// whose first is a text with "\x01origin:{origins}\x01".
void tag_post_messages(std::uint8_t origin_kind, std::uint8_t origin_set, std::span<QueuedCall> calls);

struct SendArgumentError {
  std::string name;
  std::string message;
};
// The first argument holding a NaN or an infinity, at any depth.
std::optional<SendArgumentError> check_send_arguments(std::string_view name, std::span<const plan::Value> arguments);

// ASCII letters, digits and "-", ".", "_", "~" stay; every other byte is
// written "%XX" with upper-case digits.
std::string percent_encode_component(std::string_view text);

// The text of the value named `name` (the first such name), for a URL
// placeholder: numbers as the script language writes them, booleans, texts.
std::optional<std::string> named_value_text(std::span<const std::string> names, std::span<const plan::Value> values,
                                            std::string_view name);

// A keyed cell store: values and flag bytes by 32-bit key. The borrow flag
// guards against re-entry within the owner thread.
struct KeyedCellStore {
  std::map<std::uint32_t, plan::Value> values;
  std::map<std::uint32_t, std::uint8_t> flags;
  bool borrowed = false;
};

// One write a turn made to a keyed cell, with what the cell held before.
struct CellWriteEntry {
  std::shared_ptr<KeyedCellStore> store;
  std::uint32_t key = 0;
  std::optional<plan::Value> previous;
  std::uint8_t previous_flag = 0;
  std::uint8_t had_flag = 0;  // 0 no, 1 yes; 2 marks the end of what is undone
};
using CellWriteJournal = std::vector<CellWriteEntry>;

// Puts back what the cells held, newest write first, stopping at the first
// entry (from the newest) marked 2. Consumes the journal.
void undo_cell_writes(CellWriteJournal&& journal);

// Equality in which NaN equals NaN and the two zeros are equal.
bool same_value_zero(const plan::Value& a, const plan::Value& b);

// The cells a commit writes: each cell once, in order of first addition, and
// the (cell, index) writes in order.
struct CommitCells {
  std::vector<std::uint64_t> cells;
  std::vector<std::pair<std::uint64_t, std::uint32_t>> writes;
};
void add_commit_cells(CommitCells& cells, std::span<const std::optional<std::uint64_t>> entry_cells,
                      std::uint64_t target, std::uint32_t index);

}  // namespace runner
