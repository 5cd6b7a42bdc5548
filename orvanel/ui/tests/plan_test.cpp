// The plan image compiled from orvanel.orvplan at build time.

#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "plan/compiler/compiler.h"
#include "plan/opcodes.h"
#include "plan/plan.h"
#include "runner/record/runner.h"

namespace {

constexpr std::string_view kAppIdentity = "studio.tallowmarrick.orvanel";

std::vector<std::uint8_t> read_bytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const plan::TypeRow* type_named(const plan::Plan& p, std::string_view name) {
  for (const plan::TypeRow& t : p.types)
    if (p.strings.get(t.name) == std::optional<std::string_view>(name)) return &t;
  return nullptr;
}

const plan::SourceRow* source_named(const plan::Plan& p, std::string_view name) {
  for (const plan::SourceRow& s : p.sources)
    if (p.strings.get(s.name) == std::optional<std::string_view>(name)) return &s;
  return nullptr;
}

// The image reads back in borrowed mode with full validation under the app's
// identity, with the header facts the host checks and one root.
TEST(OrvanelPlan, ImageReadsBackBorrowed) {
  auto bytes = std::make_shared<const std::vector<std::uint8_t>>(read_bytes(ORV_UI_IMAGE));
  ASSERT_FALSE(bytes->empty()) << "no image at " << ORV_UI_IMAGE;
  auto p = plan::read_plan(plan::PlanBacking::shared(bytes), kAppIdentity);
  ASSERT_TRUE(p.has_value()) << plan::error_text(p.error());
  EXPECT_EQ(p->app_id, kAppIdentity);
  EXPECT_EQ(p->kernel_schema, runner::kKernelSchemaDigest);
  int roots = 0;
  for (std::uint32_t n = 0; n < p->nodes.size(); ++n) {
    const plan::NodeRow row = p->nodes[n];
    if (!row.parent && !row.arm) ++roots;
  }
  EXPECT_EQ(roots, 1);
  EXPECT_FALSE(plan::read_plan(plan::PlanBacking::shared(bytes), std::string_view("other")).has_value());
}

// The record types keep the field counts the data object answers with, and
// the data reads and the action path have the shapes it serves.
TEST(OrvanelPlan, RecordsAndSources) {
  const auto bytes = read_bytes(ORV_UI_IMAGE);
  auto p = plan::read_plan(plan::Bytes(bytes), kAppIdentity);
  ASSERT_TRUE(p.has_value()) << plan::error_text(p.error());
  const struct {
    std::string_view name;
    std::uint32_t fields;
  } records[] = {{"AppSnapshot", 101},       {"MeetingDetailView", 23}, {"MeetingRowView", 16},
                 {"ActionItemView", 13},     {"ActionItemGroupView", 6}, {"VoiceCommandView", 17},
                 {"OverlayStateView", 19},   {"PillStateView", 16},     {"ActionReply", 4}};
  for (const auto& r : records) {
    SCOPED_TRACE(r.name);
    const plan::TypeRow* t = type_named(*p, r.name);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->fields.count, r.fields);
  }
  const struct {
    std::string_view name;
    std::uint32_t params;
  } sources[] = {{"loadSnapshot", 1}, {"loadMeetingDetail", 2}, {"dispatchAction", 5}};
  for (const auto& s : sources) {
    SCOPED_TRACE(s.name);
    const plan::SourceRow* row = source_named(*p, s.name);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->params.count, s.params);
  }
  // The two data object reads carry one context argument.
  ASSERT_EQ(p->resources.size(), 2u);
  for (const plan::ResourceRow& r : p->resources) {
    SCOPED_TRACE(std::string(p->strings.get(r.name).value_or("?")));
    EXPECT_EQ(r.context, 1);
  }
  ASSERT_EQ(p->timers.size(), 1u);
  EXPECT_EQ(p->strings.get(p->timers[0].name), std::optional<std::string_view>("liveTimer"));
  EXPECT_EQ(p->strings.get(p->actions[p->timers[0].action].name),
            std::optional<std::string_view>("tickClock"));
}

// The meeting route is the router's: its slot is the header's router, the
// routes nest the meeting under the meetings, and the meeting detail is read
// for the id the top entry carries.
TEST(OrvanelPlan, MeetingRouteReadsTheDetail) {
  const auto bytes = read_bytes(ORV_UI_IMAGE);
  auto p = plan::read_plan(plan::Bytes(bytes), kAppIdentity);
  ASSERT_TRUE(p.has_value()) << plan::error_text(p.error());
  ASSERT_TRUE(p->router.has_value());
  EXPECT_EQ(p->strings.get(p->slots[*p->router].name), std::optional<std::string_view>("nav"));
  auto text = [&](plan::StrId id) { return std::string(p->strings.get(id).value_or("?")); };
  std::vector<std::string> routes;
  for (const plan::RouteRow& r : p->routes)
    routes.push_back(text(r.name) + " " + text(r.pattern) + (r.parent ? " <" + text(p->routes[*r.parent].name) : ""));
  EXPECT_EQ(routes, (std::vector<std::string>{"home /", "meetings /meetings", "meeting /meetings/:id <meetings"}));
  // The detail's first argument is the derived meeting id, which reads the router.
  const plan::ResourceRow* detail = nullptr;
  for (const plan::ResourceRow& r : p->resources)
    if (text(r.name) == "detail") detail = &r;
  ASSERT_NE(detail, nullptr);
  EXPECT_EQ(text(detail->source), "loadMeetingDetail");
  const plan::CodeRange arg = p->args[detail->args.first].expr;
  const auto code = p->code.bytes().subspan(arg.start, arg.length);
  ASSERT_EQ(code.size(), 6u);
  ASSERT_EQ(code[0], static_cast<std::uint8_t>(plan::Opcode::LoadDerive));
  const std::uint32_t derive = code[1] | code[2] << 8 | code[3] << 16 | static_cast<std::uint32_t>(code[4]) << 24;
  EXPECT_EQ(text(p->derives[derive].name), "meetingId");
}

// The surfaces the host shows: the main window, the settings window, the tray,
// the pill and the overlay panel.
TEST(OrvanelPlan, Surfaces) {
  const auto bytes = read_bytes(ORV_UI_IMAGE);
  auto p = plan::read_plan(plan::Bytes(bytes), kAppIdentity);
  ASSERT_TRUE(p.has_value()) << plan::error_text(p.error());
  std::vector<std::string> names;
  for (const plan::SurfaceRow& s : p->surfaces)
    names.emplace_back(p->strings.get(s.name).value_or("?"));
  EXPECT_EQ(names, (std::vector<std::string>{"main", "settings", "tray", "pill", "overlay"}));
}

// The theme declares the 90 tokens native drawing code asks for, each once,
// from "speaker.me" to "pill.shadow".
TEST(OrvanelPlan, ThemeTokens) {
  const auto bytes = read_bytes(ORV_UI_IMAGE);
  auto p = plan::read_plan(plan::Bytes(bytes), kAppIdentity);
  ASSERT_TRUE(p.has_value()) << plan::error_text(p.error());
  ASSERT_EQ(p->theme.size(), 90u);
  std::set<std::string_view> names;
  for (const plan::ThemeRow& row : p->theme)
    names.insert(p->strings.get(row.name).value_or(""));
  EXPECT_EQ(names.size(), 90u);
  EXPECT_EQ(p->strings.get(p->theme.front().name), std::optional<std::string_view>("speaker.me"));
  EXPECT_EQ(p->strings.get(p->theme.back().name), std::optional<std::string_view>("pill.shadow"));
}

// The image built into the tree is the one the sources compile to now.
TEST(OrvanelPlan, ImageMatchesItsSource) {
  const auto records = read_bytes(ORV_UI_RECORDS);
  const auto screens = read_bytes(ORV_UI_SOURCE);
  const std::string records_text(records.begin(), records.end());
  const std::string screens_text(screens.begin(), screens.end());
  const plan::compiler::SourceFile sources[] = {{"records.orvplan", records_text},
                                                {"orvanel.orvplan", screens_text}};
  auto compiled = plan::compiler::compile_plan(sources);
  ASSERT_TRUE(compiled.has_value()) << plan::compiler::format_error("", compiled.error());
  const auto bytes = read_bytes(ORV_UI_IMAGE);
  auto p = plan::read_plan(plan::Bytes(bytes), kAppIdentity);
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(plan::compiler::describe_plan(*p), plan::compiler::describe_plan(*compiled));
}

}  // namespace
