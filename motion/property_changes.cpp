#include "motion/property_changes.h"

#include <algorithm>
#include <cmath>
#include <variant>

namespace motion {

namespace {

constexpr std::uint8_t kTranslateCode = 0;
constexpr std::uint8_t kAllCode = 33;

bool transitions_count(const TransitionList& list) {
  for (const TransitionSpec& t : list) {
    if (std::holds_alternative<Spring>(t.timing)) return true;
    double duration = std::isnan(t.duration) ? 0.0 : std::max(t.duration, 0.0);
    if (duration + t.delay > 0) return true;
  }
  return false;
}

bool sorted_contains(const std::vector<NodeKey>& sorted, NodeKey node) {
  return std::binary_search(sorted.begin(), sorted.end(), node);
}

// Ends the sink and flushes the engine on every way out, and clears the
// applying flag.
class Closing {
 public:
  explicit Closing(MotionChangeTarget& e) : engine_(e) {}
  Closing(const Closing&) = delete;
  Closing& operator=(const Closing&) = delete;
  ~Closing() {
    engine_.sink().end();
    engine_.flush();
    engine_.set_applying(false);
  }

 private:
  MotionChangeTarget& engine_;
};

}  // namespace

std::vector<NodeKey> touched_nodes(const MotionChanges& c) {
  std::vector<NodeKey> out;
  out.reserve(4);
  for (const auto& e : c.transitions)
    if (transitions_count(e.list)) out.push_back(e.node);
  for (const auto& e : c.list_b)
    if (!e.list.empty()) out.push_back(e.node);
  for (const auto& e : c.list_c)
    if (e.value) out.push_back(e.node);
  for (const auto& e : c.list_d)
    if (!e.list.empty()) out.push_back(e.node);
  for (const auto& e : c.list_e)
    if (e.mode != kModeUnset || e.value) out.push_back(e.node);
  for (const auto& e : c.list_f)
    if (e.list) out.push_back(e.node);
  for (const auto& e : c.list_g)
    if (e.list && !e.list->empty()) out.push_back(e.node);
  for (const auto& e : c.list_h)
    if (e.kind >= 1 && e.kind <= 127) out.push_back(e.node);
  for (const auto& e : c.list_i)
    if (e.list && !e.list->empty()) out.push_back(e.node);
  std::sort(out.begin(), out.end());
  return out;
}

bool starts_with_spring(const TransitionList& list) {
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    std::uint8_t p = it->property;
    bool single = p >= 1 && p <= 32;
    if (single || p == 34 || p == 35) continue;
    return std::holds_alternative<Spring>(it->timing);
  }
  return false;
}

std::optional<std::string> apply_motion_changes(MotionChangeTarget& engine, const MotionChanges& c) {
  MotionSink& sink = engine.sink();
  sink.begin(c);
  engine.set_applying(true);
  Closing closing(engine);

  const std::vector<NodeKey> touched = touched_nodes(c);
  for (NodeKey node : c.nodes) {
    if (sorted_contains(c.dropped, node) && !sorted_contains(touched, node) && !engine.holds_anything(node))
      continue;
    engine.property_snapshot(node);
  }
  for (const auto& [node, property] : c.removals) engine.remove_property_motion(node, property);

  std::vector<NodeKey> spring_started;
  for (const auto& e : c.transitions)
    if (!engine.holds_node(e.node) && !e.list.empty() && starts_with_spring(e.list)) spring_started.push_back(e.node);
  std::sort(spring_started.begin(), spring_started.end());

  for (const NodeHold& h : c.holds) engine.apply_hold(h.node, h.value);
  for (const auto& e : c.transitions)
    if (auto err = sink.transition_list(e.node, e.list)) return err;
  for (const auto& e : c.list_b)
    if (auto err = sink.list_b(e.node, e.list)) return err;
  for (const auto& e : c.list_c) sink.list_c(e.node, e.value);
  for (const auto& e : c.list_e) sink.list_e_mode(e.node, e.mode);
  for (const auto& e : c.list_e) sink.list_e_value(e.node, e.value, e.further);
  for (const auto& e : c.list_d)
    if (auto err = sink.list_d(e.node, e.list)) return err;
  sink.end();

  auto pass = [&](const RefreshEntry& entry) -> std::optional<std::string> {
    if (!entry.done && !sorted_contains(spring_started, entry.node)) {
      std::optional<TranslateSlotState> slot = engine.translate_slot(entry.node);
      if (slot && slot->first == entry.first && slot->second == entry.second && slot->mode != kModeUnset &&
          slot->mode == entry.second_mode) {
        RefreshEntry settled = entry;
        settled.first_mode = kModeUnset;
        return sink.refresh_entry(entry.node, settled);
      }
    }
    return sink.refresh_entry(entry.node, entry);
  };
  std::vector<bool> taken(c.refresh.size(), false);
  if (!engine.entry_list_empty())
    for (std::size_t i = 0; i < c.refresh.size(); ++i) {
      const RefreshEntry& entry = c.refresh[i];
      if (entry.done || !engine.in_entry_list(entry.node)) continue;
      taken[i] = true;
      if (auto err = pass(entry)) return err;
    }
  engine.flush();
  for (std::size_t i = 0; i < c.refresh.size(); ++i)
    if (!taken[i])
      if (auto err = pass(c.refresh[i])) return err;

  for (const auto& e : c.list_f) sink.list_f(e.node, e.list);
  for (const auto& e : c.list_g) sink.list_g(e.node, e.list, e.further);
  for (const auto& e : c.list_h) sink.list_h(e.node, e.kind, e.value, e.flag);
  for (const auto& e : c.list_i) sink.list_i(e.node, e.list, e.further);
  return std::nullopt;
}

std::optional<std::string> apply_motion_changes_after_drain(MotionChangeTarget& engine, const MotionChanges& c) {
  engine.drain_pending();
  return apply_motion_changes(engine, c);
}

}  // namespace motion
