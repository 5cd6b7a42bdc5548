#include "orvanel/data/notes/tool_records.h"

#include <gtest/gtest.h>

#include <tuple>

#include "orvanel/data/notes/notes_library.h"

namespace orvanel::notes {
namespace {

std::string read_error(std::string_view text) {
  auto value = json::parse(text);
  EXPECT_TRUE(value) << text;
  auto args = read_tool_arguments(*value);
  EXPECT_FALSE(args) << text;
  return args ? "" : NotesLibrary::describe_json_error(args.error());
}

ToolArguments read(std::string_view text) {
  auto args = read_tool_arguments(*json::parse(text));
  EXPECT_TRUE(args) << text;
  return args.value_or(ToolArguments{});
}

TEST(ToolArguments, ObjectAndArrayForms) {
  ToolArguments nulls = read(R"({"limit":null,"mode":null,"unknown":{"x":[1]}})");
  EXPECT_FALSE(nulls.limit);
  EXPECT_FALSE(nulls.mode);
  ToolArguments array = read(R"(["budget",null,"note"])");
  EXPECT_EQ(array.query, "budget");
  EXPECT_FALSE(array.id);
  EXPECT_EQ(array.kind, "note");
  ToolArguments values = read(
      R"({"state":"done","status":"notes_failed","mode":{"lexical":null},"limit":-5,"starred":false})");
  EXPECT_EQ(values.state, ActionItemState::done);
  EXPECT_EQ(values.status, MeetingStatus::notes_failed);
  EXPECT_EQ(values.mode, SearchMode::lexical);
  EXPECT_EQ(values.limit, -5);
  EXPECT_EQ(values.starred, false);
}

// Every position of the array form lands in its own field, as does every key.
TEST(ToolArguments, EveryFieldByPositionAndByKey) {
  const ToolArguments expected{.query = "q",
                               .id = "i",
                               .kind = "note",
                               .status = MeetingStatus::ready,
                               .participant = "p",
                               .platform = "pl",
                               .folder = "f",
                               .starred = true,
                               .after = "a",
                               .before = "b",
                               .limit = 1,
                               .offset = 2,
                               .mode = SearchMode::lexical,
                               .include_transcript = false,
                               .transcript_offset = 3,
                               .transcript_limit = 4,
                               .owner = "o",
                               .state = ActionItemState::all,
                               .meeting_id = "m",
                               .app = "ap"};
  auto same = [&](const ToolArguments& a) {
    return std::tie(a.query, a.id, a.kind, a.status, a.participant, a.platform, a.folder, a.starred,
                    a.after, a.before, a.limit, a.offset, a.mode, a.include_transcript,
                    a.transcript_offset, a.transcript_limit, a.owner, a.state, a.meeting_id,
                    a.app) == std::tie(expected.query, expected.id, expected.kind, expected.status,
                                       expected.participant, expected.platform, expected.folder,
                                       expected.starred, expected.after, expected.before,
                                       expected.limit, expected.offset, expected.mode,
                                       expected.include_transcript, expected.transcript_offset,
                                       expected.transcript_limit, expected.owner, expected.state,
                                       expected.meeting_id, expected.app);
  };
  EXPECT_TRUE(same(read(R"(["q","i","note","ready","p","pl","f",true,"a","b",1,2,"lexical",)"
                        R"(false,3,4,"o","all","m","ap"])")));
  EXPECT_TRUE(same(read(
      R"({"app":"ap","meeting_id":"m","state":"all","owner":"o","transcript_limit":4,)"
      R"("transcript_offset":3,"include_transcript":false,"mode":"lexical","offset":2,"limit":1,)"
      R"("before":"b","after":"a","starred":true,"folder":"f","platform":"pl","participant":"p",)"
      R"("status":"ready","kind":"note","id":"i","query":"q"})")));
}

TEST(ToolArguments, Refusals) {
  EXPECT_EQ(read_error(R"({"mode":"semantic"})"),
            "unknown variant `semantic`, expected `hybrid` or `lexical`");
  EXPECT_EQ(read_error(R"({"limit":"20"})"),
            "wrong type (invalid type: string \"20\", expected i64)");
  EXPECT_EQ(read_error(R"({"limit":1.5})"),
            "wrong type (invalid type: floating point `1.5`, expected i64)");
  EXPECT_EQ(read_error(R"({"query":5})"),
            "wrong type (invalid type: integer `5`, expected a string)");
  EXPECT_EQ(read_error("null"), "wrong type (invalid type: null, expected struct ToolArguments)");
  EXPECT_EQ(read_error("\"x\""),
            "wrong type (invalid type: string \"x\", expected struct ToolArguments)");
  // Arguments arrive as a parsed value, where a repeated key keeps its last
  // value.
  EXPECT_EQ(read(R"({"query":"a","query":"b"})").query, "b");
  EXPECT_EQ(read_error("[" + std::string(20 * 5, ' ') + "null" +
                       [] {
                         std::string s;
                         for (int i = 0; i < 20; ++i)
                           s += ",null";
                         return s;
                       }() +
                       "]"),
            "invalid length 21, expected fewer elements in array");
}

TEST(ToolOutput, CompactSortedAndEscaped) {
  Page<MeetingSummary> page;
  MeetingSummary s;
  s.id = "ID";
  s.title = "Tab\there é";
  s.date = "2026-03-14T09:30:00Z";
  s.kind = "meeting";
  s.status = MeetingStatus::ready;
  s.starred = true;
  s.open_action_items = 2;
  page.items.push_back(s);
  page.total = 3;
  page.next_offset = 1;
  page.semantic = "off";
  EXPECT_EQ(*output_json(page),
            "{\"items\":[{\"date\":\"2026-03-14T09:30:00Z\",\"id\":\"ID\",\"kind\":\"meeting\","
            "\"open_action_items\":2,\"starred\":true,\"status\":\"ready\",\"title\":\"Tab\\there "
            "é\",\"transcript_lines\":0}],\"next_offset\":1,\"offset\":0,\"semantic\":\"off\","
            "\"total\":3}");
}

}  // namespace
}  // namespace orvanel::notes
