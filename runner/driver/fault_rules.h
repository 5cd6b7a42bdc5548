#pragma once
// The automation driver's fault rules: make fetches fail or hang, make source
// reads fail, answer or hang. A session keeps its rules in a `FaultTable`,
// written as the fault text (one rule a line, tab-separated fields, a JSON
// payload beyond a plain failure). The table's rule list and log each sit
// behind their own lock, since sessions may share one table.

#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "js/value/json.h"
#include "runner/driver/answers.h"

namespace runner {

enum class RuleFamily : std::uint8_t { Fetch = 0, Hold = 1, Stream = 2, Source = 3, HoldSource = 4 };

struct FaultRule {
  std::string prefix;
  std::optional<std::string> method;
  std::optional<std::string> message;
  std::optional<std::uint32_t> times;
  std::optional<std::uint32_t> left;
  std::optional<js_value::JsonValue> answer;
  std::shared_ptr<const FetchResponse> response;  // an answering fetch rule
  std::shared_ptr<const StreamAnswer> stream;     // every stream rule
  std::uint64_t rule_id = 0;
  std::uint32_t response_delay_ms = 0;
  std::uint32_t hits = 0;
  std::uint32_t failure_hits = 0;
  bool armed = true;
  RuleFamily family = RuleFamily::Fetch;

  // Equal fields, answers compared by content, ids included.
  bool operator==(const FaultRule& other) const;
};

// The fault log: the last 4096 lines.
class FaultLog {
 public:
  static constexpr std::size_t kBound = 4096;
  void append(std::string line);
  std::vector<std::string> lines() const;

 private:
  mutable std::mutex lock_;
  std::deque<std::string> lines_;
};

struct FaultRules {
  std::mutex lock;
  std::vector<FaultRule> rules;
};

struct FaultTable {
  std::shared_ptr<FaultRules> rules = std::make_shared<FaultRules>();
  std::shared_ptr<FaultLog> log = std::make_shared<FaultLog>();
  // The rules as the table was installed.
  std::shared_ptr<const std::vector<FaultRule>> spec;
};

FaultTable empty_fault_table();
std::expected<FaultTable, std::string> parse_fault_text(std::string_view text);
// The same grammar where only source and holdSource rules may stand.
std::expected<FaultTable, std::string> parse_checkpoint_faults(std::string_view text);

std::string write_fault_line(const FaultRule& rule);
std::string write_fault_text(const std::vector<FaultRule>& rules);
std::uint64_t launch_fixture_size(const std::vector<FaultRule>& rules);
std::optional<std::string> check_launch_fixture_size(const std::vector<FaultRule>& rules,
                                                     std::uint64_t allowance);
std::optional<std::string> check_hold_source_name(std::string_view name);
std::expected<std::string, std::string> parse_hold_method(std::string_view method);
std::expected<std::string, std::string> parse_answer_method(std::string_view method);
bool same_fault_rule(const FaultRule& a, const FaultRule& b);

// --- applying rules --------------------------------------------------------

struct FaultMatch {
  std::uint64_t score = 0;
  bool has_method = false;
};

// Equal texts, or URLs whose normalised origins (`grants::split_origin`)
// and rests are equal.
bool same_origin(std::string_view a, std::string_view b);

std::optional<std::uint64_t> fault_prefix_match(std::string_view url, std::string_view prefix);
std::optional<FaultMatch> match_fault_rule(const FaultRule& rule, RuleFamily family,
                                           std::string_view url, std::string_view method,
                                           bool answers_allowed);

struct FetchFaultOutcome {
  enum class Kind : std::uint8_t { NoRule, Fail, Answer } kind = Kind::NoRule;
  HeaderList headers;
  std::string body;
  std::uint16_t status = 0;
};

// The best rule of a family for a URL and method (the caller holds the
// rules' lock): the highest score, a rule with a method before one without,
// the later on a full tie.
FaultRule* best_fault_rule(std::vector<FaultRule>& rules, RuleFamily family, std::string_view url,
                           std::string_view method, bool answers_allowed);

// The best fetch rule for a URL and method: the highest score, a rule with a
// method before one without, the later on a full tie. Counts its use.
FetchFaultOutcome consult_fetch_faults(FaultTable& table, std::string_view url,
                                       std::string_view method, bool answers_allowed);
void note_fetch_fixture_outcome(FaultTable& table, std::string_view prefix,
                                const std::shared_ptr<const FetchResponse>& served, bool timed_out,
                                std::string_view url);
void count_hold_hit(FaultTable& table, std::string_view prefix,
                    std::optional<std::string_view> method);
void count_stream_hit(FaultTable& table, std::string_view prefix,
                      std::optional<std::string_view> method, bool failed);
void count_hold_source_hit(FaultTable& table, std::string_view name);
bool held_entry_exists(FaultTable& table, std::string_view name);
std::vector<std::pair<std::string, std::uint64_t>> held_source_list(FaultTable& table);

// The registered holds (hold and hold-source rules) at one moment, taken
// under the rule lock: their fault text in order, their number, and the
// rule id each carries, in the same order.
struct HoldSnapshot {
  std::string text;
  std::size_t count = 0;
  std::vector<std::uint64_t> handles;
};
HoldSnapshot snapshot_hold_registry(FaultTable& table);
std::uint64_t source_failure_count(FaultTable& table, std::string_view name);

struct SourceFaultOutcome {
  enum class Kind : std::uint8_t { NoRule, Answer, Failure } kind = Kind::NoRule;
  js_value::JsonValue answer;
  std::string message;
};

SourceFaultOutcome consult_source_faults(FaultTable& table, std::string_view name,
                                         bool answers_only);
bool fault_table_is_empty(FaultTable& table);
std::string_view url_before_query(std::string_view url);

// --- where a session's table comes from ------------------------------------

// How the runtime was started. Driver switches of the environment take
// effect only for a start marked for automation by the entry configuration
// or in a development build; a normal start ignores them.
struct AutomationStart {
  bool automation = false;
};

// Reads an environment variable (tests give their own).
using EnvironmentReader = std::optional<std::string> (*)(const char* name);
std::optional<std::string> process_environment(const char* name);

std::expected<FaultTable, std::string> fault_table_from_text_or_environment(
    std::optional<std::string_view> text, AutomationStart start,
    EnvironmentReader environment = process_environment);

struct LaunchFaults {
  std::optional<std::string> text;
  std::vector<std::uint64_t> rule_ids;
};
std::expected<FaultTable, std::string> fault_table_for_launch(
    const LaunchFaults& launch, AutomationStart start,
    EnvironmentReader environment = process_environment);

std::expected<FaultTable, std::string> fault_table_with_checkpoint(
    std::optional<std::string_view> checkpoint_text, std::uint64_t allowance, AutomationStart start,
    EnvironmentReader environment = process_environment);

}  // namespace runner
