#include "runner/requests/host_records.h"

#include <gtest/gtest.h>

#include <cmath>

#include "runner/requests/sends.h"

namespace runner {
namespace {

js_value::JsonValue json(std::string_view text) { return *js_value::parse_json_text(text); }

std::vector<plan::Value> scroll_args(plan::Value list, plan::Value block, plan::Value behavior, plan::Value offset) {
  return {std::move(list), plan::Value::number(3), std::move(block), plan::Value::unit(), std::move(behavior),
          plan::text_value("pass"), std::move(offset)};
}

TEST(ScrollIntoView, ReadsArgumentsInOrder) {
  auto ok = read_scroll_into_view(scroll_args(plan::text_value("feed"), plan::text_value("center"),
                                              plan::text_value("smooth"), plan::Value::number(12)));
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->list_id, "feed");
  EXPECT_TRUE(ok->has_offset);
  EXPECT_EQ(ok->offset, 12);
  EXPECT_EQ(ok->block, ScrollAlignment::Center);
  EXPECT_EQ(ok->inline_alignment, ScrollAlignment::Nearest);
  EXPECT_TRUE(ok->smooth);
  EXPECT_EQ(ok->pass_through.as_text(), "pass");

  auto fallback = read_scroll_into_view(scroll_args(plan::text_value("feed"), plan::Value::boolean(true),
                                                    plan::text_value("Smooth"), plan::Value::unit()));
  ASSERT_TRUE(fallback);
  EXPECT_EQ(fallback->block, ScrollAlignment::Start);
  EXPECT_FALSE(fallback->smooth);
  EXPECT_FALSE(fallback->has_offset);

  struct Row {
    std::vector<plan::Value> args;
    std::string error;
  };
  const std::vector<Row> rows{
      {scroll_args(plan::Value::number(1), plan::Value::unit(), plan::Value::unit(), plan::Value::number(NAN)),
       "the list is named by its id"},
      {scroll_args(plan::text_value("f"), plan::Value::unit(), plan::Value::unit(), plan::Value::number(INFINITY)),
       "offset must be a finite number of CSS pixels"},
      {scroll_args(plan::text_value("f"), plan::Value::unit(), plan::Value::unit(), plan::text_value("1")),
       "offset must be a finite number of CSS pixels"},
      {scroll_args(plan::text_value("f"), plan::text_value("Start"), plan::Value::unit(), plan::Value::none()),
       "no alignment Start"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(read_scroll_into_view(row.args).error(), row.error);
}

TEST(ShareRequests, WriteTheirJson) {
  EXPECT_EQ(share_request_json({}, std::nullopt), R"({"title":null,"text":null,"url":null,"files":[],"anchor":null})");
  ShareRequest s{{"a.png", "b\"c"}, "T", std::nullopt, "https://x/"};
  EXPECT_EQ(share_request_json(s, 7),
            R"({"title":"T","text":null,"url":"https://x/","files":["a.png","b\"c"],"anchor":7})");
}

TEST(UploadProgress, IsRecognisedOnlyInItsExactForm) {
  StreamEventRecord e = progress_event(5, 9);
  EXPECT_EQ(e.data, R"({"loaded":5,"total":9})");
  EXPECT_EQ(progress_of(e), (Progress{5, 9}));
  e.data = R"({"loaded": 5,"total":9})";
  EXPECT_EQ(progress_of(e), std::nullopt);
  e.data = R"({"total":9,"loaded":5})";
  EXPECT_EQ(progress_of(e), (Progress{5, 9}));
  e.data = R"({"loaded":99999999999999999999,"total":9})";
  EXPECT_EQ(progress_of(e), std::nullopt);
  e = progress_event(1, 2);
  e.name = "loram:progressx";
  EXPECT_EQ(progress_of(e), std::nullopt);
  e = progress_event(1, 2);
  e.marker = 1;
  EXPECT_EQ(progress_of(e), std::nullopt);
  EXPECT_EQ(json_u64_after_key(R"({"loaded":18446744073709551615})", "loaded"), UINT64_MAX);
}

TEST(GraphQL, RecognisesFailedAnswers) {
  EXPECT_EQ(graphql_error_of(json(R"({"errors":[]})")), std::nullopt);
  EXPECT_EQ(graphql_error_of(json(R"({"data":{}})")), std::nullopt);
  EXPECT_EQ(graphql_error_of(json(R"({"errors":[{"message":7}]})")),
            (GraphQLError{"the GraphQL operation failed", ""}));
  EXPECT_EQ(graphql_error_of(json(R"({"errors":[{"message":"m","extensions":{"code":"X"}},{"message":"n"}]})")),
            (GraphQLError{"m", "X"}));
  EXPECT_EQ(json_text_member_or_empty(json(R"({"path":3,"type":"png"})"), "path"), "");
  EXPECT_EQ(json_text_member_or_empty(json(R"({"path":3,"type":"png"})"), "type"), "png");
}

TEST(ModuleMembers, NameTheirTarget) {
  EXPECT_EQ(member_target(json(R"({"source":"","send":"save"})")), (MemberTarget{MemberTarget::Kind::Send, "save"}));
  EXPECT_EQ(member_target(json(R"({"source":"feed","send":"save"})")),
            (MemberTarget{MemberTarget::Kind::Source, "feed"}));
  EXPECT_EQ(member_target(json(R"({"source":1})")), std::nullopt);
  EXPECT_EQ(not_supported_record(), json(R"({"error":"NotSupportedError"})"));
}

TEST(CellWrites, UndoRestoresWhatTheCellsHeld) {
  auto store = std::make_shared<KeyedCellStore>();
  store->values[1] = plan::Value::number(10);
  store->flags[1] = 4;
  CellWriteJournal journal;
  // Two writes to key 1, one to key 2 (which had nothing).
  journal.push_back({store, 1, plan::Value::number(10), 4, 1});
  store->values[1] = plan::Value::number(11);
  journal.push_back({store, 1, plan::Value::number(11), 5, 1});
  store->values[1] = plan::Value::number(12);
  store->flags[1] = 6;
  journal.push_back({store, 2, std::nullopt, 0, 0});
  store->values[2] = plan::Value::number(1);
  store->flags[2] = 1;
  undo_cell_writes(std::move(journal));
  EXPECT_EQ(store->values.at(1).as_number(), 10);
  EXPECT_EQ(store->flags.at(1), 4);
  EXPECT_FALSE(store->values.contains(2));
  EXPECT_FALSE(store->flags.contains(2));
  EXPECT_EQ(store.use_count(), 1);

  CellWriteJournal stopped;
  stopped.push_back({store, 1, plan::Value::number(99), 0, 0});
  stopped.push_back({store, 1, std::nullopt, 0, 2});
  stopped.push_back({store, 3, std::nullopt, 0, 0});
  store->values[3] = plan::Value::number(3);
  undo_cell_writes(std::move(stopped));
  EXPECT_FALSE(store->values.contains(3));
  EXPECT_EQ(store->values.at(1).as_number(), 10);  // entries from the marker on are not applied
}

TEST(ValueUtilities, SameValueZeroAndCommitCells) {
  const double nan = std::nan("");
  EXPECT_TRUE(same_value_zero(plan::Value::number(nan), plan::Value::number(nan)));
  EXPECT_TRUE(same_value_zero(plan::Value::number(0), plan::Value::number(-0.0)));
  EXPECT_TRUE(same_value_zero(plan::list_value({plan::Value::number(nan)}), plan::list_value({plan::Value::number(nan)})));
  EXPECT_FALSE(same_value_zero(plan::Value::number(1), plan::text_value("1")));
  EXPECT_TRUE(same_value_zero(plan::some_value(plan::Value::number(nan)), plan::some_value(plan::Value::number(nan))));

  CommitCells cells;
  std::vector<std::optional<std::uint64_t>> entries{7, std::nullopt, 8, 7};
  add_commit_cells(cells, entries, 8, 0);
  add_commit_cells(cells, {}, 9, 2);
  EXPECT_EQ(cells.cells, (std::vector<std::uint64_t>{7, 8, 9}));
  EXPECT_EQ(cells.writes, (std::vector<std::pair<std::uint64_t, std::uint32_t>>{{8, 0}, {9, 2}}));
}

}  // namespace
}  // namespace runner
