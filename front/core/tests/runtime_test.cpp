#include "front/core/runtime.h"

#include <gtest/gtest.h>

#include <bit>
#include <filesystem>
#include <functional>
#include <limits>
#include <cstring>
#include <thread>

#include "front/core/owner.h"
#include "front/core/runtime_log.h"
#include "front/testing/batch_encoder.h"
#include "front/testing/fake_host.h"
#include "platform/dispatch/main_queue.h"

namespace front::core {
namespace {

using front::testing::FakeHost;
using front::testing::HostCall;

class RuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::dispatch::adopt_main_thread());
    host = &FakeHost::install();
    Owner::shared().set_log([](std::string_view) {});
  }
  void TearDown() override { Owner::shared().set_log(nullptr); }
  HostCall last(std::string_view entry) {
    auto calls = host->calls();
    for (auto it = calls.rbegin(); it != calls.rend(); ++it)
      if (it->entry == entry) return *it;
    ADD_FAILURE() << "no call to " << entry;
    return {};
  }
  FakeHost* host = nullptr;
};

TEST_F(RuntimeTest, CreationRunsOnTheOwnerAndSetsOptions) {
  std::unique_ptr<Runtime> rt;
  std::thread([&] { rt = std::make_unique<Runtime>(RuntimeHooks{}); }).join();
  EXPECT_NE(rt->rt(), 0u);
  auto calls = host->calls();
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls[0].entry, "create");
  EXPECT_EQ(calls[1].entry, "set_log_sink");
  EXPECT_EQ(calls[2].entry, "set_options");
  EXPECT_EQ(calls[2].numbers, std::vector<double>{8});
  EXPECT_EQ(host->calls_off(Owner::shared().thread()), 0u);
}

TEST_F(RuntimeTest, LogLinesReachTheWriterAtTheirLevel) {
  Runtime rt({});
  ASSERT_NE(host->log_sink, nullptr);
  std::vector<std::pair<RuntimeLogLevel, std::string>> lines;
  set_runtime_log_writer([&](RuntimeLogLevel level, std::string_view line) { lines.emplace_back(level, line); });
  auto say = [&](std::uint32_t level, std::string_view text) {
    host->log_sink(level, reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<std::uint32_t>(text.size()));
  };
  say(3, "broken");
  say(4, "detail");
  say(0, "plain");
  say(5, "other");
  host->log_sink(3, nullptr, 4);  // nothing to read: nothing written
  host->log_sink(1, nullptr, 0);
  set_runtime_log_writer(nullptr);
  const std::vector<std::pair<RuntimeLogLevel, std::string>> expected{
      {RuntimeLogLevel::error, "broken"},   {RuntimeLogLevel::debug, "detail"}, {RuntimeLogLevel::standard, "plain"},
      {RuntimeLogLevel::standard, "other"}, {RuntimeLogLevel::standard, ""},
  };
  EXPECT_EQ(lines, expected);
}

TEST_F(RuntimeTest, RepliesAreDecodedNumberedAndPrepared) {
  int prepared = 0;
  RuntimeHooks hooks;
  hooks.prepareBatch = [&](Runtime&, Batch& b) {
    ++prepared;
    b.journal.push_back("prepared");
  };
  Runtime rt(hooks);
  host->script(R"({"ops":[{"op":"destroy","id":3}],"timers":true})");
  Batch b = rt.frame(16, std::nullopt, false);
  ASSERT_FALSE(b.error);
  EXPECT_EQ(b.ops.size(), 1u);
  EXPECT_TRUE(b.timers);
  EXPECT_EQ(b.clockWork, Batch::ClockWork::advance);
  EXPECT_EQ(b.journal, std::vector<std::string>{"prepared"});
  Batch c = rt.tick(17, std::nullopt, false);
  EXPECT_EQ(c.sequence, b.sequence + 1);
  EXPECT_EQ(c.clockWork, Batch::ClockWork::tick);
  EXPECT_EQ(prepared, 2);
  // A binary frame reply decodes the same way.
  Batch frame;
  frame.motion = true;
  host->script(front::testing::frame(frame));
  EXPECT_TRUE(rt.advance(20, false).motion);
}

TEST_F(RuntimeTest, EntryArguments) {
  Runtime rt({});
  rt.frame(10, std::nullopt, true);
  EXPECT_EQ(last("frame_admitted").numbers, (std::vector<double>{10, 10}));
  rt.frame(10, 12.0, false);
  EXPECT_EQ(last("frame_wall").numbers, (std::vector<double>{10, 12}));
  Batch landed = rt.land_due(Runtime::DueWork::queues);
  EXPECT_EQ(last("advance").numbers, (std::vector<double>{4, 0}));
  EXPECT_EQ(landed.clockWork, Batch::ClockWork::advance);
  rt.advance(5, true);
  EXPECT_EQ(last("advance").numbers, (std::vector<double>{1, 5}));
  rt.prefer_presented(std::nullopt);
  EXPECT_EQ(last("prefer_presented").numbers, std::vector<double>{2});
  rt.set_place("en", "UTC", 7, "en");
  std::string staged = "en";
  staged += '\0';
  staged += "UTC";
  staged += '\0';
  staged += "7";
  staged += '\0';
  staged += "en";
  auto place = last("set_place").input;
  EXPECT_EQ(std::string(place.begin(), place.end()), staged);
  EXPECT_EQ(place.size(), 11u);
  rt.intrinsics({{5, std::nullopt}});
  auto rec = last("intrinsics").input;
  ASSERT_EQ(rec.size(), 12u);
  EXPECT_EQ(rec[0], 5);
  float w = 1;
  std::memcpy(&w, rec.data() + 4, 4);
  EXPECT_EQ(w, 0.0f);
  rt.event(9, 1, "3.5,4.0", 100);
  EXPECT_EQ(last("event").numbers, (std::vector<double>{9, 1, 100}));
  auto payload = last("event").input;
  EXPECT_EQ(std::string(payload.begin(), payload.end()), "3.5,4.0");
  EXPECT_FALSE(Runtime::due_work(1));
  EXPECT_EQ(Runtime::due_work(5), Runtime::DueWork::data);
}

TEST_F(RuntimeTest, HeldCallsOnTheMainThread) {
  Runtime rt({});
  int before_event = 0;
  rt.beforeEvent = [&] { ++before_event; };
  rt.tick(1, std::nullopt, true);
  EXPECT_EQ(before_event, 0);  // presentOnly skips it
  rt.tick(1, std::nullopt, false);
  EXPECT_EQ(before_event, 1);
  rt.held = true;
  auto calls_before = host->call_count();
  Batch b = rt.set_root_font_size(18);
  EXPECT_TRUE(b.held);
  EXPECT_TRUE(b.ops.empty());
  EXPECT_EQ(rt.heldCalls, std::vector<std::string>{"setRootFontSize(_:)"});
  EXPECT_EQ(before_event, 1);
  EXPECT_EQ(host->call_count(), calls_before);
  // The same call from the owner thread is not refused.
  Batch on_owner = Owner::shared().perform<Batch>([&] { return rt.set_root_font_size(18); }, [] { return Batch(); });
  EXPECT_FALSE(on_owner.held);
  EXPECT_EQ(last("set_root_font_size").numbers, std::vector<double>{18});
}

// The facts calls: each reaches its entry with its arguments, carries its
// signature into the hold check and skips (or runs) the pre-event action.
TEST_F(RuntimeTest, FactCallsReachTheirEntries) {
  struct Case {
    std::function<Batch(Runtime&)> call;
    std::string signature;
    bool skips;
    std::string entry;
    std::vector<double> numbers;
  };
  const std::vector<Case> cases{
      {[](Runtime& r) { return r.start_on_frame(true, 12.5); }, "startOnFrame(_:at:)", false, "start_on_frame",
       {1, 12.5}},
      {[](Runtime& r) { return r.start_on_frame(false, 3); }, "startOnFrame(_:at:)", false, "start_on_frame", {0, 3}},
      {[](Runtime& r) { return r.set_time(1000, -60); }, "setTime(epochAtZero:utcOffset:)", true, "set_time",
       {1000, -60}},
      {[](Runtime& r) { return r.set_page(0x0102); }, "setPage(_:)", true, "page_state", {258}},
      {[](Runtime& r) { return r.set_display_scale(2); }, "setDisplayScale(_:)", true, "set_display_scale", {2}},
      // Insets travel as 32-bit floats.
      {[](Runtime& r) { return r.insets(0.1, 2, 3, 4); }, "insets(top:right:bottom:left:)", true, "set_insets",
       {static_cast<double>(0.1f), 2, 3, 4}},
      {[](Runtime& r) { return r.titlebar_area(std::vector<double>{0.1, 28}); }, "titlebarArea(_:)", false,
       "set_titlebar", {2, static_cast<double>(0.1f), 28}},
      {[](Runtime& r) { return r.titlebar_area(std::nullopt); }, "titlebarArea(_:)", false, "set_titlebar", {0}},
      {[](Runtime& r) { return r.scheme(true); }, "scheme(dark:)", true, "set_active", {1}},
      {[](Runtime& r) { return r.view_scheme(3, false); }, "viewScheme(_:dark:)", true, "set_color_scheme", {3, 0}},
      {[](Runtime& r) { return r.text_ready(4, 9, 77); }, "textReady(index:generation:revision:)", true,
       "text_revision", {4, 9, 77}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.signature);
    Runtime rt({});
    int before_event = 0;
    rt.beforeEvent = [&] { ++before_event; };
    host->script(R"({"ops":[{"op":"destroy","id":3}],"motion":true})");
    Batch b = c.call(rt);
    EXPECT_EQ(last(c.entry).numbers, c.numbers);
    EXPECT_TRUE(b.motion);
    EXPECT_EQ(b.ops.size(), 1u);
    EXPECT_NE(b.sequence, 0u);
    EXPECT_FALSE(b.clockWork);
    EXPECT_EQ(before_event, c.skips ? 0 : 1);
    // Held on the main thread: refused before the runtime, signature kept.
    rt.held = true;
    auto count = host->call_count();
    Batch held = c.call(rt);
    EXPECT_TRUE(held.held);
    EXPECT_EQ(host->call_count(), count);
    EXPECT_EQ(rt.heldCalls, std::vector<std::string>{c.signature});
  }
}

TEST_F(RuntimeTest, LaunchPlaceWithNothingToReportIsTheEmptyBatch) {
  Runtime rt({});
  host->script(std::string());
  Batch quiet = rt.set_launch_place("en", "UTC", 7, "en");
  std::string staged = "en";
  staged += '\0';
  staged += "UTC";
  staged += '\0';
  staged += "7";
  staged += '\0';
  staged += "en";
  auto input = last("set_launch_place").input;
  EXPECT_EQ(std::string(input.begin(), input.end()), staged);
  EXPECT_FALSE(quiet.error);
  EXPECT_EQ(quiet.sequence, 0u);  // not decoded, so not numbered
  EXPECT_TRUE(quiet.ops.empty());
  // A refusal arrives as a reply and is decoded like any batch.
  host->script(R"({"ops":[],"error":"invalid launch place"})");
  Batch refused = rt.set_launch_place("en", "", 0, "");
  EXPECT_EQ(refused.error, "invalid launch place");
  EXPECT_NE(refused.sequence, 0u);
  rt.held = true;
  EXPECT_TRUE(rt.set_launch_place("en", "UTC", 7, "en").held);
  EXPECT_EQ(rt.heldCalls, std::vector<std::string>{"setLaunchPlace(locale:timeZone:seed:formatLocale:)"});
}

TEST_F(RuntimeTest, HoldBeginAnswersTheFirstHold) {
  Runtime rt({});
  host->script(R"({"ops":[{"op":"destroy","id":2},{"op":"hold","token":7},{"op":"hold","token":8}]})");
  auto begun = rt.hold_begin(4, 2, 30);
  EXPECT_EQ(last("motion_props").numbers, (std::vector<double>{4, 2, 30}));
  ASSERT_TRUE(begun.hold);
  ASSERT_NE(begun.hold->find("token"), nullptr);
  EXPECT_EQ(*begun.hold->find("token")->number(), 7);
  EXPECT_EQ(begun.batch.ops.size(), 3u);
  host->script(R"({"ops":[{"op":"destroy","id":2}]})");
  auto none = rt.hold_begin(4, 2, 31);
  EXPECT_FALSE(none.hold);
  // From inside a main call the owner waits on: no hold and the busy batch.
  Runtime::HoldBegin inner;
  Owner::shared().perform_void([&] { Owner::shared().on_main([&] { inner = rt.hold_begin(4, 2, 32); }); });
  EXPECT_FALSE(inner.hold);
  EXPECT_TRUE(inner.batch.busy);
}

TEST_F(RuntimeTest, ReportColorsWritesOneRecordPerResolvedAppearance) {
  Runtime rt({});
  std::vector<std::string> asked;
  auto resolve = [&](std::string_view name, std::uint8_t appearance, std::uint8_t contrast,
                     const std::optional<Runtime::Tint>& tint) -> std::optional<std::array<double, 4>> {
    EXPECT_EQ(contrast, 2);
    asked.push_back(std::string(name) + (tint ? "+" : "") + std::to_string(appearance));
    if (name == "labelColor") return std::array<double, 4>{10.4, 300, -2, 127.5};
    if (name == "@tintAccent" && tint) return std::array<double, 4>{(*tint)[0], 0, 0, 255};
    return std::nullopt;  // unresolvable: no record
  };
  // Entries that do not name a colour are passed over.
  const char* table =
      R"([[1,513,"labelColor",0],[2,1,"@tintAccent",0],[3,2,"unknownColor",0],[256,1,"labelColor",0],)"
      R"([1,70000,"labelColor",0],[1.5,1,"labelColor",0],[1,1,"labelColor"],"x"])";
  host->script(table);
  rt.report_colors(std::nullopt, resolve);
  EXPECT_EQ(asked, (std::vector<std::string>{"labelColor0", "labelColor1", "unknownColor0", "unknownColor1"}));
  auto records = last("colors").input;
  const std::vector<std::uint8_t> label{1, 0, 0x01, 0x02, 10, 255, 0, 128, 1, 1, 0x01, 0x02, 10, 255, 0, 128};
  EXPECT_EQ(records, label);
  // With tints the tinted names are resolved with the tint of each appearance.
  host->script(table);
  rt.report_colors(std::array<Runtime::Tint, 2>{Runtime::Tint{20, 0, 0, 1}, Runtime::Tint{40, 0, 0, 1}}, resolve);
  records = last("colors").input;
  ASSERT_EQ(records.size(), 32u);
  EXPECT_EQ((std::vector<std::uint8_t>(records.begin() + 16, records.end())),
            (std::vector<std::uint8_t>{2, 0, 1, 0, 20, 0, 0, 255, 2, 1, 1, 0, 40, 0, 0, 255}));
  // An unreadable names table sends no records.
  host->script("not json");
  rt.report_colors(std::nullopt, resolve);
  EXPECT_TRUE(last("colors").input.empty());
}

TEST_F(RuntimeTest, ControlQueriesAnswerTheReplyBytes) {
  Runtime rt({});
  const std::vector<std::pair<Runtime::ControlQuery, std::string>> queries{
      {Runtime::ControlQuery::buttonFace, "group_button"},
      {Runtime::ControlQuery::selectMenu, "select_options"},
      {Runtime::ControlQuery::radioGroup, "group_neighbours"},
  };
  for (const auto& [query, entry] : queries) {
    SCOPED_TRACE(entry);
    host->script(R"({"group":[],"next":null,"previous":null})");
    auto bytes = rt.control_reply(query, 12);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), R"({"group":[],"next":null,"previous":null})");
    EXPECT_EQ(last(entry).numbers, std::vector<double>{12});
  }
  host->script(R"({"stop":true})");
  auto roles = rt.role_keys_reply(5, 3, "grid");
  ASSERT_TRUE(roles);
  EXPECT_EQ(std::string(roles->begin(), roles->end()), R"({"stop":true})");
  EXPECT_EQ(last("node_defaults").numbers, (std::vector<double>{5, 3}));
  auto staged = last("node_defaults").input;
  EXPECT_EQ(std::string(staged.begin(), staged.end()), "grid");
  rt.role_keys_reply(5, std::nullopt, std::nullopt);
  EXPECT_EQ(last("node_defaults").numbers, (std::vector<double>{5, 0}));
  EXPECT_TRUE(last("node_defaults").input.empty());
  // Refused from inside a main call the owner waits on.
  std::optional<Bytes> inner = Bytes{1};
  Owner::shared().perform_void(
      [&] { Owner::shared().on_main([&] { inner = rt.control_reply(Runtime::ControlQuery::buttonFace, 1); }); });
  EXPECT_FALSE(inner);
}

double measured_answer = 0;
double measure_entry(RuntimeId, double argument) { return measured_answer * argument; }

TEST_F(RuntimeTest, MeasureValueKeepsOnlyFiniteAnswers) {
  Runtime rt({});
  const std::vector<std::pair<double, std::optional<double>>> cases{
      {2.5, 5.0},
      {0, 0.0},
      {std::numeric_limits<double>::infinity(), std::nullopt},
      {-std::numeric_limits<double>::infinity(), std::nullopt},
      {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
  };
  for (const auto& [answer, expected] : cases) {
    measured_answer = answer;
    EXPECT_EQ(rt.measure_value(&measure_entry, 2), expected) << answer;
  }
  EXPECT_EQ(rt.measure_value(nullptr, 2), std::nullopt);
}

TEST_F(RuntimeTest, ACallFromInsideAMainCallIsBusy) {
  Runtime rt({});
  Batch inner;
  Owner::shared().perform_void([&] { Owner::shared().on_main([&] { inner = rt.frame(1, std::nullopt, false); }); });
  EXPECT_TRUE(inner.busy);
  EXPECT_EQ(inner.error, kBusyOwnerError);
  EXPECT_FALSE(inner.clockWork);
}

TEST_F(RuntimeTest, NoCallEverRunsOffTheOwnerThread) {
  Runtime rt({});
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 50; ++i) rt.tick(i, std::nullopt, false);
    });
  for (int i = 0; i < 50; ++i) rt.frame(i, std::nullopt, false);
  for (auto& t : threads) t.join();
  EXPECT_EQ(host->calls_off(Owner::shared().thread()), 0u);
  // create, log sink and options, 250 frames and ticks, and the top layer
  // before each main-thread frame.
  EXPECT_EQ(host->call_count(), 3u + 250u + 50u);
}

TEST_F(RuntimeTest, DoorsAndLeases) {
  auto door = RuntimeDoor::make();
  auto lease = RuntimeDoor::lease(door);
  EXPECT_TRUE(RuntimeDoor::is_current(lease, door));
  door->close();
  EXPECT_FALSE(RuntimeDoor::is_current(lease, door));
  EXPECT_FALSE(RuntimeDoor::is_current(RuntimeDoor::lease(door), door));
  auto g = door->generation();
  door->close();
  EXPECT_EQ(door->generation(), g);
  // Another door at the same generation never makes the lease current.
  auto a = RuntimeDoor::make();
  auto b = RuntimeDoor::make();
  EXPECT_FALSE(RuntimeDoor::is_current(RuntimeDoor::lease(a), b));
}

TEST_F(RuntimeTest, ASuccessfulBootMakesLeasesStale) {
  Runtime rt({});
  auto lease = RuntimeDoor::lease(rt.completions());
  host->script(R"({"ops":[],"error":"not booted"})");
  rt.boot(100, 100);
  EXPECT_TRUE(RuntimeDoor::is_current(lease, rt.completions()));
  host->script(R"({"ops":[],"busy":true})");
  rt.boot(100, 100);
  EXPECT_TRUE(RuntimeDoor::is_current(lease, rt.completions()));
  rt.boot(100, 100);
  EXPECT_FALSE(RuntimeDoor::is_current(lease, rt.completions()));
  EXPECT_EQ(last("boot").numbers, (std::vector<double>{100, 100}));
}

TEST_F(RuntimeTest, StepsStopWhenTheDoorCloses) {
  Runtime rt({});
  auto lease = RuntimeDoor::lease(rt.completions());
  int ran = 0;
  std::vector<bool> held;
  rt.complete_steps(3, false, lease,
                    [&](std::int64_t) {
                      ++ran;
                      rt.completions()->close();
                      return Batch();
                    },
                    [&](RuntimeCompletion c) { held.push_back(c.batch.held); });
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(held, (std::vector<bool>{false, true, true}));
  held.clear();
  Runtime other({});
  other.complete_steps(2, true, RuntimeDoor::lease(other.completions()),
                       [&](std::int64_t) {
                         ++ran;
                         return Batch();
                       },
                       [&](RuntimeCompletion c) { held.push_back(c.batch.held); });
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(held, (std::vector<bool>{true, true}));
}

TEST_F(RuntimeTest, AsynchronousTicksCompleteOnTheOwner) {
  Runtime rt({});
  std::binary_semaphore done(0);
  bool on_owner = false;
  Batch got;
  host->script(R"({"ops":[],"motion":true})");
  rt.tick_async(5, [&](RuntimeCompletion c) {
    on_owner = Owner::shared().on_owner_thread();
    got = c.batch;
    done.release();
  });
  done.acquire();
  EXPECT_TRUE(on_owner);
  EXPECT_TRUE(got.motion);
  // A tick whose runtime closes before it runs delivers the held batch.
  std::binary_semaphore gate(0), done2(0);
  Owner::shared().post([&] { gate.acquire(); });
  rt.tick_async(6, [&](RuntimeCompletion c) {
    got = c.batch;
    done2.release();
  });
  rt.completions()->close();  // as a destroy does first
  gate.release();
  done2.acquire();
  EXPECT_TRUE(got.held);
}

TEST_F(RuntimeTest, DestroyAndOptionsArePutOffInsideAMainCall) {
  auto rt = std::make_unique<Runtime>(RuntimeHooks{});
  auto id = rt->rt();
  Owner::shared().perform_void([&] {
    Owner::shared().on_main([&] {
      rt->set_options(true, true);
      rt->destroy();
    });
  });
  Owner::shared().perform_void([] {});
  auto calls = host->calls();
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[calls.size() - 2].entry, "set_options");
  EXPECT_EQ(calls[calls.size() - 2].numbers, std::vector<double>{1 | 4 | 8});
  EXPECT_EQ(calls.back().entry, "destroy");
  EXPECT_EQ(calls.back().runtime, id);
  EXPECT_FALSE(rt->completions()->alive());
  rt.reset();  // a second destroy does nothing
  Owner::shared().perform_void([] {});
  EXPECT_EQ(host->call_count(), calls.size());
}

TEST_F(RuntimeTest, UnknownRuntimesAnswerInTheReply) {
  Runtime rt({});
  rt.destroy();
  Owner::shared().perform_void([] {});
  Batch b = rt.frame(1, std::nullopt, false);
  EXPECT_EQ(b.error, "no such runtime (destroyed, or never created)");
}

}  // namespace
}  // namespace front::core

#include "front/core/view_change.h"

namespace front::core {
namespace {

std::vector<std::uint32_t> words_of(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::uint32_t> w(bytes.size() / 4);
  std::memcpy(w.data(), bytes.data(), w.size() * 4);
  return w;
}
std::uint32_t fbits(float f) { return std::bit_cast<std::uint32_t>(f); }

TEST(ViewChanges, Messages) {
  ViewChange only_size;
  only_size.size = ViewChange::Size{20, 10};
  auto m = only_size.message();
  ASSERT_EQ(m.size(), 40u);
  EXPECT_EQ(words_of(m), (std::vector<std::uint32_t>{8, 0, 0, 0, 0, 0, 0, fbits(20), fbits(10), 0}));

  ViewChange empty_screen;
  empty_screen.screen = std::optional<ViewChange::Size>();
  empty_screen.regions = std::optional<std::vector<double>>();
  EXPECT_EQ(words_of(empty_screen.message())[0], 1u | 4u);
  EXPECT_EQ(words_of(empty_screen.message())[9], 0u);
  EXPECT_FALSE(empty_screen.isEmpty());

  ViewChange rects;
  rects.segments = std::vector<ViewRect>{{10, 0, -5, 2}};
  rects.keyboard = 300;
  rects.aspectFit = std::optional<ViewRect>();
  rects.windowMode = 2;
  rects.blocks = {0xAA, 0xBB};
  auto r = rects.message();
  // 10 words + (1 + 4) segments + 1 keyboard + 4 aspect fit + 1 mode, then the blocks.
  ASSERT_EQ(r.size(), 4u * 21 + 2);
  auto w = words_of(std::vector<std::uint8_t>(r.begin(), r.begin() + 84));
  EXPECT_EQ(w[0], (1u << 4) | (1u << 5) | (1u << 6) | (1u << 7) | (1u << 8));
  EXPECT_EQ(w[10], 1u);
  EXPECT_EQ(w[11], fbits(5));  // least x
  EXPECT_EQ(w[13], fbits(5));  // width made positive
  EXPECT_EQ(w[20], 2u);
  EXPECT_EQ(r[84], 0xAA);

  ViewChange blocks_only;
  EXPECT_TRUE(blocks_only.isEmpty());
  blocks_only.blocks = {1};
  EXPECT_FALSE(blocks_only.isEmpty());
}

TEST_F(RuntimeTest, ViewChangesAreStagedWhole) {
  Runtime rt({});
  ViewChange c;
  c.size = ViewChange::Size{20, 10};
  rt.view(c);
  EXPECT_EQ(last("view_change").input, c.message());
}

}  // namespace
}  // namespace front::core

namespace front::core {
namespace {

TEST_F(RuntimeTest, AsynchronousFrameAdvance) {
  Runtime rt({});
  auto run = [&](std::optional<double> frame, bool admitted, std::uint64_t capture, bool measure) {
    std::binary_semaphore done(0);
    RuntimeCompletion got;
    rt.advance_async(10, frame, admitted, capture, measure, [&](RuntimeCompletion c) {
      got = std::move(c);
      done.release();
    });
    done.acquire();
    return got;
  };
  auto plain = run(std::nullopt, true, 0, false);
  EXPECT_EQ(last("advance").numbers, (std::vector<double>{0, 10}));
  EXPECT_FALSE(plain.batch.frameWorkTiming);
  EXPECT_EQ(plain.batch.clockWork, Batch::ClockWork::advance);
  auto measured = run(16.0, true, 0, true);
  EXPECT_EQ(last("frame_admitted").numbers, (std::vector<double>{16, 10}));
  ASSERT_TRUE(measured.batch.frameWorkTiming);
  EXPECT_EQ(measured.batch.frameWorkTiming->frame, 16.0);
  EXPECT_EQ(measured.batch.frameWorkTiming->queued, 0);
  EXPECT_EQ(measured.batch.frameWorkTiming->began, 0);
  auto captured = run(16.0, false, 7, false);
  EXPECT_EQ(last("frame_wall").numbers, (std::vector<double>{16, 10}));
  ASSERT_TRUE(captured.batch.frameWorkTiming);
  EXPECT_EQ(captured.batch.frameWorkTiming->capture, 7u);
  EXPECT_LE(captured.batch.frameWorkTiming->queued, captured.batch.frameWorkTiming->began);
  EXPECT_LE(captured.batch.frameWorkTiming->began, captured.batch.frameWorkTiming->finished);
  rt.held = true;
  auto held = run(std::nullopt, false, 0, false);
  EXPECT_TRUE(held.batch.held);
  EXPECT_EQ(rt.heldCalls.back(), "advanceAsync(now:frame:admitted:capture:measureFrame:done:)");
}

}  // namespace
}  // namespace front::core

namespace front::core {
namespace {

TEST(EventTexts, PressAndFocus) {
  using P = Runtime::Point;
  EXPECT_EQ(Runtime::press_text("", P{12.5, 40}, PressInput(1, "mouse")), "12.5,40.0,,1,mouse");
  EXPECT_EQ(Runtime::press_text("", P{12.5, 40}, std::nullopt), "12.5,40.0,");
  EXPECT_EQ(Runtime::press_text("", std::nullopt, PressInput(1, "mouse")), "0,0,,1,mouse");
  EXPECT_EQ(Runtime::press_text("", std::nullopt, std::nullopt), "");
  EXPECT_EQ(Runtime::press_text("", P{0, 0}, std::nullopt), "0.0,0.0,");
  EXPECT_EQ(Runtime::press_text("shift", std::nullopt, std::nullopt), "shift");
  EXPECT_EQ(Runtime::focus_text("a", std::nullopt, false), "1:a0");
  EXPECT_EQ(Runtime::focus_text("ab", std::string("c"), true), "2:ab2c");
  EXPECT_EQ(Runtime::focus_text("", std::string("xy"), false), "0:1xy");
  EXPECT_EQ(Runtime::focus_text("\xC3\xA9", std::nullopt, false), "2:\xC3\xA9" "0");
  EXPECT_EQ(Runtime::focus_text("a", std::nullopt, true), "1:a0");  // within without related: no crash
}

TEST_F(RuntimeTest, EventEntries) {
  Runtime rt({});
  rt.hover(4, false, 1);
  EXPECT_EQ(last("event").numbers, (std::vector<double>{4, 3, 1}));
  rt.marksAct = [] { return true; };
  rt.hover(4, false, 1);
  EXPECT_EQ(last("event").numbers[1], static_cast<double>(0x80000003u));
  rt.marksAct = nullptr;
  rt.look_motion(4, 0, 2);
  EXPECT_EQ(last("event").input, std::vector<std::uint8_t>{'0'});
  rt.beforeunload(4, 3);
  EXPECT_EQ(last("event").numbers, (std::vector<double>{4, 36, 3}));
  EXPECT_TRUE(last("event").input.empty());
  rt.press(4, "", std::nullopt, std::nullopt, std::nullopt, 5);
  EXPECT_TRUE(last("event").input.empty());
  host->press_state_answer = 2;
  Batch b = rt.press(4, "", Runtime::Point{1, 2}, std::nullopt,
                     Runtime::SplitRow{3, 9, SplitItem{"k", 2, std::nullopt, std::nullopt}}, 6);
  EXPECT_EQ(last("press_state").numbers, std::vector<double>{3});
  ASSERT_TRUE(b.splitPress);
  EXPECT_FALSE(b.splitPress->writesRouter);
  EXPECT_EQ(b.splitPress->list, 9u);
  host->press_state_answer = 1;
  EXPECT_EQ(rt.press(4, "", std::nullopt, std::nullopt, Runtime::SplitRow{3, 9, std::nullopt}, 7)
                .splitPress->writesRouter,
            true);
  EXPECT_FALSE(rt.press(4, "", std::nullopt, std::nullopt, std::nullopt, 8).splitPress);
  rt.focus_event(4, true, "a", std::nullopt, false, 9);
  EXPECT_EQ(last("event").numbers[1], 46);
  rt.held = true;
  Batch held = rt.press(4, "", std::nullopt, std::nullopt, Runtime::SplitRow{3, 9, std::nullopt}, 10);
  EXPECT_TRUE(held.held);
  EXPECT_FALSE(held.splitPress);
}

}  // namespace
}  // namespace front::core

#include "front/core/core_exports.h"

namespace front::core {
namespace {

TEST_F(RuntimeTest, DirectCallsAndCoreExports) {
  Runtime rt({});
  rt.set_native_declarations({});
  EXPECT_TRUE(last("set_native_declarations").input.empty());
  rt.set_native_declarations({"view-bindings a b", "agent x"});
  auto decl = last("set_native_declarations").input;
  EXPECT_EQ(std::string(decl.begin(), decl.end()), "view-bindings a b\nagent x");
  EXPECT_TRUE(rt.prefers_presented());
  host->script("[]");
  auto q = rt.platform_query("res", true);
  ASSERT_TRUE(q);
  EXPECT_EQ(*q->find("error")->string(), "NotAllowedError");
  host->script(R"({"extension":"png","owned":true})");
  auto ok = rt.platform_query("res", false);
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok->find("extension")->string(), "png");

  // Inside a main call the direct calls answer their refusals.
  bool refused_presented = false;
  std::optional<ValueMap> refused_query;
  Owner::shared().perform_void([&] {
    Owner::shared().on_main([&] {
      refused_presented = rt.prefers_presented();
      refused_query = rt.platform_query("x", false);
    });
  });
  EXPECT_TRUE(refused_presented);
  ASSERT_TRUE(refused_query);
  EXPECT_EQ(*refused_query->find("message")->string(), "busy");

  CoreExports::shared() = CoreExports{};
  EXPECT_TRUE(rt.module_event("x").ops.empty());
  EXPECT_EQ(rt.share("{}", 1).error, "share: this build links no share target");
  rt.held = true;
  EXPECT_FALSE(rt.module_event("x").held);  // an empty entry answers at once, even while held
  rt.held = false;
  CoreExports::install_defaults();
  rt.module_event("wake");
  auto wake = last("wakes").input;
  EXPECT_EQ(std::string(wake.begin(), wake.end()), "wake");
  rt.mark_foreground();
  EXPECT_EQ(last("mark_foreground").runtime, rt.rt());
  rt.share("{}", 5);
  EXPECT_EQ(last("share_ack").numbers, std::vector<double>{5});
  CoreExports::shared() = CoreExports{};
}

}  // namespace
}  // namespace front::core

namespace front::core {
namespace {

TEST_F(RuntimeTest, TextDictionaryAndFireAndForgetCalls) {
  Runtime rt({});
  host->script(std::vector<std::uint8_t>{'{', '"', 'a', '"', ':', '"', 0xFF, '"', '}'});
  EXPECT_EQ(rt.text_call(host_calls().agent_tree, "{}"), "{\"a\":\"\xEF\xBF\xBD\"}");  // replacement character
  auto arg = last("agent_tree").input;
  EXPECT_EQ(std::string(arg.begin(), arg.end()), "{}");

  host->script(R"({"opened":true})");
  auto d = rt.dictionary_call(ValueMap{{"command", BatchValue("openURL")}, {"url", BatchValue("https://x")}});
  EXPECT_EQ(*d.find("opened")->boolean(), true);
  auto sent = last("open_url").input;
  EXPECT_EQ(std::string(sent.begin(), sent.end()), R"({"command":"openURL","url":"https://x"})");
  host->script("[1]");
  EXPECT_EQ(*rt.dictionary_call({}).find("refused")->string(), "unreadable");

  std::string inside_text;
  ValueMap inside_dict;
  Owner::shared().perform_void([&] {
    Owner::shared().on_main([&] {
      inside_text = rt.text_call(host_calls().agent_tree, "{}");
      inside_dict = rt.dictionary_call({});
    });
  });
  EXPECT_EQ(inside_text, R"j({"error":"busy: the owner is waiting on this callback (KDR 1072 T5)"})j");
  EXPECT_EQ(*inside_dict.find("refused")->string(), "busy");

  rt.answer(ValueMap{{"ticket", BatchValue(3)}});
  auto answered = last("answer").input;
  EXPECT_EQ(std::string(answered.begin(), answered.end()), R"({"ticket":3})");

  rt.tell("drop: no file could be opened");
  rt.send_text_ready("ready");
  rt.send_text_answer({});
  Owner::shared().perform_void([] {});
  auto told = last("host_log").input;
  EXPECT_EQ(std::string(told.begin(), told.end()), "drop: no file could be opened");
  EXPECT_EQ(last("text_ready").input, (std::vector<std::uint8_t>{'r', 'e', 'a', 'd', 'y'}));
  EXPECT_TRUE(last("text_answer").input.empty());

  std::binary_semaphore done(0);
  std::optional<std::string> later;
  host->script("{}");
  rt.text_call_later(host_calls().outstanding_work, "", [&](std::optional<std::string> t, std::uint64_t, double) {
    later = std::move(t);
    done.release();
  });
  done.acquire();
  EXPECT_EQ(later, "{}");
  rt.completions()->close();
  rt.text_call_later(host_calls().outstanding_work, "", [&](std::optional<std::string> t, std::uint64_t, double) {
    later = std::move(t);
    done.release();
  });
  done.acquire();
  EXPECT_FALSE(later);  // the runtime went away meanwhile
}

}  // namespace
}  // namespace front::core

namespace front::core {
namespace {

TEST_F(RuntimeTest, InputEventEntries) {
  Runtime rt({});
  struct Case {
    std::function<void()> call;
    double code;
    std::string text;
  } cases[] = {
      {[&] { rt.key(1, "a", true, true, 0); }, 44, "a"},
      {[&] { rt.key(1, "a", true, false, 0); }, 43, "a"},
      {[&] { rt.key(1, "a", false, false, 0); }, 6, "a"},
      {[&] { rt.checked(1, true, false, 0); }, 25, "true"},
      {[&] { rt.checked(1, false, true, 0); }, 24, "false"},
      {[&] { rt.media(1, "error", "", 0); }, 19, "error\n"},
      {[&] { rt.media(1, "", "p", 0); }, 19, "\np"},
      {[&] { rt.submit(1, 0); }, 7, ""},
      {[&] { rt.load(1, 0); }, 8, ""},
      {[&] { rt.message(1, "m", 0); }, 9, "m"},
      {[&] { rt.close_event(1, 0); }, 49, ""},
      {[&] { rt.cancel(1, 0); }, 27, ""},
      {[&] { rt.field_event(1, 0x80000010u, "x", 0); }, static_cast<double>(0x80000010u), "x"},
  };
  for (auto& c : cases) {
    c.call();
    auto call = last("event");
    EXPECT_EQ(call.numbers[1], c.code) << c.text;
    EXPECT_EQ(std::string(call.input.begin(), call.input.end()), c.text);
  }
  rt.marksAct = [] { return true; };
  rt.submit(1, 0);
  EXPECT_EQ(last("event").numbers[1], static_cast<double>(0x80000007u));
  rt.field_event(1, 0x80000010u, "x", 0);
  EXPECT_EQ(last("event").numbers[1], static_cast<double>(0x80000010u));
  rt.marksAct = nullptr;
  rt.held = true;
  EXPECT_TRUE(rt.submit(1, 0).held);
  EXPECT_EQ(rt.heldCalls.back(), "submit(_:now:)");
}

}  // namespace
}  // namespace front::core

namespace front::core {
namespace {

TEST_F(RuntimeTest, TimerEntries) {
  Runtime rt({});
  rt.timer_waits(30, 100, 0);
  EXPECT_EQ(last("timer_waits").numbers, (std::vector<double>{30, 100, 0}));
  rt.timer_waits(16, 200, 1);
  EXPECT_EQ(last("timer_waits").numbers, (std::vector<double>{16, 200, 1}));
  rt.fire_native_timer(NativeTimerWake{3, 9, 0, 1, 0, true}, 5);
  EXPECT_EQ(last("fire_native_timer").numbers, (std::vector<double>{3, 9, 5}));
  EXPECT_TRUE(last("fire_native_timer").input.empty());

  std::binary_semaphore done(0);
  RuntimeCompletion got;
  auto deliver = [&](RuntimeCompletion c) {
    got = std::move(c);
    done.release();
  };
  rt.timer_waits_async(30, 7, deliver);
  done.acquire();
  EXPECT_EQ(last("timer_waits").numbers, (std::vector<double>{30, 7, 1}));
  EXPECT_FALSE(got.batch.held);

  // Destroyed before the job runs: the held batch, and the host is not asked.
  std::binary_semaphore gate(0);
  Owner::shared().post([&] { gate.acquire(); });
  auto before = host->call_count();
  rt.fire_native_timer_async(NativeTimerWake{3, 9, 0, 1, 0, true}, 6, deliver);
  rt.completions()->close();
  gate.release();
  done.acquire();
  EXPECT_TRUE(got.batch.held);
  EXPECT_EQ(host->call_count(), before);

  Runtime held({});
  held.held = true;
  held.timer_waits_async(1, 1, deliver);
  done.acquire();
  EXPECT_TRUE(got.batch.held);
  EXPECT_EQ(held.heldCalls.back(), "timerWaitsAsync(kinds:cutoff:done:)");
}

}  // namespace
}  // namespace front::core

namespace front::core {
namespace {

TEST_F(RuntimeTest, ScrollEntries) {
  Runtime rt({});
  rt.scrolled(std::nullopt, 1, 2, true);
  Owner::shared().perform_void([] {});
  EXPECT_EQ(last("scrolled").numbers, (std::vector<double>{1, 0, 1, 2}));
  rt.scrolled(7, 3, 4, false);
  Owner::shared().perform_void([] {});
  EXPECT_EQ(last("scrolled").numbers, (std::vector<double>{0, 7, 3, 4}));

  int before_event = 0;
  rt.beforeEvent = [&] { ++before_event; };
  rt.timeline_scrolled(std::nullopt, 0, 5);
  EXPECT_EQ(before_event, 0);
  EXPECT_EQ(last("timeline_scrolled").numbers, (std::vector<double>{1, 0, 0, 5}));
  rt.scroll(3, {0, 120, 800, 2400, 800, 600}, 1);
  EXPECT_EQ(before_event, 1);
  auto text = last("event").input;
  EXPECT_EQ(std::string(text.begin(), text.end()), "0.0,120.0,800.0,2400.0,800.0,600.0");
  EXPECT_EQ(last("event").numbers[1], 13);
  rt.scrolldragend(3, {1.5, 2}, std::nullopt, 1);
  text = last("event").input;
  EXPECT_EQ(std::string(text.begin(), text.end()), "1.5,2.0");
  rt.scrolldragend(3, {1.5, 2}, Runtime::Point{3, 4}, 1);
  text = last("event").input;
  EXPECT_EQ(std::string(text.begin(), text.end()), "1.5,2.0,3.0,4.0");
  EXPECT_EQ(last("event").numbers[1], 63);
  rt.scrollend(3, 1);
  EXPECT_EQ(last("event").numbers[1], 51);
  EXPECT_TRUE(last("event").input.empty());

  // Inside a callback the owner waits on, scrolled is queued, not refused.
  Owner::shared().perform_void([&] { Owner::shared().on_main([&] { rt.scrolled(9, 0, 0, false); }); });
  Owner::shared().perform_void([] {});
  EXPECT_EQ(last("scrolled").numbers[1], 9);
  // A destroyed runtime sends nothing.
  rt.destroy();
  Owner::shared().perform_void([] {});
  auto count = host->call_count();
  rt.scrolled(1, 0, 0, false);
  Owner::shared().perform_void([] {});
  EXPECT_EQ(host->call_count(), count);
}

}  // namespace
}  // namespace front::core

namespace front::core {
namespace {

TEST_F(RuntimeTest, GestureEntries) {
  Runtime rt({});
  rt.swipe(2, Runtime::SwipeKind::right, 0);
  EXPECT_EQ(last("event").numbers[1], 12);
  rt.swipe(2, Runtime::SwipeKind::left, 0);
  EXPECT_EQ(last("event").numbers[1], 61);
  rt.marksAct = [] { return true; };
  rt.swipe(2, Runtime::SwipeKind::discrete, 0);
  EXPECT_EQ(last("event").numbers[1], static_cast<double>(0x80000000u | 66));
  rt.marksAct = nullptr;
  rt.hold_update(5, 1, 2, 10, std::nullopt);
  EXPECT_EQ(last("hold_update").numbers, (std::vector<double>{5, 1, 2, 10, 10}));
  rt.hold_update(5, 1, 2, 10, 9.0);
  EXPECT_EQ(last("hold_update").numbers[4], 9);
  rt.hold_end(5, true, true, 0, 0, 1, std::nullopt);
  EXPECT_EQ(last("hold_end").numbers[1], 1);
  rt.hold_end(5, false, true, 0, 0, 1, std::nullopt);
  EXPECT_EQ(last("hold_end").numbers[1], 2);
  rt.hold_end(5, false, false, 0, 0, 1, std::nullopt);
  EXPECT_EQ(last("hold_end").numbers[1], 0);
  rt.pan(2, 3, -0.5, 0);
  auto text = last("event").input;
  EXPECT_EQ(std::string(text.begin(), text.end()), "3.0,-0.5");
  rt.history_swipe(2, "began", "back", 0.25, {120, 48.5}, 0);
  text = last("event").input;
  EXPECT_EQ(std::string(text.begin(), text.end()), "began,back,0.25,120.0,48.5");
  rt.refresh(2, 0);
  EXPECT_TRUE(last("event").input.empty());
  EXPECT_TRUE(rt.hold_alive(5));
  EXPECT_EQ(rt.pan_velocity(1), (std::pair<double, double>{10, -20}));
  rt.pan_sample(true, 1, 2, 3);
  EXPECT_EQ(last("pan_sample").numbers, (std::vector<double>{1, 1, 2, 3}));
  std::pair<double, double> refused{1, 1};
  Owner::shared().perform_void([&] { Owner::shared().on_main([&] { refused = rt.pan_velocity(1); }); });
  EXPECT_EQ(refused, (std::pair<double, double>{0, 0}));
  rt.held = true;
  EXPECT_TRUE(rt.pan(2, 1, 1, 0).held);
  EXPECT_EQ(rt.heldCalls.back(), "pan(_:dx:dy:now:)");
  rt.held = false;
  rt.destroy();
  Owner::shared().perform_void([] {});
  auto count = host->call_count();
  EXPECT_FALSE(rt.hold_alive(5));
  EXPECT_EQ(host->call_count(), count);
}

}  // namespace
}  // namespace front::core

namespace front::core {
namespace {

TEST_F(RuntimeTest, NavigationEntries) {
  Runtime rt({});
  auto count = host->call_count();
  for (const char* bad : {"", "+", "-", "x1", "-1", "18446744073709551616"}) {
    EXPECT_FALSE(rt.host_back(bad, 0)) << bad;
    EXPECT_FALSE(rt.host_back(bad, "1", 0)) << bad;
  }
  EXPECT_EQ(host->call_count(), count);  // nothing sent, nothing held
  EXPECT_TRUE(rt.host_back("+12", 3));
  EXPECT_EQ(last("host_back").numbers, (std::vector<double>{12, 3}));
  EXPECT_TRUE(rt.host_back("-0", "7", 3));
  EXPECT_EQ(last("host_back_to").numbers, (std::vector<double>{0, 7, 3}));
  rt.host_root("/settings", 1);
  auto path = last("host_root").input;
  EXPECT_EQ(std::string(path.begin(), path.end()), "/settings");
  rt.host_go("/x", 1);
  EXPECT_EQ(last("host_go").input.size(), 2u);
  struct Case {
    std::string text;
    double code;
    std::string sent;
  } cases[] = {
      {std::string("\0/meetings", 10), 72, "/meetings"},
      {std::string("\1back", 5), 76, "back"},
      {"home", 14, "home"},
      {"", 14, ""},
  };
  for (const auto& c : cases) {
    rt.navigate(4, c.text, 0);
    EXPECT_EQ(last("event").numbers[1], c.code);
    auto sent = last("event").input;
    EXPECT_EQ(std::string(sent.begin(), sent.end()), c.sent);
  }
  EXPECT_EQ(parse_unsigned_text("18446744073709551615"), UINT64_MAX);
}

}  // namespace
}  // namespace front::core

namespace front::core {
namespace {

TEST_F(RuntimeTest, PointerTextAndCollectionEntries) {
  Runtime rt({});
  PointerSample s;
  s.x = 10;
  s.y = 20;
  s.buttons = 1;
  s.pressure = 0.5;
  s.type = "mouse";
  s.id = 1;
  s.clientX = 10;
  s.clientY = 20;
  s.isPrimary = true;
  for (auto [kind, code] : {std::pair{PointerKind::down, 29}, {PointerKind::up, 30}, {PointerKind::move, 31},
                            {PointerKind::cancel, 65}}) {
    rt.pointer(3, kind, s, 0);
    EXPECT_EQ(last("event").numbers[1], code);
  }
  auto text = last("event").input;
  EXPECT_EQ(std::string(text.begin(), text.end()), "10.0,20.0,0,1,0.5,mouse,1,10.0,20.0,,true");
  rt.dblclick(3, 0);
  EXPECT_EQ(last("event").numbers[1], 11);
  rt.clipboard(0, 0xFFFFFFFFu, "", 0);
  EXPECT_EQ(last("event").numbers[1], static_cast<double>(0xFFFFFFFFu));
  EXPECT_EQ(Runtime::selection_text("ab,c", 3, 7, {{5, 6, -4, 10}}), "3,7,1,1.0,6.0,4.0,10.0,ab,c");
  EXPECT_EQ(Runtime::selection_text("", 3, 7, {}), "3,7,0,");
  auto count = host->call_count();
  std::vector<std::uint8_t> feedback{1, 2};
  Batch empty = rt.collection_feedback(feedback, 0);
  EXPECT_FALSE(empty.held || empty.error);
  // No hook: only the top layer of the hand-off reaches the runtime.
  auto after = host->calls();
  for (std::size_t i = count; i < after.size(); ++i) EXPECT_EQ(after[i].entry, "set_top_layer");
}

}  // namespace
}  // namespace front::core

namespace front::core {
namespace {

TEST_F(RuntimeTest, BootsPlansAndTheStore) {
  Runtime rt({});
  rt.boot(1024.5, 768);
  EXPECT_EQ(last("boot").numbers, (std::vector<double>{1024.5, 768}));
  EXPECT_EQ(host->last_root(), "");
  auto dir = std::filesystem::temp_directory_path();
  AssetResolver directory(dir);
  rt.profileResolver = &directory;
  rt.boot(10, 10);
  EXPECT_EQ(host->last_root(), dir.string());
  AssetResolver listed(dir, {"assets/a"}, "p", nullptr);
  rt.profileResolver = &listed;
  rt.boot(10, 10);
  EXPECT_EQ(host->last_root(), "");
  rt.profileResolver = nullptr;

  std::vector<std::uint8_t> plan{'Z', 'E', 'Z', 'E'};
  rt.boot_plan(plan, 1, 2);
  EXPECT_EQ(last("boot_plan").input, plan);
  std::vector<std::uint8_t> first{1, 2}, third{3};
  rt.prepare_module(first, {}, 0, third, 1, 1, true);
  auto m = last("prepare_module");
  EXPECT_EQ(m.numbers[1], 2);
  EXPECT_EQ(m.numbers[2], 0);
  EXPECT_EQ(m.numbers[3], 1);
  EXPECT_EQ(m.input, (std::vector<std::uint8_t>{1, 2, 3}));
  rt.store_changed(true);
  EXPECT_EQ(last("store_changed").numbers, std::vector<double>{1});

  // A lease taken before a boot makes a module release do nothing.
  auto lease = RuntimeDoor::lease(rt.completions());
  rt.boot(1, 1);
  auto count = host->call_count();
  rt.release_module(lease);
  EXPECT_EQ(host->call_count(), count);
  rt.release_module(RuntimeDoor::lease(rt.completions()));
  EXPECT_EQ(last("release_module").runtime, rt.rt());

  int prewarmed = 0;
  RuntimeHooks hooks;
  hooks.prewarmIslands = [&](bool) { ++prewarmed; };
  Runtime held(hooks);
  held.held = true;
  EXPECT_TRUE(held.boot(1, 1).held);
  EXPECT_EQ(prewarmed, 1);  // the epilogue runs after a held boot too
}

TEST_F(RuntimeTest, AdoptingPreparedPlansIsAllOrNothing) {
  Runtime a({}), b({});
  host->script(R"({"ops":[]})");
  host->script(R"({"ops":[],"pending":true})");
  auto refused = Runtime::adopt_prepared({&a, &b}, [] { return true; });
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().pending);
  auto calls = host->calls();
  for (const auto& c : calls) EXPECT_NE(c.entry, "adopt_plan");

  auto lease = RuntimeDoor::lease(a.completions());
  bool asked_on_main = false;
  auto adopted = Runtime::adopt_prepared({&a, &b}, [&] {
    asked_on_main = platform::dispatch::is_main_thread();
    return true;
  });
  ASSERT_TRUE(adopted);
  EXPECT_TRUE(asked_on_main);
  EXPECT_EQ(adopted->size(), 2u);
  EXPECT_FALSE(RuntimeDoor::is_current(lease, a.completions()));
  EXPECT_FALSE(Runtime::adopt_prepared({&a}, [] { return false; }));
}

}  // namespace
}  // namespace front::core

namespace front::core {
namespace {

TEST_F(RuntimeTest, PumpAndSurfaceEntries) {
  Runtime rt({});
  std::binary_semaphore done(0);
  RuntimeCompletion got;
  auto deliver = [&](RuntimeCompletion c) {
    got = std::move(c);
    done.release();
  };
  rt.pump_async(5, deliver);
  done.acquire();
  EXPECT_EQ(last("pump").numbers, std::vector<double>{5});
  // Overtaken by a successful boot: the held batch, and no pump.
  std::binary_semaphore gate(0);
  Owner::shared().post([&] {
    gate.acquire();
    rt.boot(1, 1);  // inline on the owner, ahead of the queued pump
  });
  rt.pump_async(6, deliver);
  gate.release();
  done.acquire();
  EXPECT_TRUE(got.batch.held);
  EXPECT_EQ(last("pump").numbers, std::vector<double>{5});
  rt.fulfill_surface(9, 8, {}, 1);
  EXPECT_EQ(last("fulfill_surface").numbers, (std::vector<double>{9, 8, 1}));
  EXPECT_TRUE(last("fulfill_surface").input.empty());
  EXPECT_TRUE(rt.pump_has(9));
  bool inside = true;
  Owner::shared().perform_void([&] { Owner::shared().on_main([&] { inside = rt.pump_has(9); }); });
  EXPECT_FALSE(inside);
}

}  // namespace
}  // namespace front::core

namespace front::core {
namespace {

TEST_F(RuntimeTest, AsynchronousDataCalls) {
  Runtime rt({});
  std::vector<std::string> answers;
  auto completion = [](void* ctx, const std::uint8_t* bytes, std::uint32_t count) {
    static_cast<std::vector<std::string>*>(ctx)->emplace_back(reinterpret_cast<const char*>(bytes), count);
  };
  int before_event = 0;
  rt.beforeEvent = [&] { ++before_event; };
  rt.held = true;  // never held
  rt.call_async(R"({"method":"loadSnapshot"})", completion, &answers);
  EXPECT_EQ(before_event, 1);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0], R"({"ok":true})");
  auto req = last("call_async").input;
  EXPECT_EQ(std::string(req.begin(), req.end()), R"({"method":"loadSnapshot"})");
  Owner::shared().perform_void([&] { Owner::shared().on_main([&] { rt.call_async("{}", completion, &answers); }); });
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[1], Runtime::kCallAsyncBusy);
  EXPECT_EQ(Runtime::kCallAsyncBusy.size(), 61u);
}

}  // namespace
}  // namespace front::core

namespace front::core {
namespace {

TEST_F(RuntimeTest, TicksLaterCallsAndPresentedFrames) {
  Runtime rt({});
  int before_event = 0;
  rt.beforeEvent = [&] { ++before_event; };
  std::binary_semaphore done(0);
  RuntimeCompletion got;
  auto deliver = [&](RuntimeCompletion c) {
    got = std::move(c);
    done.release();
  };
  rt.tick_async(5, 4.0, std::nullopt, true, true, deliver);
  done.acquire();
  EXPECT_EQ(before_event, 0);  // a present-only tick skips it
  EXPECT_EQ(last("tick_frame").numbers, (std::vector<double>{5, 4}));
  ASSERT_TRUE(got.batch.frameWorkTiming);
  EXPECT_EQ(got.batch.frameWorkTiming->queued, 0);
  EXPECT_EQ(got.batch.clockWork, Batch::ClockWork::tick);
  rt.tick_async(6, std::nullopt, 3u, false, false, deliver);
  done.acquire();
  EXPECT_EQ(before_event, 1);
  EXPECT_EQ(got.batch.frameWorkTiming->capture, 3u);

  // Later calls: the door closes after the first, so the rest deliver held batches.
  std::vector<bool> held;
  std::binary_semaphore all(0);
  int ran = 0;
  rt.later({[&](Runtime& r) {
              ++ran;
              r.completions()->close();
              return Batch();
            },
            [&](Runtime&) {
              ++ran;
              return Batch();
            },
            [&](Runtime&) {
              ++ran;
              return Batch();
            }},
           [&](RuntimeCompletion c) {
             held.push_back(c.batch.held);
             if (held.size() == 3) all.release();
           });
  all.acquire();
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(held, (std::vector<bool>{false, true, true}));
  rt.frame_presented();
  EXPECT_EQ(last("frame_presented").runtime, rt.rt());
}

}  // namespace
}  // namespace front::core

namespace front::core {
namespace {

TEST_F(RuntimeTest, RouteLocationAndLaunchCalls) {
  Runtime rt({});
  host->script("/meetings/1");
  EXPECT_EQ(rt.url_location("orvanel://meeting/1"), "/meetings/1");
  host->script("");
  EXPECT_FALSE(rt.handler_location("web+x:1", "web+x", "/h?%s"));
  auto sent = last("handler_location").input;
  EXPECT_EQ(std::string(sent.begin(), sent.end()), std::string("web+x:1\0web+x\0/h?%s", 19));
  EXPECT_TRUE(rt.route_matches("/settings"));  // the fake accepts every module send
  EXPECT_FALSE(rt.route_entry_text("x"));
  auto count = host->call_count();
  EXPECT_FALSE(rt.route_beneath("-1"));
  EXPECT_EQ(host->call_count(), count);  // no hop for a key that does not parse
  host->script("Inbox");
  EXPECT_EQ(rt.route_beneath("4"), "Inbox");
  EXPECT_EQ(last("route_stack").numbers, std::vector<double>{4});
  host->script("");
  EXPECT_FALSE(rt.route_title());  // empty reply: absent

  rt.set_launch_window("main", true);
  EXPECT_EQ(last("set_launch_window").numbers, (std::vector<double>{4, 1, 0}));
  rt.restore_window_state({{"frame", "0 0 800 600"}});
  auto w = last("set_launch_window");
  EXPECT_EQ(std::string(w.input.begin(), w.input.end()), R"(main{"frame":"0 0 800 600"})");
  EXPECT_EQ(w.numbers, (std::vector<double>{4, 1, 23}));
  rt.set_layout_direction(std::nullopt);
  EXPECT_EQ(last("set_layout_direction").numbers, std::vector<double>{2});
  rt.set_route_flag(true);
  EXPECT_EQ(last("set_route_flag").numbers, std::vector<double>{1});

  std::string refused_location = "x";
  Owner::shared().perform_void([&] {
    Owner::shared().on_main([&] {
      refused_location = rt.url_location("a");
      rt.set_launch_window("other", false);
    });
  });
  EXPECT_EQ(refused_location, "");
  EXPECT_EQ(rt.launchWindowName, "main");  // a refused setter changes nothing
}

}  // namespace
}  // namespace front::core

namespace front::core {
namespace {

TEST_F(RuntimeTest, MainThreadCallsSendTheTopLayerFirst) {
  Runtime rt({});
  rt.frame(1, std::nullopt, false);
  auto calls = host->calls();
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[calls.size() - 2].entry, "set_top_layer");
  EXPECT_EQ(calls[calls.size() - 2].numbers, (std::vector<double>{0, static_cast<double>(0xFFFFFFFFu), 0, 0}));
  EXPECT_EQ(rt.entered, 1);
  rt.topLayer = [] {
    Runtime::TopLayerSnapshot s;
    s.frames.push_back({5, Rect{1, 2, 3, 4}, std::nullopt});
    s.modal = 0;
    return s;
  };
  rt.frame(2, std::nullopt, false);
  EXPECT_EQ(last("set_top_layer").numbers, (std::vector<double>{1, 0, 0, 0, 5, 1, 2, 3, 4}));
  // Off the main thread nothing is sent first.
  auto before = host->call_count();
  std::thread([&] { rt.frame(3, std::nullopt, false); }).join();
  EXPECT_EQ(host->call_count(), before + 1);
  rt.held = true;
  rt.frame(4, std::nullopt, false);
  EXPECT_EQ(rt.entered, 2);  // a held call is not counted
}

}  // namespace
}  // namespace front::core

namespace front::core {
namespace {

TEST_F(RuntimeTest, KitCalls) {
  Runtime rt({});
  rt.change(3, "hello", std::nullopt, 0);
  EXPECT_EQ(last("event").numbers[1], 1);
  rt.input(3, "hello", Runtime::Selection{2, 2, "none"}, 0);
  EXPECT_EQ(last("event").numbers[1], 40);
  auto text = last("event").input;
  EXPECT_EQ(std::string(text.begin(), text.end()), "2,2,none,hello");
  rt.field_select(3, {0, 5, "forward"}, "hello", 0);
  EXPECT_EQ(last("event").numbers[1], 42);
  rt.resize_box(4, 100.0, std::nullopt);
  auto rec = last("blocks").input;
  ASSERT_EQ(rec.size(), 24u);
  std::uint32_t words[6];
  std::memcpy(words, rec.data(), 24);
  EXPECT_EQ(words[0], 4u);
  EXPECT_EQ(words[1], 16u);
  EXPECT_EQ(words[2], std::bit_cast<std::uint32_t>(100.0f));
  EXPECT_EQ(words[3], 0x7FC00000u);  // no height
  rt.table_column_widths({{5, 80.0}, {6, std::nullopt}});
  EXPECT_EQ(last("blocks").input.size(), 48u);
  rt.segments("folded", 1, 2, {{0, 0, 10, -5}});
  auto seg = last("segments");
  EXPECT_EQ(seg.numbers, (std::vector<double>{1, 1, 2, 1}));
  double y = 0;
  std::memcpy(&y, seg.input.data() + 8, 8);
  EXPECT_EQ(y, -5);  // a negative height folded into the origin
}

}  // namespace
}  // namespace front::core
