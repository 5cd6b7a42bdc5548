#include "orvanel/data/records/records.h"

#include <gtest/gtest.h>

#include <cmath>

namespace orvanel::records {
namespace {

Meeting base_meeting() {
  Meeting m;
  m.id = *UpperUuid::parse("4F1A2B3C-0000-4000-8000-000000000000");
  m.title = "Sync";
  m.platform = "Zoom";
  m.started_at = CfDate{100.0};
  return m;
}

TEST(MeetingJson, MinimalFileReadsWithFreshIdEachTime) {
  const std::string text = R"({"title":"T","platform":"P","startedAt":5})";
  auto a = parse_meeting_json(text);
  auto b = parse_meeting_json(text);
  ASSERT_TRUE(a) << a.error().text();
  ASSERT_TRUE(b);
  EXPECT_NE(a->id, b->id);
  EXPECT_TRUE(a->lines.empty());
  EXPECT_FALSE(a->ended_at || a->participants || a->summary || a->summary_error || a->kind ||
               a->starred || a->folder);
}

TEST(MeetingJson, ReaderFaults) {
  struct Case {
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {R"({"platform":"P","startedAt":5})", "missing field `title` at line 1 column 30"},
      {R"({"title":"T","startedAt":5})", "missing field `platform` at line 1 column 27"},
      {R"({"title":"T","platform":"P","title":"U","startedAt":5})",
       "duplicate field `title` at line 1 column 35"},
      {R"({"title":"T","platform":"P","startedAt":5,"kind":"call"})",
       "unknown variant `call`, expected `meeting` or `note` at line 1 column 55"},
      {R"({"title":"T","platform":"P","startedAt":5,"kind":"Meeting"})",
       "unknown variant `Meeting`, expected `meeting` or `note` at line 1 column 58"},
      {R"({"title":"T","platform":"P","startedAt":null})",
       "invalid type: null, expected a CFAbsoluteTime number or ISO-8601 string at line 1 column "
       "44"},
      {R"({"title":"T","platform":"P","startedAt":5,"lines":null})",
       "invalid type: null, expected a sequence at line 1 column 54"},
      {R"({"id":null,"title":"T","platform":"P","startedAt":5})",
       "invalid type: null, expected a string at line 1 column 10"},
      {R"({"id":"nope","title":"T","platform":"P","startedAt":5})",
       "invalid UUID 'nope': invalid character: expected an optional prefix of `urn:uuid:` "
       "followed by [0-9a-fA-F-], found `n` at 1 at line 1 column 12"},
      {R"({"title":5,"platform":"P","startedAt":5})",
       "invalid type: integer `5`, expected a string at line 1 column 10"},
      {R"("x")", "invalid type: string \"x\", expected struct Meeting at line 1 column 3"},
      {R"({"title":"T","platform":"P","startedAt":5} x)",
       "trailing characters at line 1 column 44"},
      {R"({"title":"T","platform":"P","startedAt":5,"lines":[{"speaker":"me","text":"x"}]})",
       "missing field `start` at line 1 column 78"},
      {R"({"title":"T","platform":"P","startedAt":5,"lines":[{"speaker":"me","start":"1","text":"x"}]})",
       "invalid type: string \"1\", expected f64 at line 1 column 78"},
      {R"(["00000000-0000-0000-0000-000000000000","T"])",
       "invalid length 2, expected struct Meeting with 12 elements at line 1 column 44"},
      {"[]", "invalid length 1, expected struct Meeting with 12 elements at line 1 column 2"},
  };
  for (const auto& c : cases) {
    auto m = parse_meeting_json(c.text);
    ASSERT_FALSE(m) << c.text;
    EXPECT_EQ(m.error().text(), c.error) << c.text;
  }
}

TEST(MeetingJson, LenientAboutUnknownKeysAndNulls) {
  auto m = parse_meeting_json(
      R"({"x":{"a":[1,{}]},"x":[],"title":"T","platform":"P","startedAt":"2026-03-14T09:30:00-07:00","kind":null,)"
      R"("endedAt":null,"summary":null,"starred":null,"lines":[{"speaker":{"others":null},"start":1,"text":"t","name":null,"z":1}]})");
  ASSERT_TRUE(m) << m.error().text();
  EXPECT_EQ(m->started_at.seconds, 795198600.0);
  EXPECT_FALSE(m->kind);
  EXPECT_EQ(m->lines.at(0).speaker, Speaker::Others);
  EXPECT_FALSE(m->lines[0].name);
}

TEST(MeetingJson, ArrayFormReadsByPosition) {
  auto m = parse_meeting_json(
      R"(["4f1a2b3c-0000-4000-8000-000000000000","T","P",7,null,[["me",1.5,"hi"]]])");
  ASSERT_TRUE(m) << m.error().text();
  EXPECT_EQ(m->title, "T");
  EXPECT_EQ(m->lines.at(0).text, "hi");
  // Twelve positions at most.
  auto too_long = parse_meeting_json(
      R"(["4f1a2b3c-0000-4000-8000-000000000000","T","P",7,null,[],null,null,null,null,null,null,null])");
  ASSERT_FALSE(too_long);
  EXPECT_EQ(too_long.error().message,
            "invalid length 13, expected struct Meeting with 12 elements");
}

TEST(MeetingJson, WritesKeysInRecordOrderAndRoundTrips) {
  Meeting m = base_meeting();
  EXPECT_EQ(
      *encode_meeting_json(m),
      R"({"id":"4F1A2B3C-0000-4000-8000-000000000000","title":"Sync","platform":"Zoom","startedAt":100,"lines":[]})");
  m.started_at = CfDate{100.25};
  m.ended_at = CfDate{160.0};
  m.lines.push_back(Line{Speaker::Me, 12.0, "hi \"there\"\n", std::nullopt});
  m.lines.push_back(Line{Speaker::Others, 13.5, "yo", "Ann"});
  m.participants.emplace();
  m.summary = "# Notes\n- [ ] Ann: do it";
  m.summary_error = "late";
  m.kind = MeetingKind::Note;
  m.starred = false;
  m.folder = "Work";
  std::string text = *encode_meeting_json(m);
  EXPECT_EQ(
      text,
      R"({"id":"4F1A2B3C-0000-4000-8000-000000000000","title":"Sync","platform":"Zoom","startedAt":100.25,)"
      R"("endedAt":160,"lines":[{"speaker":"me","start":12.0,"text":"hi \"there\"\n"},)"
      R"({"speaker":"others","start":13.5,"text":"yo","name":"Ann"}],"participants":[],)"
      R"("summary":"# Notes\n- [ ] Ann: do it","summaryError":"late","kind":"note","starred":false,"folder":"Work"})");
  auto back = parse_meeting_json(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, m);
}

TEST(MeetingJson, RefusesToWriteNumbersReadersWouldRefuse) {
  Meeting m = base_meeting();
  m.lines.push_back(Line{Speaker::Me, NAN, "x", std::nullopt});
  EXPECT_FALSE(encode_meeting_json(m));
  m = base_meeting();
  m.ended_at = CfDate{INFINITY};
  EXPECT_FALSE(encode_meeting_json(m));
}

TEST(LineTest, FormattedTimesAndLabels) {
  const std::pair<double, std::string> times[] = {
      {-3, "00:00"},     {0, "00:00"},         {NAN, "00:00"},  {0.99, "00:00"},
      {59.9, "00:59"},   {61.5, "01:01"},      {3599, "59:59"}, {3600, "1:00:00"},
      {3661, "1:01:01"}, {360000, "100:00:00"}};
  for (const auto& [start, want] : times)
    EXPECT_EQ((Line{Speaker::Others, start, "x", std::nullopt}.formatted()),
              "[" + want + "] Others: x")
        << start;
  EXPECT_EQ((Line{Speaker::Me, 5, "hello", std::nullopt}.formatted()), "[00:05] Me: hello");
  EXPECT_EQ((Line{Speaker::Me, 5, "hello", "Host"}.formatted()), "[00:05] Host: hello");
  EXPECT_EQ((Line{Speaker::Me, 5, "hello", ""}.formatted()), "[00:05] : hello");
}

TEST(MeetingTest, MarkdownAndTranscript) {
  Meeting m = base_meeting();
  EXPECT_EQ(m.markdown(), "# Sync\n\n## Transcript\n\n");
  m.lines = {Line{Speaker::Me, 5, "a", std::nullopt}, Line{Speaker::Others, 6, "b", std::nullopt}};
  m.summary = "Notes";
  EXPECT_EQ(m.transcript_text(), "[00:05] Me: a\n[00:06] Others: b");
  EXPECT_EQ(m.markdown(), "Notes\n\n## Transcript\n\n[00:05] Me: a\n[00:06] Others: b");
}

TEST(MeetingTest, ActionItemsFromNotesLines) {
  struct Case {
    std::string line;
    bool item;
    std::optional<std::string> owner;
    std::string text;
    bool done;
  };
  const std::string owner33(33, 'o');
  const Case cases[] = {
      {"- [ ] Design team: send the deck", true, "Design team", "send the deck", false},
      {"\t- [X] Ship it ", true, std::nullopt, "Ship it", true},
      {"- [x] a", true, std::nullopt, "a", true},
      {"- [ ]", false, {}, "", false},
      {"- [ ] ", false, {}, "", false},
      {"* [ ] task", false, {}, "", false},
      {"-[ ] task", false, {}, "", false},
      {"- [ ] : call back", true, "", "call back", false},
      {"- [ ] Re: a: b", true, "Re", "a: b", false},
      {"- [ ] " + owner33 + ": x", true, std::nullopt, owner33 + ": x", false},
      {"- [ ] " + std::string(32, 'o') + ": x", true, std::string(32, 'o'), "x", false},
  };
  for (const auto& c : cases) {
    Meeting m = base_meeting();
    m.summary = "intro\n" + c.line;
    auto items = m.action_items();
    ASSERT_EQ(items.size(), c.item ? 1u : 0u) << c.line;
    if (!c.item) continue;
    EXPECT_EQ(items[0].owner, c.owner) << c.line;
    EXPECT_EQ(items[0].text, c.text) << c.line;
    EXPECT_EQ(items[0].done, c.done) << c.line;
    EXPECT_EQ(items[0].line_index, 1u);
    EXPECT_EQ(items[0].meeting_id, m.id);
  }
}

TEST(MeetingTest, WindowsLineEnds) {
  Meeting m = base_meeting();
  m.summary = "- [ ] task\r\n- [x] done\r\n";
  auto items = m.action_items();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].text, "task\r");
  EXPECT_EQ(m.open_task_count(), 1u);
  m.summary = std::nullopt;
  EXPECT_EQ(m.open_task_count(), 0u);
  EXPECT_TRUE(m.action_items().empty());
}

HistoryEntry entry(std::string app, std::string raw, std::optional<std::string> text) {
  return HistoryEntry{UpperUuid::random_v4(), CfDate{1},       std::move(app),
                      std::move(raw),         std::move(text), {}};
}

TEST(HistoryTest, Filter) {
  std::vector<HistoryEntry> list = {entry("Mail", "hello", std::nullopt),
                                    entry("Notes", "raw words", "Final Text"),
                                    entry("Slack", "other", std::nullopt)};
  EXPECT_EQ(HistoryEntry::filter(list, "  ").size(), 3u);
  auto mail = HistoryEntry::filter(list, "MAIL");
  ASSERT_EQ(mail.size(), 1u);
  EXPECT_EQ(mail[0].app, "Mail");
  EXPECT_EQ(HistoryEntry::filter(list, "final").size(), 1u);
  EXPECT_EQ(HistoryEntry::filter(list, "raw").size(), 1u);
  EXPECT_EQ(HistoryEntry::filter(list, "\xC3\x89T\xC3\x89").size(), 0u);
  list.push_back(entry("x", "\xC3\xA9t\xC3\xA9", std::nullopt));
  EXPECT_EQ(HistoryEntry::filter(list, "\xC3\x89T\xC3\x89").size(), 1u);
}

TEST(HistoryJson, ReadsAndRefuses) {
  auto empty = parse_history_json("[]");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  struct Case {
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"{}", "invalid type: map, expected a sequence at line 1 column 2"},
      {"[] []", "trailing characters at line 1 column 4"},
      {R"([{"date":1,"app":"a","raw":"r"},{"date":2,"app":"b"}])",
       "missing field `raw` at line 1 column 52"},
      {R"([{"date":1,"date":2,"app":"a","raw":"r"}])",
       "duplicate field `date` at line 1 column 17"},
      {R"([["4f1a2b3c-0000-4000-8000-000000000000",5]])",
       "invalid length 2, expected struct HistoryEntry with 6 elements at line 1 column 43"},
      // The length is the missing field's position: `id` took a fresh value.
      {R"([[]])",
       "invalid length 1, expected struct HistoryEntry with 6 elements at line 1 column 3"},
      {R"([["4f1a2b3c-0000-4000-8000-000000000000",5,"app"]])",
       "invalid length 3, expected struct HistoryEntry with 6 elements at line 1 column 49"},
      {R"([5])", "invalid type: integer `5`, expected struct HistoryEntry at line 1 column 2"},
  };
  for (const auto& c : cases) {
    auto r = parse_history_json(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().text(), c.error) << c.text;
  }
}

TEST(HistoryJson, RoundTripKeepsHalfSecondsAndDropsNulls) {
  auto r = parse_history_json(
      R"([{"date":"2024-12-17T09:32:01.500Z","app":"a","raw":"r","text":null,"zzz":[1]},)"
      R"({"id":"4f1a2b3c-0000-4000-8000-000000000000","date":3,"app":"b","raw":"s","text":"t","error":"e"}])");
  ASSERT_TRUE(r) << r.error().text();
  ASSERT_EQ(r->size(), 2u);
  EXPECT_FALSE((*r)[0].text);
  std::string text = *encode_history_json(*r);
  std::string id0 = (*r)[0].id.as_upper_string();
  EXPECT_EQ(
      text,
      R"([{"id":")" + id0 +
          R"(","date":756120721.5,"app":"a","raw":"r"},)"
          R"({"id":"4F1A2B3C-0000-4000-8000-000000000000","date":3,"app":"b","raw":"s","text":"t","error":"e"}])");
  EXPECT_EQ(*parse_history_json(text), *r);
}

}  // namespace
}  // namespace orvanel::records
