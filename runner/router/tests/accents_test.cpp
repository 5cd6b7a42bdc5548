#include "runner/router/accents.h"

#include <gtest/gtest.h>

namespace runner {
namespace {

TEST(FoldAccents, TableAndMarks) {
  struct Case {
    const char* in;
    const char* out;
    bool changed;
  } cases[] = {
      {"\xC3\x80\xC3\x81\xC3\x82\xC3\x83\xC3\x84\xC3\x85", "AAAAAA", true},  // U+00C0..U+00C5
      {"gar\xC3\xA7on", "garcon", true},
      {"e\xCC\x81t\xCC\x88", "et", true},  // combining marks
      {"\xC3\x86\xC3\x90\xC3\x9F\xC4\x90\xC4\xB1\xC5\x81\xC5\x92",
       "\xC3\x86\xC3\x90\xC3\x9F\xC4\x90\xC4\xB1\xC5\x81\xC5\x92", false},  // stay
      {"\xC5\xBE\xC5\xA1", "zs", true},                                     // ž š
      {"plain", "plain", false},
      {"\xE1\xBA\xA0", "\xE1\xBA\xA0", false},  // U+1EA0 is outside the table
  };
  for (const Case& c : cases) {
    FoldedText f = fold_accent_text(c.in);
    EXPECT_EQ(f.text, c.out) << c.in;
    EXPECT_EQ(f.changed, c.changed) << c.in;
  }
  auto fold = fold_accents_function();
  EXPECT_TRUE(std::holds_alternative<FoldUnchanged>(fold("abc", 100)));
  EXPECT_TRUE(std::holds_alternative<FoldTooLong>(fold("\xC3\xA9\xC3\xA9\xC3\xA9", 2)));
  EXPECT_EQ(std::get<std::string>(fold("\xC3\xA9", 10)), "e");
}

}  // namespace
}  // namespace runner
