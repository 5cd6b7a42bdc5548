#include "runner/text_checks/strict_json.h"

#include <gtest/gtest.h>

namespace runner {
namespace {

bool skips(std::string_view text) {
  std::size_t pos = 0;
  return skip_json_value(text, pos) && pos == text.size();
}

TEST(StrictJson, Numbers) {
  for (auto ok : {"0", "-0", "12.5e-3", "1E+2", "-7", "3.25"}) EXPECT_TRUE(skips(ok)) << ok;
  for (auto bad : {"01", "1.", "-", "1e", "1e+", ".5", "+1"}) EXPECT_FALSE(skips(bad)) << bad;
}

TEST(StrictJson, NestingLimit) {
  std::string ok = std::string(17, '[') + std::string(17, ']');
  std::string deep = std::string(18, '[') + std::string(18, ']');
  EXPECT_TRUE(skips(ok));
  EXPECT_FALSE(skips(deep));
  std::string objects;
  for (int i = 0; i < 16; ++i) objects += "{\"a\":";
  objects += "1" + std::string(16, '}');
  EXPECT_TRUE(skips(objects));
}

TEST(StrictJson, ObjectsRefuseRepeatedAndNulNames) {
  struct Case {
    const char* text;
    bool ok;
  };
  const Case cases[] = {
      {R"({"a":1,"b":{"a":2}})", true},
      {R"({"a":1,"a":2})", false},
      {R"({"a":1,"\u0061":2})", false},
      {R"({"a\u0000":1})", false},
      {R"({"a":"\u0000"})", true},
      {R"({"a":1,})", false},
      {R"([1,2,])", false},
      {R"({"a" 1})", false},
      {R"( {"t":true,"f":false,"n":null} )", true},
      {R"("tab	inside")", false},
      {R"("\x")", false},
  };
  for (const auto& c : cases) {
    std::size_t pos = 0;
    bool ok = skip_json_value(c.text, pos);
    EXPECT_EQ(ok, c.ok) << c.text;
  }
}

TEST(StrictJson, DecodingStrings) {
  std::size_t pos = 0;
  EXPECT_EQ(decode_json_string(R"("caf\u00e9\n\/")", pos), "caf\xC3\xA9\n/");
  EXPECT_EQ(pos, 15u);
  pos = 0;
  EXPECT_FALSE(decode_json_string(R"("\ud83d\ude00")", pos));
  for (const char* bad : {R"("\uDE00")", R"("\uD800x")", R"("\u+041")", R"("\u00G1")", R"("\u004")", R"("\u0041)"}) {
    pos = 0;
    EXPECT_FALSE(decode_json_string(bad, pos)) << bad;
  }
  pos = 0;
  EXPECT_EQ(decode_json_string(R"("\u00C9\uFFFF")", pos), "\xC3\x89\xEF\xBF\xBF");
  EXPECT_EQ(pos, 14u);
  pos = 0;
  EXPECT_FALSE(decode_json_string("\"a\tb\"", pos));
  pos = 0;
  EXPECT_FALSE(decode_json_string("\"open", pos));
}

TEST(StrictJson, CanonicalUuids) {
  EXPECT_EQ(canonical_uuid("123E4567-E89B-12D3-A456-426614174000"), "123e4567-e89b-12d3-a456-426614174000");
  EXPECT_FALSE(canonical_uuid("123e4567-e89b-12d3-a456-42661417400"));
  EXPECT_FALSE(canonical_uuid("123e4567-e89b-12d3-a456-4266141740000"));
  EXPECT_FALSE(canonical_uuid("123e4567e-89b-12d3-a456-426614174000"));
  EXPECT_FALSE(canonical_uuid("123g4567-e89b-12d3-a456-426614174000"));
}

TEST(StrictJson, ShowFile) {
  struct Case {
    const char* args;
    const char* path;
    const char* title;
  };
  const Case cases[] = {
      {R"({"path":"/docs/notes.md"})", "/docs/notes.md", "notes.md"},
      {R"({"path":"notes.md"})", "notes.md", "notes.md"},
      {R"({"path":"/docs/"})", "/docs/", ""},
      {R"({"path":"/a/b","title":""})", "/a/b", "b"},
      {R"({"title":"T","path":"/a/b"})", "/a/b", "T"},
  };
  for (const auto& c : cases) {
    auto args = read_show_file_args(c.args);
    ASSERT_TRUE(args) << c.args;
    EXPECT_EQ(args->path, c.path);
    EXPECT_EQ(args->title, c.title);
  }
  EXPECT_EQ(read_show_file_args(R"({"path":3})").error(), "path must be a string");
  EXPECT_EQ(write_show_file_record("p", "t", std::nullopt), R"({"path":"p","title":"t","anchor":null})");
  EXPECT_EQ(write_show_file_record("a\"b", "t", 7u), R"({"path":"a\"b","title":"t","anchor":7})");
}

}  // namespace
}  // namespace runner
