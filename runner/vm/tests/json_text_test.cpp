#include "runner/vm/json_text.h"

#include <gtest/gtest.h>

namespace runner {
namespace {

using plan::Value;

TEST(PushJsonString, EscapesOnlyWhatJsonNeeds) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", R"("")"},
      {std::string(1, '\0'), R"("\u0000")"},
      {"\t\n\r\"\\", R"("\t\n\r\"\\")"},
      {"\x1b", R"("\u001b")"},
      {"\x08\x0c\x1f", R"("\u0008\u000c\u001f")"},
      {"caf\xC3\xA9 \xE2\x82\xAC/\x7F\xE2\x80\xA8",
       "\"caf\xC3\xA9 \xE2\x82\xAC/\x7F\xE2\x80\xA8\""},
  };
  for (const Case& c : cases) {
    std::string out = "kept:";
    push_json_string(c.in, out);
    EXPECT_EQ(out, "kept:" + c.out);
  }
}

void plain_number(std::string& out, double d) {
  out += std::to_string(static_cast<int>(d));
}

TEST(WriteValueJson, Shapes) {
  std::string out;
  write_value_json(plan::record_value({Value::number(1), Value::inline_text("x")}), out,
                   &plain_number);
  EXPECT_EQ(out, R"([1,"x"])");
  out.clear();
  write_value_json(
      plan::list_value({Value::none(), plan::some_value(plan::some_value(Value::boolean(true))),
                        Value::unit(), plan::record_value({})}),
      out, &plain_number);
  EXPECT_EQ(out, "[null,true,null,[]]");
}

}  // namespace
}  // namespace runner
