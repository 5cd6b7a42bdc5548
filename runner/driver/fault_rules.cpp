#include "runner/driver/fault_rules.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include <fmt/format.h>

#include "base/utf.h"
#include "grants/targets.h"
#include "plan/strings.h"

namespace runner {

using js_value::JsonObject;
using js_value::JsonValue;

bool FaultRule::operator==(const FaultRule& o) const {
  auto same_ptr = [](const auto& a, const auto& b) { return (!a && !b) || (a && b && *a == *b); };
  return prefix == o.prefix && method == o.method && message == o.message && times == o.times &&
         left == o.left && answer == o.answer && same_ptr(response, o.response) &&
         same_ptr(stream, o.stream) && rule_id == o.rule_id &&
         response_delay_ms == o.response_delay_ms && hits == o.hits &&
         failure_hits == o.failure_hits && armed == o.armed && family == o.family;
}

void FaultLog::append(std::string line) {
  std::lock_guard guard(lock_);
  lines_.push_back(std::move(line));
  if (lines_.size() > kBound) lines_.pop_front();
}

std::vector<std::string> FaultLog::lines() const {
  std::lock_guard guard(lock_);
  return {lines_.begin(), lines_.end()};
}

namespace {

std::atomic<std::uint64_t> next_rule_id{1};

const std::shared_ptr<const std::vector<FaultRule>>& empty_spec() {
  static const auto spec = std::make_shared<const std::vector<FaultRule>>();
  return spec;
}

bool is_url_family(RuleFamily f) {
  return f == RuleFamily::Fetch || f == RuleFamily::Hold || f == RuleFamily::Stream;
}

std::string ascii_upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && ascii_lower(a) == ascii_lower(b);
}

bool is_failing_fetch(const FaultRule& r) { return r.family == RuleFamily::Fetch && !r.response; }

std::expected<std::uint32_t, std::string> read_count(std::string_view field) {
  std::string_view digits = field;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  auto bad = [&] { return std::unexpected(fmt::format("fail fetch: `{}` is not a count", field)); };
  if (digits.empty()) return bad();
  std::uint64_t n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return bad();
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
    if (n > UINT32_MAX) return bad();
  }
  return static_cast<std::uint32_t>(n);
}

// A count, or "-" for none.
std::expected<std::optional<std::uint32_t>, std::string> read_optional_count(std::string_view f) {
  if (f == "-") return std::optional<std::uint32_t>{};
  auto n = read_count(f);
  if (!n) return std::unexpected(n.error());
  return std::optional<std::uint32_t>{*n};
}

bool blank_line(std::string_view line) {
  std::size_t pos = 0;
  while (pos < line.size()) {
    char32_t c = base::decode_utf8(line, pos);
    bool white = c == 0x20 || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
                 (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
                 c == 0x205F || c == 0x3000;
    if (!white) return false;
  }
  return true;
}

constexpr std::string_view kPayloadKeys[] = {"body",   "hold",    "status",  "source",  "answer",
                                             "stream", "headers", "afterMs", "message", "holdSource"};

bool payload_key(std::string_view k) {
  return std::find(std::begin(kPayloadKeys), std::end(kPayloadKeys), k) != std::end(kPayloadKeys);
}

bool is_true(const JsonValue* v) { return v && v->as_bool() && *v->as_bool(); }

bool same_method(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  return a == b;
}

// Removes the rules the new one replaces and appends it.
void install(std::vector<FaultRule>& rules, FaultRule rule) {
  auto replaced = [&](const FaultRule& old) {
    bool source_answer = rule.family == RuleFamily::Source && rule.answer.has_value();
    bool source_fail = rule.family == RuleFamily::Source && !rule.answer.has_value();
    if (rule.armed && source_fail)
      return old.family == RuleFamily::Source && old.prefix == rule.prefix &&
             same_method(old.method, rule.method);
    if (rule.armed && source_answer)
      return old.prefix == rule.prefix &&
             (old.family == RuleFamily::HoldSource ||
              (old.family == RuleFamily::Source && same_method(old.method, rule.method)));
    return same_fault_rule(old, rule);
  };
  std::erase_if(rules, replaced);
  rules.push_back(std::move(rule));
}

std::expected<FaultRule, std::string> read_line(std::string_view line) {
  std::vector<std::string_view> fields;
  for (std::size_t start = 0;;) {
    auto tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  auto field = [&](std::size_t i) -> std::optional<std::string_view> {
    if (i < fields.size()) return fields[i];
    return std::nullopt;
  };
  FaultRule rule;
  std::string prefix(fields[0]);
  std::optional<std::string_view> payload_text = field(5);
  if (payload_text && payload_text->empty()) payload_text.reset();
  constexpr std::string_view kNamesPrefix = "fail fetch: each line names a non-empty prefix";

  // 1. An empty prefix is given by the payload's "prefix".
  if (prefix.empty()) {
    if (!payload_text) return std::unexpected(std::string(kNamesPrefix));
    auto json = js_value::parse_json_text(*payload_text);
    if (!json) return std::unexpected(js_value::to_string(json.error()));
    const JsonObject* o = json->as_object();
    if (!o) return std::unexpected(std::string(kNamesPrefix));
    for (const auto& m : *o)
      if (!payload_key(m.key) && m.key != "prefix")
        return std::unexpected(fmt::format("fault entry kind `{}` is unavailable", m.key));
    const std::string* p = o->size() == 1 && (*o)[0].key == "prefix" ? (*o)[0].value.as_string() : nullptr;
    if (!p || p->find_first_of("\t\n") == std::string::npos)
      return std::unexpected(std::string(kNamesPrefix));
    prefix = *p;
    payload_text.reset();
  }

  // 2. Payload keys; a syntax error waits for step 5.
  std::optional<std::expected<JsonValue, js_value::JsonParseError>> payload;
  if (payload_text) {
    payload = js_value::parse_json_text(*payload_text);
    if (*payload) {
      if (const JsonObject* o = (*payload)->as_object())
        for (const auto& m : *o)
          if (!payload_key(m.key))
            return std::unexpected(fmt::format("fault entry kind `{}` is unavailable", m.key));
    }
  }
  const JsonValue* object = payload && *payload && (*payload)->as_object() ? &**payload : nullptr;
  bool hold_source_key = object && object->find("holdSource");

  // 3. Counts.
  std::optional<std::uint32_t> times;
  if (auto f = field(1)) {
    auto t = read_optional_count(*f);
    if (!t) return std::unexpected(t.error());
    times = *t;
    if (times && *times == 0 && !hold_source_key)
      return std::unexpected(std::string("fail fetch: `times` is a positive integer"));
  }
  std::optional<std::uint32_t> left = times;
  if (auto f = field(2)) {
    auto l = read_optional_count(*f);
    if (!l) return std::unexpected(l.error());
    left = *l;
  }
  std::uint32_t hits = 0;
  if (auto f = field(3); f && *f != "-") {
    auto h = read_count(*f);
    if (!h) return std::unexpected(h.error());
    hits = *h;
  }
  // 4. Armed.
  rule.armed = !(field(4) && *field(4) == "0");
  // 5. A payload that did not parse.
  if (payload && !*payload) return std::unexpected(js_value::to_string(payload->error()));

  // 6. Family and answer.
  rule.prefix = prefix;
  if (!payload) {
    rule.family = RuleFamily::Fetch;
  } else if (object && object->find("holdSource")) {
    if (!is_true(object->find("holdSource")) || object->as_object()->size() != 1)
      return std::unexpected(std::string("hold source: invalid launch fixture"));
    rule.family = RuleFamily::HoldSource;
    if (auto bad = check_hold_source_name(prefix)) return std::unexpected(*bad);
  } else if (object && is_true(object->find("hold"))) {
    rule.family = RuleFamily::Hold;
  } else if (object && is_true(object->find("source"))) {
    rule.family = RuleFamily::Source;
    if (const JsonValue* a = object->find("answer")) {
      rule.answer = *a;
    } else if (const JsonValue* m = object->find("message"); m && !m->is_null()) {
      if (!m->as_string()) return std::unexpected(std::string("fail source: message must be a string"));
      rule.message = *m->as_string();
    }
  } else if (object && object->find("stream") && !object->find("status")) {
    rule.family = RuleFamily::Stream;
    auto s = parse_stream_answer(object->find("stream"));
    if (!s) return std::unexpected(s.error());
    rule.stream = std::make_shared<const StreamAnswer>(std::move(*s));
  } else {
    rule.family = RuleFamily::Fetch;
    auto r = parse_fetch_response(**payload);
    if (!r) return std::unexpected(r.error());
    rule.response = std::make_shared<const FetchResponse>(std::move(r->first));
    rule.response_delay_ms = r->second;
  }

  // 7. Failure hits.
  bool fails_by_default = false;
  switch (rule.family) {
    case RuleFamily::Fetch:
      fails_by_default = !rule.response || rule.response->status >= 400;
      break;
    case RuleFamily::Stream:
      if (const auto* b = std::get_if<StreamAnswer::Buffered>(&rule.stream->answer))
        fails_by_default = b->status >= 400;
      break;
    case RuleFamily::Source:
      fails_by_default = !rule.answer;
      break;
    default:
      break;
  }
  rule.hits = hits;
  rule.failure_hits = fails_by_default ? hits : 0;
  if (auto f = field(6); f && *f != "-") {
    if (auto n = read_count(*f)) rule.failure_hits = *n;
  }

  // 8. Method.
  if (auto f = field(7)) {
    auto m = rule.family == RuleFamily::Hold ? parse_hold_method(*f) : parse_answer_method(*f);
    if (!m) return std::unexpected(m.error());
    rule.method = *m;
  }
  constexpr std::string_view kBadMethod = "answer fetch: invalid method in launch fixture";
  if (fields.size() > 8) return std::unexpected(std::string(kBadMethod));
  if (rule.method && (rule.family == RuleFamily::Source || rule.family == RuleFamily::HoldSource ||
                      is_failing_fetch(rule)))
    return std::unexpected(std::string(kBadMethod));

  // 9. Family checks.
  if (rule.family == RuleFamily::Stream && rule.method && equal_ignoring_case(*rule.method, "HEAD") &&
      std::holds_alternative<StreamAnswer::Streaming>(rule.stream->answer))
    return std::unexpected(std::string(
        "answer stream: explicit `method HEAD` cannot declare a streaming 2xx schedule"));
  if (rule.family == RuleFamily::HoldSource && (times || left))
    return std::unexpected(std::string("hold source does not take a count"));

  rule.times = times;
  rule.left = left;
  // 10. A fresh id.
  rule.rule_id = next_rule_id.fetch_add(1, std::memory_order_relaxed);
  return rule;
}

std::expected<FaultTable, std::string> parse_rules(std::string_view text, bool checkpoint) {
  std::vector<FaultRule> rules;
  std::size_t start = 0;
  while (start <= text.size()) {
    auto lf = text.find('\n', start);
    std::string_view line = text.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start);
    if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!blank_line(line)) {
      auto rule = read_line(line);
      if (!rule) return std::unexpected(rule.error());
      if (checkpoint && is_url_family(rule->family))
        return std::unexpected(std::string("faults: only source rules are allowed in a checkpoint"));
      install(rules, std::move(*rule));
    }
    if (lf == std::string_view::npos) break;
    start = lf + 1;
  }
  if (auto bad = check_launch_fixture_size(rules, 0)) return std::unexpected(*bad);
  FaultTable table;
  table.spec = std::make_shared<const std::vector<FaultRule>>(rules);
  table.rules->rules = std::move(rules);
  return table;
}

}  // namespace

FaultTable empty_fault_table() {
  FaultTable table;
  table.spec = empty_spec();
  return table;
}

std::expected<FaultTable, std::string> parse_fault_text(std::string_view text) {
  return parse_rules(text, false);
}

std::expected<FaultTable, std::string> parse_checkpoint_faults(std::string_view text) {
  return parse_rules(text, true);
}

std::optional<std::string> check_hold_source_name(std::string_view name) {
  if (name.empty() || name.find_first_of(std::string_view("\0\t\n\r", 4)) != std::string_view::npos)
    return std::string("hold source needs a source name without NUL, tabs or newlines");
  std::string_view what;
  if (plan::is_framework_module_name(name))
    what = "a runner-owned source";
  else if (name == "loramGeometry" || name == "loramNativeChain" || name == "loramSafeAreaUnsettled")
    what = "a geometry fact";
  if (what.empty()) return std::nullopt;
  return fmt::format("hold source {}: `{}` is {} and cannot be held", name, name, what);
}

std::expected<std::string, std::string> parse_hold_method(std::string_view method) {
  if (!is_http_token(method)) return std::unexpected(std::string("hold fetch: method must be an HTTP token"));
  return ascii_upper(method);
}

std::expected<std::string, std::string> parse_answer_method(std::string_view method) {
  if (!is_http_token(method))
    return std::unexpected(std::string("answer fetch: method must be an HTTP token"));
  return std::string(method);
}

bool same_fault_rule(const FaultRule& a, const FaultRule& b) {
  if (a.family != b.family || !same_method(a.method, b.method)) return false;
  if (is_url_family(a.family)) return same_origin(a.prefix, b.prefix);
  return a.prefix == b.prefix;
}

// --- writing ---------------------------------------------------------------

namespace {

void optional_count(std::string& out, const std::optional<std::uint32_t>& n) {
  if (n)
    fmt::format_to(std::back_inserter(out), "{}", *n);
  else
    out += '-';
}

JsonValue text_value(std::string s) { return JsonValue(std::move(s)); }

std::string payload_of(const FaultRule& r, bool longer_answers) {
  auto obj = [](JsonObject m) { return compact_json(JsonValue(js_value::sort_members(std::move(m)))); };
  switch (r.family) {
    case RuleFamily::Fetch:
      if (r.response) return compact_json(fetch_response_json(*r.response, r.response_delay_ms));
      if (r.prefix.find_first_of("\t\n") != std::string::npos)
        return obj({{"prefix", text_value(r.prefix)}});
      return {};
    case RuleFamily::Hold:
      return "{\"hold\":true}";
    case RuleFamily::Stream:
      return obj({{"stream", stream_answer_json(*r.stream)}});
    case RuleFamily::Source:
      if (r.answer) {
        std::string out = "{\"source\":true,\"answer\":";
        write_compact_json(out, *r.answer);
        (void)longer_answers;
        return out + "}";
      }
      if (r.message) return obj({{"source", JsonValue(true)}, {"message", text_value(*r.message)}});
      return "{\"source\":true}";
    case RuleFamily::HoldSource:
      return "{\"holdSource\":true}";
  }
  return {};
}

}  // namespace

std::string write_fault_line(const FaultRule& r) {
  std::string out;
  bool prefix_in_payload = is_failing_fetch(r) && r.prefix.find_first_of("\t\n") != std::string::npos;
  if (!prefix_in_payload) out += r.prefix;
  out += '\t';
  optional_count(out, r.times);
  out += '\t';
  optional_count(out, r.left);
  fmt::format_to(std::back_inserter(out), "\t{}\t{}\t", r.hits, r.armed ? "1" : "0");
  out += payload_of(r, false);
  fmt::format_to(std::back_inserter(out), "\t{}", r.failure_hits);
  if (r.method) {
    out += '\t';
    out += *r.method;
  }
  out += '\n';
  return out;
}

std::string write_fault_text(const std::vector<FaultRule>& rules) {
  std::string out;
  for (const auto& r : rules) out += write_fault_line(r);
  return out;
}

std::uint64_t launch_fixture_size(const std::vector<FaultRule>& rules) {
  std::uint64_t size = 0;
  for (const auto& r : rules) {
    size += write_fault_line(r).size();
    size += 20 - fmt::formatted_size("{}", r.hits) - fmt::formatted_size("{}", r.failure_hits);
    // Answers are written here as compact JSON already, numbers as the
    // script language writes them, so the second measure is the same.
  }
  return size;
}

std::optional<std::string> check_launch_fixture_size(const std::vector<FaultRule>& rules,
                                                     std::uint64_t allowance) {
  bool plain = std::all_of(rules.begin(), rules.end(), [](const FaultRule& r) {
    return is_failing_fetch(r) && r.prefix.find_first_of("\t\n") == std::string::npos;
  });
  if (plain) return std::nullopt;
  std::uint64_t size = launch_fixture_size(rules);
  std::uint64_t total = allowance > UINT64_MAX - size ? UINT64_MAX : allowance + size;
  if (total > 65536) return std::string("answer fetch: launch fixtures exceed 64 KiB");
  return std::nullopt;
}

// --- matching --------------------------------------------------------------

bool same_origin(std::string_view a, std::string_view b) {
  if (a == b) return true;
  auto sa = grants::split_origin(a);
  auto sb = grants::split_origin(b);
  return sa && sb && sa->origin == sb->origin && sa->rest == sb->rest;
}

namespace {

// The remainder as a location: a leading "/" added when missing and the
// path's backslashes turned to "/".
std::string location_rest(std::string_view rest) {
  std::string out;
  if (rest.empty() || rest.front() != '/') out += '/';
  std::size_t path_end = rest.find_first_of("?#");
  for (std::size_t i = 0; i < rest.size(); ++i)
    out += (i < path_end && rest[i] == '\\') ? '/' : rest[i];
  return out;
}

std::uint64_t char_count(std::string_view s) {
  std::uint64_t n = 0;
  for (char c : s)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

}  // namespace

std::optional<std::uint64_t> fault_prefix_match(std::string_view url, std::string_view prefix) {
  if (auto su = grants::split_origin(url)) {
    std::string rest = location_rest(su->rest);
    if (auto sp = grants::split_origin(prefix)) {
      if (su->origin == sp->origin && rest.starts_with(sp->rest))
        return su->origin.size() + char_count(sp->rest);
    } else {
      std::size_t scheme_end = url.find(':');
      std::size_t lo = scheme_end + 1, hi = scheme_end + 3;
      if (prefix.size() >= lo && prefix.size() <= hi &&
          equal_ignoring_case(prefix, std::string_view(su->origin).substr(0, prefix.size())))
        return prefix.size();
    }
  }
  if (url.starts_with(prefix)) return char_count(prefix);
  return std::nullopt;
}

std::optional<FaultMatch> match_fault_rule(const FaultRule& rule, RuleFamily family,
                                           std::string_view url, std::string_view method,
                                           bool answers_allowed) {
  if (rule.family != family || !rule.armed || (rule.left && *rule.left == 0)) return std::nullopt;
  if (!answers_allowed && rule.response) return std::nullopt;
  if (rule.method && !equal_ignoring_case(*rule.method, method)) return std::nullopt;
  auto score = fault_prefix_match(url, rule.prefix);
  if (!score) return std::nullopt;
  return FaultMatch{*score, rule.method.has_value()};
}

FaultRule* best_fault_rule(std::vector<FaultRule>& rules, RuleFamily family, std::string_view url,
                           std::string_view method, bool answers_allowed) {
  FaultRule* best = nullptr;
  FaultMatch best_match;
  for (auto& rule : rules) {
    auto m = match_fault_rule(rule, family, url, method, answers_allowed);
    if (!m) continue;
    if (!best || m->score > best_match.score ||
        (m->score == best_match.score && m->has_method >= best_match.has_method)) {
      best = &rule;
      best_match = *m;
    }
  }
  return best;
}

FetchFaultOutcome consult_fetch_faults(FaultTable& table, std::string_view url,
                                       std::string_view method, bool answers_allowed) {
  std::lock_guard guard(table.rules->lock);
  FaultRule* best = best_fault_rule(table.rules->rules, RuleFamily::Fetch, url, method, answers_allowed);
  FetchFaultOutcome out;
  if (!best) return out;
  ++best->hits;
  if (!best->response || best->response->status >= 400) ++best->failure_hits;
  if (best->left) --*best->left;
  if (!best->response) {
    out.kind = FetchFaultOutcome::Kind::Fail;
  } else {
    out.kind = FetchFaultOutcome::Kind::Answer;
    out.headers = best->response->headers;
    out.body = best->response->body;
    out.status = best->response->status;
  }
  return out;
}

std::string_view url_before_query(std::string_view url) {
  return url.substr(0, url.find_first_of("?#"));
}

void note_fetch_fixture_outcome(FaultTable& table, std::string_view prefix,
                                const std::shared_ptr<const FetchResponse>& served, bool timed_out,
                                std::string_view url) {
  {
    std::lock_guard guard(table.rules->lock);
    for (auto& rule : table.rules->rules) {
      if (rule.family != RuleFamily::Fetch || rule.response != served || !same_origin(rule.prefix, prefix))
        continue;
      ++rule.hits;
      if (timed_out || served->status >= 400) ++rule.failure_hits;
      break;
    }
  }
  table.log->append(fmt::format("fetch {} (driver fixture): {}", timed_out ? "timed out" : "answered",
                                url_before_query(url)));
}

namespace {

FaultRule* first_url_rule(FaultTable& table, RuleFamily family, std::string_view prefix,
                          std::optional<std::string_view> method) {
  for (auto& rule : table.rules->rules) {
    if (rule.family != family || !same_origin(rule.prefix, prefix)) continue;
    bool same = method ? (rule.method && *rule.method == *method) : !rule.method;
    if (same) return &rule;
  }
  return nullptr;
}

}  // namespace

void count_hold_hit(FaultTable& table, std::string_view prefix,
                    std::optional<std::string_view> method) {
  std::lock_guard guard(table.rules->lock);
  if (auto* r = first_url_rule(table, RuleFamily::Hold, prefix, method)) ++r->hits;
}

void count_stream_hit(FaultTable& table, std::string_view prefix,
                      std::optional<std::string_view> method, bool failed) {
  std::lock_guard guard(table.rules->lock);
  if (auto* r = first_url_rule(table, RuleFamily::Stream, prefix, method)) {
    ++r->hits;
    if (failed) ++r->failure_hits;
  }
}

void count_hold_source_hit(FaultTable& table, std::string_view name) {
  std::lock_guard guard(table.rules->lock);
  for (auto& rule : table.rules->rules) {
    if (rule.family == RuleFamily::HoldSource && rule.armed && rule.prefix == name) {
      if (rule.hits < UINT32_MAX) ++rule.hits;
      return;
    }
  }
}

bool held_entry_exists(FaultTable& table, std::string_view name) {
  std::lock_guard guard(table.rules->lock);
  return std::any_of(table.rules->rules.begin(), table.rules->rules.end(), [&](const FaultRule& r) {
    return r.family == RuleFamily::HoldSource && r.armed && r.prefix == name;
  });
}

std::vector<std::pair<std::string, std::uint64_t>> held_source_list(FaultTable& table) {
  std::vector<std::pair<std::string, std::uint64_t>> out;
  {
    std::lock_guard guard(table.rules->lock);
    for (const auto& r : table.rules->rules)
      if (r.family == RuleFamily::HoldSource && r.armed) out.emplace_back(r.prefix, r.rule_id);
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::uint64_t source_failure_count(FaultTable& table, std::string_view name) {
  std::lock_guard guard(table.rules->lock);
  std::uint64_t sum = 0;
  for (const auto& r : table.rules->rules)
    if (r.family == RuleFamily::Source && r.prefix == name) sum += r.failure_hits;
  return sum;
}

bool fault_table_is_empty(FaultTable& table) {
  std::lock_guard guard(table.rules->lock);
  return table.rules->rules.empty();
}

SourceFaultOutcome consult_source_faults(FaultTable& table, std::string_view name,
                                         bool answers_only) {
  SourceFaultOutcome out;
  {
    std::lock_guard guard(table.rules->lock);
    for (auto& rule : table.rules->rules) {
      if (rule.family != RuleFamily::Source || !rule.armed || (rule.left && *rule.left == 0) ||
          rule.prefix != name || (answers_only && !rule.answer))
        continue;
      ++rule.hits;
      if (rule.left) --*rule.left;
      if (rule.answer) {
        out.kind = SourceFaultOutcome::Kind::Answer;
        out.answer = *rule.answer;
      } else {
        ++rule.failure_hits;
        out.kind = SourceFaultOutcome::Kind::Failure;
        out.message = rule.message.value_or("source failed (driver fault)");
      }
      break;
    }
  }
  if (out.kind == SourceFaultOutcome::Kind::Answer)
    table.log->append(fmt::format("source answered (driver fixture): {}", name));
  else if (out.kind == SourceFaultOutcome::Kind::Failure)
    table.log->append(fmt::format("source failed (driver fault): {}: {}", name, out.message));
  return out;
}

// --- where a session's table comes from ------------------------------------

std::optional<std::string> process_environment(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  return std::string(v);
}

std::expected<FaultTable, std::string> fault_table_from_text_or_environment(
    std::optional<std::string_view> text, AutomationStart start, EnvironmentReader environment) {
  if (text) return parse_fault_text(*text);
  // The environment's switches count only for a start marked for automation.
  if (!start.automation) return empty_fault_table();
  auto value = environment("LORAM_AGENT_FAIL_FETCH");
  if (!value || !base::is_valid_utf8(*value)) return empty_fault_table();
  auto agent = environment("LORAM_AGENT");
  if (!agent || (*agent != "live" && *agent != "1")) return empty_fault_table();
  return parse_fault_text(*value);
}

std::expected<FaultTable, std::string> fault_table_for_launch(const LaunchFaults& launch,
                                                              AutomationStart start,
                                                              EnvironmentReader environment) {
  std::optional<std::string_view> text;
  if (launch.text) text = *launch.text;
  auto table = fault_table_from_text_or_environment(text, start, environment);
  if (!table) return table;
  std::vector<FaultRule> copy;
  {
    std::lock_guard guard(table->rules->lock);
    copy = table->rules->rules;
  }
  if (launch.rule_ids.size() == copy.size())
    for (std::size_t i = 0; i < copy.size(); ++i) copy[i].rule_id = launch.rule_ids[i];
  table->spec = std::make_shared<const std::vector<FaultRule>>(copy);
  std::lock_guard guard(table->rules->lock);
  table->rules->rules = std::move(copy);
  return table;
}

std::expected<FaultTable, std::string> fault_table_with_checkpoint(
    std::optional<std::string_view> checkpoint_text, std::uint64_t allowance, AutomationStart start,
    EnvironmentReader environment) {
  auto base_table = fault_table_from_text_or_environment(std::nullopt, start, environment);
  if (!base_table || !checkpoint_text) return base_table;
  auto checkpoint = parse_checkpoint_faults(*checkpoint_text);
  if (!checkpoint) return std::unexpected(checkpoint.error());
  std::vector<FaultRule> merged;
  {
    std::scoped_lock guard(base_table->rules->lock, checkpoint->rules->lock);
    merged = base_table->rules->rules;
    for (const auto& rule : checkpoint->rules->rules) {
      std::erase_if(merged, [&](const FaultRule& r) {
        return r.family == RuleFamily::Source && r.prefix == rule.prefix;
      });
      merged.push_back(rule);
    }
  }
  if (auto bad = check_launch_fixture_size(merged, allowance)) return std::unexpected(*bad);
  base_table->spec = std::make_shared<const std::vector<FaultRule>>(merged);
  std::lock_guard guard(base_table->rules->lock);
  base_table->rules->rules = std::move(merged);
  return base_table;
}

}  // namespace runner

namespace runner {

HoldSnapshot snapshot_hold_registry(FaultTable& table) {
  std::vector<FaultRule> holds;
  {
    std::lock_guard guard(table.rules->lock);
    for (const FaultRule& rule : table.rules->rules) {
      if (rule.family == RuleFamily::Hold || rule.family == RuleFamily::HoldSource) holds.push_back(rule);
    }
  }
  HoldSnapshot snapshot;
  snapshot.text = write_fault_text(holds);
  snapshot.count = holds.size();
  for (const FaultRule& rule : holds) snapshot.handles.push_back(rule.rule_id);
  return snapshot;
}

}  // namespace runner
