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
      // Characters that do not show as themselves: U+0085 (a control), U+00A0
      // and U+3000 (separators other than the blank), U+00AD and U+200B
      // (format), U+2028 and U+2029 (line and paragraph separators), U+E000
      // (private use), U+0378 (unassigned), U+0301 (a combining mark).
      {"a\xc2\x85\xc2\xa0\xe3\x80\x80"
       "b",
       "\"a\\u{85}\\u{a0}\\u{3000}b\""},
      {"\xc2\xad\xe2\x80\x8b\xe2\x80\xa8\xe2\x80\xa9", "\"\\u{ad}\\u{200b}\\u{2028}\\u{2029}\""},
      {"\xee\x80\x80\xcd\xb8"
       "e\xcc\x81",
       "\"\\u{e000}\\u{378}e\\u{301}\""},
      // Printable letters of other scripts and symbols show as they are.
      {"\xd0\x96\xe4\xb8\xad\xe2\x82\xac", "\"\xd0\x96\xe4\xb8\xad\xe2\x82\xac\""},
      // Bytes that are not UTF-8 show as the replacement character.
      {"a\xff"
       "b\xc3",
       "\"a\\u{fffd}b\\u{fffd}\""},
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
