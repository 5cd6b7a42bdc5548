// The boot's steps in order: the text measurer, the plan, trust and entry,
// host fitness, the kernel document, and the runner's start (platform,
// document, trust switches, module settings, measured inputs, frame source).
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "plan/testing/sample_plans.h"
#include "plan/writer.h"
#include "runner/turn/boot.h"

namespace runner {
namespace {

// Records every step it is asked and refuses the one named.
struct Steps : BootSteps {
  std::vector<std::string> calls;
  std::string refuse;
  KernelDocument* current_at_settings = nullptr;
  std::optional<std::string> answer(std::string_view step) {
    calls.emplace_back(step);
    if (step == refuse) return fmt::format("{} refused", step);
    return std::nullopt;
  }
  std::optional<std::string> check_grant_ceiling(std::optional<std::string_view> ceiling, const plan::Plan&) override {
    return answer(fmt::format("ceiling {}", ceiling.value_or("none")));
  }
  std::optional<std::string> check_entry(const plan::Plan&) override { return answer("entry"); }
  std::optional<std::string> unsupported(const plan::Plan&) override { return answer("unsupported"); }
  std::optional<std::string> unlinked(const plan::Plan&) override { return answer("unlinked"); }
  std::expected<std::shared_ptr<KernelDocument>, std::string> create_document(const TextMeasurer& m,
                                                                              const BootEnvironment& env) override {
    if (auto e = answer(fmt::format("document {} scale {} geometry {}", m.uses_host_engine() ? "host" : "monospace",
                                    env.display_scale, env.geometry_mode)))
      return std::unexpected(*e);
    return std::make_shared<KernelDocument>();
  }
  void launch_services(std::string_view, const LaunchData& data) override {
    calls.emplace_back(data.shared_secrets ? "services with secrets" : "services");
  }
  void platform_changed(Runner&) override { calls.emplace_back("platform changed"); }
  void launch_state(Runner&, std::string_view app) override { calls.push_back(fmt::format("launch state {}", app)); }
  void events_read_manifest(Runner&, std::string_view) override { calls.emplace_back("events"); }
  std::optional<std::string> validate_module_settings(Runner&) override {
    current_at_settings = current_document();
    return answer("module settings");
  }
  std::optional<std::string> read_measured_inputs(Runner&, std::string_view inputs) override {
    return answer(fmt::format("measured {}", inputs));
  }
};

struct Producer : FrameProducer {
  std::optional<std::string> first_reply(Runtime&) override { return R"({"ops":[{"op":"produced"}]})"; }
};
struct Source : FrameSource {
  std::optional<std::string> refusal;
  std::expected<std::shared_ptr<FrameProducer>, std::string> attach(Runner&) override {
    if (refusal) return std::unexpected(*refusal);
    return std::make_shared<Producer>();
  }
};

struct Engine : HostTextEngine {
  kernel::text::ParagraphMetrics measure(const kernel::text::ParagraphRequest&) override {
    return {1, 1, 42, 7, 0};
  }
};

struct BootWiring : ::testing::Test {
  std::atomic<std::uint64_t> counter{1};
  HostSlot slot;
  Steps steps;
  BootWiring() { slot.adapter_linked = true; }
  ~BootWiring() override { drop_runtime(std::move(slot.current)); }
  BootInputs inputs(std::string manifest = "{}") {
    BootInputs in;
    in.counter = &counter;
    in.manifest = std::move(manifest);
    in.steps = &steps;
    in.setup.host_app = "sample";
    plan::Plan p = plan::testing::sample_plan().build();
    p.kernel_schema = kKernelSchemaDigest;
    in.plan_image = plan::write_plan(p);
    return in;
  }
};

TEST_F(BootWiring, StepsRunInOrderAndTheRuntimeKeepsWhatTheyMade) {
  slot.geometry_mode = 1;
  slot.measured_inputs = "m1";
  auto booted = boot_into(slot, inputs(R"({"embedded":{"trust":"production"},"inputs":{"grantCeiling":["a"]}})"));
  ASSERT_TRUE(booted) << booted.error();
  EXPECT_EQ(steps.calls, (std::vector<std::string>{
                             R"(ceiling ["a"])", "entry", "unsupported", "unlinked",
                             "document monospace scale 2 geometry 1", "services", "launch state sample", "events",
                             "module settings", "measured m1"}));
  Runtime& rt = *slot.current;
  ASSERT_TRUE(rt.runner->router.axes.empty());
  EXPECT_TRUE(rt.production_trust);
  EXPECT_EQ(rt.runner->inspection.measured_nodes, 0u);
  EXPECT_EQ(rt.geometry_mode, 1);
  EXPECT_EQ(rt.display_scale, 2.0);
  ASSERT_TRUE(rt.document);
  // The runtime's document was current while the runner started, and the
  // thread's previous one is back once the boot has replied.
  EXPECT_EQ(steps.current_at_settings, rt.document.get());
  EXPECT_EQ(current_document(), nullptr);
}

// A fresh boot drops the stored kept answers of resources the plan no
// longer has or no longer keeps; other keys stay.
TEST_F(BootWiring, AFreshBootDropsOrphanedKeptKeys) {
  BootInputs in = inputs();
  plan::testing::PlanBuilder b = plan::testing::sample_plan();
  b.add(plan::ResourceRow{.name = b.str("passing"), .source = b.str("loadSnapshot"), .transient = true});
  plan::Plan p = b.build();
  p.kernel_schema = kKernelSchemaDigest;
  in.plan_image = plan::write_plan(p);
  in.setup.stored_entries = {{"loram.kept.snap", "s"},
                             {"loram.kept.gone", "g"},
                             {"loram.kept.passing", "t"},
                             {"loram.kept.", "e"},
                             {"loram.state.x", "x"}};
  auto booted = boot_into(slot, std::move(in));
  ASSERT_TRUE(booted) << booted.error();
  const Store& store = slot.current->runner->store.store;
  EXPECT_EQ(store.entries(),
            (std::vector<std::pair<std::string, std::string>>{{"loram.kept.snap", "s"}, {"loram.state.x", "x"}}));
  std::vector<std::string> removed;
  for (const StoreWrite& w : store.write_log())
    if (!w.value) removed.push_back(w.key);
  std::sort(removed.begin(), removed.end());
  EXPECT_EQ(removed, (std::vector<std::string>{"loram.kept.", "loram.kept.gone", "loram.kept.passing"}));
}

TEST_F(BootWiring, GrantCeilingIsCheckedOnlyInProductionTrust) {
  for (std::string_view manifest : {R"({})", R"({"embedded":{"trust":"development"}})",
                                    R"({"embedded":{"trust":"production "}})", R"({"embedded":{"trust":1}})"}) {
    steps.calls.clear();
    ASSERT_TRUE(boot_into(slot, inputs(std::string(manifest))));
    EXPECT_EQ(steps.calls.front(), "entry") << manifest;
    EXPECT_FALSE(slot.current->production_trust);
  }
}

TEST_F(BootWiring, EachRefusalFailsWithItsKindAndLeavesTheSlotAsItWas) {
  ASSERT_TRUE(boot_into(slot, inputs()));
  Runtime* before = slot.current.get();
  slot.measured_inputs = "m";
  struct Case {
    std::string step;
    std::string error;
  };
  const Case cases[] = {
      {"ceiling none", R"(boot: Delivery("ceiling none refused"))"},
      {"entry", R"(boot: Layout("entry refused"))"},
      {"unsupported", R"(boot: Unsupported("unsupported refused"))"},
      {"unlinked", R"(boot: Unlinked("unlinked refused"))"},
      {"document monospace scale 2 geometry 0", R"(boot: Runner("document monospace scale 2 geometry 0 refused"))"},
      {"module settings", R"(boot: Runner("module settings refused"))"},
      {"measured m", R"(boot: Runner("measured m refused"))"},
  };
  for (const Case& c : cases) {
    steps.refuse = c.step;
    auto booted = boot_into(slot, inputs(R"({"embedded":{"trust":"production"}})"));
    ASSERT_FALSE(booted) << c.step;
    EXPECT_EQ(booted.error(), c.error);
    EXPECT_EQ(slot.current.get(), before);
    EXPECT_EQ(current_document(), nullptr);
  }
}

TEST_F(BootWiring, ABadPlanImageFailsWithTheLoadErrorAsARecord) {
  BootInputs in = inputs();
  in.plan_image->resize(10);
  auto booted = boot_into(slot, std::move(in));
  ASSERT_FALSE(booted);
  EXPECT_TRUE(booted.error().starts_with("boot: Plan(")) << booted.error();
  EXPECT_EQ(booted.error().find("Plan(\""), std::string::npos) << "a record, not a quoted text";
  EXPECT_TRUE(steps.calls.empty());
  BootInputs other = inputs();
  other.setup.host_app = "another";
  EXPECT_FALSE(boot_into(slot, std::move(other)));
  EXPECT_FALSE(slot.current);
}

TEST_F(BootWiring, TheFrameSourceGivesTheFirstReplyOrRefusesWithLayout) {
  auto source = std::make_shared<Source>();
  slot.frame_source = source;
  auto booted = boot_into(slot, inputs());
  ASSERT_TRUE(booted);
  EXPECT_EQ(booted->reply, R"({"ops":[{"op":"produced"}]})");
  source->refusal = "no frames";
  auto refused = boot_into(slot, inputs());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), R"(boot: Layout("no frames"))");
}

TEST_F(BootWiring, TextMeasurerIsTheHostEngineOrTheMonospaceOne) {
  auto mono = choose_text_measurer(slot);
  EXPECT_FALSE(mono.measurer->uses_host_engine());
  ASSERT_TRUE(mono.cell);
  kernel::text::ParagraphRequest line;
  line.style.font_size = 10;
  line.width_kind = 1;  // max-content
  line.runs.push_back({"0123456789", line.style});
  auto m = mono.measurer->measure(line);
  EXPECT_FLOAT_EQ(m.width, 60);
  EXPECT_FLOAT_EQ(m.height, 12);
  EXPECT_FLOAT_EQ(m.first_baseline, 9.6f);

  slot.text_engine = std::make_shared<Engine>();
  auto host = choose_text_measurer(slot);
  auto again = choose_text_measurer(slot);
  ASSERT_TRUE(host.measurer->uses_host_engine());
  EXPECT_EQ(host.measurer->host, again.measurer->host);  // one engine cell per slot
  EXPECT_NE(host.cell, again.cell);                      // a measurement cell per runtime
  EXPECT_EQ(host.measurer->measure(line).width, 42);
}

}  // namespace
}  // namespace runner

namespace runner {
namespace {

TEST_F(BootWiring, ThePlatformBecomesMacosAndTheHooksHearOfAChange) {
  for (Platform created_as : {Platform::Macos, Platform::Linux}) {
    steps.calls.clear();
    BootInputs in = inputs();
    in.setup.host_platform = created_as;
    ASSERT_TRUE(boot_into(slot, std::move(in)));
    EXPECT_EQ(slot.current->runner->turn.host_platform, Platform::Macos);
    bool told = std::find(steps.calls.begin(), steps.calls.end(), "platform changed") != steps.calls.end();
    EXPECT_EQ(told, created_as != Platform::Macos);
  }
}

}  // namespace
}  // namespace runner

namespace runner {
namespace {

// Answers with the text length of the first run as the width, counting
// the questions.
struct CountingEngine : HostTextEngine {
  int asked = 0;
  kernel::text::ParagraphMetrics measure(const kernel::text::ParagraphRequest& r) override {
    ++asked;
    return {1, 1, r.runs.empty() ? 0.0f : static_cast<float>(r.runs[0].text.size()), 7, 0};
  }
};

TEST(TextMeasurer, TheHostsAnswersAreKeptPerRequestInTwoCaches) {
  HostSlot slot;
  auto engine = std::make_shared<CountingEngine>();
  slot.text_engine = engine;
  auto measurer = choose_text_measurer(slot).measurer;
  kernel::text::ParagraphRequest line;
  line.width = 100;
  line.runs.push_back({"abc", line.style});
  EXPECT_EQ(measurer->measure(line).width, 3);
  EXPECT_EQ(measurer->measure(line).width, 3);
  EXPECT_EQ(engine->asked, 1);
  // Any field of the request makes another request: its own answer.
  kernel::text::ParagraphRequest other_text = line;
  other_text.runs[0].text = "abcd";
  kernel::text::ParagraphRequest other_run = line;
  other_run.runs[0].last_end_extra = 1;
  kernel::text::ParagraphRequest intrinsic = line;
  intrinsic.width_kind = 2;
  EXPECT_EQ(measurer->measure(other_text).width, 4);
  EXPECT_EQ(measurer->measure(other_run).width, 3);
  EXPECT_EQ(measurer->measure(intrinsic).width, 3);
  EXPECT_EQ(engine->asked, 4);
  EXPECT_EQ(measurer->cached(), (std::pair<std::size_t, std::size_t>{3, 1}));
  // Texts that differ only in where one run ends are different requests.
  kernel::text::ParagraphRequest split = line;
  split.runs = {{"ab", line.style}, {"c", line.style}};
  kernel::text::ParagraphRequest joined = line;
  joined.runs = {{"a", line.style}, {"bc", line.style}};
  measurer->measure(split);
  EXPECT_EQ(measurer->measure(joined).width, 1);
  EXPECT_EQ(engine->asked, 6);
  // A paragraph flowing around shapes is measured every time.
  kernel::text::ParagraphRequest shaped = line;
  shaped.shapes.push_back(textflow::ExclusionShape{textflow::ExclusionShape::Circle{5, 5, 5}});
  measurer->measure(shaped);
  measurer->measure(shaped);
  EXPECT_EQ(engine->asked, 8);
  // Another runtime's measurer starts empty; the keys are the process's.
  auto fresh = choose_text_measurer(slot).measurer;
  EXPECT_EQ(fresh->cached(), (std::pair<std::size_t, std::size_t>{0, 0}));
  EXPECT_EQ(keyed_hash(process_hashing_keys(), "abc"), keyed_hash(process_hashing_keys(), "abc"));
  EXPECT_NE(keyed_hash(process_hashing_keys(), "abc"), keyed_hash(process_hashing_keys(), "abd"));
}

}  // namespace
}  // namespace runner
