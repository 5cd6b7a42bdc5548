#include <gtest/gtest.h>

#include "orvanel/data/notes/notes_library.h"
#include "orvanel/data/testing/notes_fixture.h"
#include "orvanel/data/testing/tz_scope.h"

namespace orvanel::notes {
namespace {

using testing::DataDir;
using testing::line;
using testing::meeting;
using testing::numbered_id;

std::vector<std::string> titles(const NotesResult<Page<MeetingSummary>>& page) {
  std::vector<std::string> out;
  EXPECT_TRUE(page) << (page ? "" : page.error());
  if (page) {
    for (const MeetingSummary& s : page->items)
      out.push_back(s.title);
  }
  return out;
}

class NotesQueries : public ::testing::Test {
 protected:
  void SetUp() override {
    records::Meeting a = meeting(numbered_id(1), "Budget", 795'000'000);  // 2026-03-12T09:20:00Z
    a.platform = "Microsoft Teams";
    a.folder = "Finance";
    a.starred = true;
    a.lines = {line("hello", "Ana Lima")};
    a.summary = "- [ ] Ben: send forecast\n- [x] Me: book room\n- [ ] no owner here";
    records::Meeting b = meeting(numbered_id(2), "Voice note", 795'100'000);
    b.kind = records::MeetingKind::Note;
    b.platform = "";
    records::Meeting c = meeting(numbered_id(3), "Recording", 795'200'000);
    c.ended_at.reset();
    c.participants = std::vector<std::string>{"Zoë"};
    for (const records::Meeting& m : {a, b, c})
      dir.write(m);
  }
  DataDir dir;
  NotesLibrary lib{dir.path()};
};

TEST_F(NotesQueries, MeetingFilters) {
  EXPECT_EQ(titles(lib.list({})), (std::vector<std::string>{"Recording", "Voice note", "Budget"}));
  EXPECT_EQ(titles(lib.list({.kind = "note"})), (std::vector<std::string>{"Voice note"}));
  EXPECT_EQ(titles(lib.list({.kind = "meeting"})),
            (std::vector<std::string>{"Recording", "Budget"}));
  EXPECT_EQ(titles(lib.list({.status = MeetingStatus::recording})),
            (std::vector<std::string>{"Recording"}));
  EXPECT_EQ(titles(lib.list({.participant = "ana"})), (std::vector<std::string>{"Budget"}));
  EXPECT_EQ(titles(lib.list({.participant = "ZOE"})), (std::vector<std::string>{"Recording"}));
  EXPECT_EQ(titles(lib.list({.platform = "teams"})), (std::vector<std::string>{"Budget"}));
  EXPECT_EQ(titles(lib.list({.folder = "FINANCE"})), (std::vector<std::string>{"Budget"}));
  EXPECT_EQ(titles(lib.list({.folder = "Fin"})), (std::vector<std::string>{}));
  EXPECT_EQ(titles(lib.list({.starred = false})),
            (std::vector<std::string>{"Recording", "Voice note"}));
}

TEST_F(NotesQueries, DateFiltersUseLocalDays) {
  testing::TzScope tz("UTC");
  // 795'100'000 is 2026-03-13T13:06:40Z.
  EXPECT_EQ(titles(lib.list({.after = "2026-03-13", .before = "2026-03-13"})),
            (std::vector<std::string>{"Voice note"}));
  EXPECT_EQ(titles(lib.list({.before = "2026-03-13T13:06:40Z"})),
            (std::vector<std::string>{"Budget"}));
  EXPECT_EQ(
      lib.list({.after = "last week"}).error(),
      "`after` must be a date like 2026-03-14 or 2026-03-14T09:30:00-07:00, not 'last week'.");
}

TEST_F(NotesQueries, Paging) {
  auto page = lib.list({.limit = 0});
  ASSERT_TRUE(page);
  EXPECT_EQ(page->items.size(), 1u);
  EXPECT_EQ(page->next_offset, 1u);
  page = lib.list({.limit = 500, .offset = -3});
  EXPECT_EQ(page->items.size(), 3u);
  EXPECT_EQ(page->offset, 0u);
  EXPECT_FALSE(page->next_offset);
  page = lib.list({.offset = 10});
  EXPECT_TRUE(page->items.empty());
  EXPECT_EQ(page->offset, 3u);
  EXPECT_EQ(page->total, 3u);
}

TEST_F(NotesQueries, ActionItems) {
  auto items = [&](ToolArguments args) {
    std::vector<std::string> out;
    auto page = lib.action_items(args);
    EXPECT_TRUE(page) << (page ? "" : page.error());
    if (page) {
      for (const McpActionItem& i : page->items)
        out.push_back(i.owner.value_or("-") + ":" + i.text);
    }
    return out;
  };
  EXPECT_EQ(items({}), (std::vector<std::string>{"Ben:send forecast", "-:no owner here"}));
  EXPECT_EQ(items({.state = ActionItemState::done}), (std::vector<std::string>{"Me:book room"}));
  EXPECT_EQ(items({.state = ActionItemState::all}).size(), 3u);
  EXPECT_EQ(items({.owner = "unassigned"}), (std::vector<std::string>{"-:no owner here"}));
  // The meeting id wins over every meeting filter.
  EXPECT_EQ(items({.starred = false, .meeting_id = numbered_id(1).as_upper_string()}).size(), 2u);
  EXPECT_EQ(lib.action_items({.meeting_id = "short"}).error(),
            "Meeting id 'short' is too short; use at least 8 characters.");
}

TEST_F(NotesQueries, TranscriptPages) {
  records::Meeting m = meeting(numbered_id(9), "Long", 1);
  for (int i = 0; i < 450; ++i)
    m.lines.push_back(line("line " + std::to_string(i)));
  dir.write(m);
  std::string id = numbered_id(9).as_upper_string();
  auto detail = lib.meeting({.id = id, .include_transcript = true});
  ASSERT_TRUE(detail);
  EXPECT_EQ(detail->transcript->lines.size(), 200u);
  EXPECT_EQ(detail->transcript->next_offset, 200u);
  EXPECT_EQ(detail->transcript->lines[0], "[00:00] Others: line 0");
  detail = lib.meeting({.id = id, .include_transcript = true, .transcript_offset = 400});
  EXPECT_EQ(detail->transcript->lines.size(), 50u);
  EXPECT_FALSE(detail->transcript->next_offset);
  detail = lib.meeting({.id = id, .include_transcript = true, .transcript_limit = 5000});
  EXPECT_EQ(detail->transcript->lines.size(), 450u);
  detail = lib.meeting({.id = id});
  EXPECT_FALSE(detail->transcript);
  EXPECT_FALSE(detail->notes);
  EXPECT_EQ(lib.meeting({}).error(), "`id` is required.");
}

TEST_F(NotesQueries, DictationsAreCachedByStamp) {
  EXPECT_EQ(lib.dictations({})->total, 0u);
  std::filesystem::path history = dir.path() / "history.json";
  auto write = [&](std::string_view app) {
    std::vector<records::HistoryEntry> entries = {
        {numbered_id(1), records::CfDate{100}, std::string(app), "raw one", std::nullopt,
         std::nullopt},
        {numbered_id(2), records::CfDate{200}, "Slack", "raw two", "Text two", "oops"},
    };
    ASSERT_TRUE(base::write_file_atomic(history, *encode_history_json(entries)));
    DataDir::set_mtime(history, 1'700'000'000);
  };
  write("Mail");
  auto page = lib.dictations({});
  ASSERT_TRUE(page);
  ASSERT_EQ(page->items.size(), 2u);
  EXPECT_EQ(page->items[0].text, "Text two");
  EXPECT_EQ(page->items[0].error, "oops");
  EXPECT_EQ(page->items[1].text, "raw one");
  EXPECT_FALSE(page->unreadable_files);
  EXPECT_EQ(lib.dictations({.app = "MAIL"})->total, 1u);
  EXPECT_EQ(lib.dictations({.query = "TWO"})->total, 1u);

  write("Note");  // same size, same time: the cached entries stand
  EXPECT_EQ(lib.dictations({.app = "mail"})->total, 1u);
  DataDir::set_mtime(history, 1'700'000'005);
  EXPECT_EQ(lib.dictations({.app = "mail"})->total, 0u);

  ASSERT_TRUE(base::write_file_atomic(history, "[{\"date\":1,\"app\":\"x\"}]"));
  EXPECT_EQ(lib.dictations({}).error(), "Dictation history is unreadable: missing raw");
  std::filesystem::remove(history);
  std::filesystem::create_directory(history);
  EXPECT_EQ(lib.dictations({}).error(), "Dictation history is unreadable: Is a directory");
}

TEST_F(NotesQueries, BriefAndResources) {
  testing::TzScope tz("UTC");
  auto brief = lib.brief("Ben", std::nullopt);
  ASSERT_TRUE(brief);
  EXPECT_EQ(*brief,
            "I have a meeting with Ben coming up. Brief me: who they are to me, what we discussed "
            "recently, decisions made, what I owe them and they owe me, open questions, and what "
            "to raise. Cite meetings by title and date. Use the Orvanel tools (search_notes, "
            "get_meeting) if you need more detail.\n\nOrvanel has no meetings with Ben by name. "
            "Try search_notes with other spellings or topics.");
  brief = lib.brief("ana", "budget");
  ASSERT_TRUE(brief);
  EXPECT_TRUE(brief->starts_with("I have a meeting with ana about budget coming up."));
  EXPECT_NE(
      brief->find("## Recent meetings with ana (1 total)\n\n### Budget \u2014 "
                  "2026-03-12T09:20:00Z (id 4F1A2B3C-0000-4000-8000-000000000001)\n\n- [ ] Ben"),
      std::string::npos);
  EXPECT_TRUE(brief->ends_with(
      "## Open action items\n\n- Ben: send forecast (Budget, 2026-03-12T09:20:00Z)\n"
      "- Unassigned: no owner here (Budget, 2026-03-12T09:20:00Z)"))
      << *brief;

  auto summaries = lib.summaries();
  ASSERT_TRUE(summaries);
  EXPECT_EQ(summaries->size(), 3u);
  auto md = lib.markdown("orvanel://meeting/" + numbered_id(2).as_upper_string());
  ASSERT_TRUE(md);
  EXPECT_EQ(*md, "# Voice note\n\n## Transcript\n\n");
}

// Meeting files that cannot be read are reported on every notes page, five
// by name and the rest counted, but never on a dictations page.
TEST(NotesQueriesUnreadable, ListedOnMeetingPagesOnly) {
  DataDir dir;
  dir.write(meeting(numbered_id(1), "Good", 1));
  for (int i = 2; i <= 8; ++i)
    dir.write_raw(numbered_id(i).as_upper_string() + ".json", "{");
  NotesLibrary lib(dir.path());
  auto list = lib.list({});
  ASSERT_TRUE(list) << list.error();
  ASSERT_TRUE(list->unreadable_files);
  const std::vector<std::string>& files = *list->unreadable_files;
  ASSERT_EQ(files.size(), 6u);
  EXPECT_TRUE(files[0].starts_with(numbered_id(2).as_upper_string() + ".json: ")) << files[0];
  EXPECT_TRUE(files[4].starts_with(numbered_id(6).as_upper_string() + ".json: ")) << files[4];
  EXPECT_EQ(files[5], "\u2026and 2 more");
  EXPECT_EQ(lib.action_items({})->unreadable_files, files);
  EXPECT_EQ(lib.search({.query = "good", .mode = SearchMode::lexical})->unreadable_files, files);
  EXPECT_FALSE(lib.dictations({})->unreadable_files);
}

TEST(NotesQueriesPaging, FortyFiveMeetingsInPagesOfTwenty) {
  DataDir dir;
  for (int i = 0; i < 45; ++i)
    dir.write(meeting(numbered_id(i), "M" + std::to_string(i), i * 100.0));
  NotesLibrary lib(dir.path());
  auto page = lib.list({});
  ASSERT_TRUE(page);
  EXPECT_EQ(page->items.size(), 20u);
  EXPECT_EQ(page->next_offset, 20u);
  EXPECT_EQ(page->total, 45u);
  EXPECT_EQ(page->items[0].title, "M44");
  page = lib.list({.offset = 40});
  EXPECT_EQ(page->items.size(), 5u);
  EXPECT_FALSE(page->next_offset);
  EXPECT_EQ(lib.list({.limit = 500})->items.size(), 45u);
  EXPECT_EQ(lib.list({.after = "yesterday"}).error(),
            "`after` must be a date like 2026-03-14 or 2026-03-14T09:30:00-07:00, not "
            "'yesterday'.");
}

// Five recent meetings with their notes cut to 2500 characters, then at most
// 20 open items: those of the matching meetings first, then the person's own
// items elsewhere, each item once.
TEST(NotesQueriesBrief, LimitsOrderAndRepeats) {
  testing::TzScope tz("UTC");
  DataDir dir;
  for (int i = 0; i < 7; ++i) {
    records::Meeting m = meeting(numbered_id(i), "Sync " + std::to_string(i), 1000.0 * (i + 1));
    m.participants = std::vector<std::string>{"Anna"};
    std::string notes;
    for (int k = 0; k < 3; ++k)
      notes += "- [ ] Anna: task " + std::to_string(i) + "." + std::to_string(k) + "\n";
    m.summary = notes;
    dir.write(m);
  }
  records::Meeting other = meeting(numbered_id(20), "Planning", 100);
  other.summary = "- [ ] Anna Bell: elsewhere\n" + std::string(3000, 'x');
  dir.write(other);
  records::Meeting chat = meeting(numbered_id(22), "Chat with Bell", 10);
  chat.summary = "- [ ] Bell: reply\n- [x] Bell: done already";
  dir.write(chat);
  records::Meeting noted = meeting(numbered_id(21), "Long notes with anna", 50);
  noted.summary = std::string(2400, 'a') + std::string(200, 'b');
  dir.write(noted);
  NotesLibrary lib(dir.path());
  auto brief = lib.brief("anna", std::nullopt);
  ASSERT_TRUE(brief) << brief.error();
  EXPECT_NE(brief->find("## Recent meetings with anna (8 total)\n\n### Sync 6 \u2014 "),
            std::string::npos);
  EXPECT_NE(brief->find("### Sync 2 \u2014"), std::string::npos);
  EXPECT_EQ(brief->find("### Sync 1 \u2014"), std::string::npos);
  EXPECT_EQ(brief->find("Long notes"), std::string::npos);
  std::size_t items = brief->find("## Open action items\n\n");
  ASSERT_NE(items, std::string::npos);
  std::string list = brief->substr(items + 22);
  EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 19);
  EXPECT_TRUE(list.starts_with("- Anna: task 6.0 (Sync 6, ")) << list;
  EXPECT_EQ(list.find("elsewhere"), std::string::npos);  // beyond the first 20
  EXPECT_FALSE(list.ends_with("\n"));

  // With fewer matching items the person's items elsewhere follow, once.
  brief = lib.brief("Long notes", std::nullopt);
  ASSERT_TRUE(brief);
  EXPECT_NE(brief->find("\n\n" + std::string(2400, 'a') + std::string(100, 'b') + "\n\n"),
            std::string::npos);
  EXPECT_EQ(brief->find(std::string(101, 'b')), std::string::npos);
  auto by_owner = lib.brief("bell", std::nullopt);
  ASSERT_TRUE(by_owner);
  EXPECT_TRUE(by_owner->ends_with(
      "## Open action items\n\n- Bell: reply (Chat with Bell, 2001-01-01T00:00:10Z)\n"
      "- Anna Bell: elsewhere (Planning, 2001-01-01T00:01:40Z)"))
      << *by_owner;
}

}  // namespace
}  // namespace orvanel::notes
