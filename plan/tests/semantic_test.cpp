#include "plan/semantic.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>

#include "plan/locale.h"
#include "plan/testing/assembler.h"
#include "plan/testing/builder.h"
#include "plan/value_bytes.h"

namespace plan {
namespace {

using testing::assemble;
using testing::PlanBuilder;

// A small plan that passes, and handles to edit it.
struct Base {
  PlanBuilder b{"t"};
  std::uint32_t num = b.number_type();
  std::uint32_t text = b.text_type();
  CodeRange unit = b.code(assemble("Unit\nReturn"));
  std::uint32_t action = b.action("act", {}, {}, unit);

  std::string check() {
    auto r = b.validate();
    return r ? "ok" : error_text(r.error());
  }
  DataRange data_of(const Value& v) {
    std::vector<std::uint8_t> bytes;
    encode_value(v, bytes);
    return b.data(bytes);
  }
  std::uint32_t region(RegionKind kind, std::uint32_t arms, OptIndex parent = std::nullopt) {
    const auto r = static_cast<std::uint32_t>(b.plan().regions.size());
    const auto first = static_cast<std::uint32_t>(b.plan().arms.size());
    for (std::uint32_t i = 0; i < arms; ++i)
      b.add(ArmRow{.region = r});
    return b.add(RegionRow{
        .kind = kind, .parent = parent, .subject = unit, .key = unit, .arms = {first, arms}});
  }
  TimerRow timer() {
    return TimerRow{.interval = 1000, .action = action, .gate = unit, .key = unit, .delay = unit};
  }
  std::uint32_t face(std::string_view source, std::uint16_t w0 = 400, std::uint16_t w1 = 400,
                     std::uint16_t s0 = 100, std::uint16_t s1 = 100, bool italic = false) {
    return b.add(FaceRow{.source = b.str(source),
                         .weight_min = w0,
                         .weight_max = w1,
                         .stretch_min = s0,
                         .stretch_max = s1,
                         .italic = italic});
  }
};

struct Case {
  const char* name;
  std::function<void(Base&)> edit;
  const char* result;
};

void run(std::span<const Case> cases) {
  for (const Case& c : cases) {
    Base base;
    c.edit(base);
    EXPECT_EQ(base.check(), c.result) << c.name;
  }
}

std::string bad_ref(std::string_view table, int row, std::string_view field) {
  return fmt::format("BadReference {{ table: \"{}\", row: {}, field: \"{}\" }}", table, row, field);
}

TEST(SemanticTest, PlaceStepsNodesAndRegions) {
  const std::string outer = bad_ref("place_steps", 0, "outer");
  const std::string outer1 = bad_ref("place_steps", 1, "outer");
  const std::string name0 = bad_ref("place_steps", 0, "name");
  const Case cases[] = {
      {"outer is itself",
       [](Base& p) { p.b.add(PlaceStepRow{.outer = 0, .kind = 1, .name = p.b.str("a")}); },
       outer.c_str()},
      {"outer of kind 0",
       [](Base& p) {
         p.b.add(PlaceStepRow{.kind = 0, .name = p.b.str("a")});
         p.b.add(PlaceStepRow{.outer = 0, .kind = 0, .name = p.b.str("b")});
       },
       outer1.c_str()},
      {"outer of kind 3",
       [](Base& p) {
         p.b.add(PlaceStepRow{.kind = 3});
         p.b.add(PlaceStepRow{.outer = 0, .kind = 0, .name = p.b.str("b")});
       },
       "ok"},
      {"kind 3 with a name",
       [](Base& p) { p.b.add(PlaceStepRow{.kind = 3, .name = p.b.str("a")}); }, name0.c_str()},
      {"kind 1 without a name", [](Base& p) { p.b.add(PlaceStepRow{.kind = 1}); }, name0.c_str()},
      {"shared id of kind 1",
       [](Base& p) { p.b.add(PlaceStepRow{.kind = 1, .name = p.b.str("a"), .shared_id = true}); },
       "BadReference { table: \"place_steps\", row: 0, field: \"shared_id\" }"},
      {"shared id without a name",
       [](Base& p) { p.b.add(PlaceStepRow{.kind = 0, .shared_id = true}); }, name0.c_str()},
      {"node placed by a step of kind 1",
       [](Base& p) {
         p.b.add(PlaceStepRow{.kind = 1, .name = p.b.str("a")});
         p.b.add(NodeRow{.place = 0});
       },
       "BadReference { table: \"nodes\", row: 0, field: \"place\" }"},
      {"region placed but not Each",
       [](Base& p) {
         p.b.add(PlaceStepRow{.kind = 2, .name = p.b.str("a")});
         p.region(RegionKind::When, 2);
         p.b.plan().regions[0].place = 0;
       },
       "BadReference { table: \"regions\", row: 0, field: \"place\" }"},
      {"When with one arm", [](Base& p) { p.region(RegionKind::When, 1); },
       "RegionArms { region: 0, kind: When, arms: 1 }"},
      {"Each with one arm", [](Base& p) { p.region(RegionKind::Each, 1); }, "ok"},
      {"arm of another region",
       [](Base& p) {
         p.region(RegionKind::Each, 1);
         p.region(RegionKind::Each, 1);
         p.b.plan().arms[1].region = 0;
       },
       "ArmOwner { arm: 1 }"},
  };
  run(cases);
}

TEST(SemanticTest, SnapshotSurface) {
  auto activity = [](Base& p, bool state_slot) {
    p.b.set_snapshot_entry("Snapshot");
    const auto root = p.b.node(NodeKind::View);
    const char* names[] = {"lockScreen",      "compactLeading",   "compactTrailing",
                           "minimal",         "expanded.leading", "expanded.trailing",
                           "expanded.center", "expanded.bottom"};
    for (const char* n : names)
      p.b.add(ActivitySlotRow{.name = p.b.str(n), .root = p.b.node(NodeKind::View, root)});
    if (state_slot) p.b.slot("snapshot_state", p.b.record_type("State", {{"a", p.num}}), p.unit);
  };
  const Case cases[] = {
      {"one activity slot without an entry",
       [](Base& p) { p.b.add(ActivitySlotRow{.root = p.b.node(NodeKind::View)}); }, "WrongEntry"},
      {"eight well-formed slots", [&](Base& p) { activity(p, true); }, "ok"},
      {"eight slots and a refresh source",
       [&](Base& p) {
         activity(p, true);
         p.b.set_snapshot_refresh(p.b.source("src", {}, p.num));
       },
       "WrongEntry"},
      {"no snapshot_state slot", [&](Base& p) { activity(p, false); }, "WrongEntry"},
      {"entry with a refresh source and no slots",
       [](Base& p) {
         p.b.set_snapshot_entry("Snapshot");
         p.b.set_snapshot_refresh(p.b.source("src", {}, p.num));
       },
       "ok"},
  };
  run(cases);
}

TEST(SemanticTest, RoutesHeaderSlotsAndResources) {
  const Case cases[] = {
      {"two notfound routes",
       [](Base& p) {
         p.b.add(RouteRow{.notfound = true});
         p.b.add(RouteRow{.notfound = true});
       },
       "BadReference { table: \"routes\", row: 1, field: \"notfound\" }"},
      {"parent not earlier", [](Base& p) { p.b.add(RouteRow{.parent = 0}); },
       "BadReference { table: \"routes\", row: 0, field: \"parent\" }"},
      {"pages without args", [](Base& p) { p.b.add(RouteRow{.pages = p.b.str("Pages")}); },
       "BadReference { table: \"routes\", row: 0, field: \"pages_args\" }"},
      {"pages with a list",
       [](Base& p) {
         p.b.add(RouteRow{.pages = p.b.str("Pages"),
                          .pages_args = p.data_of(list_value({text_value("a")}))});
       },
       "ok"},
      {"pages args not a list",
       [](Base& p) {
         p.b.add(RouteRow{.pages = p.b.str("Pages"), .pages_args = p.data_of(text_value("a"))});
       },
       "BadReference { table: \"routes\", row: 0, field: \"pages_args\" }"},
      {"router slot of number type", [](Base& p) { p.b.set_router(p.b.slot("r", p.num, p.unit)); },
       "BadReference { table: \"header\", row: 0, field: \"router\" }"},
      {"late slot that persists",
       [](Base& p) { p.b.add(SlotRow{.ty = p.num, .init = p.unit, .late = true, .persist = 1}); },
       "BadReference { table: \"slots\", row: 0, field: \"persist\" }"},
      {"router slot that persists",
       [](Base& p) {
         auto rec = p.b.record_type("R", {{"a", p.num}});
         p.b.set_router(p.b.add(SlotRow{.ty = rec, .init = p.unit, .persist = 1}));
       },
       "BadReference { table: \"slots\", row: 0, field: \"persist\" }"},
      {"persisted list of numbers",
       [](Base& p) { p.b.add(SlotRow{.ty = p.b.list_type(p.num), .init = p.unit, .persist = 2}); },
       "ok"},
      {"persisted list of lists",
       [](Base& p) {
         p.b.add(SlotRow{.ty = p.b.list_type(p.b.list_type(p.num)), .init = p.unit, .persist = 1});
       },
       "BadReference { table: \"slots\", row: 0, field: \"persist\" }"},
      {"placeholder is itself",
       [](Base& p) { p.b.add(ResourceRow{.ty = p.num, .placeholder = 0}); },
       "BadReference { table: \"resources\", row: 0, field: \"placeholder\" }"},
      {"three each rows",
       [](Base& p) {
         for (int i = 0; i < 3; ++i)
           p.b.add(ArgRow{.expr = p.unit});
         p.b.add(ResourceRow{.ty = p.b.list_type(p.num), .each = {0, 3}});
       },
       "BadReference { table: \"resources\", row: 0, field: \"each\" }"},
      {"context past the args", [](Base& p) { p.b.add(ResourceRow{.context = 1, .ty = p.num}); },
       "BadReference { table: \"resources\", row: 0, field: \"context\" }"},
      {"initial with matching args",
       [](Base& p) {
         p.b.add(ArgRow{.expr = p.unit});
         p.b.add(ResourceRow{.args = {0, 1},
                             .ty = p.num,
                             .initial = p.data_of(Value::number(1)),
                             .initial_args = p.data_of(list_value({Value::unit()}))});
       },
       "ok"},
      {"initial args of the wrong length",
       [](Base& p) {
         p.b.add(ResourceRow{.ty = p.num,
                             .initial = p.data_of(Value::number(1)),
                             .initial_args = p.data_of(list_value({Value::unit()}))});
       },
       "BadReference { table: \"resources\", row: 0, field: \"initial_args\" }"},
  };
  run(cases);
}

TEST(SemanticTest, SurfacesTimersAndMutations) {
  auto surface = [](Base& p, std::uint8_t mode, std::vector<const char*> names) {
    const auto first = static_cast<std::uint32_t>(p.b.plan().surface_args.size());
    for (const char* n : names)
      p.b.add(SurfaceArgRow{.name = p.b.str(n), .expr = p.unit});
    p.b.add(SurfaceRow{.mode = mode, .args = {first, static_cast<std::uint32_t>(names.size())}});
  };
  auto timer = [](Base& p, auto edit) {
    TimerRow t = p.timer();
    edit(t);
    p.b.add(t);
  };
  const Case cases[] = {
      {"named then unnamed",
       [&](Base& p) {
         surface(p, 0, {"a", ""});
       },
       "BadReference { table: \"surfaces\", row: 0, field: \"args\" }"},
      {"repeated name",
       [&](Base& p) {
         surface(p, 0, {"a", "b", "a"});
       },
       "BadReference { table: \"surfaces\", row: 0, field: \"args\" }"},
      {"two unnamed in mode 1",
       [&](Base& p) {
         surface(p, 1, {"", ""});
       },
       "ok"},
      {"unnamed in mode 0", [&](Base& p) { surface(p, 0, {""}); },
       "BadReference { table: \"surfaces\", row: 0, field: \"mode\" }"},
      {"colour token with its byte set",
       [&](Base& p) {
         p.b.add(ThemeRow{.byte4 = 1});
         surface(p, 0, {"a"});
         p.b.plan().surface_args[0].color = 0;
       },
       "BadReference { table: \"surface_args\", row: 0, field: \"color\" }"},
      {"zero interval", [&](Base& p) { timer(p, [](TimerRow& t) { t.interval = 0; }); },
       "ZeroInterval { timer: 0 }"},
      {"frame timer once",
       [&](Base& p) {
         timer(p, [](TimerRow& t) {
           t.frame = true;
           t.interval = 0;
           t.once = true;
         });
       },
       "FrameTimer { timer: 0 }"},
      {"computed delay not once",
       [&](Base& p) {
         timer(p, [](TimerRow& t) {
           t.computed_delay = true;
           t.gated = true;
           t.interval = 0;
         });
       },
       "TimerDelay { timer: 0 }"},
      {"computed delay once and gated",
       [&](Base& p) {
         timer(p, [](TimerRow& t) {
           t.computed_delay = true;
           t.gated = true;
           t.once = true;
           t.interval = 0;
         });
       },
       "ok"},
      {"wait kind 5", [&](Base& p) { timer(p, [](TimerRow& t) { t.wait_kind = 5; }); },
       "TimerWait { timer: 0 }"},
      {"wait kind 1 with a value",
       [&](Base& p) {
         timer(p, [](TimerRow& t) {
           t.wait_kind = 1;
           t.wait_value = 3;
         });
       },
       "TimerWait { timer: 0 }"},
      {"change timer",
       [&](Base& p) {
         timer(p, [](TimerRow& t) {
           t.change = true;
           t.keyed = true;
           t.once = true;
           t.interval = 0;
         });
       },
       "ok"},
      {"mutation of a slot that is not an option",
       [](Base& p) {
         auto s = p.b.slot("s", p.num, p.unit);
         p.b.add(MutationRow{.slot = s, .ty = p.num});
       },
       "MutationSlotType { mutation: 0, slot: 0 }"},
      {"mutation owned elsewhere than its slot",
       [](Base& p) {
         p.region(RegionKind::Each, 1);
         auto s = p.b.slot("s", p.b.option_type(p.num), p.unit);
         p.b.add(MutationRow{.slot = s, .ty = p.num, .owner = 0});
       },
       "MutationSlotOwned { mutation: 0, slot: 0 }"},
      {"then with a reply of the wrong type",
       [](Base& p) {
         auto s = p.b.slot("s", p.b.option_type(p.num), p.unit);
         auto a = p.b.action("then", {{"reply", p.text}}, {}, p.unit);
         p.b.add(MutationRow{.slot = s, .ty = p.num, .then = a, .then_reply = true});
       },
       "BadReference { table: \"mutations\", row: 0, field: \"then\" }"},
      {"then with a matching literal reply",
       [](Base& p) {
         auto l1 = p.b.literal_type("A", {"x", "y"});
         auto l2 = p.b.literal_type("B", {"x", "y"});
         auto s = p.b.slot("s", p.b.option_type(l1), p.unit);
         auto a = p.b.action("then", {{"reply", l2}}, {}, p.unit);
         p.b.add(MutationRow{.slot = s, .ty = l1, .then = a, .then_reply = true});
       },
       "ok"},
      {"then with a reply of other literals",
       [](Base& p) {
         auto l1 = p.b.literal_type("A", {"x", "y"});
         auto l2 = p.b.literal_type("B", {"x", "z"});
         auto s = p.b.slot("s", p.b.option_type(l1), p.unit);
         auto a = p.b.action("then", {{"reply", l2}}, {}, p.unit);
         p.b.add(MutationRow{.slot = s, .ty = l1, .then = a, .then_reply = true});
       },
       "BadReference { table: \"mutations\", row: 0, field: \"then\" }"},
      {"reply without then",
       [](Base& p) {
         auto s = p.b.slot("s", p.b.option_type(p.num), p.unit);
         p.b.add(MutationRow{.slot = s, .ty = p.num, .then_reply = true});
       },
       "BadReference { table: \"mutations\", row: 0, field: \"then\" }"},
  };
  run(cases);
}

TEST(SemanticTest, FontsLooksAndMedia) {
  auto media = [](Base& p, std::uint8_t flags, double lo, double hi) {
    p.b.add(MediaRow{.node = p.b.node(NodeKind::View), .flags = flags, .min_px = lo, .max_px = hi});
  };
  const Case cases[] = {
      {"face path outside", [](Base& p) { p.face("../a.ttf"); }, "FaceSource { face: 0 }"},
      {"face weight 0", [](Base& p) { p.face("a.ttf", 0, 400); },
       "FaceWeight { face: 0, weight: 0 }"},
      {"face weights reversed", [](Base& p) { p.face("a.ttf", 500, 400); },
       "FaceWeight { face: 0, weight: 500 }"},
      {"face stretch 0", [](Base& p) { p.face("a.ttf", 400, 400, 0, 0); },
       "FaceStretch { face: 0 }"},
      {"duplicate faces",
       [](Base& p) {
         p.face("a.ttf");
         p.face("b.ttf", 400, 400, 100, 100, true);
         p.face("c.ttf");
         p.b.add(FamilyRow{.faces = {0, 3}});
       },
       "DuplicateFace { family: 0, face: 2, weight: 400, italic: false }"},
      {"named member without a family",
       [](Base& p) {
         auto m = p.b.add(StackMemberRow{.kind = StackMemberKind::Family});
         p.b.add(StackRow{.members = {m, 1}});
       },
       "StackMember { member: 8 }"},
      {"third stack not the third generic",
       [](Base& p) { p.b.plan().stack_members[2].kind = StackMemberKind::UiSerif; },
       "GenericStacks"},
      {"empty stack", [](Base& p) { p.b.add(StackRow{}); },
       "StackMembers { stack: 8, members: 0 }"},
      {"looks out of order",
       [](Base& p) {
         auto n = p.b.node(NodeKind::View);
         p.b.add(LookRow{.node = n, .state = 2});
         p.b.add(LookRow{.node = n, .state = 1});
       },
       "BadReference { table: \"looks\", row: 1, field: \"node\" }"},
      {"look state 3",
       [](Base& p) { p.b.add(LookRow{.node = p.b.node(NodeKind::View), .state = 3}); },
       "BadReference { table: \"looks\", row: 0, field: \"state\" }"},
      {"equal exclusive bounds", [&](Base& p) { media(p, 5, 10, 10); },
       "BadReference { table: \"media\", row: 0, field: \"flags\" }"},
      {"equal inclusive bounds", [&](Base& p) { media(p, 15, 10, 10); }, "ok"},
      {"no bound", [&](Base& p) { media(p, 0, 0, 0); },
       "BadReference { table: \"media\", row: 0, field: \"flags\" }"},
      {"unknown flag bit", [&](Base& p) { media(p, 0x11, 1, 0); },
       "BadReference { table: \"media\", row: 0, field: \"flags\" }"},
      {"negative minimum", [&](Base& p) { media(p, 1, -1, 0); },
       "BadReference { table: \"media\", row: 0, field: \"flags\" }"},
      {"minus zero minimum", [&](Base& p) { media(p, 1, -0.0, 0); }, "ok"},
      {"exclusive zero maximum", [&](Base& p) { media(p, 4, 0, 0); },
       "BadReference { table: \"media\", row: 0, field: \"flags\" }"},
      {"media binding of kind 0",
       [](Base& p) {
         auto n = p.b.node(NodeKind::View, std::nullopt, {BindingRow{.kind = 0, .expr = p.unit}});
         p.b.add(MediaRow{.node = n, .flags = 1, .bindings = {0, 1}});
       },
       "BadReference { table: \"media\", row: 0, field: \"bindings\" }"},
  };
  run(cases);
}

TEST(SemanticTest, LanguageAndLocales) {
  for (const char* ok : {"en", "en-US", "deu-CH-1996", "zh-Hant-TW", "en-a"})
    EXPECT_TRUE(is_valid_lang_tag(ok)) << ok;
  for (const char* bad : {"e", "engl", "en-", "en--US", "en-abcdefghi", "-en", "e1", ""})
    EXPECT_FALSE(is_valid_lang_tag(bad)) << bad;

  for (const char* ok :
       {"Hello", "Hi {$name}!", "{name}", "{ _a-b_9 }", "a \\{b\\} \\\\", "{\u00a0$x\u2003}", ""})
    EXPECT_TRUE(is_valid_message(ok)) << ok;
  for (const char* bad : {"{x:number}", "{#b}", "{/b}", "{9a}", "{{x}}", "a } b", ".input x",
                          "  .x", "end \\", "\\n", "{a,b}", "{@a}", "{unclosed", "{}", "{$}"})
    EXPECT_FALSE(is_valid_message(bad)) << bad;

  auto locales = [](Base& p, std::vector<std::pair<const char*, std::vector<const char*>>> ls) {
    p.b.set_locale(p.b.slot("locale", p.text, p.unit));
    for (auto& [name, texts] : ls) {
      const auto first = static_cast<std::uint32_t>(p.b.plan().texts.size());
      for (std::size_t i = 0; i + 1 < texts.size(); i += 2)
        p.b.add(TextRow{.key = p.b.str(texts[i]), .text = p.b.str(texts[i + 1])});
      p.b.add(LocaleRow{.name = p.b.str(name),
                        .texts = {first, static_cast<std::uint32_t>(texts.size() / 2)}});
    }
  };
  const Case cases[] = {
      {"lang with a long subtag", [](Base& p) { p.b.set_lang("en-abcdefghi"); },
       "BadReference { table: \"header\", row: 0, field: \"lang\" }"},
      {"lang en-GB", [](Base& p) { p.b.set_lang("en-GB"); }, "ok"},
      {"locales without a locale slot", [](Base& p) { p.b.add(LocaleRow{.name = p.b.str("en")}); },
       "BadReference { table: \"locales\", row: 0, field: \"name\" }"},
      {"locale slot without locales",
       [](Base& p) { p.b.set_locale(p.b.slot("locale", p.text, p.unit)); },
       "BadReference { table: \"header\", row: 0, field: \"locale\" }"},
      {"two locales",
       [&](Base& p) {
         locales(p, {{"en", {"a", "A", "b", "B"}}, {"de", {}}});
       },
       "ok"},
      {"names equal but for case",
       [&](Base& p) {
         locales(p, {{"en", {}}, {"EN", {}}});
       },
       "BadReference { table: \"locales\", row: 1, field: \"name\" }"},
      {"keys out of order",
       [&](Base& p) {
         locales(p, {{"en", {"b", "B", "a", "A"}}});
       },
       "BadReference { table: \"locales\", row: 0, field: \"texts\" }"},
      {"repeated key",
       [&](Base& p) {
         locales(p, {{"en", {"a", "A", "a", "A"}}});
       },
       "BadReference { table: \"locales\", row: 0, field: \"texts\" }"},
      {"a function in a text",
       [&](Base& p) {
         locales(p, {{"en", {"a", "{n :number}"}}});
       },
       "BadReference { table: \"locales\", row: 0, field: \"texts\" }"},
      {"format without a format slot",
       [&](Base& p) {
         locales(p, {{"en", {}}});
         p.b.plan().locales[0].format = p.b.str("en-GB");
       },
       "BadReference { table: \"locales\", row: 0, field: \"format\" }"},
      {"format slot that is the locale slot",
       [&](Base& p) {
         locales(p, {{"en", {}}});
         p.b.plan().locales[0].format = p.b.str("en-GB");
         p.b.set_format(p.b.plan().locale);
       },
       "BadReference { table: \"header\", row: 0, field: \"format\" }"},
  };
  run(cases);
}

TEST(SemanticTest, SitesAndTypes) {
  auto chain = [](Base& p, int n) {
    OptIndex parent;
    for (int i = 0; i < n; ++i)
      parent = p.b.node(NodeKind::View, parent);
  };
  const Case cases[] = {
      {"256 nested nodes", [&](Base& p) { chain(p, 256); }, "ok"},
      {"257 nested nodes", [&](Base& p) { chain(p, 257); },
       "SiteTooDeep { table: \"nodes\", row: 256, depth: Some(257) }"},
      {"a node that is its own parent",
       [](Base& p) {
         p.b.node(NodeKind::View);
         p.b.plan().nodes.push_back(NodeRow{.parent = 1});
       },
       "SiteTooDeep { table: \"nodes\", row: 1, depth: None }"},
      {"child in another arm than its parent",
       [](Base& p) {
         p.region(RegionKind::Each, 1);
         auto n = p.b.node(NodeKind::View);
         p.b.add(NodeRow{.parent = n, .arm = 0});
       },
       "BadReference { table: \"nodes\", row: 1, field: \"arm\" }"},
      {"a region inside its own arm",
       [](Base& p) {
         p.region(RegionKind::Each, 1);
         p.b.plan().regions[0].arm = 0;
       },
       "SiteTooDeep { table: \"regions\", row: 0, depth: None }"},
      {"an option of itself",
       [](Base& p) {
         auto t = p.b.add(TypeRow{.kind = TypeKind::Option});
         p.b.plan().types[t].elem = t;
       },
       "TypeCycle { ty: 2 }"},
      {"a record holding a list of itself",
       [](Base& p) {
         auto rec = p.b.record_type("R", {{"a", p.num}});
         auto list = p.b.list_type(rec);
         p.b.plan().fields.back().ty = list;
       },
       "TypeCycle { ty: 2 }"},
  };
  run(cases);
}

TEST(LocaleTest, Rules) {
  Base p;
  auto add_locale = [&](const char* name, std::vector<std::pair<const char*, const char*>> texts) {
    const auto first = static_cast<std::uint32_t>(p.b.plan().texts.size());
    for (auto& [k, v] : texts)
      p.b.add(TextRow{.key = p.b.str(k), .text = p.b.str(v)});
    p.b.add(LocaleRow{.name = p.b.str(name),
                      .texts = {first, static_cast<std::uint32_t>(texts.size())}});
  };
  EXPECT_EQ(best_plan_locale(p.b.plan(), "en"), std::nullopt);
  EXPECT_EQ(localized_text(p.b.plan(), "en", "a"), std::nullopt);
  add_locale("en", {{"a", "A"}, {"ab", "AB"}, {"b", "B"}, {"\xc3\xa9", "E"}});
  add_locale("de", {{"a", "A-de"}});
  add_locale("pt-BR", {});
  const Plan& plan = p.b.plan();
  struct Best {
    const char* tag;
    const char* locale;
  };
  for (Best c : {Best{"DE-at", "de"}, Best{"fr-FR", "en"}, Best{"EN", "en"}, Best{"-x", "en"},
                 Best{"pt", "en"}, Best{"pt-br-x", "pt-BR"}, Best{"de-CH-1996", "de"}})
    EXPECT_EQ(best_plan_locale(plan, c.tag), c.locale) << c.tag;

  EXPECT_EQ(localized_text(plan, "de", "a"), "A-de");
  EXPECT_EQ(localized_text(plan, "de", "b"), "B");         // known locale without the key
  EXPECT_EQ(localized_text(plan, "fr", "ab"), "AB");       // unknown locale
  EXPECT_EQ(localized_text(plan, "DE", "a"), "A");         // the name is case-sensitive
  EXPECT_EQ(localized_text(plan, "en", "\xc3\xa9"), "E");  // unsigned byte order
  EXPECT_EQ(localized_text(plan, "en", "aa"), std::nullopt);
  EXPECT_EQ(localized_text(plan, "en", ""), std::nullopt);

  struct Cycle {
    const char* tag;
    std::optional<std::string_view> cycle;
  };
  for (Cycle c : {Cycle{"en-US-u-hc-h12", "h12"}, Cycle{"en-HC-H23", "h23"}, Cycle{"hc-h23", "h23"},
                  Cycle{"en-hc-h12-x", "h12"}, Cycle{"en-u-hc", {}}, Cycle{"en-u-hc-h24", {}},
                  Cycle{"en-u-hc-h123", {}}, Cycle{"en-hcx-h12", {}}, Cycle{"en-u-ca-gregory", {}},
                  Cycle{"", {}}})
    EXPECT_EQ(hour_cycle_of_tag(c.tag), c.cycle) << c.tag;

  EXPECT_EQ(generic_font_family("Monospace"), 7);
  EXPECT_EQ(generic_font_family("ui-sans-serif"), 2);
  EXPECT_EQ(generic_font_family("-APPLE-system"), 9);
  EXPECT_EQ(generic_font_family("cursive"), 255);
  EXPECT_EQ(generic_font_family(""), 255);

  EXPECT_TRUE(is_safe_relative_path("images/a.png"));
  EXPECT_TRUE(is_safe_relative_path("a..b/c"));
  for (const char* bad : {"", "/a.png", "a//b", "a/", "./a", "a/../b", "a:b", "a%20b", "a\\b",
                          "a\tb", "a#b", "a?b", "..", "a\x7f"})
    EXPECT_FALSE(is_safe_relative_path(bad)) << bad;
}

}  // namespace
}  // namespace plan
