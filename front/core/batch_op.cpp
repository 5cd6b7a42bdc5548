#include "front/core/batch_op.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "front/core/batch.h"
#include "front/core/calculated_length.h"

namespace front::core {
namespace {

using R = OpRoute;
constexpr std::array<OpKindInfo, kOpKindCount> kOpKinds{{
    {OpKind::create, "create", "create", R::streamed},
    {OpKind::props, "props", "props", R::streamed},
    {OpKind::style, "style", "style", R::streamed},
    {OpKind::children, "children", "children", R::streamed},
    {OpKind::paragraph, "paragraph", "paragraph", R::streamed},
    {OpKind::frame, "frame", "frame", R::streamed},
    {OpKind::content, "content", "content", R::streamed},
    {OpKind::present, "present", "present", R::streamed},
    {OpKind::roots, "roots", "roots", R::streamed},
    {OpKind::destroy, "destroy", "destroy", R::streamed},
    {OpKind::renew, "renew", "renew", R::streamed},
    {OpKind::roles, "roles", "roles", R::streamed},
    {OpKind::fieldContent, "fieldContent", "fieldContent", R::streamedNullAware},
    {OpKind::flow, "flow", "flow", R::payload},
    {OpKind::surface, "surface", "surface", R::surface},
    {OpKind::surfaceWork, "surfaceWork", "surfaceWork", R::payload},
    {OpKind::command, "command", "command", R::payload},
    {OpKind::hold, "hold", "hold", R::payload},
    {OpKind::collections, "collections", "collections", R::streamed},
    {OpKind::region, "region", "region", R::payload},
    {OpKind::router, "router", "router", R::payload},
    {OpKind::title, "title", "title", R::streamedNullAware},
    {OpKind::language, "language", "language", R::payload},
    {OpKind::activity, "activity", "activity", R::payload},
    {OpKind::auth, "auth", "auth", R::payload},
    {OpKind::presence, "presence", "presence", R::payload},
    {OpKind::shareAck, "shareAck", "shareAck", R::payload},
    {OpKind::svg, "svg", "svg", R::payload},
    {OpKind::animations, "animations", "animations", R::payload},
    {OpKind::canvas2d, "canvas2d", "canvas2d", R::payload},
    {OpKind::heightDrag, "heightDrag", "height-drag", R::payload},
    {OpKind::transformDrag, "transformDrag", "transform-drag", R::payload},
    {OpKind::retireMotion, "retireMotion", "retire-motion", R::payload},
    {OpKind::reorder, "reorder", "reorder", R::payload},
    {OpKind::exit, "exit", "exit", R::payload},
    {OpKind::flight, "flight", "flight", R::payload},
    {OpKind::land, "land", "land", R::payload},
    {OpKind::rank, "rank", "rank", R::streamedNullAware},
    {OpKind::layoutHits, "layoutHits", "layoutHits", R::streamedNullAware},
    {OpKind::layoutHitsWithdrawn, "layoutHitsWithdrawn", "layoutHitsWithdrawn", R::streamedNullAware},
    {OpKind::layoutPromote, "layoutPromote", "layoutPromote", R::streamedNullAware},
    {OpKind::sticky, "sticky", "sticky", R::payload},
    {OpKind::fragments, "fragments", "fragments", R::payload},
    {OpKind::table, "table", "table", R::payload},
    {OpKind::sound, "sound", "sound", R::payload},
    {OpKind::midi, "midi", "midi", R::payload},
    {OpKind::unknown, "unknown", "unknown", R::payload},
}};

constexpr bool table_in_order() {
  for (std::size_t i = 0; i < kOpKinds.size(); ++i)
    if (static_cast<std::size_t>(kOpKinds[i].kind) != i) return false;
  return true;
}
static_assert(table_in_order(), "the kind table lists every kind once, in kind order");

[[noreturn]] void fail() { BatchReader::fail(); }

// A number or a boolean (1 or 0).
std::optional<double> number_or_bool(const BatchValue& v) {
  if (auto n = v.number()) return *n;
  if (auto b = v.boolean()) return *b ? 1.0 : 0.0;
  return std::nullopt;
}

std::uint32_t to_u32(double d) {
  if (d >= 0 && d < 4294967296.0) return static_cast<std::uint32_t>(d);
  if (d >= 4294967296.0) return 0xFFFFFFFFu;
  return 0;  // negative or NaN
}

std::optional<std::uint32_t> optional_u32_of(const BatchValue& v) {
  auto n = number_or_bool(v);
  if (!n) return std::nullopt;
  return to_u32(*n);
}

std::optional<bool> cell_flag(const BatchValue& v) {
  if (auto b = v.boolean()) return *b;
  if (auto n = v.number()) {
    if (*n == 0) return false;
    if (*n == 1) return true;
  }
  return std::nullopt;
}

std::optional<Rect> rect_from(const std::vector<double>& n) {
  if (n.size() != 4) return std::nullopt;
  return Rect{n[0], n[1], n[2], n[3]};
}

}  // namespace

const BatchOpMore BatchOp::kNoMore{};

BatchOp::BatchOp(const BatchOp& o)
    : op(o.op), nodeID(o.nodeID), kind(o.kind), props(o.props), style(o.style), handlers(o.handlers),
      clear(o.clear), ids(o.ids), runs(o.runs), x(o.x), y(o.y), w(o.w), h(o.h), property(o.property),
      more_(o.more_ ? std::make_unique<BatchOpMore>(*o.more_) : nullptr) {}

BatchOp& BatchOp::operator=(const BatchOp& o) {
  if (this != &o) *this = BatchOp(o);
  return *this;
}

const std::array<OpKindInfo, kOpKindCount>& op_kinds() { return kOpKinds; }
const OpKindInfo& op_kind_info(OpKind kind) { return kOpKinds[static_cast<std::size_t>(kind)]; }

std::optional<OpKind> op_kind_named(std::string_view wire) {
  // An open-addressed table of the wire names, hashed by length and the
  // first and last bytes: one or two byte comparisons per look-up.
  constexpr std::size_t kSlots = 256;
  static_assert(kSlots >= 2 * kOpKindCount);
  auto hash = [](std::string_view w) -> std::size_t {
    if (w.empty()) return 0;
    return (w.size() * 31u + static_cast<unsigned char>(w.front()) * 7u + static_cast<unsigned char>(w.back()) * 131u +
            static_cast<unsigned char>(w[w.size() / 2])) %
           kSlots;
  };
  static const auto table = [&] {
    std::array<const OpKindInfo*, kSlots> t{};
    for (const auto& k : kOpKinds) {
      std::size_t i = hash(k.wire);
      while (t[i]) i = (i + 1) % kSlots;
      t[i] = &k;
    }
    return t;
  }();
  for (std::size_t i = hash(wire);; i = (i + 1) % kSlots) {
    const OpKindInfo* k = table[i];
    if (!k) return std::nullopt;
    if (k->wire.size() == wire.size() && std::memcmp(k->wire.data(), wire.data(), wire.size()) == 0) return k->kind;
  }
}

namespace value_conv {

std::optional<std::int64_t> int64(const BatchValue& v) {
  auto n = number_or_bool(v);
  if (!n) return std::nullopt;
  double d = *n;
  if (d >= -9223372036854775808.0 && d < 9223372036854775808.0) return static_cast<std::int64_t>(d);
  if (d >= 9223372036854775808.0) return INT64_MAX;
  return d < 0 ? INT64_MIN : 0;  // NaN gives 0
}

std::optional<std::uint32_t> uint32(const BatchValue& v) { return optional_u32_of(v); }

std::optional<std::vector<std::uint32_t>> uint32_list(const BatchValue& v) {
  auto list = v.array();
  if (!list) return std::nullopt;
  std::vector<std::uint32_t> out;
  out.reserve(list->size());
  for (const auto& e : *list) {
    auto u = optional_u32_of(e);
    if (!u) return std::nullopt;
    out.push_back(*u);
  }
  return out;
}

std::optional<std::vector<std::optional<double>>> padding(const BatchValue& v) {
  auto list = v.array();
  if (!list || list->size() != 4) return std::nullopt;
  std::vector<std::optional<double>> out;
  for (const auto& e : *list) out.push_back(number_or_bool(e));
  return out;
}

std::optional<Rect> rect(const BatchValue& v) {
  auto n = v.number_array();
  return n ? rect_from(*n) : std::nullopt;
}

std::optional<Rect> loose_rect(const BatchValue& v) {
  auto list = v.array();
  if (!list || list->size() != 4) return std::nullopt;
  std::vector<double> n;
  for (const auto& e : *list) {
    auto d = number_or_bool(e);
    if (!d) return std::nullopt;
    n.push_back(*d);
  }
  return rect_from(n);
}

}  // namespace value_conv

std::optional<std::vector<LayoutBoxRecord>> LayoutBoxRecord::list(const BatchValue& v) {
  auto list = v.array();
  if (!list || list->empty()) return std::nullopt;
  for (const auto& e : *list)
    if (!e.array()) return std::nullopt;
  std::vector<LayoutBoxRecord> out;
  for (const auto& e : *list) {
    const auto& a = *e.array();
    if (a.size() < 3) continue;
    auto frame = value_conv::loose_rect(a[1]);
    auto id = optional_u32_of(a[2]);
    if (!frame || !id) continue;
    LayoutBoxRecord r;
    r.before = optional_u32_of(a[0]);
    r.frame = *frame;
    r.id = *id;
    if (a.size() > 3) r.end = optional_u32_of(a[3]);
    out.push_back(r);
  }
  return out;
}

std::optional<std::vector<LayoutChildRecord>> LayoutChildRecord::list(const BatchValue& v) {
  auto list = v.array();
  if (!list) return std::nullopt;
  for (const auto& e : *list)
    if (!e.array()) return std::nullopt;
  std::vector<LayoutChildRecord> out;
  for (const auto& e : *list) {
    const auto& a = *e.array();
    if (a.size() != 2) continue;
    auto id = optional_u32_of(a[0]);
    auto frame = value_conv::loose_rect(a[1]);
    if (!id || !frame) continue;
    out.push_back({*id, *frame});
  }
  return out;
}

BatchValue plain_value(const BatchValue& v) {
  if (auto c = v.calculation()) return plain_value(calculation_object_form(*c));
  if (auto a = v.array()) {
    bool any = false;
    for (const auto& e : *a) any = any || e.calculation() || e.array() || e.object();
    if (!any) return v;
    ValueList out;
    out.reserve(a->size());
    for (const auto& e : *a) out.push_back(plain_value(e));
    return BatchValue(std::move(out));
  }
  if (auto m = v.object()) {
    ValueMap out;
    for (const auto& [k, e] : *m) out.set(k, plain_value(e));
    return BatchValue(std::move(out));
  }
  return v;
}

void BatchOp::read_key(std::string_view key, BatchReader& r) {
  if (key_is(key, "id")) {
    if (r.peek() == 'n') {
      r.read_null();
      nodeID.reset();
    } else {
      nodeID = r.read_uint32();
    }
    return;
  }
  auto string_map = [&] {
    StringMap list;
    r.read_string_map(list);
    props.clear();
    for (auto& [k, v] : list) props[k] = std::move(v);
  };
  switch (op) {
    case OpKind::create:
      if (key_is(key, "kind")) return void(kind = r.read_string());
      if (key_is(key, "props")) return string_map();
      if (key_is(key, "style")) return void(style = r.read_style_object());
      if (key_is(key, "handlers")) {
        auto names = r.read_strings();
        handlers = std::set<std::string>(names.begin(), names.end());
        return;
      }
      break;
    case OpKind::props:
      if (key_is(key, "set")) return string_map();
      if (key_is(key, "clear")) return void(clear = r.read_strings());
      break;
    case OpKind::style:
      if (key_is(key, "style")) return void(style = r.read_style_object());
      break;
    case OpKind::children:
    case OpKind::roots:
      if (key_is(key, "ids")) return void(ids = r.read_uint32s());
      break;
    case OpKind::paragraph:
      if (key_is(key, "runs")) return void(runs = r.read_array([&] { return InlineText::read(r); }));
      break;
    case OpKind::frame:
    case OpKind::present:
    case OpKind::content:
      if (key_is(key, "x")) return void(x = r.read_number());
      if (key_is(key, "y")) return void(y = r.read_number());
      if (key_is(key, "w")) return void(w = r.read_number());
      if (key_is(key, "h")) return void(h = r.read_number());
      if (key_is(key, "property")) return void(property = r.read_string());
      if (op == OpKind::content && key_is(key, "fitHeight")) return void(more().fitHeight = r.read_number());
      break;
    case OpKind::roles:
      if (key_is(key, "roles")) return void(style = SharedMap(r.read_value_object()));
      break;
    case OpKind::fieldContent:
      if (key_is(key, "rect")) return void(more().contentRect = value_conv::rect(r.read_value()));
      if (key_is(key, "padding")) return void(more().contentPadding = value_conv::padding(r.read_value()));
      if (key_is(key, "cell")) return void(more().fieldCell = cell_flag(r.read_value()));
      break;
    case OpKind::collections:
      if (key_is(key, "tables")) return void(more().sectionTables = r.read_values());
      break;  // "items" is skipped: no collections decoder is installed
    case OpKind::title:
      if (key_is(key, "title")) {
        auto v = r.read_value();
        more().title = v.string() ? std::optional<std::string>(*v.string()) : std::nullopt;
        return;
      }
      if (key_is(key, "edited")) return void(more().edited = cell_flag(r.read_value()));
      break;
    case OpKind::rank:
      if (key_is(key, "rank")) return void(more().rank = value_conv::int64(r.read_value()));
      break;
    case OpKind::layoutHits:
      if (key_is(key, "boxes")) return void(more().layoutBoxes = LayoutBoxRecord::list(r.read_value()));
      break;
    case OpKind::layoutHitsWithdrawn:
      if (key_is(key, "ids")) return void(more().withdrawnIDs = value_conv::uint32_list(r.read_value()));
      break;
    case OpKind::layoutPromote:
      if (key_is(key, "parent")) return void(more().layoutParent = optional_u32_of(r.read_value()));
      if (key_is(key, "frame")) return void(more().layoutFrame = value_conv::loose_rect(r.read_value()));
      if (key_is(key, "children")) return void(more().layoutChildren = LayoutChildRecord::list(r.read_value()));
      if (key_is(key, "keep")) return void(more().layoutKeep = value_conv::uint32_list(r.read_value()));
      break;
    default:
      break;
  }
  r.skip_value();
}

namespace {

// Typed reads of a decoded op object's fields.
struct Fields {
  const ValueMap& m;
  const BatchValue* get(std::string_view key) const {
    auto v = m.find(key);
    return v && !v->is_null() ? v : nullptr;
  }
  std::optional<std::uint32_t> node_id(std::string_view key) const {
    auto v = get(key);
    if (!v) return std::nullopt;
    auto n = v->number();
    if (!n || !(*n >= 0 && *n < 4294967296.0) || *n != std::trunc(*n)) fail();
    return static_cast<std::uint32_t>(*n);
  }
  std::optional<std::string> string(std::string_view key) const {
    auto v = get(key);
    if (!v) return std::nullopt;
    if (!v->string()) fail();
    return *v->string();
  }
  std::optional<double> number(std::string_view key) const {
    auto v = get(key);
    if (!v) return std::nullopt;
    if (!v->number()) fail();
    return *v->number();
  }
  const ValueMap* object(std::string_view key) const {
    auto v = get(key);
    if (!v) return nullptr;
    if (!v->object()) fail();
    return v->object();
  }
  std::map<std::string, std::string> string_map(std::string_view key) const {
    std::map<std::string, std::string> out;
    if (auto o = object(key))
      for (const auto& [k, v] : *o) {
        if (!v.string()) fail();
        out[k] = *v.string();
      }
    return out;
  }
  std::vector<std::string> strings(std::string_view key) const {
    std::vector<std::string> out;
    if (auto v = get(key)) {
      auto list = v->array();
      if (!list) fail();
      for (const auto& e : *list) {
        if (!e.string()) fail();
        out.push_back(*e.string());
      }
    }
    return out;
  }
  std::vector<std::uint32_t> ids(std::string_view key) const {
    std::vector<std::uint32_t> out;
    if (auto v = get(key)) {
      auto list = v->array();
      if (!list) fail();
      for (const auto& e : *list) {
        auto n = e.number();
        if (!n || !(*n >= 0 && *n < 4294967296.0) || *n != std::trunc(*n)) fail();
        out.push_back(static_cast<std::uint32_t>(*n));
      }
    }
    return out;
  }
};

}  // namespace

BatchOp BatchOp::from_object(const ValueMap& object, const ColorChannels* colors) {
  Fields f{object};
  auto name = object.find("op");
  if (!name || !name->string()) fail();
  OpKind kind = op_kind_named(*name->string()).value_or(OpKind::unknown);
  BatchOp op(kind, f.node_id("id"));
  auto frame_fields = [&] {
    op.x = f.number("x").value_or(0);
    op.y = f.number("y").value_or(0);
    op.w = f.number("w").value_or(0);
    op.h = f.number("h").value_or(0);
    op.property = f.string("property").value_or("");
  };
  auto style_of = [&](std::string_view key) {
    if (auto o = f.object(key)) op.style = SharedMap(CalculatedLength::convert_objects(*o));
  };
  auto opt = [&](std::string_view key) { return f.get(key); };
  switch (kind) {
    case OpKind::create:
      op.kind = f.string("kind").value_or("view");
      op.props = f.string_map("props");
      style_of("style");
      for (auto& h : f.strings("handlers")) op.handlers.insert(std::move(h));
      break;
    case OpKind::props:
      op.props = f.string_map("set");
      op.clear = f.strings("clear");
      break;
    case OpKind::style:
      style_of("style");
      break;
    case OpKind::children:
    case OpKind::roots:
      op.ids = f.ids("ids");
      break;
    case OpKind::paragraph:
      if (auto v = f.get("runs")) {
        auto list = v->array();
        if (!list) fail();
        for (const auto& e : *list) {
          if (!e.object()) fail();
          op.runs.push_back(InlineText::from_object(*e.object(), colors));
        }
      }
      break;
    case OpKind::frame:
    case OpKind::present:
      frame_fields();
      break;
    case OpKind::content:
      frame_fields();
      op.more().fitHeight = f.number("fitHeight");
      break;
    case OpKind::roles:
      if (auto o = f.object("roles")) op.style = SharedMap(*o);
      break;
    case OpKind::fieldContent:
      if (auto v = opt("rect")) op.more().contentRect = value_conv::rect(*v);
      if (auto v = opt("padding")) op.more().contentPadding = value_conv::padding(*v);
      if (auto v = opt("cell")) op.more().fieldCell = cell_flag(*v);
      break;
    case OpKind::collections:
      fail();
    case OpKind::title:
      if (auto v = opt("title"); v && v->string()) op.more().title = *v->string();
      if (auto v = opt("edited")) op.more().edited = cell_flag(*v);
      break;
    case OpKind::rank:
      if (auto v = opt("rank")) op.more().rank = value_conv::int64(*v);
      break;
    case OpKind::layoutHits:
      if (auto v = opt("boxes")) op.more().layoutBoxes = LayoutBoxRecord::list(*v);
      break;
    case OpKind::layoutHitsWithdrawn:
      if (auto v = opt("ids")) op.more().withdrawnIDs = value_conv::uint32_list(*v);
      break;
    case OpKind::layoutPromote:
      if (auto v = opt("parent")) op.more().layoutParent = optional_u32_of(*v);
      if (auto v = opt("frame")) op.more().layoutFrame = value_conv::loose_rect(*v);
      if (auto v = opt("children")) op.more().layoutChildren = LayoutChildRecord::list(*v);
      if (auto v = opt("keep")) op.more().layoutKeep = value_conv::uint32_list(*v);
      break;
    case OpKind::destroy:
    case OpKind::renew:
      break;
    default:
      for (const auto& [k, v] : object) op.more().payload.set(k, plain_value(v));
      break;
  }
  return op;
}

}  // namespace front::core
