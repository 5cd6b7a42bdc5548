#include "front/testing/batch_encoder.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "front/core/binary_batch_reader.h"
#include "front/core/calculated_length.h"
#include "front/core/profile_spaces.h"
#include "num/float_text.h"

namespace front::testing {
namespace {

using namespace front::core;

void quote(std::string& out, std::string_view s) { core::append_json_string(out, s); }

void number(std::string& out, double d) { num::fmt_f64_debug(out, d); }

void value(std::string& out, const BatchValue& v) { out += core::to_json(v); }

struct Obj {
  std::string& out;
  bool first = true;
  explicit Obj(std::string& o) : out(o) { out += '{'; }
  ~Obj() { out += '}'; }
  std::string& key(std::string_view k) {
    if (!first) out += ',';
    first = false;
    quote(out, k);
    out += ':';
    return out;
  }
};

template <typename T, typename F>
void list(std::string& out, const std::vector<T>& items, F each) {
  out += '[';
  bool first = true;
  for (const auto& i : items) {
    if (!first) out += ',';
    first = false;
    each(i);
  }
  out += ']';
}

void ids(std::string& out, const std::vector<std::uint32_t>& v) {
  list(out, v, [&](std::uint32_t i) { out += std::to_string(i); });
}
void texts(std::string& out, const std::vector<std::string>& v) {
  list(out, v, [&](const std::string& s) { quote(out, s); });
}
void rect(std::string& out, const Rect& r) {
  out += '[';
  number(out, r.x);
  out += ',';
  number(out, r.y);
  out += ',';
  number(out, r.width);
  out += ',';
  number(out, r.height);
  out += ']';
}

void run_json(std::string& out, const InlineText& t) {
  Obj o(out);
  o.key("id") += std::to_string(t.id);
  o.key("parent") += std::to_string(t.parent);
  {
    Obj p(o.key("props"));
    for (const auto& [k, v] : t.props) quote(p.key(k), v);
  }
  {
    Obj s(o.key("style"));
    number(s.key("font_size"), t.style.run.size);
    s.key("font_weight") += std::to_string(t.style.run.weight);
    if (t.style.run.italic) quote(s.key("font_style"), "italic");
    if (t.style.run.color) list(s.key("text_color"), *t.style.run.color, [&](double d) { number(out, d); });
  }
  if (!t.handlers.empty()) texts(o.key("handlers"), std::vector<std::string>(t.handlers.begin(), t.handlers.end()));
  o.key("paint") += t.paint ? "true" : "false";
  number(o.key("opacity"), t.opacity);
}

}  // namespace

std::string value_json(const BatchValue& v) {
  std::string out;
  value(out, v);
  return out;
}

std::string op_json(const BatchOp& op) {
  std::string out;
  Obj o(out);
  const auto& info = op_kind_info(op.op);
  if (info.route == OpRoute::payload || info.route == OpRoute::surface) {
    // Payload kinds carry their members as they are; the name from the payload
    // keeps unknown names.
    auto name = op.more().payload.find("op");
    quote(o.key("op"), name && name->string() ? *name->string() : std::string(info.wire));
    if (op.nodeID) o.key("id") += std::to_string(*op.nodeID);
    for (const auto& [k, v] : op.more().payload) {
      if (k == "op" || k == "id") continue;
      value(o.key(k), v);
    }
    if (op.more().surfaceValues)
      o.key("values").append(reinterpret_cast<const char*>(op.more().surfaceValues->data()), op.more().surfaceValues->size());
    return out;
  }
  quote(o.key("op"), info.wire);
  if (op.nodeID) o.key("id") += std::to_string(*op.nodeID);
  auto frame_fields = [&] {
    number(o.key("x"), op.x);
    number(o.key("y"), op.y);
    number(o.key("w"), op.w);
    number(o.key("h"), op.h);
    if (!op.property.empty()) quote(o.key("property"), op.property);
  };
  auto style = [&](std::string_view key) { value(o.key(key), BatchValue(*op.style)); };
  switch (op.op) {
    case OpKind::create: {
      quote(o.key("kind"), op.kind);
      Obj p(o.key("props"));
      for (const auto& [k, v] : op.props) quote(p.key(k), v);
      break;
    }
    case OpKind::props: {
      {
        Obj p(o.key("set"));
        for (const auto& [k, v] : op.props) quote(p.key(k), v);
      }
      texts(o.key("clear"), op.clear);
      break;
    }
    default:
      break;
  }
  switch (op.op) {
    case OpKind::create:
      style("style");
      texts(o.key("handlers"), std::vector<std::string>(op.handlers.begin(), op.handlers.end()));
      break;
    case OpKind::style: style("style"); break;
    case OpKind::roles: style("roles"); break;
    case OpKind::children:
    case OpKind::roots: ids(o.key("ids"), op.ids); break;
    case OpKind::paragraph: list(o.key("runs"), op.runs, [&](const InlineText& t) { run_json(out, t); }); break;
    case OpKind::frame:
    case OpKind::present: frame_fields(); break;
    case OpKind::content:
      frame_fields();
      if (op.more().fitHeight) number(o.key("fitHeight"), *op.more().fitHeight);
      break;
    case OpKind::fieldContent:
      if (op.more().contentRect) rect(o.key("rect"), *op.more().contentRect);
      if (op.more().contentPadding)
        list(o.key("padding"), *op.more().contentPadding, [&](const std::optional<double>& d) {
          if (d) number(out, *d); else out += "null";
        });
      if (op.more().fieldCell) o.key("cell") += *op.more().fieldCell ? "true" : "false";
      break;
    case OpKind::collections:
      if (op.more().sectionTables) list(o.key("tables"), *op.more().sectionTables, [&](const BatchValue& v) { value(out, v); });
      break;
    case OpKind::title:
      if (op.more().title) quote(o.key("title"), *op.more().title);
      if (op.more().edited) o.key("edited") += *op.more().edited ? "true" : "false";
      break;
    case OpKind::rank:
      if (op.more().rank) o.key("rank") += std::to_string(*op.more().rank);
      break;
    case OpKind::layoutHits:
      if (op.more().layoutBoxes)
        list(o.key("boxes"), *op.more().layoutBoxes, [&](const LayoutBoxRecord& b) {
          out += '[';
          if (b.before) out += std::to_string(*b.before); else out += "null";
          out += ',';
          rect(out, b.frame);
          out += ',' + std::to_string(b.id);
          if (b.end) out += ',' + std::to_string(*b.end);
          out += ']';
        });
      break;
    case OpKind::layoutHitsWithdrawn:
      if (op.more().withdrawnIDs) ids(o.key("ids"), *op.more().withdrawnIDs);
      break;
    case OpKind::layoutPromote:
      if (op.more().layoutParent) o.key("parent") += std::to_string(*op.more().layoutParent);
      if (op.more().layoutFrame) rect(o.key("frame"), *op.more().layoutFrame);
      if (op.more().layoutChildren)
        list(o.key("children"), *op.more().layoutChildren, [&](const LayoutChildRecord& c) {
          out += '[' + std::to_string(c.id) + ',';
          rect(out, c.frame);
          out += ']';
        });
      if (op.more().layoutKeep) ids(o.key("keep"), *op.more().layoutKeep);
      break;
    default:
      break;
  }
  return out;
}

std::string envelope_json(const Batch& b) {
  std::string out;
  Obj o(out);
  list(o.key("ops"), b.ops, [&](const BatchOp& op) { out += op_json(op); });
  auto flag = [&](std::string_view k, bool v) {
    if (v) o.key(k) += "true";
  };
  flag("timers", b.timers); flag("motion", b.motion); flag("canvas", b.canvas);
  flag("waitContinue", b.waitContinue); flag("needsApply", b.needsApply); flag("frames", b.frames);
  flag("presentOnly", b.presentOnly); flag("canvasOwed", b.canvasOwed); flag("controls", b.controls);
  flag("replacesTree", b.replacesTree); flag("layoutProvisional", b.layoutProvisional);
  flag("refused", b.refused); flag("unchanged", b.unchanged); flag("storeReadPending", b.storeReadPending);
  flag("storeActivationPending", b.storeActivationPending); flag("pending", b.pending); flag("busy", b.busy);
  flag("requests", b.requests); flag("spatial", b.spatial); flag("landing", b.landing);
  flag("stored", b.stored); flag("unsupported", b.unsupported); flag("facts", b.facts);
  auto opt_bool = [&](std::string_view k, const std::optional<bool>& v) {
    if (v) o.key(k) += *v ? "true" : "false";
  };
  opt_bool("wakelock", b.wakelock); opt_bool("mustFinish", b.mustFinish); opt_bool("deliveryHold", b.deliveryHold);
  if (b.clock) number(o.key("clock"), *b.clock);
  if (b.timerDueMs) number(o.key("timer_due_ms"), *b.timerDueMs);
  if (b.error) quote(o.key("error"), *b.error);
  if (b.live) quote(o.key("live"), *b.live);
  if (b.budgetWarning) quote(o.key("budgetWarning"), *b.budgetWarning);
  if (b.design) quote(o.key("design"), *b.design);
  auto text_list = [&](std::string_view k, const std::vector<std::string>& v) {
    if (!v.empty()) texts(o.key(k), v);
  };
  text_list("canvasImages", b.canvasImages); text_list("canvasImagesDropped", b.canvasImagesDropped);
  text_list("alerts", b.alerts); text_list("journal", b.journal); text_list("announced", b.announced);
  if (!b.timerWaits.empty()) list(o.key("waits"), b.timerWaits, [&](double d) { number(out, d); });
  if (!b.rides.empty()) ids(o.key("rides"), b.rides);
  if (b.nativeTimers)
    list(o.key("nativeTimers"), *b.nativeTimers, [&](const NativeTimerWake& t) {
      Obj w(out);
      w.key("index") += std::to_string(t.index);
      quote(w.key("generation"), std::to_string(t.generation));
      number(w.key("due"), t.due);
      w.key("interval") += std::to_string(t.interval);
      w.key("tolerance") += std::to_string(t.tolerance);
      w.key("once") += t.once ? "true" : "false";
    });
  auto string_map = [&](std::string_view k, const std::optional<StringMap>& m) {
    if (!m) return;
    Obj w(o.key(k));
    for (const auto& [key, v] : *m) quote(w.key(key), v);
  };
  string_map("windowState", b.windowState);
  string_map("modes", b.modes);
  if (b.seq) o.key("seq") += "[" + std::to_string(b.seq->first) + "," + std::to_string(b.seq->second) + "]";
  if (b.routeInspectors)
    list(o.key("routeInspectors"), *b.routeInspectors, [&](const RouteInspector& r) {
      out += "[" + std::to_string(r.route) + "," + std::to_string(r.view) + ",";
      number(out, r.width);
      out += ',';
      if (r.minimum) number(out, *r.minimum); else out += "null";
      out += ',';
      if (r.maximum) number(out, *r.maximum); else out += "null";
      out += ']';
    });
  if (b.segmentGroups)
    list(o.key("segmentGroups"), *b.segmentGroups, [&](const SegmentGroup& g) {
      Obj w(out);
      w.key("id") += std::to_string(g.id);
      if (g.kind) quote(w.key("kind"), *g.kind == SegmentGroup::Kind::segmented ? "segmented" : "tabBar");
      ids(w.key("members"), g.members);
      w.key("reports") += g.reports ? "true" : "false";
    });
  return out;
}

ByteWriter& ByteWriter::u8(std::uint8_t v) {
  bytes.push_back(v);
  return *this;
}
ByteWriter& ByteWriter::u32(std::uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  return *this;
}
ByteWriter& ByteWriter::u64(std::uint64_t v) {
  for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  return *this;
}
ByteWriter& ByteWriter::f32(float v) { return u32(std::bit_cast<std::uint32_t>(v)); }
ByteWriter& ByteWriter::f64(double v) { return u64(std::bit_cast<std::uint64_t>(v)); }
ByteWriter& ByteWriter::varint(std::uint64_t v) {
  while (v >= 0x80) {
    bytes.push_back(static_cast<std::uint8_t>(v | 0x80));
    v >>= 7;
  }
  bytes.push_back(static_cast<std::uint8_t>(v));
  return *this;
}
ByteWriter& ByteWriter::text(std::string_view s) { return varint(s.size()).raw(s); }
ByteWriter& ByteWriter::raw(std::string_view s) {
  bytes.insert(bytes.end(), s.begin(), s.end());
  return *this;
}
ByteWriter& ByteWriter::raw(const Bytes& b) {
  bytes.insert(bytes.end(), b.begin(), b.end());
  return *this;
}

Bytes frame_of(std::uint32_t flags, std::uint32_t mask, const Bytes& sections, const std::vector<std::string>& styles,
               const std::vector<Bytes>& op_records) {
  ByteWriter body;
  body.raw(sections);
  body.varint(styles.size());
  for (const auto& s : styles) body.json_section(s);
  ByteWriter w;
  w.u8(0xEB).u8(0x01).u32(static_cast<std::uint32_t>(14 + body.bytes.size())).u32(flags).u32(mask);
  w.raw(body.bytes);
  w.u32(static_cast<std::uint32_t>(op_records.size()));
  for (const auto& r : op_records) w.raw(r);
  return w.bytes;
}

namespace {

std::uint8_t table_index(std::string_view name, std::span<const std::string_view> table) {
  for (std::size_t i = 0; i < table.size(); ++i)
    if (table[i] == name) return static_cast<std::uint8_t>(i);
  return kNameEscape;
}

void rect_bytes(ByteWriter& w, const Rect& r) {
  w.f32(static_cast<float>(r.x)).f32(static_cast<float>(r.y));
  w.f32(static_cast<float>(r.width)).f32(static_cast<float>(r.height));
}

Bytes json_record(const BatchOp& op) {
  std::string json = op_json(op);
  ByteWriter w;
  w.u8(kJsonOpRecord).u32(static_cast<std::uint32_t>(json.size())).raw(json);
  return w.bytes;
}

Bytes op_record(const BatchOp& op, std::vector<std::string>& styles) {
  ByteWriter w;
  auto node = [&](std::uint8_t type) {
    w.u8(type).u32(op.targetID());
  };
  // Like the runtime's writer, each distinct style text is stored once.
  auto style_index = [&] {
    std::string text = value_json(BatchValue(*op.style));
    auto at = std::find(styles.begin(), styles.end(), text);
    if (at == styles.end()) at = styles.insert(styles.end(), std::move(text));
    w.u32(static_cast<std::uint32_t>(at - styles.begin()));
  };
  auto props = [&] {
    w.u32(static_cast<std::uint32_t>(op.props.size()));
    for (const auto& [k, v] : op.props) w.text(k).text(v);
  };
  auto property = [&] {
    std::uint8_t p = table_index(op.property, kPresentProperties);
    w.u8(p);
    if (p == kNameEscape) w.text(op.property);
  };
  auto ids = [&](const std::vector<std::uint32_t>& v) {
    w.varint(v.size());
    for (auto i : v) w.u32(i);
  };
  switch (op.op) {
    case OpKind::frame:
      node(1);
      w.f32(static_cast<float>(op.x)).f32(static_cast<float>(op.y));
      w.f32(static_cast<float>(op.w)).f32(static_cast<float>(op.h));
      break;
    case OpKind::present:
      node(3);
      property();
      w.f64(op.x).f64(op.y).f64(op.w).f64(op.h);
      break;
    case OpKind::create: {
      node(4);
      style_index();
      std::uint8_t k = table_index(op.kind, kCreateKindNames);
      w.u8(k);
      if (k == kNameEscape) w.text(op.kind);
      props();
      w.varint(op.handlers.size());
      for (const auto& h : op.handlers) w.text(h);
      break;
    }
    case OpKind::style:
      node(5);
      style_index();
      break;
    case OpKind::props:
      node(6);
      props();
      w.varint(op.clear.size());
      for (const auto& c : op.clear) w.text(c);
      break;
    case OpKind::children:
      node(7);
      ids(op.ids);
      break;
    case OpKind::destroy: node(8); break;
    case OpKind::renew: node(9); break;
    case OpKind::roots:
      w.u8(10);
      ids(op.ids);
      break;
    case OpKind::rank:
      if (!op.more().rank) return json_record(op);
      node(11);
      w.u64(static_cast<std::uint64_t>(*op.more().rank));
      break;
    case OpKind::content: {
      node(12);
      std::uint8_t f = static_cast<std::uint8_t>((op.more().fitHeight ? 1 : 0) | 2);
      w.u8(f).f32(static_cast<float>(op.x)).f32(static_cast<float>(op.y));
      w.f32(static_cast<float>(op.w)).f32(static_cast<float>(op.h));
      if (op.more().fitHeight) w.f32(static_cast<float>(*op.more().fitHeight));
      break;
    }
    case OpKind::fieldContent: {
      if (!op.more().contentRect && (op.more().contentPadding || op.more().fieldCell)) return json_record(op);
      if (op.more().fieldCell && !*op.more().fieldCell) return json_record(op);
      node(13);
      std::uint8_t f = op.more().contentRect ? 1 : 0;
      if (op.more().contentPadding) f |= 2;
      if (op.more().fieldCell) f |= 4;
      w.u8(f);
      if (op.more().contentRect) {
        rect_bytes(w, *op.more().contentRect);
        if (op.more().contentPadding) {
          std::uint8_t m = 0;
          for (int i = 0; i < 4; ++i)
            if ((*op.more().contentPadding)[static_cast<std::size_t>(i)]) m |= static_cast<std::uint8_t>(1 << i);
          w.u8(m);
          for (const auto& d : *op.more().contentPadding)
            if (d) w.f32(static_cast<float>(*d));
        }
      }
      break;
    }
    case OpKind::layoutPromote:
      if (!op.more().layoutParent || !op.more().layoutFrame || !op.more().layoutChildren || !op.more().layoutKeep) return json_record(op);
      node(14);
      w.u32(*op.more().layoutParent);
      rect_bytes(w, *op.more().layoutFrame);
      w.varint(op.more().layoutChildren->size());
      for (const auto& c : *op.more().layoutChildren) {
        w.u32(c.id);
        rect_bytes(w, c.frame);
      }
      ids(*op.more().layoutKeep);
      break;
    case OpKind::layoutHits:
      if (!op.more().layoutBoxes) return json_record(op);
      node(15);
      w.varint(op.more().layoutBoxes->size());
      for (const auto& b : *op.more().layoutBoxes) {
        w.u8(static_cast<std::uint8_t>((b.before ? 1 : 0) | (b.end ? 2 : 0)));
        if (b.before) w.u32(*b.before);
        rect_bytes(w, b.frame);
        w.u32(b.id);
        if (b.end) w.u32(*b.end);
      }
      break;
    case OpKind::layoutHitsWithdrawn:
      if (!op.more().withdrawnIDs) return json_record(op);
      node(16);
      ids(*op.more().withdrawnIDs);
      break;
    case OpKind::paragraph: {
      node(17);
      std::string json;
      list(json, op.runs, [&](const InlineText& t) { run_json(json, t); });
      w.json_section(json);
      break;
    }
    case OpKind::collections: {
      if (!op.more().sectionTables) return json_record(op);
      w.u8(18).u8(1);
      std::string json;
      list(json, *op.more().sectionTables, [&](const BatchValue& v) { value(json, v); });
      w.json_section(json);
      break;
    }
    case OpKind::title:
      if (!op.more().edited) return json_record(op);
      w.u8(19).u8(static_cast<std::uint8_t>((op.more().title ? 1 : 0) | (*op.more().edited ? 2 : 0)));
      if (op.more().title) w.text(*op.more().title);
      break;
    case OpKind::roles:
      w.u8(20);
      w.json_section(value_json(BatchValue(*op.style)));
      break;
    default:
      return json_record(op);
  }
  return w.bytes;
}

}  // namespace

Bytes frame(const Batch& b, FrameOptions options) {
  std::uint32_t flags = 0;
  for (std::size_t bit = 0; bit < kBatchFlagBits.size(); ++bit)
    if (b.*kBatchFlagBits[bit]) flags |= 1u << bit;
  std::uint32_t mask = 0;
  ByteWriter s;
  auto present = [&](int bit) { mask |= 1u << bit; };
  if (b.clock) { present(0); s.f64(*b.clock); }
  if (b.timerDueMs) { present(1); s.f64(*b.timerDueMs); }
  if (b.error) { present(2); s.text(*b.error); }
  if (!b.rides.empty()) {
    present(3);
    s.varint(b.rides.size());
    for (auto r : b.rides) s.u32(r);
  }
  if (!b.timerWaits.empty()) {
    present(4);
    s.varint(b.timerWaits.size());
    for (double d : b.timerWaits) s.f64(d);
  }
  if (b.nativeTimers) {
    present(5);
    s.varint(b.nativeTimers->size());
    for (const auto& t : *b.nativeTimers)
      s.u32(t.index).u64(t.generation).f64(t.due).u32(t.interval).u32(t.tolerance).u8(t.once ? 1 : 0);
  }
  if (b.seq) { present(6); s.u64(b.seq->first).u64(b.seq->second); }
  if (b.wakelock) { present(7); s.u8(*b.wakelock); }
  if (b.mustFinish) { present(8); s.u8(*b.mustFinish); }
  if (b.deliveryHold) { present(9); s.u8(*b.deliveryHold); }
  if (b.budgetWarning) { present(10); s.text(*b.budgetWarning); }
  if (b.live) { present(11); s.text(*b.live); }
  if (b.design) { present(12); s.text(*b.design); }
  auto strings = [&](int bit, const std::vector<std::string>& v) {
    if (v.empty()) return;
    present(bit);
    s.varint(v.size());
    for (const auto& t : v) s.text(t);
  };
  strings(13, b.alerts);
  strings(14, b.journal);
  strings(15, b.announced);
  strings(16, b.canvasImages);
  strings(17, b.canvasImagesDropped);
  auto string_map = [&](int bit, const std::optional<StringMap>& m) {
    if (!m) return;
    present(bit);
    std::string json = "{";
    for (std::size_t i = 0; i < m->size(); ++i) {
      if (i) json += ',';
      quote(json, (*m)[i].first);
      json += ':';
      quote(json, (*m)[i].second);
    }
    json += '}';
    s.json_section(json);
  };
  string_map(18, b.windowState);
  string_map(19, b.modes);
  if (b.routeInspectors || b.segmentGroups) {
    // Written through the envelope writer's forms.
    Batch only;
    only.routeInspectors = b.routeInspectors;
    only.segmentGroups = b.segmentGroups;
    std::string env = envelope_json(only);
    BatchReader r({reinterpret_cast<const std::uint8_t*>(env.data()), env.size()});
    auto section_of = [&](std::string_view key) {
      auto at = env.find("\"" + std::string(key) + "\":");
      std::size_t start = at + key.size() + 3;
      r.rewind(start, 1);
      r.skip_value();
      return env.substr(start, r.offset() - start);
    };
    if (b.routeInspectors) { present(21); s.json_section(section_of("routeInspectors")); }
    if (b.segmentGroups) { present(23); s.json_section(section_of("segmentGroups")); }
  }
  std::vector<std::string> styles;
  std::vector<Bytes> records;
  for (const auto& op : b.ops) records.push_back(options.json_ops ? json_record(op) : op_record(op, styles));
  return frame_of(flags, mask, s.bytes, styles, records);
}

}  // namespace front::testing
