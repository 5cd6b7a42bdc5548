#include "runner/builtins/message_format.h"

#include <gtest/gtest.h>

#include <vector>

namespace runner {
namespace {

std::vector<MessageArg> texts(std::initializer_list<std::optional<std::string_view>> items) {
  std::vector<MessageArg> args;
  for (auto item : items)
    args.push_back({item});
  return args;
}

TEST(MessageFormat, PlaceholdersAndEscapes) {
  auto ann = texts({"name", "Ann"});
  auto number = texts({"name", std::nullopt});
  auto single = texts({"name"});
  struct Case {
    const char* pattern;
    const std::vector<MessageArg>* args;
    const char* out;
  } cases[] = {
      {"Hi {$name}!", &ann, "Hi Ann!"},
      {"Hi { name }!", &ann, "Hi Ann!"},
      {"Hi {$name}!", nullptr, "Hi {$name}!"},
      {"Hi {$name}!", &number, "Hi {$name}!"},
      {"Hi { $name }!", &single, "Hi { $name }!"},
      {"a\\{b\\}c\\\\", nullptr, "a{b}c\\"},
      {"", nullptr, ""},
  };
  for (const Case& c : cases) {
    auto args = c.args ? std::span<const MessageArg>(*c.args) : std::span<const MessageArg>();
    auto out = format_message(c.pattern, args);
    ASSERT_TRUE(out.has_value()) << c.pattern << ": " << out.error().reason;
    EXPECT_EQ(*out, c.out);
  }
}

TEST(MessageFormat, RefusalsKeepTheirReason) {
  struct Case {
    std::string pattern;
    const char* reason;
  } cases[] = {
      {"a\\nb", "invalid MF2 escape; escape only braces and backslashes"},
      {"a\\", "invalid MF2 escape; escape only braces and backslashes"},
      {"{{x}}", "MF2 quoted pattern is not implemented"},
      {"{#b}", "MF2 markup is not implemented"},
      {"{/b}", "MF2 markup is not implemented"},
      {"{$n :number}", "MF2 function `:number` is not implemented"},
      {"{$n, plural}", "plural/select syntax is not implemented; tables use MF2"},
      {"{$n @attr}", "MF2 attributes are not implemented"},
      {"{1}", "MF2 literal or expression is not implemented; use {$name} or {name}"},
      {"{}", "MF2 literal or expression is not implemented; use {$name} or {name}"},
      {"a}", "unescaped closing brace or NUL in MF2 text"},
      {std::string("a\0b", 3), "unescaped closing brace or NUL in MF2 text"},
      {"{$x", "unclosed MF2 brace"},
      {"  .input {$x}", "MF2 `.input` declarations/matching are not implemented"},
  };
  for (const Case& c : cases) {
    auto out = format_message(c.pattern, {});
    ASSERT_FALSE(out.has_value()) << c.pattern;
    EXPECT_EQ(out.error().reason, c.reason) << c.pattern;
  }
}

}  // namespace
}  // namespace runner
