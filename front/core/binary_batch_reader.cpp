#include "front/core/binary_batch_reader.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <unordered_set>

#include "base/utf.h"

namespace front::core {
namespace {

[[noreturn]] void fail() { BatchReader::fail(); }

bool ascii_only(const std::uint8_t* p, std::size_t n) {
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    std::uint64_t a, b;
    std::memcpy(&a, p + i, 8);
    std::memcpy(&b, p + i + 8, 8);
    if ((a | b) & 0x8080808080808080ull) return false;
  }
  for (; i < n; ++i)
    if (p[i] & 0x80) return false;
  return true;
}

constexpr double kLargestFiniteFloat = 3.4028234663852886e38;

std::int64_t clamped_i64(std::uint64_t v) {
  return v > static_cast<std::uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(v);
}

// The presence-mask sections, by bit, each reading its field.
using SectionRead = void (*)(BinaryBatchReader&, Batch&);
constexpr SectionRead kSections[24] = {
    [](BinaryBatchReader& r, Batch& b) { b.clock = r.read_finite_f64(); },
    [](BinaryBatchReader& r, Batch& b) { b.timerDueMs = r.read_finite_f64(); },
    [](BinaryBatchReader& r, Batch& b) { b.error = r.read_plain_text(); },
    [](BinaryBatchReader& r, Batch& b) { b.rides = r.read_ids(); },
    [](BinaryBatchReader& r, Batch& b) {
      std::uint32_t n = r.read_varint32();
      if (n > r.remaining() / 8) BatchReader::fail();
      b.timerWaits.reserve(n);
      for (std::uint32_t i = 0; i < n; ++i) b.timerWaits.push_back(r.read_finite_f64());
    },
    [](BinaryBatchReader& r, Batch& b) {
      std::uint32_t n = r.read_varint32();
      if (n > r.remaining() / 29) BatchReader::fail();
      std::vector<NativeTimerWake> timers;
      timers.reserve(n);
      for (std::uint32_t i = 0; i < n; ++i) {
        NativeTimerWake t;
        t.index = r.read_u32();
        t.generation = r.read_u64();
        t.due = r.read_finite_f64();
        t.interval = r.read_u32();
        t.tolerance = r.read_u32();
        t.once = r.read_bool();
        if (t.due < 0 || t.interval == 0) BatchReader::fail();
        timers.push_back(t);
      }
      b.nativeTimers = std::move(timers);
    },
    [](BinaryBatchReader& r, Batch& b) {
      std::uint64_t first = r.read_u64();
      b.seq = std::pair{first, r.read_u64()};
    },
    [](BinaryBatchReader& r, Batch& b) { b.wakelock = r.read_bool(); },
    [](BinaryBatchReader& r, Batch& b) { b.mustFinish = r.read_bool(); },
    [](BinaryBatchReader& r, Batch& b) { b.deliveryHold = r.read_bool(); },
    [](BinaryBatchReader& r, Batch& b) { b.budgetWarning = r.read_plain_text(); },
    [](BinaryBatchReader& r, Batch& b) { b.live = r.read_plain_text(); },
    [](BinaryBatchReader& r, Batch& b) { b.design = r.read_plain_text(); },
    [](BinaryBatchReader& r, Batch& b) { b.alerts = r.read_strings(); },
    [](BinaryBatchReader& r, Batch& b) { b.journal = r.read_strings(); },
    [](BinaryBatchReader& r, Batch& b) { b.announced = r.read_strings(); },
    [](BinaryBatchReader& r, Batch& b) { b.canvasImages = r.read_strings(); },
    [](BinaryBatchReader& r, Batch& b) { b.canvasImagesDropped = r.read_strings(); },
    [](BinaryBatchReader& r, Batch& b) { b.windowState = r.json_section(read_string_map_value); },
    [](BinaryBatchReader& r, Batch& b) { b.modes = r.json_section(read_string_map_value); },
    [](BinaryBatchReader& r, Batch& b) { b.orientation = r.json_section(read_orientation); },
    [](BinaryBatchReader& r, Batch& b) { b.routeInspectors = r.json_section(read_route_inspector_list); },
    [](BinaryBatchReader& r, Batch& b) { b.rootTabs = r.json_section(read_root_tabs_list); },
    [](BinaryBatchReader& r, Batch& b) { b.segmentGroups = r.json_section(read_segment_groups); },
};

}  // namespace

std::uint8_t BinaryBatchReader::read_byte() {
  need(1);
  return data_[offset_++];
}

std::uint32_t BinaryBatchReader::read_u32() {
  need(4);
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | data_[offset_ + static_cast<std::size_t>(i)];
  offset_ += 4;
  return v;
}

std::uint64_t BinaryBatchReader::read_u64() {
  need(8);
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | data_[offset_ + static_cast<std::size_t>(i)];
  offset_ += 8;
  return v;
}

double BinaryBatchReader::read_f32() { return std::bit_cast<float>(read_u32()); }
double BinaryBatchReader::read_f64() { return std::bit_cast<double>(read_u64()); }

double BinaryBatchReader::read_finite_f32() {
  double v = read_f32();
  if (!std::isfinite(v)) fail();
  return v;
}
double BinaryBatchReader::read_finite_f64() {
  double v = read_f64();
  if (!std::isfinite(v)) fail();
  return v;
}

std::uint32_t BinaryBatchReader::varint32(std::uint32_t v) {
  for (int shift = 7; shift <= 21; shift += 7) {
    std::uint8_t b = read_byte();
    if (b == 0) fail();
    v |= static_cast<std::uint32_t>(b & 0x7F) << shift;
    if (!(b & 0x80)) return v;
  }
  std::uint8_t b = read_byte();
  if (b < 1 || b > 15) fail();
  return v | (static_cast<std::uint32_t>(b) << 28);
}

std::uint64_t BinaryBatchReader::varint64(std::uint64_t v) {
  for (int shift = 7; shift <= 63; shift += 7) {
    std::uint8_t b = read_byte();
    if (b == 0) fail();
    if (shift == 63 && b != 1) fail();
    v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
    if (!(b & 0x80)) return v;
  }
  fail();
}

std::uint32_t BinaryBatchReader::read_varint32() {
  std::uint8_t b = read_byte();
  return b < 0x80 ? b : varint32(b & 0x7F);
}

std::uint64_t BinaryBatchReader::read_varint64() {
  std::uint8_t b = read_byte();
  return b < 0x80 ? b : varint64(b & 0x7F);
}

std::string BinaryBatchReader::text(bool intern) {
  std::uint32_t n = read_varint32();
  if (n > remaining()) fail();
  if (n == 0) return {};
  const std::uint8_t* p = data_ + offset_;
  std::string s(reinterpret_cast<const char*>(p), n);
  if (!ascii_only(p, n) && !base::is_valid_utf8(s)) fail();
  offset_ += n;
  return intern ? style_cache::intern(std::move(s)) : s;
}

std::string BinaryBatchReader::read_string() { return text(true); }
std::string BinaryBatchReader::read_plain_text() { return text(false); }

std::vector<std::uint32_t> BinaryBatchReader::read_ids() {
  std::uint32_t c = read_varint32();
  if (c > remaining() / 4) fail();
  std::vector<std::uint32_t> ids;
  ids.reserve(c);
  for (std::uint32_t i = 0; i < c; ++i) ids.push_back(read_u32());
  return ids;
}

std::vector<std::string> BinaryBatchReader::read_strings() {
  std::uint32_t c = read_varint32();
  if (c > remaining()) fail();
  std::vector<std::string> out;
  out.reserve(c);
  for (std::uint32_t i = 0; i < c; ++i) out.push_back(text(false));
  return out;
}

Rect BinaryBatchReader::read_rect() {
  Rect r;
  r.x = read_finite_f32();
  r.y = read_finite_f32();
  r.width = read_finite_f32();
  r.height = read_finite_f32();
  return r;
}

BatchReader BinaryBatchReader::json_reader(std::size_t n) {
  if (n > remaining()) fail();
  if (n > 0 && !data_) fail();
  std::span<const std::uint8_t> bytes(data_ + offset_, n);
  offset_ += n;
  return BatchReader(bytes, colors_, profiles_);
}

BinaryBatchReader BinaryBatchReader::slice(std::size_t n) {
  if (n > remaining()) fail();
  BinaryBatchReader nested({data_ + offset_, n}, colors_, profiles_);
  offset_ += n;
  return nested;
}

Batch BinaryBatchReader::read_batch() {
  if (count_ < kHeaderSize || data_[0] != 0xEB || data_[1] != 0x01) fail();
  offset_ = 2;
  const std::uint32_t op_count_offset = read_u32();
  if (op_count_offset > count_) fail();
  const std::uint32_t flags = read_u32();
  const std::uint32_t mask = read_u32();

  Batch b;
  for (std::size_t bit = 0; bit < 24; ++bit)
    if (mask >> bit & 1) kSections[bit](*this, b);

  std::uint32_t n = read_varint32();
  if (n > remaining()) fail();
  std::vector<SharedMap> styles;
  styles.reserve(n);
  for (std::uint32_t i = 0; i < n; ++i)
    styles.push_back(json_section([](BatchReader& r) { return r.read_style_object(); }));

  if (offset_ != op_count_offset || count_ - op_count_offset < 4) fail();
  std::uint32_t m = read_u32();
  if (m > remaining()) fail();
  b.ops.reserve(m);
  for (std::uint32_t i = 0; i < m; ++i) read_op_into(styles, b.ops.emplace_back());
  if (offset_ != count_) fail();

  for (std::size_t bit = 0; bit < kBatchFlagBits.size(); ++bit) b.*kBatchFlagBits[bit] = (flags >> bit & 1) != 0;
  return b;
}

BatchOp BinaryBatchReader::read_op(const std::vector<SharedMap>& styles) {
  BatchOp op;
  read_op_into(styles, op);
  return op;
}

void BinaryBatchReader::read_op_into(const std::vector<SharedMap>& styles, BatchOp& op) {
  const std::uint8_t type = read_byte();
  if (type == kJsonOpRecord) {
    BatchReader r = json_reader(read_u32());
    op = front::core::read_op(r);
    r.expect_end();
    return;
  }
  if (type == 0 || type >= kOpRecordTypes.size()) fail();
  const OpRecordType& rt = kOpRecordTypes[type];
  op.op = rt.kind;
  if (rt.node) op.nodeID = read_u32();

  auto property = [&] {
    std::uint8_t p = read_byte();
    if (p < kPresentProperties.size()) return std::string(kPresentProperties[p]);
    if (p == kNameEscape) return read_plain_text();
    fail();
  };
  auto style = [&] {
    std::uint32_t index = read_u32();
    if (index >= styles.size()) fail();
    return styles[index];
  };
  auto props_block = [&] {
    std::uint32_t n = read_u32();
    if (n > remaining() / 2) fail();
    for (std::uint32_t i = 0; i < n; ++i) {
      std::string key = read_string();
      op.props[std::move(key)] = read_plain_text();
    }
  };
  auto rect_list = [&](std::size_t entry_min) {
    std::uint32_t n = read_varint32();
    if (n > remaining() / entry_min) fail();
    return n;
  };

  switch (type) {
    case 1:
      op.x = read_finite_f32();
      op.y = read_finite_f32();
      op.w = read_finite_f32();
      op.h = read_finite_f32();
      break;
    case 2:
    case 3:
      op.property = property();
      op.x = read_finite_f64();
      op.y = read_finite_f64();
      if (type == 3) {
        op.w = read_finite_f64();
        op.h = read_finite_f64();
      }
      break;
    case 4: {
      op.style = style();
      std::uint8_t k = read_byte();
      if (k < kCreateKindNames.size()) {
        op.kind = std::string(kCreateKindNames[k]);
      } else if (k == kNameEscape) {
        op.kind = read_plain_text();
      } else {
        fail();
      }
      props_block();
      std::uint32_t h = read_varint32();
      if (h > remaining()) fail();
      for (std::uint32_t i = 0; i < h; ++i) op.handlers.insert(read_string());
      break;
    }
    case 5:
      op.style = style();
      break;
    case 6: {
      props_block();
      std::uint32_t c = read_varint32();
      if (c > remaining()) fail();
      op.clear.reserve(c);
      for (std::uint32_t i = 0; i < c; ++i) op.clear.push_back(read_string());
      break;
    }
    case 7:
    case 10:
      op.ids = read_ids();
      break;
    case 8:
    case 9:
      break;
    case 11:
      op.more().rank = static_cast<std::int64_t>(read_u64());
      break;
    case 12: {
      std::uint8_t f = read_byte();
      if (f & 2) {
        op.x = read_finite_f32();
        op.y = read_finite_f32();
      }
      op.w = read_finite_f32();
      op.h = read_finite_f32();
      if (f & 1) op.more().fitHeight = read_finite_f32();
      break;
    }
    case 13: {
      std::uint8_t f = read_byte();
      if (f & 1) {
        op.more().contentRect = read_rect();
        if (f & 2) {
          std::uint8_t m = read_byte();
          std::vector<std::optional<double>> padding(4);
          for (int i = 0; i < 4; ++i)
            if (m >> i & 1) padding[static_cast<std::size_t>(i)] = read_finite_f32();
          op.more().contentPadding = std::move(padding);
        }
        if (f & 4) op.more().fieldCell = true;
      }
      break;
    }
    case 14: {
      op.more().layoutParent = read_u32();
      op.more().layoutFrame = read_rect();
      std::uint32_t n = rect_list(20);
      std::vector<LayoutChildRecord> children;
      children.reserve(n);
      for (std::uint32_t i = 0; i < n; ++i) {
        LayoutChildRecord c;
        c.id = read_u32();
        c.frame = read_rect();
        children.push_back(c);
      }
      op.more().layoutChildren = std::move(children);
      op.more().layoutKeep = read_ids();
      break;
    }
    case 15: {
      std::uint32_t n = rect_list(21);
      std::vector<LayoutBoxRecord> boxes;
      boxes.reserve(n);
      for (std::uint32_t i = 0; i < n; ++i) {
        LayoutBoxRecord box;
        std::uint8_t f = read_byte();
        if (f & 1) box.before = read_u32();
        box.frame = read_rect();
        box.id = read_u32();
        if (f & 2) box.end = read_u32();
        boxes.push_back(box);
      }
      op.more().layoutBoxes = std::move(boxes);
      break;
    }
    case 16:
      op.more().withdrawnIDs = read_ids();
      break;
    case 17:
      op.runs = json_section([](BatchReader& r) { return r.read_array([&] { return InlineText::read(r); }); });
      break;
    case 18: {
      std::uint8_t form = read_byte();
      if (form == 0) {
        // No collections decoder is installed: the value is checked and skipped.
        json_section([](BatchReader& r) {
          r.skip_value();
          return 0;
        });
      } else if (form == 1) {
        op.more().sectionTables = json_section([](BatchReader& r) { return r.read_values(); });
      } else {
        fail();
      }
      break;
    }
    case 19: {
      std::uint8_t f = read_byte();
      if (f & 1) op.more().title = read_plain_text();
      op.more().edited = (f & 2) != 0;
      break;
    }
    case 20:
      op.style = SharedMap(json_section([](BatchReader& r) { return r.read_value_object(); }));
      break;
    case 21: {
      // Skipped unread: no collections decoder is installed.
      std::uint32_t len = read_u32();
      slice(len);
      break;
    }
    case 22: {
      std::uint32_t len = read_u32();
      if (len > remaining()) fail();
      Bytes record(data_ + offset_, data_ + offset_ + len);
      BinaryBatchReader nested = slice(len);
      auto scene = std::make_shared<SimpleSvgScene>(nested.read_simple_svg_scene(std::move(record)));
      if (nested.remaining() != 0) fail();
      op.more().simpleSvg = std::move(scene);
      break;
    }
  }
}

std::optional<std::vector<CollectionSnapshot>> BinaryBatchReader::read_collections() {
  std::uint32_t n = read_varint32();
  if (n > remaining() / 17) fail();
  bool valid = true;
  std::unordered_set<std::uint32_t> views;
  std::vector<CollectionSnapshot> out;
  out.reserve(n);
  auto sane_size = [](double d) { return d >= 0 && d <= kLargestFiniteFloat; };
  auto sane_offset = [](double d) { return std::fabs(d) <= kLargestFiniteFloat; };
  auto pair = [&] { return std::vector<double>{read_finite_f64(), read_finite_f64()}; };
  for (std::uint32_t i = 0; i < n; ++i) {
    CollectionSnapshot s;
    s.view = read_u32();
    std::uint8_t a = read_byte(), b = read_byte();
    s.horizontal = a & 1;
    s.pending = a & 4;
    s.seeking = a & 8;
    s.waiting = a & 16;
    s.live = a & 32;
    s.atEnd = a & 64;
    if (a & 2) s.parent = read_u32();
    s.revision = read_varint64();
    s.sequence = read_varint64();
    s.count = clamped_i64(read_varint64());
    s.extent = read_finite_f64();
    if (b & 2) s.request = read_varint64();
    if (b & 4) s.lastRequest = read_varint64();
    if (a & 128) {
      CollectionSnapshot::Window w;
      w.built = pair();
      w.retire = pair();
      w.reveal = pair();
      w.edges = pair();
      w.margin = pair();
      w.mask = read_byte();
      w.leadSeconds = read_finite_f64();
      w.maxLead = read_finite_f64();
      if (b & 16) {
        w.visibleRange = pair();
        w.visibleRangeMask = read_byte();
      }
      bool keep = w.mask <= 15 && w.built[0] <= w.built[1] && w.leadSeconds >= 0 && w.maxLead >= 0;
      if (w.visibleRange) keep = keep && (*w.visibleRange)[0] <= (*w.visibleRange)[1] && w.visibleRangeMask <= 3;
      if (keep) s.window = std::move(w);
    }
    if (b & 8) {
      std::uint32_t m = read_varint32();
      if (m > remaining() / 13) fail();
      if (m != 2) valid = false;
      for (std::uint32_t k = 0; k < m; ++k) {
        CollectionSnapshot::Fixed f;
        f.view = read_u32();
        f.size = read_finite_f64();
        f.roots = read_ids();
        f.epoch = 1;
        bool ok = f.view != 0 && sane_size(f.size);
        for (auto r : f.roots) ok = ok && r != 0;
        if (!ok) valid = false;
        if (m == 2) s.fixed.push_back(std::move(f));
      }
    }
    std::uint32_t rows = read_varint32();
    if (rows > remaining() / 19) fail();
    s.rows.reserve(rows);
    for (std::uint32_t k = 0; k < rows; ++k) {
      CollectionSnapshot::Row row;
      row.view = read_u32();
      row.root = read_u32();
      row.index = clamped_i64(read_varint64());
      row.size = read_finite_f64();
      row.epoch = read_varint64();
      row.measured = read_bool();
      if (row.view == 0 || row.root == 0 || !sane_size(*row.size)) valid = false;
      s.rows.push_back(row);
    }
    if (b & 1) {
      CollectionSnapshot::Correction c;
      std::uint8_t f = read_byte();
      c.sequence = read_varint64();
      c.offset = read_finite_f64();
      if (f & 1) c.from = read_finite_f64();
      c.smooth = f & 2;
      c.toEnd = f & 4;
      if (!sane_offset(c.offset) || (c.from && !sane_offset(*c.from))) valid = false;
      s.correction = c;
    }
    if (s.view == 0 || (s.parent && *s.parent == 0) || !sane_size(s.extent)) valid = false;
    if (s.horizontal && !s.fixed.empty()) valid = false;
    if (!views.insert(s.view).second) valid = false;
    std::unordered_set<std::uint32_t> inner;
    for (const auto& r : s.rows) valid = valid && inner.insert(r.view).second;
    for (const auto& f : s.fixed) valid = valid && inner.insert(f.view).second;
    out.push_back(std::move(s));
  }
  if (!valid) return std::nullopt;
  return out;
}

SimpleSvgPaint read_simple_svg_paint(BinaryBatchReader& r) {
  SimpleSvgPaint p;
  std::uint8_t tag = r.read_byte();
  int n = 0;
  if (tag == 1) {
    p.tag = SimpleSvgPaint::Tag::fixed;
    n = 4;
  } else if (tag == 2) {
    p.tag = SimpleSvgPaint::Tag::lightDark;
    n = 8;
  } else if (tag != 0) {
    BatchReader::fail();
  }
  for (int i = 0; i < n; ++i) p.bytes[static_cast<std::size_t>(i)] = r.read_byte();
  return p;
}

SimpleSvgScene BinaryBatchReader::read_simple_svg_scene(Bytes record) {
  SimpleSvgScene scene;
  std::uint8_t flags = read_byte();
  scene.clip = flags & 1;
  scene.box = read_rect();
  if (flags & 2) {
    std::array<double, 6> v{};
    for (auto& d : v) d = read_finite_f32();
    scene.view = v;
  }
  std::uint32_t count = read_varint32();
  if (count > remaining() / 18) fail();
  scene.shapes.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    SimpleSvgShape s;
    std::uint64_t uid = read_varint64();
    if (uid >> 63) fail();
    s.uid = static_cast<std::int64_t>(uid);
    s.node = read_u32();
    s.digest = read_u64();
    std::uint8_t f = read_byte();
    s.opacity = static_cast<float>(read_finite_f32());
    if (f & 1) {
      s.positionX = read_finite_f32();
      s.positionY = read_finite_f32();
    }
    s.evenOdd = f & 2;
    std::uint8_t hit = (f >> 2) & 7;
    if (hit == 7) {
      s.hitBounds = true;
    } else {
      s.passes = hit & 1;
      s.hitFill = hit & 2;
      s.hitStroke = hit & 4;
    }
    s.pressable = f & 64;
    s.hoverable = f & 128;
    s.fill = read_simple_svg_paint(*this);
    if (f & 32) s.stroke = read_simple_svg_paint(*this);
    if ((f & 32) || s.hitStroke) {
      std::uint8_t st = read_byte();
      s.lineCap = std::min<std::uint8_t>(st & 3, 2);
      s.lineJoin = std::min<std::uint8_t>((st >> 2) & 3, 2);
      s.lineWidth = read_finite_f32();
      s.miterLimit = read_finite_f32();
    }
    std::uint32_t segs = read_varint32();
    if (segs > remaining()) fail();
    s.segOffset = static_cast<std::int64_t>(offset_);
    s.segCount = segs;
    for (std::uint32_t k = 0; k < segs; ++k) {
      std::uint8_t tag = read_byte();
      int floats = tag == 0 || tag == 1 ? 2 : tag == 2 ? 6 : tag == 3 ? 0 : -1;
      if (floats < 0) fail();
      for (int j = 0; j < floats; ++j) read_finite_f32();
    }
    scene.shapes.push_back(s);
  }
  scene.payload = std::move(record);
  return scene;
}

std::optional<std::array<double, 4>> SimpleSvgPaint::color(bool dark) const {
  if (tag == Tag::none) return std::nullopt;
  std::size_t base = (tag == Tag::lightDark && dark) ? 4 : 0;
  return std::array<double, 4>{bytes[base] / 255.0, bytes[base + 1] / 255.0, bytes[base + 2] / 255.0,
                               bytes[base + 3] / 255.0};
}

std::vector<SvgSegment> shape_path(const SimpleSvgScene& scene, const SimpleSvgShape& shape) {
  std::vector<SvgSegment> out;
  const auto& p = scene.payload;
  std::size_t at = static_cast<std::size_t>(shape.segOffset);
  auto f32 = [&](float& v) {
    if (at + 4 > p.size()) return false;
    std::uint32_t bits = 0;
    for (int i = 3; i >= 0; --i) bits = (bits << 8) | p[at + static_cast<std::size_t>(i)];
    v = std::bit_cast<float>(bits);
    at += 4;
    return true;
  };
  for (std::int64_t k = 0; k < shape.segCount && at < p.size(); ++k) {
    SvgSegment seg;
    // Any operation byte past the curve closes the subpath.
    std::uint8_t tag = std::min<std::uint8_t>(p[at++], 3);
    seg.tag = static_cast<SvgSegment::Tag>(tag);
    int floats = tag == 2 ? 6 : tag == 3 ? 0 : 2;
    bool ok = true;
    for (int j = 0; j < floats && ok; ++j) ok = f32(seg.v[static_cast<std::size_t>(j)]);
    if (!ok) break;
    out.push_back(seg);
  }
  return out;
}

}  // namespace front::core
