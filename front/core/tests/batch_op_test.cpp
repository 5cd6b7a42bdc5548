#include "front/core/batch_op.h"

#include <gtest/gtest.h>

#include "front/core/batch.h"
#include "front/core/tests/test_support.h"

namespace front::core {
namespace {

using test::unreadable;

BatchOp op_of(std::string_view json) {
  return test::read_all(json, [](BatchReader& r) { return read_op(r); });
}
bool op_refused(std::string_view json) {
  return test::refused(json, [](BatchReader& r) { return read_op(r); });
}
BatchOp from_object(std::string_view json) { return BatchOp::from_object(*test::value_of(json).object(), nullptr); }

TEST(OpKinds, TheTableNamesEveryKindOnce) {
  EXPECT_EQ(op_kinds().size(), 47u);
  for (const auto& k : op_kinds()) EXPECT_EQ(op_kind_named(k.wire), k.kind) << k.wire;
  EXPECT_EQ(op_kind_named("height-drag"), OpKind::heightDrag);
  EXPECT_FALSE(op_kind_named("heightDrag"));
  EXPECT_FALSE(op_kind_named("Frame"));
  EXPECT_EQ(static_cast<int>(OpKind::unknown), 46);
}

TEST(OpReader, FastAndMapRoutes) {
  auto f = op_of(R"({"op":"frame","id":4,"x":1,"y":2,"w":3,"h":4})");
  EXPECT_EQ(f.op, OpKind::frame);
  EXPECT_EQ(f.nodeID, 4u);
  EXPECT_EQ(f.h, 4);
  auto late = op_of(R"({"id":4,"op":"frame","x":1})");
  EXPECT_EQ(late.op, OpKind::frame);
  EXPECT_EQ(late.x, 1);
  EXPECT_EQ(late.y, 0);
  EXPECT_EQ(late.property, "");
  EXPECT_EQ(op_of(R"({"op":"frame","id":4,"x":null})").x, 0);
  EXPECT_FALSE(op_of(R"({"op":"title","id":null})").nodeID);
  EXPECT_FALSE(op_of(R"({"op":"title","id":5,"id":null})").nodeID);
  EXPECT_EQ(op_of(R"({"op":"destroy","id":null})").targetID(), 0u);
  EXPECT_TRUE(op_refused(R"({"op":"destroy","id":"5"})"));
  EXPECT_TRUE(op_refused("{}"));
  EXPECT_TRUE(op_refused(R"({"op":5})"));
}

TEST(OpReader, PayloadKinds) {
  auto svg = op_of(R"({"op":"svg","id":9,"a":1,"a":2})");
  EXPECT_EQ(*svg.more().payload.find("a")->number(), 2);
  auto svg_late = op_of(R"({"id":9,"op":"svg","a":1,"a":2})");
  EXPECT_EQ(*svg_late.more().payload.find("a")->number(), 1);  // the object decoder sees the first
  auto drag = op_of(R"({"op":"height-drag","id":1})");
  EXPECT_EQ(drag.op, OpKind::heightDrag);
  auto unknown = op_of(R"({"op":"heightDrag","id":1,"k":true})");
  EXPECT_EQ(unknown.op, OpKind::unknown);
  EXPECT_EQ(*unknown.more().payload.find("op")->string(), "heightDrag");
  EXPECT_EQ(unknown.more().payload.size(), 3u);
  auto zzz = op_of(R"({"op":"zzz","id":1})");
  EXPECT_EQ(zzz.op, OpKind::unknown);
  EXPECT_EQ(*zzz.more().payload.find("id")->number(), 1);
  EXPECT_TRUE(op_refused(R"({"op":"svg","id":1.5})"));
}

TEST(OpReader, SurfaceKeepsRawValues) {
  for (const char* json : {R"({"op":"surface","id":3,"values":[1, 2]})", R"({"id":3,"op":"surface","values":[1, 2]})"}) {
    auto s = op_of(json);
    EXPECT_EQ(s.op, OpKind::surface);
    EXPECT_EQ(s.nodeID, 3u);
    ASSERT_TRUE(s.more().surfaceValues);
    EXPECT_EQ(std::string(s.more().surfaceValues->begin(), s.more().surfaceValues->end()), "[1, 2]");
    EXPECT_EQ(*s.more().payload.find("op")->string(), "surface");
  }
  EXPECT_TRUE(op_refused(R"({"op":"surface","values":[1,})"));
}

TEST(OpReader, CollectionsAreStreamed) {
  auto c = op_of(R"({"id":2,"op":"collections","items":[1,2],"tables":[{"a":1}]})");
  EXPECT_EQ(c.op, OpKind::collections);
  EXPECT_FALSE(c.more().collections);
  ASSERT_TRUE(c.more().sectionTables);
  EXPECT_EQ(c.more().sectionTables->size(), 1u);
  EXPECT_THROW(from_object(R"({"op":"collections"})"), BatchReader::Invalid);
}

TEST(OpReader, CanvasListsAreCopiedOnlyThroughTheInstalledReader) {
  auto none = op_of(R"({"op":"canvas2d","id":1})");
  EXPECT_TRUE(none.more().canvasLists.empty());
  EXPECT_FALSE(none.more().payload.contains("lists"));
  // Without a reader no range is read, whatever the reply names.
  auto hostile = op_of(R"({"op":"canvas2d","id":1,"lists":[[4096,16]]})");
  EXPECT_TRUE(hostile.more().canvasLists.empty());
  std::vector<std::pair<std::uint64_t, std::int64_t>> asked;
  install_canvas_memory([&](std::uint64_t a, std::int64_t n) -> std::optional<Bytes> {
    asked.emplace_back(a, n);
    if (a != 64) return std::nullopt;
    return Bytes(static_cast<std::size_t>(n), 7);
  });
  auto read = op_of(R"({"op":"canvas2d","id":1,"lists":[[0,16],[4096,-1],[64,3],[128,2],"x"]})");
  install_canvas_memory(nullptr);
  ASSERT_EQ(read.more().canvasLists.size(), 1u);
  EXPECT_EQ(read.more().canvasLists[0], Bytes(3, 7));
  EXPECT_EQ(asked.size(), 2u);  // [0,16] and [4096,-1] are skipped before asking
}

TEST(OpFields, StreamedAndObjectFormsAgree) {
  const char* cases[] = {
      R"({"op":"create","id":1,"kind":"text","props":{"a":"b"},"style":{"w":1},"handlers":["press","press"]})",
      R"({"op":"props","id":1,"set":{"a":"b"},"clear":["c","c"]})",
      R"({"op":"children","id":1,"ids":[3,4]})",
      R"({"op":"content","id":1,"x":1,"w":2,"fitHeight":9})",
      R"({"op":"fieldContent","id":1,"rect":[1,2,3,4],"padding":[1,true,null,"x"],"cell":1})",
      R"({"op":"title","id":1,"title":5,"edited":0})",
      R"({"op":"rank","id":1,"rank":true})",
      R"({"op":"layoutHits","id":1,"boxes":[[7,[0,0,10,10],3],[7,[0,0,10],3],[null,[1,1,1,1],4,9]]})",
      R"({"op":"layoutPromote","id":1,"parent":2,"frame":[1,2,3,true],"children":[],"keep":[1,true]})",
      R"({"op":"layoutHitsWithdrawn","id":1,"ids":[1,"x"]})",
  };
  for (const char* json : cases) {
    auto streamed = op_of(json);
    std::string late = json;
    // The same object with "op" moved after "id" goes through the object decoder.
    auto op_end = late.find(',');
    auto id_end = late.find(',', op_end + 1);
    std::string reordered = "{" + late.substr(op_end + 1, id_end - op_end - 1) + "," +
                            late.substr(1, op_end - 1) + late.substr(id_end);
    auto decoded = op_of(reordered);
    EXPECT_EQ(streamed.op, decoded.op) << json;
    EXPECT_EQ(streamed.kind, decoded.kind) << json;
    EXPECT_EQ(streamed.props, decoded.props) << json;
    EXPECT_EQ(streamed.handlers, decoded.handlers) << json;
    EXPECT_EQ(streamed.clear, decoded.clear) << json;
    EXPECT_EQ(streamed.ids, decoded.ids) << json;
    EXPECT_EQ(streamed.more().fitHeight, decoded.more().fitHeight) << json;
    EXPECT_EQ(streamed.more().contentRect, decoded.more().contentRect) << json;
    EXPECT_EQ(streamed.more().contentPadding, decoded.more().contentPadding) << json;
    EXPECT_EQ(streamed.more().fieldCell, decoded.more().fieldCell) << json;
    EXPECT_EQ(streamed.more().title, decoded.more().title) << json;
    EXPECT_EQ(streamed.more().edited, decoded.more().edited) << json;
    EXPECT_EQ(streamed.more().rank, decoded.more().rank) << json;
    EXPECT_EQ(streamed.more().layoutBoxes, decoded.more().layoutBoxes) << json;
    EXPECT_EQ(streamed.more().layoutFrame, decoded.more().layoutFrame) << json;
    EXPECT_EQ(streamed.more().layoutChildren, decoded.more().layoutChildren) << json;
    EXPECT_EQ(streamed.more().layoutKeep, decoded.more().layoutKeep) << json;
    EXPECT_EQ(streamed.more().withdrawnIDs, decoded.more().withdrawnIDs) << json;
    EXPECT_TRUE(*streamed.style == *decoded.style) << json;
  }
}

TEST(OpFields, OptionalForms) {
  auto create = op_of(R"({"op":"create","id":1})");
  EXPECT_EQ(create.kind, "view");
  EXPECT_FALSE(op_of(R"({"op":"fieldContent","rect":[1,2,3]})").more().contentRect);
  EXPECT_FALSE(op_of(R"({"op":"fieldContent","rect":[1,2,3,true]})").more().contentRect);
  EXPECT_FALSE(op_of(R"({"op":"fieldContent","cell":2})").more().fieldCell);
  EXPECT_EQ(op_of(R"({"op":"fieldContent","cell":1})").more().fieldCell, true);
  EXPECT_EQ(op_of(R"({"op":"layoutPromote","frame":[1,2,3,true]})").more().layoutFrame, (Rect{1, 2, 3, 1}));
  EXPECT_FALSE(op_of(R"({"op":"layoutHits","boxes":[]})").more().layoutBoxes);
  EXPECT_EQ(op_of(R"({"op":"layoutPromote","children":[]})").more().layoutChildren, std::vector<LayoutChildRecord>{});
  auto hits = op_of(R"({"op":"layoutHits","boxes":[[7,[0,0,10,10],3],[7,[0,0,10],3]]})").more().layoutBoxes;
  ASSERT_TRUE(hits);
  ASSERT_EQ(hits->size(), 1u);
  EXPECT_EQ((*hits)[0], (LayoutBoxRecord{7, {0, 0, 10, 10}, 3, std::nullopt}));
  EXPECT_FALSE(op_of(R"({"op":"layoutHits","boxes":[[7,[0,0,10,10],3],5]})").more().layoutBoxes);
  // Wrong forms of required fields refuse the op.
  for (const char* bad : {R"({"op":"create","kind":3})", R"({"op":"props","set":{"a":1}})",
                          R"({"op":"children","ids":[1.5]})", R"({"op":"frame","x":"1"})",
                          R"({"op":"paragraph","runs":[{"id":1}]})", R"({"op":"style","style":[]})"})
    EXPECT_TRUE(op_refused(bad)) << bad;
}

TEST(OpFields, ObjectDecoder) {
  EXPECT_THROW(from_object(R"({"id":4})"), BatchReader::Invalid);
  auto sound = from_object(R"({"op":"sound","id":2,"name":"x"})");
  EXPECT_EQ(sound.op, OpKind::sound);
  EXPECT_EQ(sound.nodeID, 2u);
  EXPECT_EQ(sound.more().payload.size(), 3u);
}

TEST(InlineRuns, Members) {
  auto runs = [](std::string_view run) {
    return op_of(std::string(R"({"op":"paragraph","id":1,"runs":[)") + std::string(run) + "]}").runs;
  };
  EXPECT_TRUE(op_refused(R"({"op":"paragraph","runs":[{"id":1}]})"));
  auto r = runs(R"({"id":2,"parent":1,"opacity":null,"props":{"text":"hi"},"handlers":["press"]})");
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].opacity, 1);
  EXPECT_EQ(r[0].text(), "hi");
  EXPECT_TRUE(op_refused(R"({"op":"paragraph","runs":[{"id":null,"parent":1}]})"));
}

TEST(InlineRuns, StyleKeys) {
  auto style = [](std::string_view json) {
    return test::read_all(json, [](BatchReader& r) { return InlineStyle::read(r); });
  };
  auto refused = [&](std::string_view json) {
    return test::refused(json, [](BatchReader& r) { return InlineStyle::read(r); });
  };
  EXPECT_EQ(style(R"({"line_height":1.25,"font_size":20})").run.line_height, 25.0f);
  EXPECT_EQ(style(R"({"line_height":"18px"})").run.line_height, 18.0f);
  EXPECT_FALSE(style(R"({"line_height":"normal"})").run.line_height);
  EXPECT_TRUE(refused(R"({"line_height":true})"));
  EXPECT_EQ(style(R"({"font_size":12.3})").run.size, 12.3f);
  EXPECT_EQ(style(R"({"font_variant_numeric":258})").run.numeric, 2);
  EXPECT_TRUE(refused(R"({"font_weight":"bold"})"));
  EXPECT_TRUE(refused(R"({"font_weight":1e300})"));
  EXPECT_TRUE(style(R"({"visibility":"hidden"})").run.hidden);
  EXPECT_TRUE(style(R"({"visibility":"collapse"})").run.hidden);
  EXPECT_FALSE(style(R"({"visibility":"visible"})").run.hidden);
  EXPECT_EQ(style(R"({"hit_slop_left":-4})").hit_slop[3], 0);
  EXPECT_EQ(style(R"({"hit_slop_top":4})").hit_slop[0], 4);
  auto radii = style(R"({"border_radius_top_right":3})").run.background_radii;
  ASSERT_EQ(radii.size(), 4u);
  EXPECT_EQ(radii[1].px, 3);
  EXPECT_EQ(radii[0].px, 0);
  EXPECT_FALSE(style(R"({"text_stroke_color":"red"})").paint.stroke_color);
  EXPECT_EQ(style(R"({"text_stroke_width":"2"})").paint.stroke_width, 0);
  EXPECT_FALSE(refused(R"({"no_such_key":[1,{}],"overflow_x":null})"));
  EXPECT_TRUE(refused(R"({"overflow_x":3})"));
  auto optical = style(R"({"font_optical_sizing":"none","font_variation_settings":[["wght",500]]})");
  ASSERT_EQ(optical.run.variations.size(), 2u);
  EXPECT_TRUE(optical.run.variations[0].is_optical_sizing_off());
}

TEST(InlineRuns, Colours) {
  auto style = [](std::string_view json) {
    return test::read_all(json, [](BatchReader& r) { return InlineStyle::read(r); });
  };
  auto refused = [&](std::string_view json) {
    return test::refused(json, [](BatchReader& r) { return InlineStyle::read(r); });
  };
  auto one = style(R"({"text_color":[255,0,0,255]})");
  EXPECT_EQ(one.run.color, (std::vector<double>{255, 0, 0, 255}));
  EXPECT_EQ(one.dark_color, one.run.color);
  EXPECT_FALSE(one.paired);
  auto pair = style(R"({"background_color":[[0,0,0,255],[255,255,255,255]]})");
  EXPECT_TRUE(pair.paired);
  EXPECT_EQ(pair.dark_background, (std::vector<double>{255, 255, 255, 255}));
  EXPECT_TRUE(refused(R"({"text_color":[]})"));
  EXPECT_TRUE(refused(R"({"text_color":[1,2,3]})"));
  EXPECT_TRUE(refused(R"({"text_color":{"sys":"nope"}})"));  // no channels for a bare system colour
  EXPECT_TRUE(refused(R"({"text_color":"red"})"));
}

TEST(PaintRows, Shadows) {
  RunPaintRows rows;
  rows.set_shadow(test::value_of(R"({"o":[1,2],"b":-3})"));
  EXPECT_EQ(rows.shadow, (std::vector<double>{1, 2, 0}));
  EXPECT_FALSE(rows.shadow_color);
  rows.set_shadow(test::value_of(R"({"o":[1,2,3]})"));
  EXPECT_FALSE(rows.shadow);
  auto from = RunPaintRows::from_style(*test::value_of(R"({"text_shadow":{"o":[1,1],"c":[1,2,3,4]}})").object());
  RunPaintRows expected;
  expected.shadow = std::vector<double>{1, 1, 0};
  expected.shadow_color = test::value_of("[1,2,3,4]");
  EXPECT_TRUE(from == expected);
  EXPECT_EQ(schema_look_rows().size(), 15u);
}

}  // namespace
}  // namespace front::core
