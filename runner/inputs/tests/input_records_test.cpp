#include "runner/inputs/input_records.h"

#include <gtest/gtest.h>

namespace runner {
namespace {

std::string refusal(std::uint32_t code, std::string_view record) {
  auto got = decode_input_record(code, record);
  return got ? "accepted" : got.error();
}

HostEvent accepted(std::uint32_t code, std::string_view record) {
  auto got = decode_input_record(code, record);
  EXPECT_TRUE(got) << code << " " << record << ": " << (got ? "" : got.error());
  return got ? *got : HostEvent{};
}

TEST(InputRecords, RefusalsByFamily) {
  struct Row {
    std::uint32_t code;
    std::string record;
    std::string message;
  };
  const std::vector<Row> rows{
      {0, "1,2,Shift,+", "invalid press modifiers"},
      {0, "1,2,Shift,1,stylus", "invalid press modifiers"},
      {0, "1,2,Shift,1,pen,x", "invalid press modifiers"},
      {0, "1,2,Shift,99999999999", "invalid press modifiers"},
      {6, "a\nKeyA\nfalse\n", "invalid key event"},
      {6, "a\nKey-A\nfalse", "invalid key event"},
      {6, "a\nKeyA", "invalid key event"},
      {6, "a\nKeyA\nfalse\nfalse\nx", "invalid key event"},
      {8, "-1,2", "invalid image natural size"},
      {13, "0,0,1,1,1,1,0", "invalid scroll coordinates"},
      {13, "0,0,-1,1,1,1", "invalid scroll coordinates"},
      {19, "play\nlocal", "invalid media event"},
      {19, "seekto\n1 2", "invalid media event"},
      {19, "seekto\n1 -2 1", "invalid media event"},
      {19, "press\n", "invalid media event"},
      {19, "play", "invalid media event"},
      {20, "1e39,0", "invalid pan deltas"},
      {21, "a\n1\nb", "invalid Markdown selection"},
      {21, "a-b\n1\nb\nc\nd", "invalid Markdown selection"},
      {28, "1,nan", "invalid pan release velocity"},
      {29, "1,2,0,1,0.5,mouse,3,1,2,Shift,maybe", "invalid pointer event"},
      {29, "1,2,0,1,0.5,stylus,3,1,2", "invalid pointer event"},
      {29, "1,2,0,1,1.5,mouse,3,1,2,Shift", "invalid pointer event"},
      {35, "5,4,0,", "invalid text selection"},
      {35, "0,1,3,1,2,3,4,x", "invalid text selection"},
      {37, "1,2,3,4,3", "invalid wheel event"},
      {37, "1,2,3,4,0,Shift,x", "invalid wheel event"},
      {40, "2,1,none,abc", "invalid field selection"},
      {40, "0,5,none,abc", "invalid field selection"},
      {46, "3:ab", "invalid focus event"},
      {46, "2:ab3", "invalid focus event"},
      {46, "+:ab0", "invalid focus event"},
      {50, "open,ajar", "invalid toggle event"},
      {53, "insertText,2,0,-1,0,0,none,", "invalid input event"},
      {55, "1,2,3,4\n[\"a\",1]", "invalid drag event"},
      {58, "download\n3", "invalid frame event"},
      {58, "other\n{}", "invalid frame event"},
      {59, "0,2\nx\ny\n\xc3\xa9", "invalid atom press"},
      {60, "began,back,-1,0,0", "invalid history swipe"},
      {63, "1,2,3", "invalid scroll drag"},
      {67, "1,2", "invalid pinch"},
      {67, "0,1,1", "pinch"},
      {68, "2,1e39,1", "pinchrelease"},
      {69, "1,2,3", "invalid dragstart event"},
      {70, "1,2,3,4\nmove", "invalid dragend event"},
      {71, "1,2,3,4\ncopy", "invalid dragover event"},
      {73, "-1", "invalid keyboard geometry event"},
      {77, "", "unknown event kind"},
      {39, "", "unknown event kind"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(refusal(row.code, row.record), row.message) << row.code << " " << row.record;
}

TEST(InputRecords, KeyChords) {
  HostEvent e = accepted(6, "Shift+Meta+a");
  EXPECT_EQ(e.texts[0], "a");
  EXPECT_TRUE(e.modifiers.shift && e.modifiers.meta && !e.modifiers.alt);
  EXPECT_EQ(accepted(6, "Shift++").texts[0], "+");
  HostEvent foo = accepted(6, "Foo+a");
  EXPECT_EQ(foo.texts[0], "Foo+a");
  EXPECT_FALSE(any_modifier(foo.modifiers));
  HostEvent capture = accepted(43, "a\nKeyA\ntrue\ntrue");
  EXPECT_EQ(capture.kind, HostEventKind::KeyCapture);
  EXPECT_EQ(capture.flags, (std::vector<bool>{false, true}));
  EXPECT_EQ(accepted(44, "a\n\nfalse").texts[1], "");
}

TEST(InputRecords, Presses) {
  EXPECT_EQ(accepted(0, "").kind, HostEventKind::Press);
  HostEvent alt = accepted(0, "Alt");
  EXPECT_EQ(alt.kind, HostEventKind::PressAt);
  EXPECT_TRUE(alt.modifiers.alt);
  HostEvent at = accepted(0, "3,4,");
  EXPECT_EQ(at.numbers, (std::vector<double>{3, 4, 1}));
  EXPECT_EQ(accepted(0, "0,0,,0").kind, HostEventKind::Press);
  EXPECT_EQ(accepted(0, "0,0,,-2,touch").numbers[2], -2);
  EXPECT_FALSE(decode_press_record("1,2,,-"));
}

TEST(InputRecords, NumericFamilies) {
  EXPECT_FALSE(accepted(8, "").numbers.size());
  EXPECT_EQ(accepted(13, "0,0,1,1,1,1").numbers.back(), 1);
  EXPECT_EQ(accepted(13, "0,0,1,1,1,1,2").numbers.back(), 2);
  HostEvent wheel = accepted(37, "1,2,3,4,2,Control");
  EXPECT_TRUE(wheel.modifiers.control);
  EXPECT_EQ(accepted(63, "1,2,3,4").numbers.size(), 4u);
  EXPECT_EQ(accepted(73, "0").numbers[0], 0);
  EXPECT_TRUE(decode_height_release("10,-3"));
  EXPECT_FALSE(decode_height_release("-1,3"));
  auto geometry = decode_transform_geometry("1,2,3,-4");
  ASSERT_TRUE(geometry);
  EXPECT_EQ(event_value_fault(*geometry), "transformgeometry");
  auto release = decode_transform_release("1,1,1e-40,0,0,0");
  ASSERT_TRUE(release);
  EXPECT_EQ(event_value_fault(*release), std::nullopt);
  EXPECT_EQ(event_value_fault(*decode_transform_release("1,1,0,0,0,0")), "transformrelease");
  EXPECT_EQ(event_value_fault(*decode_transform_release("1,1,1e-50,0,0,0")), "transformrelease");
  EXPECT_FALSE(decode_transform_release("1,1,1,0,0"));
}

TEST(InputRecords, MediaPayloads) {
  EXPECT_EQ(accepted(19, "play\nremote").texts[0], "remote");
  EXPECT_TRUE(decode_input_record(19, "play\n"));
  EXPECT_TRUE(decode_input_record(19, "seekto\n1 2 1"));
  EXPECT_TRUE(decode_input_record(19, "timeupdate\n12.5"));
  EXPECT_TRUE(decode_input_record(19, "canplay\nanything at all"));
  EXPECT_TRUE(decode_input_record(19, "fullscreenchange\ntrue"));
  EXPECT_FALSE(decode_input_record(19, "enterpictureinpicture\nx"));
  HostEvent e = accepted(19, "durationchange\n3");
  EXPECT_EQ(plan::event_name(*e.event), "durationchange");
}

TEST(InputRecords, TextFamilies) {
  HostEvent sel = accepted(35, "1,3,2,0,0,1,1,5,5,2,2,hello, world");
  EXPECT_EQ(sel.rects.size(), 2u);
  EXPECT_EQ(sel.texts[0], "hello, world");
  EXPECT_EQ(sel.numbers, (std::vector<double>{1, 3}));

  HostEvent focus = accepted(46, "2:ab2rel");
  EXPECT_EQ(focus.texts, (std::vector<std::string>{"ab", "rel"}));
  EXPECT_EQ(focus.flags, std::vector<bool>{true});
  HostEvent plain = accepted(47, "2:ab0");
  EXPECT_EQ(plain.texts.size(), 1u);

  HostEvent md = accepted(21, "a b\n1\nc\nany, text\nlast\nmore");
  EXPECT_EQ(md.texts, (std::vector<std::string>{"a b", "last\nmore", "c", "any, text"}));

  HostEvent atom = accepted(59, "0,1,Meta\nx\ny\n\xc3\xa9");
  EXPECT_EQ(atom.texts[1], "\xc3\xa9");
  EXPECT_TRUE(atom.modifiers.meta);
  EXPECT_TRUE(decode_input_record(59, "0,2\nx\ny\n\xf0\x9f\x98\x80"));

  HostEvent input = accepted(54, "insertText,1,0,2,hi0,2,forward,hi");
  ASSERT_TRUE(input.input && input.selection);
  EXPECT_EQ(input.input->data, "hi");
  EXPECT_TRUE(input.input->cancelable);
  EXPECT_EQ(input.selection->direction, 0);
  HostEvent no_data = accepted(53, "deleteContent,0,1,-1,0,0,none,");
  EXPECT_EQ(no_data.input->data, std::nullopt);

  EXPECT_EQ(accepted(32, "a,b\nc").texts[0], "a,b\nc");
  EXPECT_EQ(accepted(60, "ended,forward,1,2,3").flags, std::vector<bool>{true});
  EXPECT_EQ(accepted(50, "open,closed").flags, (std::vector<bool>{true, false}));
}

TEST(InputRecords, DragsAndFrames) {
  HostEvent over = accepted(71, "1,2,3,4,Shift\ncopy\n[\"text/plain\"]");
  EXPECT_EQ(over.texts, std::vector<std::string>{"text/plain"});
  EXPECT_EQ(over.flags, std::vector<bool>{true});
  EXPECT_TRUE(over.modifiers.shift);
  EXPECT_EQ(accepted(69, "1,2,3,4").kind, HostEventKind::DragStart);

  HostEvent nav = accepted(58, "navigate\n3");
  ASSERT_TRUE(nav.navigation);
  EXPECT_EQ(*nav.navigation, FrameNavigationRecord{});
  HostEvent full = accepted(58, R"(navigatesuccess
{"url":"https://x/","icons":["a",1,"b"],"navigationId":7,"canGoBack":true,"title":5})");
  EXPECT_EQ(full.navigation->url, "https://x/");
  EXPECT_EQ(full.navigation->icons, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(full.navigation->navigation_id, 7);
  EXPECT_TRUE(full.navigation->can_go_back);
  EXPECT_EQ(full.navigation->title, "");
  HostEvent capture = accepted(58, "capture\n{\"path\":\"p\",\"width\":3}");
  ASSERT_TRUE(capture.detail.is_record());
  EXPECT_EQ(capture.detail.elements().size(), 5u);
  EXPECT_EQ(capture.detail.elements()[1].as_number(), 3);
  EXPECT_EQ(capture.detail.elements()[2].as_number(), 0);
}

TEST(InputRecords, PointersAndMarks) {
  HostEvent down = accepted(29, "1,2,0,1,0.5,pen,3,10,20,Shift+Alt");
  ASSERT_TRUE(down.pointer);
  EXPECT_EQ(down.pointer->type, "pen");
  EXPECT_TRUE(down.pointer->modifiers.alt);
  EXPECT_TRUE(down.pointer->is_primary);
  EXPECT_FALSE(accepted(65, "1,2,0,1,0.5,touch,3,10,20,,false").pointer->is_primary);

  HostEvent marked = wrap_event(accepted(36, ""), true);
  EXPECT_EQ(marked.kind, HostEventKind::ActMarked);
  EXPECT_EQ(marked.marked->kind, HostEventKind::BeforeUnload);
  HostEvent mark;
  mark.kind = HostEventKind::ActMark;
  EXPECT_EQ(wrap_event(mark, true).kind, HostEventKind::ActMark);
  EXPECT_EQ(wrap_event(accepted(36, ""), false).kind, HostEventKind::BeforeUnload);
}

TEST(Modifiers, ReadNamesJoinedByPlus) {
  EXPECT_EQ(read_modifiers(""), Modifiers{});
  EXPECT_EQ(read_modifiers("Shift+"), (Modifiers{true, false, false, false}));
  EXPECT_EQ(read_modifiers("Meta+Control"), (Modifiers{false, true, false, true}));
  EXPECT_EQ(read_modifiers("shift"), std::nullopt);
}

}  // namespace
}  // namespace runner

#include "runner/inputs/payload.h"

namespace runner {
namespace {

std::string payload_text(std::uint32_t code, std::string_view record) {
  auto e = decode_input_record(code, record);
  if (!e) return "refused: " + e.error();
  auto v = event_payload_value(*e);
  return v ? plan::value_debug_string(*v) : "none";
}

TEST(EventPayloads, FollowTheFixedFieldOrders) {
  auto key = decode_input_record(6, "Control+c\nKeyC\nfalse");
  ASSERT_TRUE(key);
  plan::Value v = *event_payload_value(*key);
  ASSERT_EQ(v.elements().size(), 8u);
  EXPECT_EQ(v.elements()[0].as_text(), "c");
  EXPECT_FALSE(v.elements()[1].as_bool());
  EXPECT_TRUE(v.elements()[2].as_bool());
  EXPECT_EQ(v.elements()[5].as_text(), "KeyC");

  plan::Value press = *event_payload_value(*decode_input_record(0, ""));
  EXPECT_EQ(press.elements().size(), 8u);
  EXPECT_EQ(press.elements()[7].as_text(), "");
  EXPECT_EQ(press.elements()[6].as_number(), 0);

  plan::Value drag_end = *event_payload_value(*decode_input_record(63, "1,2"));
  EXPECT_TRUE(drag_end.elements()[2].is_none());
  EXPECT_TRUE(drag_end.elements()[3].is_none());

  EXPECT_EQ(payload_text(19, "play\n"), "none");
  plan::Value seek = *event_payload_value(*decode_input_record(19, "seekto\n1 2 1"));
  EXPECT_EQ(seek.elements()[0].as_text(), "seekto");
  EXPECT_EQ(seek.elements()[2].as_number(), 2);
  EXPECT_TRUE(seek.elements()[3].as_bool());

  plan::Value scroll = *event_payload_value(*decode_input_record(13, "0,1,2,3,4,5"));
  ASSERT_EQ(scroll.elements().size(), 9u);
  EXPECT_TRUE(scroll.elements()[6].is_none());
  EXPECT_EQ(scroll.elements()[8].as_number(), 1);

  HostEvent marked = wrap_event(*decode_input_record(50, "closed,open"), true);
  plan::Value toggle = *event_payload_value(marked);
  EXPECT_EQ(toggle.elements()[0].as_text(), "closed");
  EXPECT_EQ(payload_text(36, ""), "none");
}

TEST(EventPayloads, EventsMadeElsewhere) {
  HostEvent resize;
  resize.kind = HostEventKind::ResizeRect;
  resize.numbers = {10, 20, 100, 50};
  plan::Value r = *event_payload_value(resize);
  ASSERT_EQ(r.elements().size(), 8u);
  EXPECT_EQ(r.elements()[4].as_number(), 20);   // top
  EXPECT_EQ(r.elements()[5].as_number(), 110);  // right
  EXPECT_EQ(r.elements()[6].as_number(), 70);   // bottom
  EXPECT_EQ(r.elements()[7].as_number(), 10);   // left

  HostEvent bytes;
  bytes.kind = HostEventKind::ByteMessage;
  bytes.texts = {"m", std::string("\x00\xff", 2)};
  bytes.numbers = {1, 2};
  plan::Value b = *event_payload_value(bytes);
  EXPECT_EQ(b.elements()[1].elements()[1].as_number(), 255);

  HostEvent seen;
  seen.kind = HostEventKind::IntersectionEntry;
  seen.flags = {true};
  seen.numbers = {0.5};
  EXPECT_EQ(event_payload_value(seen)->elements()[1].as_number(), 0.5);
}

}  // namespace
}  // namespace runner
