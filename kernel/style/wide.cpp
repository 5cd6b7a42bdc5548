#include "kernel/style/wide.h"

#include <cmath>
#include <cstdio>
#include <mutex>
#include <set>
#include <unordered_map>
#include <vector>

#include "kernel/style/text_util.h"

namespace kernel::style {

namespace {

constexpr std::uint64_t kReclaimEvery = 1024;
constexpr std::size_t kReclaimWhenAvailable = 1024;
constexpr std::uint64_t kRecentUses = 1024;
constexpr std::uint64_t kLongestProtection = 3072;

struct Slot {
  std::shared_ptr<const WideColorEntry> entry;
  std::uint64_t last_use = 0;
  std::uint8_t generation = 0;
};

struct WideColorTable {
  std::mutex mutex;
  std::vector<Slot> slots;
  std::vector<std::uint16_t> free_slots;
  std::unordered_map<std::string, std::uint16_t> by_text;
  std::unordered_map<std::uint64_t, WideSlotSet> marks;
  std::unordered_map<std::thread::id, std::uint64_t> documents_per_thread;
  std::unordered_map<std::thread::id, std::uint64_t> first_use_since_refresh;
  std::uint64_t last_mark = 0, clock = 0, live = 0, refused = 0;
  bool reclaim_due = false, full_logged = false;
};

WideColorTable& table() {
  static WideColorTable* t = new WideColorTable();  // lives until the process ends
  return *t;
}

void tick(WideColorTable& t) {
  ++t.clock;
  if (t.clock % kReclaimEvery == 0) t.reclaim_due = true;
}

void touch(WideColorTable& t, std::uint16_t slot) {
  tick(t);
  t.slots[slot].last_use = t.clock;
  auto me = std::this_thread::get_id();
  if (t.documents_per_thread.contains(me) && !t.first_use_since_refresh.contains(me))
    t.first_use_since_refresh.emplace(me, t.clock);
}

void reclaim(WideColorTable& t) {
  WideSlotSet used;
  for (const auto& [id, set] : t.marks)
    used |= set;
  std::uint64_t threshold = t.clock >= kRecentUses ? t.clock - kRecentUses : 0;
  std::uint64_t floor = t.clock >= kLongestProtection ? t.clock - kLongestProtection : 0;
  for (const auto& [thread, first] : t.first_use_since_refresh)
    threshold = std::min(threshold, std::max(first == 0 ? 0 : first - 1, floor));
  for (std::size_t i = 0; i < t.slots.size(); ++i) {
    Slot& s = t.slots[i];
    if (!s.entry || used[i] || s.last_use > threshold) continue;
    t.by_text.erase(s.entry->text);
    --t.live;
    s.entry.reset();
    s.generation = static_cast<std::uint8_t>((s.generation + 1) % 16);
    t.free_slots.push_back(static_cast<std::uint16_t>(i));
  }
}

Color wide(std::uint16_t slot, std::uint8_t generation) {
  Color c;
  c.kind = ColorKind::Wide;
  c.index = static_cast<std::uint16_t>(slot + generation * kWideSlots);
  return c;
}

}  // namespace

std::optional<Color> intern_wide_color(WideColorEntry entry) {
  WideColorTable& t = table();
  std::lock_guard lock(t.mutex);
  if (auto it = t.by_text.find(entry.text); it != t.by_text.end()) {
    touch(t, it->second);
    return wide(it->second, t.slots[it->second].generation);
  }
  std::size_t available = t.free_slots.size() + (kWideSlots - t.slots.size());
  if (available <= kReclaimWhenAvailable && t.reclaim_due && !t.marks.empty()) {
    t.reclaim_due = false;
    reclaim(t);
  }
  std::uint16_t slot;
  if (!t.free_slots.empty()) {
    slot = t.free_slots.back();
    t.free_slots.pop_back();
  } else if (t.slots.size() < kWideSlots) {
    slot = static_cast<std::uint16_t>(t.slots.size());
    t.slots.emplace_back();
  } else {
    ++t.refused;
    tick(t);
    if (!t.full_logged) {
      t.full_logged = true;
      std::fprintf(stderr,
                   "loram: the wide colour table is full (%zu colours held); %s refused, and the "
                   "row keeps its value (KDR 1121 stage 4)\n",
                   kWideSlots, entry.text.c_str());
    }
    return std::nullopt;
  }
  t.full_logged = false;
  t.by_text.emplace(entry.text, slot);
  t.slots[slot].entry = std::make_shared<const WideColorEntry>(std::move(entry));
  ++t.live;
  touch(t, slot);
  return wide(slot, t.slots[slot].generation);
}

std::shared_ptr<const WideColorEntry> wide_color_entry(std::uint16_t handle) {
  std::size_t slot = handle % kWideSlots;
  auto generation = static_cast<std::uint8_t>(handle / kWideSlots);
  {
    WideColorTable& t = table();
    std::lock_guard lock(t.mutex);
    if (slot < t.slots.size() && t.slots[slot].generation == generation && t.slots[slot].entry)
      return t.slots[slot].entry;
  }
  static std::mutex reported_mutex;
  static std::set<std::uint16_t>* reported = new std::set<std::uint16_t>();
  std::lock_guard lock(reported_mutex);
  if (reported->insert(handle).second)
    std::fprintf(stderr,
                 "loram: wide colour 0x%04x read after its slot was reclaimed: a holder its mark "
                 "missed (KDR 1121 stage 4)\n",
                 handle);
  return nullptr;
}

std::uint64_t register_reader(const WideSlotSet& slots) {
  WideColorTable& t = table();
  std::lock_guard lock(t.mutex);
  std::uint64_t id = ++t.last_mark;
  t.marks[id] = slots;
  t.reclaim_due = true;
  return id;
}

void wide_document_created(std::thread::id thread) {
  WideColorTable& t = table();
  std::lock_guard lock(t.mutex);
  ++t.documents_per_thread[thread];
}

void release_wide_color_mark(std::uint64_t mark, std::optional<std::thread::id> thread) {
  WideColorTable& t = table();
  std::lock_guard lock(t.mutex);
  t.marks.erase(mark);
  if (!thread) return;
  auto it = t.documents_per_thread.find(*thread);
  if (it == t.documents_per_thread.end()) return;
  if (--it->second == 0) {
    t.documents_per_thread.erase(it);
    t.first_use_since_refresh.erase(*thread);
    t.reclaim_due = true;
  }
}

std::size_t wide_color_live_count() {
  WideColorTable& t = table();
  std::lock_guard lock(t.mutex);
  return t.live;
}

std::string canonical_wide_color_text(const ColorRecord& side) {
  if (side.kind == ColorRecord::Wide) return serialize_color(side);
  static const char* digits = "0123456789abcdef";
  std::string out = "#";
  auto byte = [&](unsigned v) {
    out += digits[(v >> 4) & 15];
    out += digits[v & 15];
  };
  byte(side.r);
  byte(side.g);
  byte(side.b);
  byte(static_cast<unsigned>(std::min(255.0, std::round(side.alpha * 255))));
  return out;
}

std::optional<WideColorEntry> parse_wide_color_text(std::string_view text) {
  std::string_view t = trim_blanks(text);
  WideColorEntry e;
  if (auto pair = split_light_dark(t)) {
    auto light = parse_color_text(pair->first, true), dark = parse_color_text(pair->second, true);
    if (!light || !dark || light->kind == ColorRecord::CurrentColor ||
        dark->kind == ColorRecord::CurrentColor)
      return std::nullopt;
    e.light_wide = light->kind == ColorRecord::Wide;
    e.dark_wide = dark->kind == ColorRecord::Wide;
    if (!e.light_wide && !e.dark_wide) return std::nullopt;
    e.light = *light;
    e.dark = *dark;
    e.text = "light-dark(" + canonical_wide_color_text(*light) + ", " +
             canonical_wide_color_text(*dark) + ")";
    return e;
  }
  auto c = parse_color_text(t, true);
  if (!c || c->kind != ColorRecord::Wide) return std::nullopt;
  e.light = e.dark = *c;
  e.light_wide = e.dark_wide = true;
  e.text = serialize_color(*c);
  return e;
}

}  // namespace kernel::style
