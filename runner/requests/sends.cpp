#include "runner/requests/sends.h"

#include <algorithm>
#include <cmath>

#include "base/fault.h"

#include "num/js_number.h"

namespace runner {
namespace {

bool holds_non_finite(const plan::Value& v) {
  if (v.is_number()) return !std::isfinite(v.as_number());
  if (v.is_option()) {
    const plan::Value* inner = v.option_value();
    return inner && holds_non_finite(*inner);
  }
  if (v.is_list_block()) {
    for (const plan::Value& e : v.elements()) {
      if (holds_non_finite(e)) return true;
    }
  }
  return false;
}

}  // namespace

std::string_view strip_fragment(std::string_view name) { return name.substr(0, name.find('#')); }

void tag_post_messages(std::uint8_t origin_kind, std::uint8_t origin_set, std::span<QueuedCall> calls) {
  if (origin_kind == kNoOriginKind) return;
  static constexpr std::pair<std::uint8_t, std::string_view> kNames[] = {
      {kOriginDevice, "device"}, {kOriginWake, "wake"}, {kOriginTool, "tool"}, {kOriginAction, "action"}};
  std::string list;
  for (const auto& [bit, name] : kNames) {
    if ((origin_set & bit) == 0) continue;
    if (!list.empty()) list += ',';
    list += name;
  }
  for (QueuedCall& call : calls) {
    if (call.name != "postMessage" || call.arguments.size() != 2 || !call.arguments[0].is_text()) continue;
    std::string tagged = "\x01origin:" + list + "\x01";
    tagged += call.arguments[0].as_text();
    call.arguments[0] = tagged.size() <= plan::kInlineTextMax ? plan::Value::inline_text(tagged) : plan::text_value(tagged);
  }
}

std::optional<SendArgumentError> check_send_arguments(std::string_view name, std::span<const plan::Value> arguments) {
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (holds_non_finite(arguments[i]))
      return SendArgumentError{std::string(name),
                               "argument " + std::to_string(i + 1) + " contains a non-finite number"};
  }
  return std::nullopt;
}

std::string percent_encode_component(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    auto b = static_cast<unsigned char>(c);
    bool keep = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' || b == '.' ||
                b == '_' || b == '~';
    if (keep) {
      out += c;
    } else {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out;
}

std::optional<std::string> named_value_text(std::span<const std::string> names, std::span<const plan::Value> values,
                                            std::string_view name) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] != name) continue;
    if (i >= values.size()) return std::nullopt;
    const plan::Value& v = values[i];
    if (v.is_number()) return num::js_number_text(v.as_number());
    if (v.is_bool()) return std::string(v.as_bool() ? "true" : "false");
    if (v.is_text()) return std::string(v.as_text());
    return std::nullopt;
  }
  return std::nullopt;
}

void undo_cell_writes(CellWriteJournal&& journal) {
  CellWriteJournal entries = std::move(journal);
  journal.clear();
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    if (it->had_flag == 2) break;
    KeyedCellStore& store = *it->store;
    base::check(!store.borrowed, "a keyed cell store borrowed twice");
    store.borrowed = true;
    if (it->previous) store.values.insert_or_assign(it->key, *it->previous);
    else store.values.erase(it->key);
    if (it->had_flag == 1) store.flags.insert_or_assign(it->key, it->previous_flag);
    else store.flags.erase(it->key);
    store.borrowed = false;
  }
  // Every entry's share of its store is released with `entries`.
}

bool same_value_zero(const plan::Value& a, const plan::Value& b) {
  if (a.is_number() && b.is_number()) {
    double x = a.as_number(), y = b.as_number();
    return (std::isnan(x) && std::isnan(y)) || x == y;
  }
  if (a.is_option() && b.is_option() && !a.is_none() && !b.is_none()) {
    if (a.option_cell() == b.option_cell()) return true;
    return same_value_zero(*a.option_value(), *b.option_value());
  }
  if ((a.is_list() && b.is_list()) || (a.is_record() && b.is_record())) {
    if (a.list_block() == b.list_block()) return true;
    auto x = a.elements(), y = b.elements();
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i) {
      if (!same_value_zero(x[i], y[i])) return false;
    }
    return true;
  }
  return plan::values_equal(a, b);
}

void add_commit_cells(CommitCells& cells, std::span<const std::optional<std::uint64_t>> entry_cells,
                      std::uint64_t target, std::uint32_t index) {
  auto add = [&](std::uint64_t cell) {
    if (std::ranges::find(cells.cells, cell) == cells.cells.end()) cells.cells.push_back(cell);
  };
  for (const auto& cell : entry_cells) {
    if (cell) add(*cell);
  }
  add(target);
  cells.writes.emplace_back(target, index);
}

}  // namespace runner
