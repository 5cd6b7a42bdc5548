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

// Strings are scanned eight bytes at a time: every byte that needs an escape
// is found wherever it sits in a word and in the tail, among bytes of every
// kind (the high bytes of UTF-8 beside the low ones).
TEST(PushJsonString, FindsEscapesAtEveryPosition) {
  const std::string specials = {'\0', '\x1f', '"', '\\', '\n', '\x01'};
  const std::string fillers = {'a', '\x20', '\x21', '\x5b', '\x5d', '\x7f', '\x80', '\xff', '\xdc'};
  auto one_by_one = [](std::string_view text) {
    std::string out = "\"";
    for (char ch : text) {
      const auto c = static_cast<unsigned char>(ch);
      if (c == '"' || c == '\\') {
        out += '\\';
        out += ch;
      } else if (c == '\n') {
        out += "\\n";
      } else if (c < 0x20) {
        static constexpr char kHex[] = "0123456789abcdef";
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 15];
      } else {
        out += ch;
      }
    }
    return out + "\"";
  };
  for (std::size_t len = 0; len <= 19; ++len) {
    for (char filler : fillers) {
      const std::string clean(len, filler);
      std::string out;
      push_json_string(clean, out);
      EXPECT_EQ(out, one_by_one(clean)) << len;
      for (std::size_t at = 0; at < len; ++at) {
        for (char special : specials) {
          std::string text = clean;
          text[at] = special;
          out.clear();
          push_json_string(text, out);
          ASSERT_EQ(out, one_by_one(text)) << len << " " << at << " " << int(special);
        }
      }
    }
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
