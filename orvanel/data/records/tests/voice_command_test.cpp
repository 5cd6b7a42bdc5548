#include "orvanel/data/records/voice_command.h"

#include <gtest/gtest.h>

namespace orvanel::records {
namespace {

VoiceAction action(std::string name, std::vector<std::string> say, std::vector<ActionStep> steps) {
  VoiceAction a;
  a.name = std::move(name);
  a.say = std::move(say);
  a.steps = std::move(steps);
  return a;
}

const std::string kStepRule =
    "A step has exactly one of: open_app, open_url, keystroke, menu, shortcut.";

TEST(VoiceActionJson, ReadsEveryStepKindAndIgnoresUnknownKeys) {
  auto a = parse_voice_action_json(R"({"name":"N","say":["a"],"learned":["b"],"x":{"y":1},
    "when":{"app":"com.apple.Safari","url":"*.github.com/*","z":[1]},
    "steps":[{"open_app":"Safari"},{"open_url":"https://x/{q}"},{"keystroke":"cmd+k"},{"menu":["File","New"]},{"shortcut":"S"}]})");
  ASSERT_TRUE(a) << a.error().text();
  EXPECT_EQ(a->learned, std::vector<std::string>{"b"});
  ASSERT_TRUE(a->when);
  EXPECT_EQ(a->when->url, "*.github.com/*");
  ASSERT_EQ(a->steps.size(), 5u);
  EXPECT_EQ(std::get<MenuStep>(a->steps[3]).path, (std::vector<std::string>{"File", "New"}));
  EXPECT_EQ(step_key(a->steps[4]), "shortcut");
  auto arr = parse_voice_action_json(R"(["N",["a"],[],null,[{"open_app":"A"}]])");
  ASSERT_TRUE(arr) << arr.error().text();
  EXPECT_FALSE(arr->when);
  auto scope_arr = parse_voice_action_json(R"({"name":"N","when":["com.x"],"steps":[]})");
  ASSERT_TRUE(scope_arr);
  EXPECT_EQ(scope_arr->when->app, "com.x");
  EXPECT_FALSE(scope_arr->when->url);
}

TEST(VoiceActionJson, RefusalsFromFileTextArePositioned) {
  const std::pair<std::string, std::string> cases[] = {
      {R"({"name":"N","say":["a"]})", "Missing `steps`."},
      {R"({"steps":[]})", "Missing `name`."},
      {R"({"name":"N","steps":[{"open_app":"A","menu":["x"]}]})",
       kStepRule + " at line 1 column 49"},
      {R"({"name":"N","steps":[{}]})", kStepRule + " at line 1 column 23"},
      {R"({"name":"N","steps":[{"open_app":"A","open_app":"B"}]})",
       kStepRule + " at line 1 column 51"},
      {R"({"name":"N","steps":[{"run":"x"}]})", kStepRule + " at line 1 column 31"},
      {R"({"name":"N","steps":["open"]})",
       "invalid type: string \"open\", expected an object with exactly one of: open_app, open_url, "
       "keystroke, menu, "
       "shortcut at line 1 column 27"},
      {R"({"name":"N","name":"M","steps":[]})", "duplicate field `name` at line 1 column 18"},
      {R"({"name":"N","when":{"app":"a","app":"b"},"steps":[]})",
       "duplicate field `app` at line 1 column 35"},
      {R"({"name":"N","when":5,"steps":[]})",
       "invalid type: integer `5`, expected struct ActionScope at line 1 column 20"},
      {R"(5)", "invalid type: integer `5`, expected struct VoiceAction at line 1 column 1"},
      {R"({"name":"N","steps":[]} {})", "trailing characters at line 1 column 25"},
      {R"(["N",["a"],[],null])",
       "invalid length 4, expected struct VoiceAction with 5 elements at line 1 column 19"},
  };
  for (const auto& [text, want] : cases) {
    auto a = parse_voice_action_json(text);
    ASSERT_FALSE(a) << text;
    EXPECT_EQ(describe_action_json_error(a.error()), want) << text;
  }
}

TEST(VoiceActionJson, ParsedValuesGiveUnpositionedErrors) {
  auto v = json::parse(R"({"name":"N","steps":[{}]})");
  auto a = voice_action_from_value(*v);
  ASSERT_FALSE(a);
  EXPECT_EQ(describe_action_json_error(a.error()), kStepRule);
  auto missing = voice_action_from_value(*json::parse(R"({"name":"N"})"));
  EXPECT_EQ(describe_action_json_error(missing.error()), "Missing `steps`.");
}

TEST(VoiceActionJson, PrettyFormSortsKeysAndLeavesOutEmptyParts) {
  VoiceAction a = action("Search GitHub", {}, {OpenUrlStep{"https://github.com/search?q={query}"}});
  EXPECT_EQ(*encode_voice_action_pretty(a),
            "{\n  \"name\": \"Search GitHub\",\n  \"say\": [],\n  \"steps\": [\n    {\n      "
            "\"open_url\": "
            "\"https://github.com/search?q={query}\"\n    }\n  ]\n}");
  a.say = {"search github for {query}"};
  a.learned = {"github {query}"};
  a.when = ActionScope{};
  a.steps.push_back(MenuStep{{"File", "\xC3\x89"}});
  std::string text = *encode_voice_action_pretty(a);
  EXPECT_EQ(text,
            "{\n  \"learned\": [\n    \"github {query}\"\n  ],\n  \"name\": \"Search GitHub\",\n  "
            "\"say\": [\n    "
            "\"search github for {query}\"\n  ],\n  \"steps\": [\n    {\n      \"open_url\": "
            "\"https://github.com/search?q={query}\"\n    },\n    {\n      \"menu\": [\n        "
            "\"File\",\n        "
            "\"\xC3\x89\"\n      ]\n    }\n  ],\n  \"when\": {}\n}");
  auto back = parse_voice_action_json(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, a);
}

TEST(VoiceActionChecks, ProblemsInOrder) {
  VoiceAction empty;
  empty.name = "   ";
  EXPECT_EQ(empty.problems(),
            (std::vector<std::string>{"`name` is empty.", "`say` needs at least one phrase.",
                                      "`steps` needs at least one step."}));
  VoiceAction learned_only = action("L", {}, {OpenAppStep{""}, MenuStep{}});
  learned_only.learned = {"go"};
  EXPECT_TRUE(learned_only.problems().empty());

  VoiceAction bad =
      action("B", {"{query}", "?!", "search {query}"},
             {OpenUrlStep{"https://x/{query}/{Query}/{url}/{app}/{1x}/{missing}/{missing}"},
              KeystrokeStep{"cmd+shift+d"}, KeystrokeStep{"cmd+"}, KeystrokeStep{"cmd+pageup"}});
  bad.when = ActionScope{"", ""};
  EXPECT_EQ(bad.problems(),
            (std::vector<std::string>{
                "Phrase \"{query}\" has no words to match.", "Phrase \"?!\" has no words to match.",
                "{Query} in https://x/{query}/{Query}/{url}/{app}/{1x}/{missing}/{missing} isn't "
                "captured by any phrase.",
                "{missing} in https://x/{query}/{Query}/{url}/{app}/{1x}/{missing}/{missing} isn't "
                "captured by any phrase.",
                "{missing} in https://x/{query}/{Query}/{url}/{app}/{1x}/{missing}/{missing} isn't "
                "captured by any phrase.",
                "Keystroke \"cmd+\" isn't recognized.",
                "Keystroke \"cmd+pageup\" isn't recognized.", "`when` has an empty value."}));
  VoiceAction space_scope = action("S", {"go"}, {OpenAppStep{"A"}});
  space_scope.when = ActionScope{" ", std::nullopt};
  EXPECT_TRUE(space_scope.problems().empty());
}

TEST(VoiceActionMatch, SayThenLearnedFirstMatchWins) {
  VoiceAction a = action("A", {"open {app} now", "open {x}"}, {OpenAppStep{"A"}});
  a.learned = {"launch {thing}"};
  a.when = ActionScope{"com.x", std::nullopt};
  EXPECT_EQ(a.match_utterance("Launch Mail!"), (PhraseCaptures{{"thing", "mail"}}));
  EXPECT_EQ(a.match_utterance("open mail now"), (PhraseCaptures{{"app", "mail"}}));
  EXPECT_EQ(a.match_utterance("open mail later"), (PhraseCaptures{{"x", "mail later"}}));
  EXPECT_FALSE(a.match_utterance("close mail"));
}

TEST(VoiceActionScopes, Overlaps) {
  auto scoped = [](std::optional<std::string> app, std::optional<std::string> url) {
    VoiceAction a = action("x", {"x"}, {OpenAppStep{"x"}});
    a.when = ActionScope{std::move(app), std::move(url)};
    return a;
  };
  VoiceAction none = action("x", {"x"}, {OpenAppStep{"x"}});
  EXPECT_TRUE(
      VoiceAction::overlaps(scoped("com.apple.Safari", {}), scoped("COM.APPLE.SAFARI", {})));
  EXPECT_FALSE(VoiceAction::overlaps(scoped({}, "a.com/X"), scoped({}, "a.com/x")));
  EXPECT_FALSE(VoiceAction::overlaps(scoped("a", {}), scoped("a", "u")));
  EXPECT_TRUE(VoiceAction::overlaps(none, scoped({}, {})));
  EXPECT_TRUE(VoiceAction::overlaps(scoped({}, {}), none));
  EXPECT_FALSE(VoiceAction::overlaps(none, scoped("a", {})));
}

TEST(VoiceActionCollisions, BothDirectionsAndScopes) {
  ActionEntry safari{"a.json", action("Open Safari", {"open safari"}, {OpenAppStep{"Safari"}}), 0};
  ActionEntry any_app{"b.json", action("Open App", {"open {app}"}, {OpenAppStep{"{app}"}}), 0};
  VoiceAction scoped = action("Scoped", {"open safari"}, {OpenAppStep{"x"}});
  scoped.when = ActionScope{"com.x", std::nullopt};
  ActionEntry other_scope{"c.json", scoped, 0};

  VoiceAction cand = action("New", {"Open, Safari!", "open {app}", "quit"}, {OpenAppStep{"x"}});
  EXPECT_EQ(
      action_collisions(cand, {safari, any_app, other_scope}),
      (std::vector<std::string>{"\"Open, Safari!\" (Open Safari)", "\"open {app}\" (Open Safari)",
                                "\"Open, Safari!\" (Open App)", "\"open {app}\" (Open App)"}));
  EXPECT_TRUE(
      action_collisions(action("P", {"?!"}, {OpenAppStep{"x"}}), {safari, any_app}).empty());
}

}  // namespace
}  // namespace orvanel::records
