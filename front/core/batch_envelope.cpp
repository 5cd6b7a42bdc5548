#include <algorithm>
#include <cmath>
#include <mutex>

#include <cstring>

#include "front/core/batch.h"
#include "front/core/binary_batch_reader.h"
#include "front/core/profile_spaces.h"

namespace front::core {
namespace {

[[noreturn]] void fail() { BatchReader::fail(); }

CanvasMemory& canvas_memory() {
  static CanvasMemory reader;
  return reader;
}

std::optional<std::uint32_t> truncated_u32(const BatchValue* v) {
  if (!v || !v->number()) return std::nullopt;
  double d = *v->number();
  if (!(d >= 0 && d < 4294967296.0)) return std::nullopt;
  return static_cast<std::uint32_t>(d);
}

std::vector<std::uint32_t> truncated_u32s(const ValueMap& m, std::string_view key) {
  std::vector<std::uint32_t> out;
  auto v = m.find(key);
  if (!v || !v->array()) return out;
  for (const auto& e : *v->array())
    if (auto u = truncated_u32(&e)) out.push_back(*u);
  return out;
}

bool bool_of(const ValueMap& m, std::string_view key) {
  auto v = m.find(key);
  return v && v->boolean() && *v->boolean();
}

}  // namespace

std::optional<std::uint64_t> parse_unsigned_text(std::string_view s) {
  bool minus = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    minus = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    unsigned d = static_cast<unsigned>(c - '0');
    if (minus && d != 0) return std::nullopt;
    if (v > (UINT64_MAX - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

namespace {

std::vector<Bytes> canvas_lists(const BatchValue* v) {
  std::vector<Bytes> out;
  if (!v || !v->array()) return out;
  for (const auto& e : *v->array()) {
    auto pair = e.number_array();
    if (!pair || pair->size() != 2) continue;
    double address = (*pair)[0], length = (*pair)[1];
    if (address == 0 || !(length >= 0) || !(address > 0)) continue;
    if (!(address < 18446744073709551616.0) || !(length < 9223372036854775808.0)) continue;
    if (!canvas_memory()) continue;
    if (auto bytes = canvas_memory()(static_cast<std::uint64_t>(address), static_cast<std::int64_t>(length)))
      out.push_back(std::move(*bytes));
  }
  return out;
}

BatchOp read_surface_op(BatchReader& r) {
  ValueMap map;
  std::optional<Bytes> raw;
  r.read_object([&](const std::string& key) {
    if (key == "values") {
      r.skip_ws();
      std::size_t start = r.offset();
      r.skip_value();
      auto bytes = r.bytes();
      raw = Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                  bytes.begin() + static_cast<std::ptrdiff_t>(r.offset()));
    } else {
      map.set(key, r.read_value());
    }
  });
  std::optional<std::uint32_t> node;
  if (auto id = map.find("id"); id && !id->is_null()) {
    auto n = id->number();
    if (!n || !(*n >= 0 && *n < 4294967296.0) || *n != std::trunc(*n)) fail();
    node = static_cast<std::uint32_t>(*n);
  }
  BatchOp op(OpKind::surface, node);
  for (const auto& [k, v] : map) op.more().payload.set(k, plain_value(v));
  op.more().surfaceValues = std::move(raw);
  return op;
}

}  // namespace

void install_canvas_memory(CanvasMemory reader) { canvas_memory() = std::move(reader); }

Batch::Batch(std::vector<BatchOp> ops_, bool timers_, bool motion_, std::optional<double> clock_,
             std::optional<std::string> error_, std::optional<double> timerDueMs_, bool pending_, bool busy_)
    : ops(std::move(ops_)),
      timers(timers_),
      motion(motion_),
      clock(clock_),
      error(std::move(error_)),
      busy(busy_),
      timerDueMs(timerDueMs_),
      pending(pending_) {}

bool Batch::changesViews() const {
  return !ops.empty() || controls || facts || rootTabs || segmentGroups || routeInspectors ||
         (controlReads && !controlReads->empty()) || splitChanged;
}

NativeTimerWake NativeTimerWake::read(BatchReader& r) {
  std::optional<std::uint32_t> index, interval, tolerance;
  std::optional<double> due;
  std::optional<bool> once;
  std::optional<std::uint64_t> generation;
  bool generation_seen = false;
  r.read_object([&](const std::string& key) {
    if (key == "index") {
      index = r.read_uint32();
    } else if (key == "interval") {
      interval = r.read_uint32();
    } else if (key == "tolerance") {
      tolerance = r.read_uint32();
    } else if (key == "due") {
      due = r.read_number();
    } else if (key == "once") {
      once = r.read_bool();
    } else if (key == "generation") {
      generation = parse_unsigned_text(r.read_string());
      generation_seen = true;
    } else {
      r.skip_value();
    }
  });
  (void)generation_seen;
  if (!index || !interval || !tolerance || !due || !once || !generation) fail();
  if (!(*due >= 0) || *interval == 0) fail();
  return {*index, *generation, *due, *interval, *tolerance, *once};
}

std::optional<StringMap> read_string_map_value(BatchReader& r) {
  BatchValue v = r.read_value();
  auto m = v.object();
  if (!m) return std::nullopt;
  StringMap out;
  for (const auto& [k, e] : *m) {
    if (e.string()) {
      out.emplace_back(k, *e.string());
    } else if (e.profile()) {
      out.emplace_back(k, e.profile()->key);
    }
  }
  return out;
}

std::optional<OrientationRequest> read_orientation(BatchReader& r) {
  BatchValue v = r.read_value();
  auto m = v.object();
  if (!m) return std::nullopt;
  OrientationRequest o;
  if (auto t = m->find("types"); t && t->number()) {
    double d = std::trunc(*t->number());
    if (d >= -9223372036854775808.0 && d < 9223372036854775808.0) o.types = static_cast<std::int64_t>(d);
  }
  o.natural = bool_of(*m, "natural");
  o.current = bool_of(*m, "current");
  if (auto by = m->find("by"); by && by->array()) {
    for (const auto& e : *by->array()) {
      auto pair = e.array();
      if (!pair || pair->size() != 2) continue;
      auto n = (*pair)[0].number();
      auto name = (*pair)[1].string_value();
      if (!n || !name) continue;
      double d = std::trunc(*n);
      if (!(d >= 0 && d < 4294967296.0)) continue;  // never a wrapped identifier
      o.holders.push_back("view " + std::to_string(static_cast<std::uint32_t>(d)) + " \"" + *name + "\"");
    }
  }
  return o;
}

std::vector<RouteInspector> read_route_inspector_list(BatchReader& r) {
  std::vector<RouteInspector> out;
  for (auto& row : r.read_route_inspectors())
    if (row) out.push_back(*row);
  return out;
}

namespace {
// The records made from the object elements of the next value when it is a
// list (other elements, and objects `make` refuses, are skipped); none when
// the value is not a list.
template <typename T, typename Make>
std::optional<std::vector<T>> object_records(BatchReader& r, Make make) {
  BatchValue v = r.read_value();
  auto list = v.array();
  if (!list) return std::nullopt;
  std::vector<T> out;
  for (const auto& e : *list)
    if (auto m = e.object())
      if (std::optional<T> record = make(*m)) out.push_back(std::move(*record));
  return out;
}
}  // namespace

std::optional<std::vector<RootTabs>> read_root_tabs_list(BatchReader& r) {
  return object_records<RootTabs>(r, [](const ValueMap& object) -> std::optional<RootTabs> {
    const ValueMap* m = &object;
    auto root = truncated_u32(m->find("root"));
    auto tablist = truncated_u32(m->find("tablist"));
    if (!root || !tablist) return std::nullopt;
    RootTabs t;
    t.root = *root;
    t.tablist = *tablist;
    t.footer = truncated_u32(m->find("footer"));
    t.tabs = truncated_u32s(*m, "tabs");
    t.panels = truncated_u32s(*m, "panels");
    t.possibleSplits = truncated_u32s(*m, "possibleSplits");
    t.rowsAbove = truncated_u32s(*m, "rowsAbove");
    if (auto n = m->find("navigation"); n && n->array())
      for (const auto& b : *n->array()) t.navigation.push_back(b.boolean() && *b.boolean());
    t.unsaid = bool_of(*m, "unsaid");
    t.covered = bool_of(*m, "covered");
    t.accessory = truncated_u32(m->find("accessory"));
    if (auto note = m->find("accessoryNote")) t.accessoryNote = note->string_value();
    return t;
  });
}

std::optional<std::vector<SegmentGroup>> read_segment_groups(BatchReader& r) {
  return object_records<SegmentGroup>(r, [](const ValueMap& object) -> std::optional<SegmentGroup> {
    const ValueMap* m = &object;
    auto id = truncated_u32(m->find("id"));
    if (!id) return std::nullopt;
    SegmentGroup g;
    g.id = *id;
    if (auto k = m->find("kind")) {
      auto text = k->string_value();
      if (text == "segmented") g.kind = SegmentGroup::Kind::segmented;
      if (text == "tabBar") g.kind = SegmentGroup::Kind::tabBar;
    }
    g.members = truncated_u32s(*m, "members");
    g.reports = bool_of(*m, "reports");
    return g;
  });
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> read_seq(BatchReader& r) {
  auto n = r.read_numbers();
  if (n.size() != 2) return std::nullopt;
  auto whole = [](double d) { return d >= 0 && d < 18446744073709551616.0 && d == std::trunc(d); };
  if (!whole(n[0]) || !whole(n[1])) return std::nullopt;
  return std::pair{static_cast<std::uint64_t>(n[0]), static_cast<std::uint64_t>(n[1])};
}

BatchOp read_op(BatchReader& r) {
  r.skip_ws();
  const std::size_t start = r.offset();
  const std::int64_t depth = r.depth();
  r.open_container('{');
  const bool op_first = key_is(r.read_string_view(), "op");
  r.expect_byte(':');

  if (op_first) {
    std::string_view name_view = r.read_string_view();
    OpKind kind = op_kind_named(name_view).value_or(OpKind::unknown);
    const OpRoute route = op_kind_info(kind).route;
    if (route == OpRoute::surface) {
      r.rewind(start, depth);
      return read_surface_op(r);
    }
    BatchOp op(kind, std::nullopt);
    if (route == OpRoute::streamed || route == OpRoute::streamedNullAware) {
      for (;;) {
        int c = r.peek();
        if (c == '}') {
          r.expect_byte('}');
          r.close_container();
          return op;
        }
        r.expect_byte(',');
        std::string_view key = r.read_string_view();
        r.expect_byte(':');
        if (route == OpRoute::streamed && r.peek() == 'n') {
          r.read_null();
          continue;
        }
        op.read_key(key, r);
      }
    }
    ValueMap map;
    map.set("op", BatchValue(name_view));
    for (;;) {
      int c = r.peek();
      if (c == '}') {
        r.expect_byte('}');
        r.close_container();
        break;
      }
      r.expect_byte(',');
      std::string key = r.read_string();
      r.expect_byte(':');
      map.set(std::move(key), r.read_value());
    }
    if (auto id = map.find("id"); id && !id->is_null()) {
      auto n = id->number();
      if (!n || !(*n >= 0 && *n < 4294967296.0) || *n != std::trunc(*n)) fail();
      op.nodeID = static_cast<std::uint32_t>(*n);
    }
    for (const auto& [k, v] : map) {
      if (kind == OpKind::canvas2d && k == "lists") continue;
      op.more().payload.set(k, plain_value(v));
    }
    if (kind == OpKind::canvas2d) op.more().canvasLists = canvas_lists(map.find("lists"));
    return op;
  }

  // "op" is not first: find it, then take the route its name asks for.
  r.rewind(start, depth);
  std::optional<std::string> name;
  r.read_object([&](const std::string& key) {
    if (key == "op" && !name && r.peek() == '"') {
      name = r.read_string();
    } else {
      r.skip_value();
    }
  });
  if (name == "surface") {
    r.rewind(start, depth);
    return read_surface_op(r);
  }
  if (name == "collections") {
    r.rewind(start, depth);
    BatchOp op(OpKind::collections, std::nullopt);
    r.read_object([&](const std::string& key) {
      if (r.peek() == 'n') {
        r.read_null();
        return;
      }
      op.read_key(key, r);
    });
    return op;
  }
  r.rewind(start, depth);
  r.open_container('{');
  std::string first = r.read_string();
  r.expect_byte(':');
  ValueMap map;
  map.add(std::move(first), r.read_value());
  for (;;) {
    int c = r.peek();
    if (c == '}') {
      r.expect_byte('}');
      r.close_container();
      break;
    }
    r.expect_byte(',');
    std::string key = r.read_string();
    r.expect_byte(':');
    map.add(std::move(key), r.read_value());
  }
  return BatchOp::from_object(map, r.color_channels());
}

// The 48 members of a JSON envelope.
constexpr std::string_view kEnvelopeKeys[] = {
    "ops", "timers", "motion", "clock", "error", "busy", "timer_due_ms", "landing", "stored",
    "windowState", "announced", "unchanged", "storeReadPending", "storeActivationPending", "pending",
    "requests", "spatial", "canvas", "frames", "rides", "presentOnly", "nativeTimers", "waits",
    "waitContinue", "needsApply", "canvasOwed", "layoutProvisional", "refused", "replacesTree",
    "controls", "canvasImages", "canvasImagesDropped", "modes", "live", "unsupported", "design", "facts",
    "wakelock", "orientationLock", "mustFinish", "deliveryHold", "rootTabs", "segmentGroups",
    "routeInspectors", "seq", "alerts", "budgetWarning", "journal",
};
static_assert(std::size(kEnvelopeKeys) == 48);

namespace {
// An upper bound of the operations in the rest of a reply: its object
// openings (every operation is one). The operation list is sized from it so
// that it is filled without regrowing; braces inside strings only make the
// bound larger.
std::size_t count_op_members(std::string_view rest) {
  constexpr std::uint64_t ones = 0x0101010101010101ull, low = 0x7F7F7F7F7F7F7F7Full;
  constexpr std::uint64_t pairs = 0x00FF00FF00FF00FFull;
  // The byte lanes of `lanes` count matches; they are summed every 255 words,
  // before a lane can overflow.
  auto lane_sum = [&](std::uint64_t lanes) {
    const std::uint64_t wide = (lanes & pairs) + ((lanes >> 8) & pairs);
    return static_cast<std::size_t>((wide * 0x0001000100010001ull) >> 48);
  };
  std::size_t count = 0, i = 0;
  std::uint64_t lanes = 0;
  int words = 0;
  for (; i + 8 <= rest.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, rest.data() + i, 8);
    const std::uint64_t x = w ^ (ones * '{');
    // Exact per byte: the high bit is set only where x's byte is zero.
    lanes += ~(((x & low) + low) | x | low) >> 7;
    if (++words == 255) {
      count += lane_sum(lanes);
      lanes = 0;
      words = 0;
    }
  }
  count += lane_sum(lanes);
  for (; i < rest.size(); ++i) count += rest[i] == '{';
  return count;
}

}  // namespace

Batch Batch::decode_json(BatchReader& r) {
  Batch b;
  std::uint64_t seen = 0;
  r.read_object([&](const std::string& key) {
    std::size_t index = std::size(kEnvelopeKeys);
    for (std::size_t i = 0; i < std::size(kEnvelopeKeys); ++i) {
      if (kEnvelopeKeys[i] == key) {
        index = i;
        break;
      }
    }
    if (index == std::size(kEnvelopeKeys) || (seen >> index) & 1) {
      r.skip_value();  // unknown, or not the first occurrence
      return;
    }
    seen |= std::uint64_t{1} << index;
    if (r.peek() == 'n') {
      r.read_null();
      return;
    }
    auto flag = [&](bool& field) { field = r.read_bool(); };
    if (key == "ops") {
      b.ops.clear();
      b.ops.reserve(std::min(count_op_members(r.rest()), r.rest().size() / 2));
      r.read_array_into(b.ops, [&] { return read_op(r); });
    } else if (key == "timers") flag(b.timers);
    else if (key == "motion") flag(b.motion);
    else if (key == "canvas") flag(b.canvas);
    else if (key == "waitContinue") flag(b.waitContinue);
    else if (key == "needsApply") flag(b.needsApply);
    else if (key == "frames") flag(b.frames);
    else if (key == "presentOnly") flag(b.presentOnly);
    else if (key == "canvasOwed") flag(b.canvasOwed);
    else if (key == "controls") flag(b.controls);
    else if (key == "replacesTree") flag(b.replacesTree);
    else if (key == "layoutProvisional") flag(b.layoutProvisional);
    else if (key == "refused") flag(b.refused);
    else if (key == "unchanged") flag(b.unchanged);
    else if (key == "storeReadPending") flag(b.storeReadPending);
    else if (key == "storeActivationPending") flag(b.storeActivationPending);
    else if (key == "pending") flag(b.pending);
    else if (key == "busy") flag(b.busy);
    else if (key == "requests") flag(b.requests);
    else if (key == "spatial") flag(b.spatial);
    else if (key == "landing") flag(b.landing);
    else if (key == "stored") flag(b.stored);
    else if (key == "unsupported") flag(b.unsupported);
    else if (key == "facts") flag(b.facts);
    else if (key == "wakelock") b.wakelock = r.read_bool();
    else if (key == "mustFinish") b.mustFinish = r.read_bool();
    else if (key == "deliveryHold") b.deliveryHold = r.read_bool();
    else if (key == "clock") b.clock = r.read_number();
    else if (key == "timer_due_ms") b.timerDueMs = r.read_number();
    else if (key == "error") b.error = r.read_string();
    else if (key == "live") b.live = r.read_string();
    else if (key == "budgetWarning") b.budgetWarning = r.read_string();
    else if (key == "design") b.design = r.read_value().string_value();
    else if (key == "canvasImages") b.canvasImages = r.read_strings();
    else if (key == "canvasImagesDropped") b.canvasImagesDropped = r.read_strings();
    else if (key == "alerts") b.alerts = r.read_strings();
    else if (key == "journal") b.journal = r.read_strings();
    else if (key == "announced") b.announced = r.read_strings();
    else if (key == "waits") b.timerWaits = r.read_numbers();
    else if (key == "rides") b.rides = r.read_uint32s();
    else if (key == "nativeTimers") b.nativeTimers = r.read_array([&] { return NativeTimerWake::read(r); });
    else if (key == "windowState") b.windowState = read_string_map_value(r);
    else if (key == "modes") b.modes = read_string_map_value(r);
    else if (key == "orientationLock") b.orientation = read_orientation(r);
    else if (key == "routeInspectors") b.routeInspectors = read_route_inspector_list(r);
    else if (key == "rootTabs") b.rootTabs = read_root_tabs_list(r);
    else if (key == "segmentGroups") b.segmentGroups = read_segment_groups(r);
    else if (key == "seq") b.seq = read_seq(r);
  });
  return b;
}

Batch Batch::decode(std::span<const std::uint8_t> reply, const ColorChannels* colors, AssetSource* assets) {
  try {
    if (reply.size() >= 2 && reply.data() && reply[0] == 0xEB && reply[1] == 0x01) {
      BinaryBatchReader reader(reply, colors, assets);
      return reader.read_batch();
    }
    BatchReader reader(reply, colors, assets);
    Batch b = decode_json(reader);
    reader.expect_end();
    return b;
  } catch (const BatchReader::Invalid&) {
    Batch b;
    b.error = std::string(kUnreadableBatch);
    return b;
  }
}

}  // namespace front::core
