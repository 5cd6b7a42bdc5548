// Orvanel's compiled plan rendered headless by the runtime's instance work,
// once per route, over fixture snapshot and meeting detail values standing in
// for the data object's answers. The view operations of each route are
// compared with a golden file (ORV_UPDATE_GOLDEN=1 rewrites it; read the
// diff).

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "plan/plan.h"
#include "plan/value.h"
#include "plan/value_bytes.h"
#include "runner/instance/instance.h"
#include "runner/instance/sites.h"
#include "runner/instance/view_ops.h"
#include "runner/plan_index/plan_index.h"
#include "runner/resources/columns.h"
#include "runner/vm/held.h"

namespace {

constexpr std::string_view kAppIdentity = "studio.tallowmarrick.orvanel";

using plan::Value;

std::vector<std::uint8_t> read_bytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string text_of(const plan::Plan& p, plan::StrId id) { return std::string(p.strings.get(id).value_or("?")); }

// Builds fixture values by field name over the plan's own record types.
class Fixture {
 public:
  explicit Fixture(const plan::Plan& p) : p_(p) {}

  std::uint32_t type(std::string_view name) const {
    for (std::uint32_t t = 0; t < p_.types.size(); ++t)
      if (p_.types[t].kind == plan::TypeKind::Record && text_of(p_, p_.types[t].name) == name) return t;
    ADD_FAILURE() << "no record type " << name;
    return 0;
  }
  // The type's plain value: 0, false, "", none, [], records of those.
  Value zero(std::uint32_t t) const {
    const plan::TypeRow& r = p_.types[t];
    switch (r.kind) {
      case plan::TypeKind::Number: return Value::number(0);
      case plan::TypeKind::Bool: return Value::boolean(false);
      case plan::TypeKind::Text: return plan::text_value("");
      case plan::TypeKind::Unit: return Value::unit();
      case plan::TypeKind::Option: return Value::none();
      case plan::TypeKind::List: return plan::list_value({});
      case plan::TypeKind::Record: {
        std::vector<Value> fields;
        for (std::uint32_t f = 0; f < r.fields.count; ++f)
          fields.push_back(zero(p_.fields[r.fields.first + f].ty));
        return plan::record_value(std::move(fields));
      }
    }
    return Value::unit();
  }
  // A record of type `name`: plain values but for the fields given.
  Value record(std::string_view name, std::vector<std::pair<std::string_view, Value>> given) const {
    const std::uint32_t t = type(name);
    const plan::TypeRow& r = p_.types[t];
    std::vector<Value> fields;
    for (std::uint32_t f = 0; f < r.fields.count; ++f) {
      const plan::FieldRow& field = p_.fields[r.fields.first + f];
      Value v = zero(field.ty);
      for (const auto& [n, value] : given)
        if (text_of(p_, field.name) == n) v = value;
      fields.push_back(std::move(v));
    }
    for (const auto& [n, value] : given) {
      bool found = false;
      for (std::uint32_t f = 0; f < r.fields.count; ++f)
        found = found || text_of(p_, p_.fields[r.fields.first + f].name) == n;
      EXPECT_TRUE(found) << name << " has no field " << n;
    }
    return plan::record_value(std::move(fields));
  }

 private:
  const plan::Plan& p_;
};

Value text(std::string_view s) { return plan::text_value(s); }
Value list(std::vector<Value> items) { return plan::list_value(std::move(items)); }

struct Route {
  std::string_view name;
  std::string_view meeting_id;
  // The settings window open and the pill and the overlay panel shown.
  bool panels = false;
};

// One route's first render: the derived route and meeting id settled as the
// router would leave them, the two data reads answered with the fixtures.
std::string render(const std::vector<std::uint8_t>& image, const Route& route) {
  auto read = plan::read_plan(plan::Bytes(image), kAppIdentity);
  if (!read) {
    ADD_FAILURE() << plan::error_text(read.error());
    return {};
  }
  runner::InstanceRunner r(std::make_shared<runner::plan_index::PlanHolder>(std::move(*read)));
  const plan::Plan& p = r.plan();
  const Fixture fx(p);
  const Value meeting_row = fx.record("MeetingRowView", {{"id", text("M1")},
                                                         {"title", text("Weekly sync")},
                                                         {"meta", text("Today · 32 min · 4 people")},
                                                         {"isStarred", Value::boolean(true)},
                                                         {"summaryLine", text("Ship on Friday.")}});
  const Value note_row = fx.record("MeetingRowView", {{"id", text("M2")},
                                                      {"title", text("Voice note")},
                                                      {"meta", text("Yesterday · 2 min")},
                                                      {"flag", text("needs notes")}});
  const Value item = fx.record("ActionItemView", {{"id", text("M1#3")},
                                                  {"meetingId", text("M1")},
                                                  {"meetingTitle", text("Weekly sync")},
                                                  {"meetingDateRelative", text("today")},
                                                  {"line", Value::number(3)},
                                                  {"text", text("Send the notes")},
                                                  {"ownerLabel", text("Me")}});
  const Value snap = fx.record(
      "AppSnapshot",
      {{"greeting", text("Good morning")},
       {"todayLabel", text("Friday, 18 December")},
       {"allPermissionsGranted", Value::boolean(true)},
       {"recorderState", text("idle")},
       {"recordCardTitle", text("Take a note")},
       {"recordCardSubtitle", text("Record yourself or a call")},
       {"recordButtonTitle", text("Record")},
       {"meetingsCount", Value::number(2)},
       {"openActionsCount", Value::number(1)},
       {"wordsDictatedToday", text("120 words")},
       {"homeActionItems", list({item})},
       {"homeRecentMeetings", list({meeting_row})},
       {"meetings", list({meeting_row, note_row})},
       {"starredMeetings", list({meeting_row})},
       {"groupsMineByMeeting",
        list({fx.record("ActionItemGroupView", {{"id", text("M1")},
                                                {"title", text("Weekly sync")},
                                                {"meetingId", text("M1")},
                                                {"items", list({item})}})})},
       {"trayStatusLabel", text("Ready")},
       {"playSounds", Value::boolean(true)},
       {"meetingMode", text("ask")},
       {"agents", list({fx.record("AgentRowView", {{"id", text("claude-code")},
                                                   {"name", text("Claude Code")},
                                                   {"statusLabel", text("Not installed")},
                                                   {"canInstall", Value::boolean(true)},
                                                   {"installLabel", text("Install")}})})},
       {"overlay", fx.record("OverlayStateView", {{"visible", Value::boolean(route.panels)},
                                                  {"partial", text("send the notes to")},
                                                  {"options", list({text("Ann"), text("Ben")})}})},
       {"pill", fx.record("PillStateView", {{"visible", Value::boolean(route.panels)},
                                            {"dock", text("top")},
                                            {"title", text("Weekly sync")},
                                            {"elapsed", text("12:04")},
                                            {"bar2", Value::number(0.5)}})}});
  const Value detail =
      route.meeting_id.empty()
          ? fx.record("MeetingDetailView", {})
          : fx.record("MeetingDetailView",
                      {{"id", text(route.meeting_id)},
                       {"found", Value::boolean(true)},
                       {"title", text("Weekly sync")},
                       {"whenLabel", text("Today at 9:00 AM")},
                       {"hasNotes", Value::boolean(true)},
                       {"participants", list({fx.record("ParticipantChipView",
                                                        {{"name", text("Ann")}, {"initials", text("A")}})})},
                       {"sections", list({fx.record(
                                        "NotesSectionView",
                                        {{"title", text("Action items")},
                                         {"kind", text("actions")},
                                         {"totalTasks", Value::number(1)},
                                         {"entries", list({fx.record("NotesEntryView",
                                                                     {{"id", text("3")},
                                                                      {"entryKind", text("task")},
                                                                      {"text", text("Send the notes")},
                                                                      {"ownerLabel", text("Me")}})})}})})},
                       {"transcriptLines", list({fx.record("TranscriptLineView",
                                                           {{"label", text("Ann")},
                                                            {"timestamp", text("00:05")},
                                                            {"text", text("Let's start.")}})})}});

  // Slots at their initial values, as the plan writes them; the derived
  // route and meeting id as the router leaves them.
  r.values.slots.resize(p.slots.size());
  for (std::uint32_t i = 0; i < p.slots.size(); ++i) {
    const std::string name = text_of(p, p.slots[i].name);
    Value& v = r.values.slots[i];
    if (name == "nav") v = fx.record("Router", {{"next", Value::number(1)}});
    else if (name == "clock") v = Value::number(0);
    else if (name == "lastReply") v = Value::none();
    else if (name == "section") v = text("home");
    else if (name == "settingsOpen") v = Value::boolean(route.panels);
    else if (name == "settingsTab") v = text(route.panels ? "agents" : "commands");
    else if (name == "actionFilter") v = text("mine");
    else if (name == "actionGrouping") v = text("meeting");
    else ADD_FAILURE() << "no fixture value for slot " << name;
  }
  r.values.derives.resize(p.derives.size(), Value::absent());
  for (std::uint32_t i = 0; i < p.derives.size(); ++i) {
    const std::string name = text_of(p, p.derives[i].name);
    if (name == "routeName") r.values.derives[i] = text(route.name);
    else if (name == "meetingId") r.values.derives[i] = text(route.meeting_id);
    else ADD_FAILURE() << "no fixture value for derive " << name;
  }
  runner::ResourceColumns columns;
  for (const plan::ResourceRow& row : p.resources) {
    auto held = std::make_shared<runner::HeldValue>();
    held->value = text_of(p, row.name) == "snap" ? snap : detail;
    columns.value.push_back(held);
    columns.pending.push_back(0);
    columns.current.push_back(1);
    columns.failed.push_back(0);
    columns.failure.emplace_back();
    columns.mark.push_back(0);
  }
  r.hooks.resources = &columns;
  auto built = runner::build_view(r);
  if (!built) {
    ADD_FAILURE() << "route " << route.name << ": " << built.error().text;
    return {};
  }
  std::string out = "== route " + std::string(route.name) + (route.panels ? " with the panels" : "") + "\n";
  for (const runner::ViewOp& op : r.out.ops)
    out += runner::view_op_text(op) + "\n";
  for (const std::string& w : r.out.warnings)
    out += "warning: " + w + "\n";
  return out;
}

TEST(OrvanelRender, EachRouteRendersHeadless) {
  const auto bytes = read_bytes(ORV_UI_IMAGE);
  auto p = plan::read_plan(plan::Bytes(bytes), kAppIdentity);
  ASSERT_TRUE(p.has_value()) << plan::error_text(p.error());
  std::string log;
  for (const Route& route :
       {Route{"home", ""}, Route{"meetings", ""}, Route{"meeting", "M1"}, Route{"home", "", true}})
    log += render(bytes, route);
  ASSERT_FALSE(log.empty());
  const std::string golden_path = std::string(ORV_TEST_DIR) + "/golden/render.txt";
  if (std::getenv("ORV_UPDATE_GOLDEN")) std::ofstream(golden_path) << log;
  std::ifstream in(golden_path);
  ASSERT_TRUE(in) << golden_path;
  std::stringstream golden;
  golden << in.rdbuf();
  EXPECT_EQ(log, golden.str());
}

}  // namespace
