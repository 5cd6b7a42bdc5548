#include "base/debug_text.h"

#include <gtest/gtest.h>

#include "base/fault.h"

namespace {

std::string truncated(bool pretty) {
  std::string out;
  base::DebugWriter w(out, pretty);
  w.begin_struct("Truncated").field("needed").u64(8).field("available").u64(3).end_struct();
  return out;
}

TEST(DebugWriter, CompactAndPrettyRecords) {
  EXPECT_EQ(truncated(false), "Truncated { needed: 8, available: 3 }");
  EXPECT_EQ(truncated(true), "Truncated {\n    needed: 8,\n    available: 3,\n}");
}

TEST(DebugWriter, TuplesListsAndNesting) {
  std::string out;
  base::DebugWriter w(out);
  w.begin_tuple("Record").begin_list().begin_tuple("Number").raw("1.0").end_tuple().unit_variant(
      "Unit");
  w.end_list().end_tuple();
  EXPECT_EQ(out, "Record([Number(1.0), Unit])");

  std::string pretty;
  base::DebugWriter p(pretty, true);
  p.begin_struct("Bad").field("at").some().u64(3).end_tuple().field("list").begin_list().end_list();
  p.end_struct();
  EXPECT_EQ(pretty, "Bad {\n    at: Some(\n        3,\n    ),\n    list: [],\n}");
}

TEST(DebugWriter, RecordWithoutFieldsShowsName) {
  std::string out;
  base::DebugWriter(out).begin_struct("Empty").end_struct();
  EXPECT_EQ(out, "Empty");
}

TEST(DebugWriter, TextEscapes) {
  struct Case {
    std::string_view in, want;
  };
  const Case cases[] = {
      {"plain", "\"plain\""},
      {"q\"b\\", "\"q\\\"b\\\\\""},
      {"a\nb\rc\td", "\"a\\nb\\rc\\td\""},
      {std::string_view("\0x", 2), "\"\\0x\""},
      {"\x01\x1f\x7f", "\"\\u{1}\\u{1f}\\u{7f}\""},
      {"caf\xc3\xa9 \xf0\x9f\x98\x80 '", "\"caf\xc3\xa9 \xf0\x9f\x98\x80 '\""},
  };
  for (const auto& c : cases) {
    std::string out;
    base::DebugWriter(out).text(c.in);
    EXPECT_EQ(out, c.want) << c.in;
  }
}

TEST(DebugWriter, MisuseIsAnInternalFault) {
  std::string out;
  base::DebugWriter w(out);
  EXPECT_THROW(w.field("x"), base::InternalFault);
  base::DebugWriter v(out);
  v.begin_struct("S").field("a");
  EXPECT_THROW(v.end_struct(), base::InternalFault);
}

TEST(InternalFault, CarriesMessageAndCanBeCaughtAtABoundary) {
  std::string message;
  bool ok = base::catch_internal_fault([] { base::check(false, "slot out of range"); }, message);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(message.starts_with("internal error: slot out of range ("));
  EXPECT_TRUE(base::catch_internal_fault([] { base::check(true, "fine"); }, message));
}

}  // namespace
