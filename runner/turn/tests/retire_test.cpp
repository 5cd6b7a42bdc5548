#include "runner/turn/retire.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace runner {
namespace {

struct Cells : PlaceholderCells {
  std::vector<std::string> calls;
  void fill(std::uint64_t c, std::string_view name, std::string_view message) override {
    calls.push_back(fmt::format("fill {} {}: {}", c, name, message));
  }
  void drop(std::uint64_t c) override { calls.push_back(fmt::format("drop {}", c)); }
};

TEST(Retire, UploadsAndRequestsThatMayHaveChangedTheirServer) {
  RetireTables tables;
  tables.registrations[4] = {2, 1, {"k"}};
  Cells cells;
  retire_request(tables, cells, {.upload = true, .cut_off = true, .cells = 1});
  retire_request(tables, cells, {.upload = true, .has_outcome = true, .cells = 2});
  retire_request(tables, cells, {.upload = true, .cells = 3});
  EXPECT_EQ(cells.calls, (std::vector<std::string>{fmt::format("fill 1 interrupted: {}", kUploadCutOffMessage),
                                                   "drop 2"}));
  EXPECT_EQ(tables.waiting_handles, std::vector<std::uint64_t>{3});
  auto progress = std::make_shared<int>(0);
  retire_request(tables, cells, {.may_change_server = true, .cells = 4, .progress = progress});
  retire_request(tables, cells, {.may_change_server = true, .has_result = true, .cells = 5});
  ASSERT_EQ(tables.kept.size(), 1u);  // running to its end, once
  EXPECT_EQ(tables.kept[0].facts.keys, std::vector<std::string>{"k"});
  EXPECT_EQ(progress.use_count(), 2);
  tables.abandon_changing_requests = true;
  retire_request(tables, cells, {.may_change_server = true, .cells = 6});
  EXPECT_EQ(tables.kept.size(), 1u);
}

TEST(Retire, ForgettingABackgroundCellRemovesEveryKeyNamingIt) {
  BackgroundTables t;
  t.cells[1] = {std::make_shared<int>(1), nullptr};
  t.cells[2] = {nullptr, nullptr};
  t.keys = {{"a", 1}, {"b", 2}, {"c", 1}};
  t.waits = {{1, "x"}, {2, "y"}, {1, "z"}};
  forget_background_cell(t, 1);
  forget_background_cell(t, 9);  // unknown: ignored
  EXPECT_EQ(t.cells.size(), 1u);
  EXPECT_EQ(t.keys, (std::map<std::string, std::uint64_t>{{"b", 2}}));
  EXPECT_EQ(t.waits, (std::vector<std::pair<std::uint64_t, std::string>>{{2, "y"}}));
}

}  // namespace
}  // namespace runner
