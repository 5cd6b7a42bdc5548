// Meeting references, folders, combining, export names and task references.

#include <gtest/gtest.h>

#include <filesystem>

#include "orvanel/data/records/meeting_file.h"
#include "orvanel/data/store/library.h"
#include "orvanel/data/testing/notes_fixture.h"
#include "orvanel/data/testing/tz_scope.h"

namespace orvanel::store {
namespace {

namespace fs = std::filesystem;
using records::Meeting;
using testing::line;
using testing::meeting;
using testing::numbered_id;
using testing::uuid;

OrvanelStore two_meetings() {
  OrvanelStore s = OrvanelStore::make(false);
  s.meetings.push_back(meeting(uuid("3F2A0000-0000-4000-8000-000000000002"), "Later", 2000));
  s.meetings.push_back(meeting(uuid("3F2A0000-0000-4000-8000-000000000001"), "Earlier", 1000));
  s.meetings.push_back(meeting(uuid("AB000000-0000-4000-8000-000000000003"), "Other", 500));
  return s;
}

TEST(MeetingReference, Resolution) {
  OrvanelStore s = two_meetings();
  const auto first = uuid("3F2A0000-0000-4000-8000-000000000002");
  const auto other = uuid("AB000000-0000-4000-8000-000000000003");
  const auto unknown = uuid("99999999-0000-4000-8000-000000000009");
  struct Case {
    const char* ref;
    Resolve how;
    std::optional<records::UpperUuid> want;
  };
  const Case cases[] = {
      {"", Resolve::FirstMatch, std::nullopt},
      {"   ", Resolve::FirstMatch, std::nullopt},
      {"99999999-0000-4000-8000-000000000009", Resolve::FirstMatch, unknown},
      {" 3f2a ", Resolve::FirstMatch, first},
      {"a", Resolve::FirstMatch, other},
      {"zz", Resolve::FirstMatch, std::nullopt},
      // Actions that delete: never a short or ambiguous prefix.
      {"a", Resolve::Unambiguous, std::nullopt},
      {"ab00", Resolve::Unambiguous, other},
      {"3F2A", Resolve::Unambiguous, std::nullopt},
      {"3F2A0000-0000-4000-8000-0000000000", Resolve::Unambiguous, std::nullopt},
      {"3F2A0000-0000-4000-8000-000000000001", Resolve::Unambiguous,
       uuid("3F2A0000-0000-4000-8000-000000000001")},
  };
  for (const Case& c : cases)
    EXPECT_EQ(find_meeting_id(s, c.ref, c.how), c.want) << "'" << c.ref << "'";

  s.live_meeting = meeting(uuid("3F2A9999-0000-4000-8000-000000000000"), "Live", 3000);
  EXPECT_EQ(find_meeting_id(s, "3f2a"), s.live_meeting->id);
  EXPECT_EQ(meeting_snapshot(s, s.live_meeting->id)->title, "Live");
}

TEST(Folders, AddRenameDedupAndFile) {
  testing::DataDir dir;
  OrvanelStore s = OrvanelStore::make(false);
  s.data_dir = dir.path();
  const fs::path file = dir.meetings() / "folders.json";
  add_folder(s, "  Work  ");
  add_folder(s, "");
  EXPECT_EQ(s.folders, std::vector<std::string>{"Work"});
  EXPECT_EQ(records::read_data_file(file).value_or(""), "[\"Work\"]");
  fs::remove(file);
  add_folder(s, "Work");  // unchanged: nothing written
  EXPECT_FALSE(fs::exists(file));

  s.folders = {"B", "C", "B", "B"};
  dedup_adjacent_folders(s);
  EXPECT_EQ(s.folders, (std::vector<std::string>{"B", "C", "B"}));
  remove_folder_name(s, "B");
  EXPECT_EQ(s.folders, std::vector<std::string>{"C"});
  EXPECT_EQ(encode_folders_json({"a\"b", "é"}), "[\"a\\\"b\",\"é\"]");
}

TEST(Combine, MergesIntoTheEarliestAndRemovesTheOthers) {
  testing::DataDir dir;
  OrvanelStore s = OrvanelStore::make(true);
  s.data_dir = dir.path();
  Meeting early = meeting(numbered_id(1), "Standup", 36000);
  early.lines = {line("hello", std::nullopt, 5)};
  early.participants = std::vector<std::string>{"Ben", "ana"};
  Meeting late = meeting(numbered_id(2), "Standup part 2", 36000 + 1800);
  late.lines = {line("again", std::nullopt, 12)};
  late.participants = std::vector<std::string>{"Ana"};
  late.starred = true;
  s.upsert_meeting(early);
  s.upsert_meeting(late);

  ActionReply r = op_combine_meetings(s, numbered_id(2).as_upper_string() + ",", numbered_id(1).as_upper_string());
  ASSERT_TRUE(r.success) << r.error;
  EXPECT_EQ(r.value, numbered_id(1).as_upper_string());
  ASSERT_EQ(s.meetings.size(), 1u);
  const Meeting& m = s.meetings[0];
  ASSERT_EQ(m.lines.size(), 2u);
  EXPECT_EQ(m.lines[1].start, 1812.0);
  EXPECT_EQ(m.participants, (std::vector<std::string>{"Ana", "Ben", "ana"}));
  EXPECT_EQ(m.starred, true);
  ASSERT_TRUE(m.summary);  // canned notes in automation runs
  EXPECT_NE(m.summary->find("- Reviewed transcript highlights (2 lines)."), std::string::npos);
  EXPECT_FALSE(fs::exists(records::meeting_file_path(dir.path(), numbered_id(2))));
  EXPECT_TRUE(fs::exists(records::meeting_file_path(dir.path(), numbered_id(1))));
}

TEST(Combine, Refusals) {
  OrvanelStore s = two_meetings();
  const std::string id = s.meetings[0].id.as_upper_string();
  EXPECT_EQ(op_combine_meetings(s, id + "," + id, "").error, "Select at least two meetings to combine.");
  EXPECT_EQ(op_combine_meetings(s, id, "nothing").error, "Select at least two meetings to combine.");
  // Short prefixes never pick meetings to delete.
  EXPECT_EQ(op_combine_meetings(s, "3,A", "").error, "Select at least two meetings to combine.");
  EXPECT_EQ(op_combine_meetings(s, id, "99999999-0000-4000-8000-000000000009").error,
            "Meetings not found.");
  s.recording = RecordingState::Recording;
  EXPECT_EQ(op_combine_meetings(s, id, s.meetings[1].id.as_upper_string()).error,
            "Cannot combine while recording or writing notes.");
  EXPECT_EQ(s.meetings.size(), 3u);
}

TEST(MergeMeetings, KindsEndsAndFolders) {
  Meeting a = meeting(numbered_id(1), "A", 0);
  Meeting b = meeting(numbered_id(2), "B", 10);
  a.kind = records::MeetingKind::Note;
  b.kind = records::MeetingKind::Note;
  a.ended_at.reset();
  b.folder = "Work";
  Meeting m = merge_meetings(a, b);
  EXPECT_EQ(m.kind, records::MeetingKind::Note);
  EXPECT_EQ(m.ended_at, b.ended_at);
  EXPECT_EQ(m.folder, "Work");
  EXPECT_FALSE(m.participants);
  b.kind.reset();
  EXPECT_EQ(merge_meetings(a, b).kind, records::MeetingKind::Note);  // absent is not "meeting"
  b.kind = records::MeetingKind::Meeting;
  EXPECT_EQ(merge_meetings(a, b).kind, records::MeetingKind::Meeting);
}

TEST(BeginNotes, NoLinesOrQueuedJob) {
  OrvanelStore s = OrvanelStore::make(false);
  s.recording = RecordingState::Recording;
  begin_notes(s, meeting(numbered_id(1), "Empty", 0));
  EXPECT_EQ(s.recording, RecordingState::Idle);
  EXPECT_EQ(s.meetings.at(0).summary_error, "Nothing was transcribed.");

  Meeting talk = meeting(numbered_id(2), "Talk", 10);
  talk.lines = {line("hi")};
  talk.summary_error = "old";
  begin_notes(s, talk);
  EXPECT_EQ(s.recording, RecordingState::Summarizing);
  ASSERT_TRUE(s.notes_job);
  EXPECT_EQ(s.notes_job->summary_cli, "claude");
  EXPECT_FALSE(s.notes_job->meeting.summary_error);
  EXPECT_EQ(s.live_meeting->id, numbered_id(2));
}

TEST(ExportFileName, UnsafeCharactersAndBlankTitles) {
  testing::TzScope tz("UTC");
  Meeting m = meeting(numbered_id(1), "Q1: plan/review", 0);
  EXPECT_EQ(export_file_name(m), "2001-01-01 Q1- plan-review.md");
  m.title = "  ";
  EXPECT_EQ(export_file_name(m), "2001-01-01 Meeting.md");
  m.title = "Café ünd *x*";
  EXPECT_EQ(export_file_name(m), "2001-01-01 Café ünd -x-.md");
}

TEST(TaskReference, Forms) {
  OrvanelStore s = two_meetings();
  const auto first = s.meetings[0].id;
  EXPECT_EQ(parse_task_reference(s, "3F2A", " 7 "), std::pair(first, std::uint64_t{7}));
  EXPECT_EQ(parse_task_reference(s, first.as_upper_string() + "-12", ""),
            std::pair(first, std::uint64_t{12}));
  EXPECT_EQ(parse_task_reference(s, "3F2A", "+4"), std::pair(first, std::uint64_t{4}));
  EXPECT_FALSE(parse_task_reference(s, "3F2A", "-3"));
  EXPECT_FALSE(parse_task_reference(s, "3F2A", "+"));
  EXPECT_FALSE(parse_task_reference(s, "3F2A-", ""));
  EXPECT_FALSE(parse_task_reference(s, "3F2A", "18446744073709551616"));
}

TEST(ParseBoolSetting, Words) {
  for (const char* t : {"1", "on", "YES", " TRUE "})
    EXPECT_TRUE(parse_bool_setting(t)) << t;
  for (const char* t : {"", "enabled", "0", "truee"})
    EXPECT_FALSE(parse_bool_setting(t)) << t;
}

}  // namespace
}  // namespace orvanel::store
