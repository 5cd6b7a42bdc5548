// The UI snapshot and the meeting detail, pinned byte for byte by golden
// documents for a fixture data directory. Run with ORVANEL_UPDATE_GOLDEN=1 to
// rewrite the golden files after an intended change, then review the diff.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "orvanel/data/json/json.h"
#include "orvanel/data/store/snapshot.h"
#include "orvanel/data/store/tests/snapshot_fixture.h"
#include "orvanel/data/testing/tz_scope.h"

namespace orvanel::store {
namespace {

using testing_support::kClockMs;

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

// Pretty-printed with members in document order, the data directory's path
// replaced by "$DATA".
std::string readable(const std::string& compact, const std::filesystem::path& dir) {
  auto node = json::parse_node(compact);
  EXPECT_TRUE(node);
  std::string out;
  json::Writer w(out, true);
  std::function<void(const json::Node&)> put = [&](const json::Node& n) {
    switch (n.kind) {
      case json::Node::Kind::Null: w.null(); break;
      case json::Node::Kind::Bool: w.boolean(n.boolean); break;
      case json::Node::Kind::Unsigned: w.u64(n.u64); break;
      case json::Node::Kind::Signed: w.i64(n.i64); break;
      case json::Node::Kind::Float: w.f64(n.f64); break;
      case json::Node::Kind::String: w.string(n.string); break;
      case json::Node::Kind::Array:
        w.begin_array();
        for (const json::Node& i : n.items) put(i);
        w.end_array();
        break;
      case json::Node::Kind::Object:
        w.begin_object();
        for (const json::Member& m : n.members) {
          w.key(m.key);
          put(m.value);
        }
        w.end_object();
        break;
    }
  };
  if (node) put(*node);
  return replace_all(out, dir.string(), "$DATA") + "\n";
}

void check_golden(const std::string& name, const std::string& text) {
  const std::string path = std::string(ORV_TEST_DIR) + "/golden/" + name;
  if (std::getenv("ORVANEL_UPDATE_GOLDEN")) {
    std::ofstream(path, std::ios::binary) << text;
    return;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << "missing golden file " << path;
  std::stringstream want;
  want << in.rdbuf();
  EXPECT_EQ(text, want.str()) << name;
}

class SnapshotGolden : public ::testing::Test {
 protected:
  testing::TzScope tz{"UTC"};
  testing::TempDir dir;
  OrvanelStore store;
  void SetUp() override {
    testing_support::fill_fixture(dir.path());
    store = OrvanelStore::load(dir.path(), false);
  }
};

TEST_F(SnapshotGolden, IdleSnapshot) {
  AppSnapshot a = build_ui_snapshot(store, kClockMs, testing_support::fixed_environment());
  std::string text = to_json(a);
  auto parsed = json::parse_node(text);
  ASSERT_TRUE(parsed);
  ASSERT_EQ(parsed->members.size(), 101u);
  EXPECT_EQ(parsed->members.front().key, "menuBarIcon");
  EXPECT_EQ(parsed->members.back().key, "trayDismissNonce");
  check_golden("snapshot_idle.json", readable(text, dir.path()));
}

TEST_F(SnapshotGolden, RecordingSnapshotAndDetail) {
  // A call recording in progress, with live captions.
  records::Meeting live;
  live.id = testing::uuid("E5000000-0000-4000-8000-000000000005");
  live.title = "Zoom call";
  live.platform = "Zoom";
  live.kind = records::MeetingKind::Meeting;
  live.started_at = records::CfDate{testing_support::kNow - 492};
  live.lines = {records::Line{records::Speaker::Others, 3, "Can everyone see my screen?", "Ana"},
                records::Line{records::Speaker::Me, 9, "Yes, looks good.", std::nullopt}};
  store.upsert_meeting(live);
  store.live_meeting = live;
  store.recording = RecordingState::Recording;
  store.speaker_labels = {"Chris"};
  store.partial_others = "and the next slide shows revenue";
  store.partial_me = "ok";
  store.speaking_participant = "Chris";
  store.recording_level = 0.62;
  store.hotkey_state = HotkeyState::Held;
  store.command_mode = true;
  store.dictation_level = 1.5;
  store.live_caption = "export pdf";
  store.deleted_meeting = store.meetings.back();
  store.tray_dismissals = 3;
  AppSnapshot a = build_ui_snapshot(store, kClockMs, testing_support::fixed_environment());
  check_golden("snapshot_recording.json", readable(to_json(a), dir.path()));
  MeetingDetailView d = build_meeting_detail(store, "e5000000", kClockMs);
  check_golden("detail_recording.json", readable(to_json(d), dir.path()));
}

TEST_F(SnapshotGolden, MeetingDetail) {
  check_golden("detail_standup.json",
               readable(to_json(build_meeting_detail(store, "A1000000-0000-4000-8000-000000000001", kClockMs)),
                        dir.path()));
  check_golden("detail_interview.json", readable(to_json(build_meeting_detail(store, "b2", kClockMs)), dir.path()));
}

TEST_F(SnapshotGolden, DetailNotFound) {
  MeetingDetailView none = build_meeting_detail(store, "zz-not-an-id", kClockMs);
  EXPECT_EQ(none.id, "zz-not-an-id");
  EXPECT_FALSE(none.found);
  MeetingDetailView unknown = build_meeting_detail(store, "99999999-0000-4000-8000-000000000009", kClockMs);
  EXPECT_EQ(unknown.id, "99999999-0000-4000-8000-000000000009");
  EXPECT_FALSE(unknown.found);
  EXPECT_TRUE(unknown.title.empty() && unknown.transcriptLines.empty() && unknown.liveSubtitle.empty());
}

}  // namespace
}  // namespace orvanel::store

namespace orvanel::store {
namespace {

// Meetings that started at the same moment group their action items in
// identifier order, whatever their order in the list.
TEST(SnapshotGroups, EqualStartsInIdentifierOrder) {
  OrvanelStore s = OrvanelStore::make(true);
  const char* ids[] = {"BB000000-0000-4000-8000-000000000002", "AA000000-0000-4000-8000-000000000001",
                       "CC000000-0000-4000-8000-000000000003"};
  for (int i = 0; i < 3; ++i) {
    records::Meeting m;
    m.id = *records::UpperUuid::parse(ids[i]);
    m.title = std::string("M") + std::to_string(i);
    m.started_at = records::CfDate{i == 2 ? 900.0 : 1000.0};
    m.ended_at = records::CfDate{m.started_at.seconds + 60};
    m.summary = "## Action items\n- [ ] Me: task " + std::to_string(i) + "\n";
    s.meetings.push_back(std::move(m));
  }
  SnapshotEnv env;
  AppSnapshot a = build_ui_snapshot(s, kClockMs, env);
  ASSERT_EQ(a.groupsEveryoneByMeeting.size(), 3u);
  EXPECT_EQ(a.groupsEveryoneByMeeting[0].id, ids[1]);
  EXPECT_EQ(a.groupsEveryoneByMeeting[1].id, ids[0]);
  EXPECT_EQ(a.groupsEveryoneByMeeting[2].id, ids[2]);
  ASSERT_EQ(a.groupsMineByMeeting.size(), 3u);
  EXPECT_EQ(a.groupsMineByMeeting[0].items.front()->text, "task 1");
}

}  // namespace
}  // namespace orvanel::store
