#include "runner/declared/entry_inputs.h"

#include <gtest/gtest.h>

#include "plan/plan.h"
#include "plan/testing/builder.h"

namespace runner {
namespace {

plan::Plan entry_plan(bool activity, bool configuration_slot, bool number_field = false) {
  plan::testing::PlanBuilder b;
  auto text = b.text_type();
  auto props = b.record_type("Props", {{"title", text}});
  auto theme = b.literal_type("Theme", {"light", "dark"});
  std::vector<std::pair<std::string, std::uint32_t>> fields{{"theme", theme}, {"entry", b.option_type(text)}};
  if (number_field) fields.emplace_back("size", b.number_type());
  auto config = b.record_type("Config", fields);
  b.slot("snapshot_props", props, b.code({}), 0u);  // a component's slot does not count
  b.slot(activity ? "snapshot_state" : "snapshot_props", props, b.code({}));
  if (configuration_slot) b.slot("snapshot_configuration", config, b.code({}));
  plan::Plan p = b.build();
  if (activity) p.activity_slots.push_back(plan::ActivitySlotRow{});
  return p;
}

TEST(EntryInputs, SeedTheRootSlots) {
  plan::Plan p = entry_plan(false, true);
  auto seed = decode_entry_inputs(p, R"({"title":"hi"})", R"({"theme":"dark","entry":"e1"})");
  ASSERT_TRUE(seed) << seed.error();
  ASSERT_EQ(seed->size(), 2u);
  EXPECT_EQ((*seed)[0].first, "snapshot_props");
  EXPECT_EQ((*seed)[0].second.elements()[0].as_text(), "hi");
  EXPECT_EQ((*seed)[1].first, "snapshot_configuration");
  EXPECT_EQ((*seed)[1].second.elements()[0].as_text(), "dark");
  EXPECT_EQ((*seed)[1].second.elements()[1].option_value()->as_text(), "e1");

  plan::Plan activity = entry_plan(true, false);
  auto state = decode_entry_inputs(activity, R"({"title":"x"})", R"({"theme":"dark"})");
  ASSERT_TRUE(state);
  ASSERT_EQ(state->size(), 1u);  // no configuration slot: the configuration is ignored
  EXPECT_EQ((*state)[0].first, "snapshot_state");
}

TEST(EntryInputs, ConfigurationDefaults) {
  plan::Plan p = entry_plan(false, true);
  for (const char* text : {R"({"theme":"blue","entry":""})", R"({"theme":3})", "[1,2]"}) {
    auto seed = decode_entry_inputs(p, std::nullopt, std::string(text));
    ASSERT_TRUE(seed) << text;
    EXPECT_EQ((*seed)[0].second.elements()[0].as_text(), "light") << text;
    EXPECT_TRUE((*seed)[0].second.elements()[1].is_none()) << text;
  }
}

TEST(EntryInputs, FailureMessages) {
  plan::Plan p = entry_plan(false, true);
  plan::Plan numbered = entry_plan(false, true, true);
  plan::Plan activity = entry_plan(true, false);
  plan::Plan empty;
  EXPECT_EQ(decode_entry_inputs(empty, std::string("{}"), std::nullopt).error(), "entry has no props slot");
  EXPECT_TRUE(decode_entry_inputs(empty, std::nullopt, std::string("{")));
  EXPECT_EQ(decode_entry_inputs(p, std::string(R"({"title":1})"), std::nullopt).error(),
            "entry props: not of the declared shape");
  EXPECT_TRUE(decode_entry_inputs(p, std::string("nope"), std::nullopt).error().starts_with("entry props: "));
  EXPECT_TRUE(decode_entry_inputs(p, std::nullopt, std::string("{")).error().starts_with("entry configuration: "));
  EXPECT_EQ(decode_entry_inputs(numbered, std::nullopt, std::string("{}")).error(),
            "entry configuration: `size` is neither fixed choices nor an entry's id");
  plan::testing::PlanBuilder b;
  auto n = b.number_type();
  plan::Plan other = b.build();
  EXPECT_EQ(decode_entry_configuration(other, n, "{}").error(), "entry configuration is not a record of choices");
  // Only the component's "snapshot_props" exists beside "snapshot_state":
  // without activity slots there is no root props slot.
  activity.activity_slots.clear();
  EXPECT_EQ(decode_entry_inputs(activity, std::string("{}"), std::nullopt).error(), "entry has no props slot");
}

}  // namespace
}  // namespace runner
