#include "runner/builtins/json_readers.h"

#include <gtest/gtest.h>

namespace runner {
namespace {

TEST(JsonMemberRaw, FindsTopLevelMembersOnly) {
  struct Case {
    const char* text;
    const char* key;
    std::optional<std::string_view> tail;
  } cases[] = {
      {R"({"op": 1})", "op", "1}"},
      {" \u00a0\u3000{\"op\":true}", "op", "true}"},
      {R"(["op", 1])", "op", std::nullopt},
      {R"("op")", "op", std::nullopt},
      {R"({"a":{"op":1},"b":["op"],"op":2})", "op", "2}"},
      {R"({"x":"op","op":3})", "op", "3}"},
      {R"({"op":1,"op":2})", "op", R"(1,"op":2})"},
      {R"({"a":1})", "op", std::nullopt},
      {R"({})", "op", std::nullopt},
      {R"({"op)", "op", std::nullopt},
      {R"({"\u006fp":1})", "op", std::nullopt},
      {R"({"op"  :   "v"})", "op", R"("v"})"},
      {R"({)", "op", std::nullopt},
      {R"({"a":1} "op":2)", "op", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(json_member_raw(c.text, c.key), c.tail) << c.text;
  }
}

TEST(JsonStringMember, DecodesEscapes) {
  struct Case {
    const char* text;
    std::optional<std::string> value;
  } cases[] = {
      {R"({"k":"a\"b"})", "a\"b"},
      {R"({"k":"\ud83d\ude00"})", "\xF0\x9F\x98\x80"},
      {R"({"k":"\ud83d"})", std::nullopt},
      {R"({"k":"\ude00"})", std::nullopt},
      {R"({"k":"\ud83dx"})", std::nullopt},
      {R"({"k":"\u+041"})", "A"},
      {R"({"k":"\u00e9\b\f\n\r\t\/\q"})", "\xC3\xA9\b\f\n\r\t/q"},
      {R"({"k":"\u12"})", std::nullopt},
      {R"({"k":"\u12G4"})", std::nullopt},
      {R"({"k":42})", std::nullopt},
      {R"({"k":"open)", std::nullopt},
      {R"({"k":")", std::nullopt},
      {R"({"k":"a\)", std::nullopt},
      {R"({"k":""})", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(json_string_member(c.text, "k"), c.value) << c.text;
  }
}

}  // namespace
}  // namespace runner
