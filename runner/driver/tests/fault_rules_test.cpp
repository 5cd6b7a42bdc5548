#include "runner/driver/fault_rules.h"

#include <map>

#include <gtest/gtest.h>

namespace runner {
namespace {

std::vector<FaultRule> rules_of(std::string_view text) {
  auto t = parse_fault_text(text);
  EXPECT_TRUE(t.has_value()) << text << ": " << (t ? "" : t.error());
  if (!t) return {};
  return t->rules->rules;
}

std::string error_of(std::string_view text) {
  auto t = parse_fault_text(text);
  return t ? std::string("accepted") : t.error();
}

TEST(FaultText, BlankTextAndPlainPrefix) {
  EXPECT_TRUE(rules_of("\n  \r\n\t\n").empty());
  auto rules = rules_of("https://a.example/x");
  ASSERT_EQ(rules.size(), 1u);
  EXPECT_EQ(rules[0].family, RuleFamily::Fetch);
  EXPECT_TRUE(rules[0].armed);
  EXPECT_FALSE(rules[0].times);
  EXPECT_FALSE(rules[0].left);
  EXPECT_FALSE(rules[0].method);
  EXPECT_FALSE(rules[0].response);
}

TEST(FaultText, Counts) {
  struct Case {
    const char* line;
    std::optional<std::uint32_t> times;
    std::optional<std::uint32_t> left;
    std::string error;
  };
  const Case cases[] = {
      {"p\t3", 3, 3, ""},
      {"p\t3\t1", 3, 1, ""},
      {"p\t-\t5", std::nullopt, 5, ""},
      {"p\t+7", 7, 7, ""},
      {"p\t0", {}, {}, "fail fetch: `times` is a positive integer"},
      {"p\t7x", {}, {}, "fail fetch: `7x` is not a count"},
      {"p\t-1", {}, {}, "fail fetch: `-1` is not a count"},
      {"p\t", {}, {}, "fail fetch: `` is not a count"},
      {"p\t4294967296", {}, {}, "fail fetch: `4294967296` is not a count"},
      {"p\t4294967295", 4294967295u, 4294967295u, ""},
  };
  for (const auto& c : cases) {
    if (!c.error.empty()) {
      EXPECT_EQ(error_of(c.line), c.error) << c.line;
      continue;
    }
    auto rules = rules_of(c.line);
    ASSERT_EQ(rules.size(), 1u) << c.line;
    EXPECT_EQ(rules[0].times, c.times) << c.line;
    EXPECT_EQ(rules[0].left, c.left) << c.line;
  }
}

TEST(FaultText, ArmedMethodsAndFamilies) {
  EXPECT_TRUE(rules_of("p\t-\t-\t0\tfalse")[0].armed);
  EXPECT_FALSE(rules_of("p\t-\t-\t0\t0")[0].armed);
  auto hold = rules_of("p\t-\t-\t0\t1\t{\"hold\":true}\t0\tget")[0];
  EXPECT_EQ(hold.family, RuleFamily::Hold);
  EXPECT_EQ(hold.method, "GET");
  auto answer = rules_of("p\t-\t-\t0\t1\t{\"status\":200,\"body\":\"\",\"headers\":{}}\t0\tget")[0];
  EXPECT_EQ(answer.method, "get");
  EXPECT_EQ(error_of("p\t-\t-\t0\t1\t\t0\tGET"), "answer fetch: invalid method in launch fixture");
  EXPECT_EQ(error_of("p\t-\t-\t0\t1\t{\"hold\":true}\t0\tGET\t"),
            "answer fetch: invalid method in launch fixture");
  EXPECT_EQ(error_of("p\t-\t-\t0\t1\t{\"hold\":true}\t0\t"), "hold fetch: method must be an HTTP token");
  EXPECT_EQ(error_of("p\t-\t-\t0\t1\t{\"hold\":true,\"zeta\":1,\"alpha\":2}"),
            "fault entry kind `alpha` is unavailable");
  EXPECT_EQ(error_of("p\t0\t-\t0\t1\t{\"prefix\":\"x\"}"), "fault entry kind `prefix` is unavailable");
  EXPECT_EQ(error_of("p\t-\t-\t0\t1\t{\"source\":true,\"message\":3}"),
            "fail source: message must be a string");
  EXPECT_EQ(error_of("p\t-\t-\t0\t1\t{bad"), "key must be a string at line 1 column 2");
  EXPECT_EQ(error_of("\t-"), "fail fetch: each line names a non-empty prefix");
  auto source = rules_of("feed\t-\t-\t0\t1\t{\"source\":true,\"answer\":null}")[0];
  EXPECT_EQ(source.family, RuleFamily::Source);
  ASSERT_TRUE(source.answer);
  EXPECT_TRUE(source.answer->is_null());
}

TEST(FaultText, HoldSourceNames) {
  EXPECT_EQ(rules_of("feed\t-\t-\t0\t1\t{\"holdSource\":true}")[0].family, RuleFamily::HoldSource);
  EXPECT_EQ(error_of("loramGeometry\t-\t-\t0\t1\t{\"holdSource\":true}"),
            "hold source loramGeometry: `loramGeometry` is a geometry fact and cannot be held");
  EXPECT_EQ(error_of("loramPage\t-\t-\t0\t1\t{\"holdSource\":true}"),
            "hold source loramPage: `loramPage` is a runner-owned source and cannot be held");
  EXPECT_EQ(check_hold_source_name("a\rb"),
            "hold source needs a source name without NUL, tabs or newlines");
  EXPECT_EQ(error_of("feed\t2\t-\t0\t1\t{\"holdSource\":true}"), "hold source does not take a count");
  EXPECT_EQ(error_of("feed\t-\t-\t0\t1\t{\"holdSource\":true,\"hold\":true}"),
            "hold source: invalid launch fixture");
}

TEST(FaultText, Replacement) {
  auto rules = rules_of("https://a.example/x\t1\nhttps://b.example\nHTTPS://a.example:443/x\t2\n");
  ASSERT_EQ(rules.size(), 2u);
  EXPECT_EQ(rules[0].prefix, "https://b.example");
  EXPECT_EQ(rules[1].times, 2u);
  auto methods = rules_of(
      "p\t-\t-\t0\t1\t{\"hold\":true}\t0\tGET\np\t-\t-\t0\t1\t{\"hold\":true}\t0\tPOST\n");
  EXPECT_EQ(methods.size(), 2u);
  auto answer_removes_hold = rules_of(
      "feed\t-\t-\t0\t1\t{\"holdSource\":true}\nfeed\t-\t-\t0\t1\t{\"source\":true,\"answer\":1}\n");
  ASSERT_EQ(answer_removes_hold.size(), 1u);
  EXPECT_EQ(answer_removes_hold[0].family, RuleFamily::Source);
  auto fail_keeps_hold = rules_of(
      "feed\t-\t-\t0\t1\t{\"holdSource\":true}\nfeed\t-\t-\t0\t1\t{\"source\":true}\n");
  EXPECT_EQ(fail_keeps_hold.size(), 2u);
}

TEST(FaultText, WrittenTextReadsBackEqual) {
  const char* text =
      "https://a.example/api\t3\t2\t1\t1\t\t1\n"
      "\t-\t-\t0\t1\t{\"prefix\":\"odd\\tprefix\"}\n"
      "https://h.example/\t-\t-\t0\t0\t{\"hold\":true}\t0\tpost\n"
      "https://s.example/\t-\t-\t0\t1\t{\"stream\":{\"status\":200,\"headers\":{},\"mode\":\"events\",\"steps\":[{\"kind\":\"event\",\"data\":\"d\",\"name\":\"n\"}]}}\n"
      "https://r.example/\t-\t-\t4\t1\t{\"status\":404,\"body\":\"no\",\"headers\":{\"A\":\"1\"},\"afterMs\":7}\n"
      "feed\t-\t-\t0\t1\t{\"source\":true,\"answer\":{\"b\":[1,2.5,\"x\"]}}\n"
      "gone\t-\t-\t0\t1\t{\"source\":true,\"message\":\"down\"}\n"
      "held\t-\t-\t0\t1\t{\"holdSource\":true}\n";
  auto first = rules_of(text);
  ASSERT_EQ(first.size(), 8u);
  EXPECT_EQ(first[1].prefix, "odd\tprefix");
  EXPECT_EQ(first[4].failure_hits, 4u);  // an answer of 404 counts as failing
  std::string written = write_fault_text(first);
  auto again = rules_of(written);
  ASSERT_EQ(again.size(), first.size());
  for (std::size_t i = 0; i < first.size(); ++i) {
    again[i].rule_id = first[i].rule_id;
    EXPECT_EQ(again[i], first[i]) << i;
  }
  EXPECT_EQ(write_fault_text(again), written);
}

TEST(FaultText, LaunchFixtureBound) {
  std::string plain;
  for (int i = 0; i < 1000; ++i) plain += "https://example.com/path/" + std::to_string(i) + "\n";
  EXPECT_TRUE(parse_fault_text(plain).has_value());
  std::string body(65536, 'x');
  EXPECT_EQ(error_of("p\t-\t-\t0\t1\t{\"status\":200,\"headers\":{},\"body\":\"" + body + "\"}"),
            "answer fetch: launch fixtures exceed 64 KiB");
}

TEST(FaultMatching, PrefixScores) {
  struct Case {
    const char* url;
    const char* prefix;
    std::optional<std::uint64_t> score;
  };
  const Case cases[] = {
      {"HTTPS://api.example:443/api/x?q=1", "https://api.example/api/", 19 + 5},
      {"HTTPS://api.example:443/api/x?q=1", "https://api.example/", 19 + 1},
      {"https://x.example/a", "https:", 6},
      {"https://x.example/a", "http:", std::nullopt},
      {"myapp:/a/b", "myapp:/a", 8},
      {"myapp:/a/b", "MYAPP:/a", std::nullopt},
      {"http://h.example:8080/x", "http://h.example:8080/", 21 + 1},
      {"http://h.example:8080/x", "http://h.example/", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(fault_prefix_match(c.url, c.prefix), c.score) << c.url << " " << c.prefix;
}

TEST(FaultMatching, BestRuleMethodAndUses) {
  auto table = parse_fault_text(
      "https://a.example/\t-\t-\t0\t1\t{\"status\":200,\"body\":\"all\",\"headers\":{}}\t0\tPOST\n"
      "https://a.example/\n"
      "https://a.example/api/\t2\n"
      "https://a.example/api/long\t-\t-\t0\t1\t{\"status\":201,\"body\":\"b\",\"headers\":{}}\n");
  ASSERT_TRUE(table);
  auto post = consult_fetch_faults(*table, "https://a.example/x", "post", true);
  EXPECT_EQ(post.kind, FetchFaultOutcome::Kind::Answer);
  EXPECT_EQ(post.body, "all");
  EXPECT_EQ(consult_fetch_faults(*table, "https://a.example/x", "GET", true).kind,
            FetchFaultOutcome::Kind::Fail);
  // Answers not allowed: the longer answering rule is passed over.
  EXPECT_EQ(consult_fetch_faults(*table, "https://a.example/api/long", "GET", false).kind,
            FetchFaultOutcome::Kind::Fail);
  EXPECT_EQ(consult_fetch_faults(*table, "https://a.example/api/y", "GET", true).kind,
            FetchFaultOutcome::Kind::Fail);
  // "api/" had two uses; both are gone now, so the shorter rule applies.
  std::lock_guard guard(table->rules->lock);
  EXPECT_EQ(table->rules->rules[2].left, 0u);
  EXPECT_EQ(table->rules->rules[2].hits, 2u);
}

TEST(FaultMatching, SourcesAndTheLog) {
  auto table = parse_fault_text(
      "feed\t-\t-\t0\t1\t{\"source\":true}\n"
      "news\t1\t1\t0\t1\t{\"source\":true,\"answer\":[1]}\n"
      "held\t-\t-\t0\t1\t{\"holdSource\":true}\n"
      "aheld\t-\t-\t0\t1\t{\"holdSource\":true}\n");
  ASSERT_TRUE(table);
  auto failed = consult_source_faults(*table, "feed", false);
  EXPECT_EQ(failed.kind, SourceFaultOutcome::Kind::Failure);
  EXPECT_EQ(failed.message, "source failed (driver fault)");
  EXPECT_EQ(consult_source_faults(*table, "feed", true).kind, SourceFaultOutcome::Kind::NoRule);
  EXPECT_EQ(consult_source_faults(*table, "news", true).kind, SourceFaultOutcome::Kind::Answer);
  EXPECT_EQ(consult_source_faults(*table, "news", true).kind, SourceFaultOutcome::Kind::NoRule);
  EXPECT_EQ(source_failure_count(*table, "feed"), 1u);
  EXPECT_TRUE(held_entry_exists(*table, "held"));
  auto held = held_source_list(*table);
  ASSERT_EQ(held.size(), 2u);
  EXPECT_EQ(held[0].first, "aheld");
  EXPECT_EQ(table->log->lines(),
            (std::vector<std::string>{"source failed (driver fault): feed: source failed (driver fault)",
                                      "source answered (driver fixture): news"}));
  for (int i = 0; i < 4100; ++i) table->log->append(std::to_string(i));
  auto lines = table->log->lines();
  ASSERT_EQ(lines.size(), 4096u);
  EXPECT_EQ(lines.front(), "4");
}

// --- where the table comes from --------------------------------------------

std::map<std::string, std::string>* fake_env = nullptr;
std::optional<std::string> read_fake(const char* name) {
  auto it = fake_env->find(name);
  if (it == fake_env->end()) return std::nullopt;
  return it->second;
}

TEST(FaultSource, EnvironmentCountsOnlyForAnAutomationStartWithTheAgentOn) {
  struct Case {
    std::optional<std::string> agent;
    bool automation;
    std::size_t rules;
  };
  const Case cases[] = {
      {std::nullopt, true, 0}, {"0", true, 0},    {"true", true, 0}, {"LIVE", true, 0},
      {"live", true, 1},       {"1", true, 1},    {"live", false, 0}, {"1", false, 0},
  };
  for (const auto& c : cases) {
    std::map<std::string, std::string> env{{"LORAM_AGENT_FAIL_FETCH", "https://a.example/"}};
    if (c.agent) env["LORAM_AGENT"] = *c.agent;
    fake_env = &env;
    auto table = fault_table_from_text_or_environment(std::nullopt, {c.automation}, read_fake);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->rules->rules.size(), c.rules) << c.agent.value_or("unset") << c.automation;
  }
  std::map<std::string, std::string> bad{{"LORAM_AGENT", "live"}, {"LORAM_AGENT_FAIL_FETCH", "p\t0"}};
  fake_env = &bad;
  EXPECT_EQ(fault_table_from_text_or_environment(std::nullopt, {true}, read_fake).error(),
            "fail fetch: `times` is a positive integer");
  // A normal start ignores even a broken text.
  EXPECT_TRUE(fault_table_from_text_or_environment(std::nullopt, {false}, read_fake).has_value());
}

TEST(FaultSource, LaunchDataRestoresIdsOnlyWhenTheCountsAgree) {
  LaunchFaults launch{"a\nb\nc\n", {7, 8}};
  auto fresh = fault_table_for_launch(launch, {false});
  ASSERT_TRUE(fresh);
  EXPECT_NE(fresh->rules->rules[0].rule_id, 7u);
  launch.rule_ids = {7, 8, 9};
  auto restored = fault_table_for_launch(launch, {false});
  ASSERT_TRUE(restored);
  EXPECT_EQ(restored->rules->rules[2].rule_id, 9u);
  EXPECT_EQ((*restored->spec)[2].rule_id, 9u);
}

TEST(FaultSource, CheckpointMerge) {
  std::map<std::string, std::string> env{
      {"LORAM_AGENT", "live"},
      {"LORAM_AGENT_FAIL_FETCH",
       "feed\t-\t-\t0\t1\t{\"source\":true}\nfeed\t-\t-\t0\t1\t{\"holdSource\":true}\n"}};
  fake_env = &env;
  auto merged = fault_table_with_checkpoint(
      "feed\t-\t-\t0\t1\t{\"source\":true,\"message\":\"again\"}\n", 0, {true}, read_fake);
  ASSERT_TRUE(merged);
  auto& rules = merged->rules->rules;
  ASSERT_EQ(rules.size(), 2u);
  EXPECT_EQ(rules[0].family, RuleFamily::HoldSource);
  EXPECT_EQ(rules[1].message, "again");
  EXPECT_EQ(fault_table_with_checkpoint("https://x.example/\n", 0, {true}, read_fake).error(),
            "faults: only source rules are allowed in a checkpoint");
  EXPECT_EQ(fault_table_with_checkpoint("feed\t-\t-\t0\t1\t{\"source\":true}\n", 65500, {true}, read_fake)
                .error(),
            "answer fetch: launch fixtures exceed 64 KiB");
}

}  // namespace
}  // namespace runner
