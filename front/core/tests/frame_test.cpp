#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "front/core/binary_batch_reader.h"
#include "front/core/tests/test_support.h"
#include "front/testing/batch_encoder.h"

namespace front::core {
namespace {

using front::testing::ByteWriter;
using front::testing::frame_of;
using test::unreadable;

// One sample operation of each kind, with the fields its kind carries.
BatchOp sample_op(OpKind kind) {
  BatchOp op(kind, 7);
  switch (kind) {
    case OpKind::create:
      op.kind = "text";
      op.props = {{"text", "hello"}, {"role_name_longer_than_sixteen", "x"}};
      op.style = SharedMap(ValueMap{{"width", BatchValue(10.0)}, {"color", BatchValue(ValueList{1.0, 2.0, 3.0, 4.0})}});
      op.handlers = {"press", "hover"};
      break;
    case OpKind::props:
      op.props = {{"a", "b"}};
      op.clear = {"c", "c"};
      break;
    case OpKind::roles:
      op.nodeID.reset();  // the compact record carries no node
      [[fallthrough]];
    case OpKind::style:
      op.style = SharedMap(ValueMap{{"opacity", BatchValue(0.5)}});
      break;
    case OpKind::children:
    case OpKind::roots:
      op.ids = {1, 2, 4294967295u};
      if (kind == OpKind::roots) op.nodeID.reset();
      break;
    case OpKind::paragraph: {
      InlineText t;
      t.id = 8;
      t.parent = 7;
      t.props = {{"text", "run"}};
      t.style.run.text = "run";
      t.style.run.size = 20;
      t.handlers = {"press"};
      t.opacity = 0.5;
      op.runs = {t};
      break;
    }
    case OpKind::frame:
      op.x = 1;
      op.y = 2;
      op.w = 3.5;
      op.h = 4;
      break;
    case OpKind::present:
      op.property = "opacity";
      op.x = 0.25;
      op.w = 1;
      break;
    case OpKind::content:
      op.x = 1;
      op.y = 2;
      op.w = 3;
      op.h = 4;
      op.more().fitHeight = 5;
      break;
    case OpKind::fieldContent:
      op.more().contentRect = Rect{1, 2, 3, 4};
      op.more().contentPadding = std::vector<std::optional<double>>{1, std::nullopt, 3, std::nullopt};
      op.more().fieldCell = true;
      break;
    case OpKind::collections:
      op.nodeID.reset();
      op.more().sectionTables = std::vector<BatchValue>{BatchValue(ValueMap{{"rows", BatchValue(3)}})};
      break;
    case OpKind::title:
      op.nodeID.reset();
      op.more().title = "Document";
      op.more().edited = true;
      break;
    case OpKind::rank:
      op.more().rank = -3;
      break;
    case OpKind::layoutHits:
      op.more().layoutBoxes = std::vector<LayoutBoxRecord>{{1, {0, 0, 10, 10}, 3, std::nullopt}, {std::nullopt, {1, 1, 2, 2}, 4, 9}};
      break;
    case OpKind::layoutHitsWithdrawn:
      op.more().withdrawnIDs = std::vector<std::uint32_t>{5, 6};
      break;
    case OpKind::layoutPromote:
      op.more().layoutParent = 2;
      op.more().layoutFrame = Rect{1, 2, 3, 4};
      op.more().layoutChildren = std::vector<LayoutChildRecord>{{9, {0, 0, 1, 1}}};
      op.more().layoutKeep = std::vector<std::uint32_t>{9};
      break;
    case OpKind::destroy:
    case OpKind::renew:
      break;
    case OpKind::surface:
      op.more().payload.set("op", BatchValue("surface"));
      op.more().payload.set("id", BatchValue(7));
      op.more().surfaceValues = Bytes{'[', '1', ',', ' ', '2', ']'};
      break;
    default:
      // Payload kinds keep the whole object.
      op.more().payload.set("op", BatchValue(std::string(op_kind_info(kind).wire)));
      op.more().payload.set("id", BatchValue(7));
      op.more().payload.set("name", BatchValue("x"));
      op.more().payload.set("list", BatchValue(ValueList{1.0, BatchValue(true), BatchValue()}));
      if (kind == OpKind::unknown) op.more().payload.set("op", BatchValue("block"));
      break;
  }
  return op;
}

void expect_same(const BatchOp& want, const BatchOp& got, const std::string& where) {
  EXPECT_EQ(want.op, got.op) << where;
  EXPECT_EQ(want.nodeID, got.nodeID) << where;
  EXPECT_EQ(want.kind, got.kind) << where;
  EXPECT_EQ(want.props, got.props) << where;
  EXPECT_TRUE(*want.style == *got.style) << where;
  EXPECT_EQ(want.handlers, got.handlers) << where;
  EXPECT_EQ(want.clear, got.clear) << where;
  EXPECT_EQ(want.ids, got.ids) << where;
  ASSERT_EQ(want.runs.size(), got.runs.size()) << where;
  for (std::size_t i = 0; i < want.runs.size(); ++i) {
    EXPECT_EQ(want.runs[i].id, got.runs[i].id) << where;
    EXPECT_EQ(want.runs[i].parent, got.runs[i].parent) << where;
    EXPECT_EQ(want.runs[i].text(), got.runs[i].text()) << where;
    EXPECT_EQ(want.runs[i].style.run.size, got.runs[i].style.run.size) << where;
    EXPECT_EQ(want.runs[i].handlers, got.runs[i].handlers) << where;
    EXPECT_EQ(want.runs[i].opacity, got.runs[i].opacity) << where;
  }
  EXPECT_EQ(want.x, got.x) << where;
  EXPECT_EQ(want.y, got.y) << where;
  EXPECT_EQ(want.w, got.w) << where;
  EXPECT_EQ(want.h, got.h) << where;
  EXPECT_EQ(want.property, got.property) << where;
  EXPECT_EQ(want.more().fitHeight, got.more().fitHeight) << where;
  EXPECT_EQ(want.more().contentRect, got.more().contentRect) << where;
  EXPECT_EQ(want.more().contentPadding, got.more().contentPadding) << where;
  EXPECT_EQ(want.more().fieldCell, got.more().fieldCell) << where;
  EXPECT_EQ(want.more().sectionTables.has_value(), got.more().sectionTables.has_value()) << where;
  if (want.more().sectionTables && got.more().sectionTables) {
    EXPECT_TRUE(BatchValue(*want.more().sectionTables).is_equal(BatchValue(*got.more().sectionTables))) << where;
  }
  EXPECT_EQ(want.more().title, got.more().title) << where;
  EXPECT_EQ(want.more().edited, got.more().edited) << where;
  EXPECT_EQ(want.more().rank, got.more().rank) << where;
  EXPECT_EQ(want.more().layoutBoxes, got.more().layoutBoxes) << where;
  EXPECT_EQ(want.more().withdrawnIDs, got.more().withdrawnIDs) << where;
  EXPECT_EQ(want.more().layoutParent, got.more().layoutParent) << where;
  EXPECT_EQ(want.more().layoutFrame, got.more().layoutFrame) << where;
  EXPECT_EQ(want.more().layoutChildren, got.more().layoutChildren) << where;
  EXPECT_EQ(want.more().layoutKeep, got.more().layoutKeep) << where;
  EXPECT_TRUE(want.more().payload == got.more().payload) << where << ": " << BatchValue(got.more().payload).canonical_text();
  EXPECT_EQ(want.more().surfaceValues, got.more().surfaceValues) << where;
}

TEST(RoundTrip, EveryOperationKindThroughEnvelopeAndFrame) {
  for (const auto& info : op_kinds()) {
    BatchOp op = sample_op(info.kind);
    Batch b;
    b.ops = {op};
    std::string where = std::string(info.wire);

    std::string json = front::testing::envelope_json(b);
    Batch from_json = test::decode_text(json);
    ASSERT_FALSE(from_json.error) << where << " " << json;
    ASSERT_EQ(from_json.ops.size(), 1u) << where;
    expect_same(op, from_json.ops[0], where + " (envelope)");

    for (bool json_ops : {false, true}) {
      auto bytes = front::testing::frame(b, {json_ops});
      Batch from_frame = Batch::decode(bytes);
      ASSERT_FALSE(from_frame.error) << where;
      ASSERT_EQ(from_frame.ops.size(), 1u) << where;
      expect_same(op, from_frame.ops[0], where + (json_ops ? " (JSON op record)" : " (compact record)"));
    }
  }
}

TEST(RoundTrip, BatchFieldsThroughEnvelopeAndFrame) {
  Batch b;
  for (auto flag : kBatchFlagBits) b.*flag = true;
  b.clock = 16.5;
  b.timerDueMs = 100;
  b.error = "the session ended";
  b.rides = {1, 2};
  b.timerWaits = {5, 6.5};
  b.nativeTimers = std::vector<NativeTimerWake>{{1, 99, 2.5, 10, 1, true}};
  b.seq = std::pair<std::uint64_t, std::uint64_t>{3, 18446744073709551615ull};
  b.wakelock = true;
  b.mustFinish = false;
  b.deliveryHold = true;
  b.budgetWarning = "over budget";
  b.live = "polite";
  b.design = "dark";
  b.alerts = {"a"};
  b.journal = {"j1", "j2"};
  b.announced = {"said"};
  b.canvasImages = {"i"};
  b.canvasImagesDropped = {"d"};
  b.windowState = StringMap{{"zoomed", "1"}};
  b.modes = StringMap{{"m", "n"}};
  b.routeInspectors = std::vector<RouteInspector>{{1, 2, 300, std::nullopt, 400.0}};
  b.segmentGroups = std::vector<SegmentGroup>{{4, SegmentGroup::Kind::tabBar, {1, 2}, true}};
  auto check = [&](const Batch& got, const char* where) {
    for (auto flag : kBatchFlagBits) EXPECT_TRUE(got.*flag) << where;
    EXPECT_EQ(got.clock, b.clock) << where;
    EXPECT_EQ(got.timerDueMs, b.timerDueMs) << where;
    EXPECT_EQ(got.error, b.error) << where;
    EXPECT_EQ(got.rides, b.rides) << where;
    EXPECT_EQ(got.timerWaits, b.timerWaits) << where;
    EXPECT_EQ(got.nativeTimers, b.nativeTimers) << where;
    EXPECT_EQ(got.wakelock, b.wakelock) << where;
    EXPECT_EQ(got.mustFinish, b.mustFinish) << where;
    EXPECT_EQ(got.deliveryHold, b.deliveryHold) << where;
    EXPECT_EQ(got.budgetWarning, b.budgetWarning) << where;
    EXPECT_EQ(got.live, b.live) << where;
    EXPECT_EQ(got.design, b.design) << where;
    EXPECT_EQ(got.alerts, b.alerts) << where;
    EXPECT_EQ(got.journal, b.journal) << where;
    EXPECT_EQ(got.announced, b.announced) << where;
    EXPECT_EQ(got.canvasImages, b.canvasImages) << where;
    EXPECT_EQ(got.canvasImagesDropped, b.canvasImagesDropped) << where;
    EXPECT_EQ(got.windowState, b.windowState) << where;
    EXPECT_EQ(got.modes, b.modes) << where;
    EXPECT_EQ(got.routeInspectors, b.routeInspectors) << where;
    EXPECT_EQ(got.segmentGroups, b.segmentGroups) << where;
  };
  check(Batch::decode(front::testing::frame(b)), "frame");
  Batch from_json = test::decode_text(front::testing::envelope_json(b));
  check(from_json, "envelope");
  EXPECT_EQ(Batch::decode(front::testing::frame(b)).seq, b.seq);  // a JSON number cannot carry 2^64-1 exactly
}

Bytes empty_frame(std::uint32_t flags = 0, std::uint32_t mask = 0, Bytes sections = {}) {
  return frame_of(flags, mask, sections, {}, {});
}

TEST(Frame, HeaderAndFlags) {
  Batch b = Batch::decode(empty_frame());
  EXPECT_FALSE(b.error);
  EXPECT_TRUE(b.ops.empty() && b.rides.empty() && b.timerWaits.empty() && b.alerts.empty());
  EXPECT_FALSE(b.nativeTimers || b.clock || b.windowState);

  Batch f = Batch::decode(empty_frame(0x00080003));
  EXPECT_TRUE(f.timers && f.motion && f.busy);
  EXPECT_FALSE(f.canvas || f.needsApply || f.pending);
  EXPECT_FALSE(Batch::decode(empty_frame(0xFF800000)).error);  // bits 23..31 are ignored

  Bytes thirteen = empty_frame();
  thirteen.resize(13);
  EXPECT_TRUE(unreadable(Batch::decode(thirteen)));
  Bytes other = {0xEB, 0x02, '{', '}'};
  EXPECT_TRUE(unreadable(Batch::decode(other)));  // read as JSON, which it is not
  Bytes json_after = {'{', '}'};
  EXPECT_FALSE(Batch::decode(json_after).error);
}

TEST(Frame, Sections) {
  EXPECT_EQ(*Batch::decode(empty_frame(0, 1 << 5, ByteWriter().varint(0).bytes)).nativeTimers,
            std::vector<NativeTimerWake>{});
  EXPECT_TRUE(Batch::decode(empty_frame(0, 1 << 3, ByteWriter().varint(0).bytes)).rides.empty());
  Batch list_map = Batch::decode(empty_frame(0, 1 << 18, ByteWriter().json_section("[1]").bytes));
  EXPECT_FALSE(list_map.error);
  EXPECT_FALSE(list_map.windowState);
}

TEST(Frame, DecodeErrors) {
  const double nan = std::nan("");
  const double inf = INFINITY;
  struct Case {
    const char* what;
    Bytes bytes;
  };
  auto timer = [](double due, std::uint32_t interval) {
    return ByteWriter().varint(1).u32(1).u64(2).f64(due).u32(interval).u32(0).u8(1).bytes;
  };
  Bytes good = empty_frame();
  auto with_offset = [&](std::uint32_t off) {
    Bytes b = good;
    std::memcpy(b.data() + 2, &off, 4);
    return b;
  };
  Bytes trailing = good;
  trailing.push_back(0);
  std::vector<Case> cases = {
      {"NaN clock", empty_frame(0, 1, ByteWriter().f64(nan).bytes)},
      {"infinite wait", empty_frame(0, 1 << 4, ByteWriter().varint(1).f64(inf).bytes)},
      {"negative timer due", empty_frame(0, 1 << 5, timer(-1, 1))},
      {"zero timer interval", empty_frame(0, 1 << 5, timer(0, 0))},
      {"timer count beyond the bytes", empty_frame(0, 1 << 5, ByteWriter().varint(2).bytes)},
      {"rides beyond the bytes", empty_frame(0, 1 << 3, ByteWriter().varint(2).u32(1).bytes)},
      {"text beyond the bytes", empty_frame(0, 1 << 2, ByteWriter().varint(40).raw("ab").bytes)},
      {"invalid UTF-8 text", empty_frame(0, 1 << 2, ByteWriter().varint(2).u8(0xC3).u8(0x28).bytes)},
      {"map section with a letter after it", empty_frame(0, 1 << 18, ByteWriter().json_section("{}x").bytes)},
      {"malformed JSON section", empty_frame(0, 1 << 19, ByteWriter().json_section("{").bytes)},
      {"op count offset beyond the frame", with_offset(1000)},
      {"op count offset not at the op table", with_offset(14 + 1 + 1)},
      {"trailing byte", trailing},
      {"style count beyond the bytes", frame_of(0, 0, {}, {}, {})},
      {"op count beyond the bytes", [] {
         Bytes b = empty_frame();
         b[b.size() - 4] = 9;
         return b;
       }()},
      {"empty reply", {}},
  };
  // A style count too large for the frame.
  {
    Bytes b = good;
    b[14] = 0x7F;
    cases[13].bytes = b;
  }
  for (const auto& c : cases) EXPECT_TRUE(unreadable(Batch::decode(c.bytes))) << c.what;
}

Batch one_record(const Bytes& record, std::vector<std::string> styles = {}) {
  return Batch::decode(frame_of(0, 0, {}, styles, {record}));
}

TEST(OpRecords, Typed) {
  auto present = one_record(ByteWriter().u8(2).u32(1).u8(5).f64(0.5).f64(0).bytes);
  ASSERT_EQ(present.ops.size(), 1u);
  EXPECT_EQ(present.ops[0].property, "opacity");
  EXPECT_EQ(present.ops[0].x, 0.5);
  EXPECT_EQ(one_record(ByteWriter().u8(2).u32(1).u8(0xFF).text("blur").f64(0).f64(0).bytes).ops[0].property, "blur");
  EXPECT_TRUE(unreadable(one_record(ByteWriter().u8(2).u32(1).u8(10).f64(0).f64(0).bytes)));

  auto create = [](std::uint8_t kind_byte, std::string_view escape = {}) {
    ByteWriter w;
    w.u8(4).u32(1).u32(0).u8(kind_byte);
    if (kind_byte == 0xFF) w.text(escape);
    w.u32(0).varint(0);
    return one_record(w.bytes, {"{}"});
  };
  EXPECT_EQ(create(11).ops[0].kind, "symbol");
  EXPECT_TRUE(unreadable(create(12)));
  EXPECT_EQ(create(0xFF, "").ops[0].kind, "");

  EXPECT_TRUE(unreadable(one_record(ByteWriter().u8(5).u32(1).u32(1).bytes, {"{}"})));  // index = table length
  auto two = Batch::decode(frame_of(0, 0, {}, {R"({"a":1})"},
                                    {ByteWriter().u8(5).u32(1).u32(0).bytes, ByteWriter().u8(5).u32(2).u32(0).bytes}));
  ASSERT_EQ(two.ops.size(), 2u);
  EXPECT_EQ(two.ops[0].style.shared(), two.ops[1].style.shared());

  auto content0 = one_record(ByteWriter().u8(12).u32(1).u8(0).f32(3).f32(4).bytes).ops[0];
  EXPECT_EQ(content0.w, 3);
  EXPECT_EQ(content0.x, 0);
  EXPECT_FALSE(content0.more().fitHeight);
  auto content3 = one_record(ByteWriter().u8(12).u32(1).u8(3).f32(1).f32(2).f32(3).f32(4).f32(5).bytes).ops[0];
  EXPECT_EQ(content3.x, 1);
  EXPECT_EQ(content3.more().fitHeight, 5);

  auto field6 = one_record(ByteWriter().u8(13).u32(1).u8(6).bytes).ops[0];
  EXPECT_FALSE(field6.more().contentRect || field6.more().contentPadding || field6.more().fieldCell);
  auto field3 = one_record(ByteWriter().u8(13).u32(1).u8(3).f32(0).f32(0).f32(1).f32(1).u8(5).f32(7).f32(8).bytes).ops[0];
  ASSERT_TRUE(field3.more().contentPadding);
  EXPECT_EQ(*field3.more().contentPadding, (std::vector<std::optional<double>>{7, std::nullopt, 8, std::nullopt}));

  auto title2 = one_record(ByteWriter().u8(19).u8(2).bytes).ops[0];
  EXPECT_FALSE(title2.more().title);
  EXPECT_EQ(title2.more().edited, true);
  EXPECT_EQ(one_record(ByteWriter().u8(19).u8(0).bytes).ops[0].more().edited, false);

  auto skipped = one_record(ByteWriter().u8(21).u32(3).raw("xyz").bytes);
  ASSERT_FALSE(skipped.error);
  EXPECT_FALSE(skipped.ops[0].more().collections);
  EXPECT_FALSE(one_record(ByteWriter().u8(18).u8(0).json_section("[1,2]").bytes).error);
  EXPECT_TRUE(unreadable(one_record(ByteWriter().u8(18).u8(0).json_section("[1,2").bytes)));
  EXPECT_TRUE(unreadable(one_record(ByteWriter().u8(18).u8(2).json_section("[]").bytes)));

  std::string op = "{\"op\":\"destroy\",\"id\":1} \n";
  EXPECT_FALSE(one_record(ByteWriter().u8(0xFE).u32(static_cast<std::uint32_t>(op.size())).raw(op).bytes).error);
  std::string bad = "{\"op\":\"destroy\",\"id\":1}x";
  EXPECT_TRUE(unreadable(one_record(ByteWriter().u8(0xFE).u32(static_cast<std::uint32_t>(bad.size())).raw(bad).bytes)));
  EXPECT_TRUE(unreadable(one_record(ByteWriter().u8(0).bytes)));
  EXPECT_TRUE(unreadable(one_record(ByteWriter().u8(23).bytes)));
  EXPECT_TRUE(unreadable(one_record(ByteWriter().u8(1).u32(1).f32(1).f32(INFINITY).f32(1).f32(1).bytes)));
  EXPECT_TRUE(unreadable(one_record(ByteWriter().u8(21).u32(50).raw("xyz").bytes)));
  EXPECT_TRUE(unreadable(one_record(ByteWriter().u8(6).u32(1).u32(0x40000000).bytes)));  // props count
}

TEST(BinaryPrimitives, Varints) {
  auto v32 = [](Bytes b) {
    BinaryBatchReader r(b);
    auto v = r.read_varint32();
    return r.remaining() == 0 ? std::optional<std::uint32_t>(v) : std::nullopt;
  };
  auto refused32 = [](Bytes b) {
    BinaryBatchReader r(b);
    try {
      r.read_varint32();
      return false;
    } catch (const BatchReader::Invalid&) {
      return true;
    }
  };
  EXPECT_TRUE(refused32({0x81, 0x00}));
  EXPECT_EQ(v32({0x80, 0x80, 0x01}), 16384u);
  EXPECT_EQ(v32({0xFF, 0xFF, 0xFF, 0xFF, 0x0F}), 4294967295u);
  EXPECT_TRUE(refused32({0xFF, 0xFF, 0xFF, 0xFF, 0x10}));
  EXPECT_TRUE(refused32({0xFF, 0xFF, 0xFF, 0xFF, 0x8F}));
  EXPECT_TRUE(refused32({0x80}));
  Bytes ten(9, 0xFF);
  ten.push_back(0x01);
  BinaryBatchReader r64(ten);
  EXPECT_EQ(r64.read_varint64(), UINT64_MAX);
  ten.back() = 0x02;
  BinaryBatchReader bad64(ten);
  EXPECT_THROW(bad64.read_varint64(), BatchReader::Invalid);
}

TEST(BinaryPrimitives, TextsIdsRectsAndJson) {
  Bytes empty_text = {0x00};
  BinaryBatchReader e(empty_text);
  EXPECT_EQ(e.read_string(), "");
  Bytes past = {0x02, 'a'};
  BinaryBatchReader p(past);
  EXPECT_THROW(p.read_string(), BatchReader::Invalid);
  Bytes accented = {0x02, 0xC3, 0xA9};
  BinaryBatchReader a(accented);
  EXPECT_EQ(a.read_string(), "\xC3\xA9");
  Bytes ids = {0x02, 1, 0, 0, 0, 2, 0, 0};
  BinaryBatchReader i(ids);
  EXPECT_THROW(i.read_ids(), BatchReader::Invalid);
  EXPECT_EQ(i.offset(), 1u);  // refused before reading any id
  Bytes rect = ByteWriter().f32(0).f32(0).f32(INFINITY).f32(1).bytes;
  BinaryBatchReader rr(rect);
  EXPECT_THROW(rr.read_rect(), BatchReader::Invalid);
  Bytes none;
  BinaryBatchReader j(none);
  auto reader = j.json_reader(0);
  EXPECT_EQ(j.offset(), 0u);
  EXPECT_EQ(reader.bytes().size(), 0u);
}

Bytes svg_shape(std::uint8_t flags, Bytes tail) {
  ByteWriter w;
  w.varint(1).u32(9).u64(77).u8(flags).f32(1);
  w.raw(tail);
  return w.bytes;
}

TEST(SimpleSvg, Records) {
  auto scene = [](Bytes shapes, std::uint8_t scene_flags = 0) {
    ByteWriter w;
    w.u8(scene_flags).f32(0).f32(0).f32(10).f32(10);
    w.raw(shapes);
    Bytes record = w.bytes;
    BinaryBatchReader r(record);
    auto s = r.read_simple_svg_scene(record);
    if (r.remaining() != 0) BatchReader::fail();
    return s;
  };
  auto empty = scene(ByteWriter().varint(0).bytes);
  EXPECT_TRUE(empty.shapes.empty());
  EXPECT_FALSE(empty.view);

  // Flags 0x1C: hit-test against the bounds; a fill of none; no segments.
  auto bounds = scene(ByteWriter().varint(1).raw(svg_shape(0x1C, ByteWriter().u8(0).varint(0).bytes)).bytes);
  ASSERT_EQ(bounds.shapes.size(), 1u);
  EXPECT_TRUE(bounds.shapes[0].hitBounds);
  EXPECT_FALSE(bounds.shapes[0].passes || bounds.shapes[0].hitFill || bounds.shapes[0].hitStroke);
  EXPECT_EQ(bounds.shapes[0].lineWidth, 0);  // hit-testing the bounds reads no stroke settings

  // Flags 0x14: passes and hitStroke; stroke settings 0x0F read without a stroke paint.
  auto stroke = scene(ByteWriter().varint(1).raw(svg_shape(0x14, ByteWriter().u8(0).u8(0x0F).f32(1).f32(4).varint(2)
      .u8(0).f32(0).f32(0).u8(3).bytes)).bytes);
  const auto& s = stroke.shapes[0];
  EXPECT_TRUE(s.passes && s.hitStroke);
  EXPECT_EQ(s.lineCap, 2);
  EXPECT_EQ(s.lineJoin, 2);
  EXPECT_FALSE(s.stroke.isPresent());
  auto path = shape_path(stroke, s);
  ASSERT_EQ(path.size(), 2u);
  EXPECT_EQ(path[1].tag, SvgSegment::Tag::close);

  auto plain = scene(ByteWriter().varint(1).raw(svg_shape(0x00, ByteWriter().u8(1).u8(1).u8(2).u8(3).u8(4).varint(0).bytes)).bytes);
  EXPECT_EQ(plain.shapes[0].lineWidth, 0);
  EXPECT_EQ(plain.shapes[0].miterLimit, 4);

  EXPECT_THROW(scene(ByteWriter().varint(1).raw(svg_shape(0, ByteWriter().u8(0).varint(1).u8(4).bytes)).bytes),
               BatchReader::Invalid);
  EXPECT_THROW(scene(ByteWriter().varint(1).raw(svg_shape(0, ByteWriter().u8(3).varint(0).bytes)).bytes),
               BatchReader::Invalid);
  Bytes three(50 - 1, 0);
  EXPECT_THROW(scene(ByteWriter().varint(3).raw(three).bytes), BatchReader::Invalid);

  SimpleSvgPaint ld;
  ld.tag = SimpleSvgPaint::Tag::lightDark;
  ld.bytes = {255, 0, 0, 255, 0, 0, 255, 255};
  EXPECT_EQ(ld.color(false), (std::array<double, 4>{1, 0, 0, 1}));
  EXPECT_EQ(ld.color(true), (std::array<double, 4>{0, 0, 1, 1}));

  // Through a frame: type 22 keeps the scene.
  Bytes record = ByteWriter().u8(0).f32(0).f32(0).f32(1).f32(1).varint(0).bytes;
  auto b = one_record(ByteWriter().u8(22).u32(5).u32(static_cast<std::uint32_t>(record.size())).raw(record).bytes);
  ASSERT_FALSE(b.error);
  ASSERT_TRUE(b.ops[0].more().simpleSvg);
  EXPECT_EQ(b.ops[0].more().simpleSvg->payload, record);
  Bytes longer = record;
  longer.push_back(0);
  EXPECT_TRUE(unreadable(one_record(ByteWriter().u8(22).u32(5).u32(static_cast<std::uint32_t>(longer.size())).raw(longer).bytes)));
}

TEST(SimpleSvg, PaintsAndOutlines) {
  auto paint = [](Bytes bytes) {
    BinaryBatchReader r(bytes);
    auto p = read_simple_svg_paint(r);
    EXPECT_EQ(r.remaining(), 0u);
    return p;
  };
  auto fixed = paint({1, 0xFF, 0x00, 0x00, 0x80});
  EXPECT_EQ(fixed.tag, SimpleSvgPaint::Tag::fixed);
  EXPECT_EQ(fixed.color(true), (std::array<double, 4>{1, 0, 0, 128 / 255.0}));
  EXPECT_EQ(paint({0}).tag, SimpleSvgPaint::Tag::none);
  for (const Bytes& bad : {Bytes{3}, Bytes{2, 1, 2, 3, 4, 5, 6}, Bytes{1, 1}, Bytes{}})
    EXPECT_THROW(paint(bad), BatchReader::Invalid);
  auto a = paint({2, 1, 2, 3, 4, 5, 6, 7, 8});
  auto b = paint({2, 1, 2, 3, 4, 5, 6, 7, 9});
  EXPECT_FALSE(a == b);
  EXPECT_TRUE(a == paint({2, 1, 2, 3, 4, 5, 6, 7, 8}));

  SimpleSvgScene scene;
  ByteWriter w;
  w.u8(0).f32(0).f32(0);
  w.u8(1).f32(4).f32(0);
  w.u8(1).f32(4).f32(3);
  w.u8(1).f32(0).f32(3);
  w.u8(9);  // past the curve: a close
  scene.payload = w.bytes;
  SimpleSvgShape shape;
  EXPECT_TRUE(shape_path(scene, shape).empty());
  shape.segCount = 5;
  auto quad = shape_path(scene, shape);
  ASSERT_EQ(quad.size(), 5u);
  EXPECT_EQ(quad[0].tag, SvgSegment::Tag::move);
  EXPECT_EQ(quad[2].v[0], 4.0f);
  EXPECT_EQ(quad[2].v[1], 3.0f);
  EXPECT_EQ(quad[4].tag, SvgSegment::Tag::close);
}

// One collection record: view, flags, counts; rows as (view, root, size).
Bytes collection(std::uint32_t view, std::uint8_t a, std::uint8_t b, Bytes blocks_before_rows,
                 std::vector<std::tuple<std::uint32_t, std::uint32_t, double>> rows, Bytes after = {}) {
  ByteWriter w;
  w.u32(view).u8(a).u8(b);
  w.varint(1).varint(2).varint(3).f64(100);
  w.raw(blocks_before_rows);
  w.varint(rows.size());
  for (auto [v, r, size] : rows) w.u32(v).u32(r).varint(0).f64(size).varint(1).u8(1);
  w.raw(after);
  return w.bytes;
}

std::optional<std::vector<CollectionSnapshot>> collections_of(std::vector<Bytes> records) {
  ByteWriter w;
  w.varint(records.size());
  for (auto& r : records) w.raw(r);
  BinaryBatchReader r(w.bytes);
  auto out = r.read_collections();
  EXPECT_EQ(r.remaining(), 0u);
  return out;
}

TEST(CollectionSnapshots, SanityAndLayout) {
  auto two = collections_of({collection(1, 0, 0, {}, {{10, 11, 5}}), collection(2, 0, 0, {}, {})});
  ASSERT_TRUE(two);
  EXPECT_EQ(two->size(), 2u);
  EXPECT_FALSE(collections_of({collection(1, 0, 0, {}, {}), collection(1, 0, 0, {}, {})}));
  auto fixed_one = ByteWriter().varint(1).u32(5).f64(1).varint(0).bytes;
  EXPECT_FALSE(collections_of({collection(1, 0, 8, fixed_one, {})}));
  EXPECT_FALSE(collections_of({collection(1, 0, 0, {}, {{10, 11, -1}})}));
  EXPECT_THROW(collections_of({collection(1, 0, 0, {}, {{10, 11, std::nan("")}})}), BatchReader::Invalid);
  auto fixed_two = ByteWriter().varint(2).u32(5).f64(1).varint(0).u32(6).f64(1).varint(0).bytes;
  EXPECT_TRUE(collections_of({collection(1, 0, 8, fixed_two, {})}));
  EXPECT_FALSE(collections_of({collection(1, 1, 8, fixed_two, {})}));  // horizontal with fixed entries
  auto window = [](std::uint8_t mask, double b0, double b1) {
    ByteWriter w;
    w.f64(b0).f64(b1);
    for (int i = 0; i < 8; ++i) w.f64(0);
    w.u8(mask).f64(0).f64(0);
    return w.bytes;
  };
  auto kept = collections_of({collection(1, 0x80, 0, window(15, 0, 5), {})});
  ASSERT_TRUE(kept);
  EXPECT_TRUE((*kept)[0].window);
  auto dropped = collections_of({collection(1, 0x80, 0, window(16, 0, 5), {})});
  ASSERT_TRUE(dropped);
  EXPECT_FALSE((*dropped)[0].window);
  auto reversed = collections_of({collection(1, 0x80, 0, window(0, 10, 5), {})});
  ASSERT_TRUE(reversed);
  EXPECT_FALSE((*reversed)[0].window);
  // A count above the largest signed 64-bit value is clamped.
  ByteWriter big;
  big.u32(1).u8(0).u8(0).varint(1).varint(2).varint(UINT64_MAX).f64(1).varint(0);
  auto clamped = collections_of({big.bytes});
  ASSERT_TRUE(clamped);
  EXPECT_EQ((*clamped)[0].count, INT64_MAX);
  EXPECT_EQ(collections_of({})->size(), 0u);
}

}  // namespace
}  // namespace front::core
