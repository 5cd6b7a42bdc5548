#pragma once
// Scenario steps for a plan and its settlement on the turn harness
// (runner/turn/testing/scenario.h): the lines before `create` declare the
// fixture plan, the steps after it change inputs and sources and run the
// asked-again pass, which settles. The format is described in
// runner/settlement/work/README.md.

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "plan/plan.h"
#include "plan/strings.h"
#include "plan/testing/assembler.h"
#include "plan/testing/builder.h"
#include "runner/resources/resource_table.h"
#include "runner/settlement/work/admission_work.h"
#include "runner/settlement/work/settlement_work.h"
#include "runner/turn/admission.h"
#include "runner/turn/testing/scenario.h"

namespace runner::scenario {

inline std::string value_text(const plan::Value& v) { return settled_value_text(v); }

// A value as a scenario writes it: a number, true, false, a "text" or a
// [list] of those separated by commas.
inline std::optional<plan::Value> parse_value(std::string_view w) {
  if (w == "true" || w == "false") return plan::Value::boolean(w == "true");
  if (w.size() >= 2 && w.front() == '"' && w.back() == '"') return plan::Value::inline_text(w.substr(1, w.size() - 2));
  if (w.size() >= 2 && w.front() == '[' && w.back() == ']') {
    std::vector<plan::Value> items;
    std::string_view inner = w.substr(1, w.size() - 2);
    while (!inner.empty()) {
      std::size_t comma = inner.find(',');
      auto item = parse_value(inner.substr(0, comma));
      if (!item) return std::nullopt;
      items.push_back(std::move(*item));
      if (comma == std::string_view::npos) break;
      inner.remove_prefix(comma + 1);
    }
    return plan::list_value(std::move(items));
  }
  auto n = parse_time(w);
  if (!n) return std::nullopt;
  return plan::Value::number(*n);
}

// The sources of the plan, answered as the script says: `echo` answers the
// first argument, `add N` the first argument plus N, `fixed VALUE` a value,
// `pending` a request whose answer comes later, `fails TEXT` a failure.
struct ScriptSources : SourceAnswers {
  struct Rule {
    std::string kind;
    plan::Value value;
    std::string text;
  };
  std::map<std::string, Rule, std::less<>> rules;
  std::uint64_t tickets = 0;
  AskOutcome ask(std::string_view resource, std::string_view source, std::span<const plan::Value> arguments) override {
    auto it = rules.find(source);
    if (it == rules.end()) return AskFailure{std::string(resource), 5, fmt::format("no source {}", source)};
    const Rule& r = it->second;
    if (r.kind == "echo" && !arguments.empty()) return arguments[0];
    if (r.kind == "add" && !arguments.empty() && arguments[0].is_number())
      return plan::Value::number(arguments[0].as_number() + r.value.as_number());
    if (r.kind == "fixed") return r.value;
    if (r.kind == "pending") return PendingAsk{++tickets};
    return AskFailure{std::string(resource), 5, r.text.empty() ? "the source failed" : r.text};
  }
};

class SettlementScenario : public ScenarioExtension {
 public:
  bool plan_line(const std::vector<std::string>& w, const std::string& line, std::string& error) override {
    const std::string& op = w[0];
    if (op == "source") return source_rule(w, error);
    if (op == "automation") {
      automation_ = true;
      return true;
    }
    if (op == "fetch") return fetch_line(w, error);
    if (op == "kept" || op == "recorded") return kept_line(w, error);
    if (op != "slot" && op != "derive" && op != "resource" && op != "family") return false;
    if (w.size() < 3) {
      error = op + " NAME TYPE ...";
      return true;
    }
    auto ty = type(w[2]);
    if (!ty) {
      error = "unknown type " + w[2];
      return true;
    }
    // The code parts of the line: after "=", "each" and "key"; ";" ends an
    // instruction and "|" an argument.
    auto code_after = [&](std::string_view mark, std::string_view stop) -> std::string {
      std::size_t at = line.find(mark);
      if (at == std::string::npos) return {};
      std::string code = line.substr(at + mark.size());
      if (!stop.empty()) code = code.substr(0, code.find(stop));
      std::replace(code.begin(), code.end(), ';', '\n');
      return code;
    };
    auto assemble = [&](const std::string& text) -> std::optional<plan::CodeRange> {
      auto bytes = plan::testing::try_assemble(text, [&](std::string_view s) { return builder_.str(s); });
      if (!bytes) {
        error = bytes.error();
        return std::nullopt;
      }
      return builder_.code(std::move(*bytes));
    };
    if (op == "slot" || op == "derive") {
      auto code = assemble(code_after(" = ", ""));
      if (!code) return true;
      if (op == "slot")
        builder_.slot(w[1], *ty, *code);
      else
        builder_.derive(w[1], *ty, *code);
      return true;
    }
    // resource NAME TYPE from SOURCE [= ARG | ARG ...]
    // family NAME TYPE from SOURCE each SUBJECT key KEY
    if (w.size() < 5 || w[3] != "from") {
      error = op + " NAME TYPE from SOURCE ...";
      return true;
    }
    plan::ResourceRow row{};
    row.name = builder_.str(w[1]);
    row.source = builder_.str(w[4]);
    row.ty = *ty;
    std::vector<std::string> arguments;
    std::optional<std::uint32_t> gate;
    if (op == "resource" && line.find(" if ") != std::string::npos) {
      auto code = assemble(code_after(" if ", " = "));
      if (!code) return true;
      gate = builder_.add(plan::ArgRow{*code});
    }
    if (op == "family") {
      if (!w[2].starts_with("list<") || line.find(" each ") == std::string::npos ||
          line.find(" key ") == std::string::npos) {
        error = "family NAME list<T> from SOURCE each CODE key CODE";
        return true;
      }
      arguments = {code_after(" each ", " key "), code_after(" key ", "")};
    } else if (std::string all = code_after(" = ", ""); !all.empty()) {
      for (std::size_t at = 0; at <= all.size();) {
        std::size_t bar = all.find('|', at);
        arguments.push_back(all.substr(at, bar == std::string::npos ? std::string::npos : bar - at));
        if (bar == std::string::npos) break;
        at = bar + 1;
      }
    }
    std::uint32_t first = static_cast<std::uint32_t>(builder_.plan().args.size());
    for (const std::string& a : arguments) {
      auto code = assemble(a);
      if (!code) return true;
      builder_.add(plan::ArgRow{*code});
    }
    plan::RowRange range{first, static_cast<std::uint32_t>(arguments.size())};
    if (op == "family")
      row.each = range;
    else
      row.args = range;
    if (gate) row.gate = {*gate, 1};
    builder_.add(row);
    return true;
  }

  void prepare(RunnerSetup& setup) override {
    plan_ = std::make_unique<plan::Plan>(builder_.build());
    setup.resource_rows.assign(plan_->resources.size(), ResourceRow{});
    setup.automation.automation = automation_;
    for (const auto& [name, recorded] : recorded_)
      for (std::uint32_t r = 0; r < plan_->resources.size(); ++r)
        if (plan::expect_plan_string(*plan_, plan_->resources[r].name) == name) {
          setup.resource_rows[r].content_hash = recorded.first;
          setup.resource_rows[r].recorded_arguments = recorded.second;
        }
  }

  // kept NAME HASH VALUE [ARGS]: the kept entry of the last session for a
  // resource; recorded NAME HASH ARGS: the arguments its row's kept answer
  // was recorded for and the row's content hash. ARGS is a [list].
  bool kept_line(const std::vector<std::string>& w, std::string& error) {
    auto hash = w.size() >= 3 ? parse_value(w[2]) : std::nullopt;
    auto list = [&](std::size_t i) -> std::optional<std::vector<plan::Value>> {
      if (i >= w.size()) return std::vector<plan::Value>{};
      auto v = parse_value(w[i]);
      if (!v || !v->is_list()) return std::nullopt;
      auto items = v->elements();
      return std::vector<plan::Value>(items.begin(), items.end());
    };
    if (w[0] == "kept") {
      auto value = w.size() >= 4 ? parse_value(w[3]) : std::nullopt;
      auto arguments = list(4);
      if (!hash || !hash->is_number() || !value || !arguments || w.size() > 5) {
        error = "kept NAME HASH VALUE [ARGS]";
        return true;
      }
      kept_.push_back(KeptEntry{"loram.kept." + w[1], static_cast<std::uint64_t>(hash->as_number()),
                                std::move(*value), std::move(*arguments)});
      return true;
    }
    auto arguments = list(3);
    if (!hash || !hash->is_number() || w.size() != 4 || !arguments) {
      error = "recorded NAME HASH ARGS";
      return true;
    }
    recorded_[w[1]] = {static_cast<std::uint64_t>(hash->as_number()), std::move(*arguments)};
    return true;
  }

  void created(Runtime& rt) override {
    settlement_ = std::make_unique<RunnerSettlement>(*plan_, rt.runner->resources.rows, sources_);
    settlement_->track_requests(&rt.runner->requests.in_flight);
    for (const KeptEntry& entry : kept_) rt.runner->replies.kept.put(entry);
    settlement_->keep_last_session(&rt.runner->replies.kept);
    // The driver stands in for the network only for an automation start.
    if (automation_) settlement_->route_fetches(DriverFetches{rt.runner->requests.faults});
    inner_work_ = rt.work;
    turn_work_ = std::make_shared<SettlingTurnWork>(rt.work, *settlement_, state_);
    rt.work = turn_work_;
    admission_ = std::make_unique<SettlingAdmission>(*settlement_);
    // The first roll-back of a pass is compared with the mark (the pass for
    // the reads a refused commit owed may be refused too).
    admission_->rolled_back = [this](Runtime& r) {
      if (!marked_ || !log_ || compared_) return;
      compared_ = true;
      *log_ += state_text(r) == *marked_ ? "  rolled back: dump as marked\n" : "  rolled back: dump differs\n";
    };
    admission_->render = [this](Runtime& r) -> TurnResult {
      if (refusing_)
        return std::unexpected(TurnError::of(TurnError::Kind::Work, 0, 0, "the commit was refused"));
      ++r.runner->turn.epoch;
      return std::optional<TurnOutput>{TurnOutput{r.runner->turn.epoch, "settled"}};
    };
  }

  bool step(Runtime& rt, const std::vector<std::string>& w, std::string& log, std::string& error) override {
    const std::string& op = w[0];
    if (op == "source") return source_rule(w, error);
    if (op == "sources" && w.size() == 2 && (w[1] == "held" || w[1] == "open")) {
      settlement_->hold_sources(w[1] == "held");
      return true;
    }
    if (op == "settle") return pass(rt, "settle", {}, log);
    if (op == "set" && w.size() == 3) {
      auto slot = settlement_->slot_named(w[1]);
      auto value = parse_value(w[2]);
      if (!slot || !value) {
        error = "set SLOT VALUE";
        return true;
      }
      settlement_->slots()[*slot] = std::move(*value);
      return pass(rt, "input", {}, log);
    }
    if (op == "ask" && w.size() == 2) {
      auto row = row_named(w[1]);
      if (!row) {
        error = "no resource or member " + w[1];
        return true;
      }
      return pass(rt, "answer", {*row}, log);
    }
    if (op == "writes" && w.size() == 4) {
      // writes TIMER SLOT VALUE: the timer's handler writes the slot.
      auto slot = settlement_->slot_named(w[2]);
      auto value = parse_value(w[3]);
      auto id = parse_time(w[1]);
      if (!slot || !value || !id) {
        error = "writes TIMER SLOT VALUE";
        return true;
      }
      turn_work_->timer_writes[static_cast<std::uint32_t>(*id)].emplace_back(*slot, std::move(*value));
      return true;
    }
    if (op == "reply" && w.size() >= 3) {
      // reply TICKET VALUE / reply TICKET fails TEXT: the answer of a
      // request in flight arrives, then a pass.
      auto ticket = parse_time(w[1]);
      AskOutcome answer = plan::Value::unit();
      if (w[2] == "fails") {
        std::string text;
        for (std::size_t i = 3; i < w.size(); ++i) text += (i > 3 ? " " : "") + w[i];
        answer = AskFailure{"", 5, text};
      } else if (auto value = parse_value(w[2]); value && w.size() == 3) {
        answer = std::move(*value);
      } else {
        error = "reply TICKET VALUE|fails TEXT";
        return true;
      }
      if (!ticket) {
        error = "reply TICKET VALUE|fails TEXT";
        return true;
      }
      auto row = settlement_->deliver_answer(static_cast<Ticket>(*ticket), std::move(answer));
      if (!row) {
        log += fmt::format("  reply refused: {}\n", row.error());
        return true;
      }
      return pass(rt, "reply", {}, log);
    }
    if (op == "inflight") {
      for (const InFlightRequest* r : rt.runner->requests.in_flight.pending()) {
        std::vector<std::string> arguments;
        for (const auto& a : r->arguments) arguments.push_back(value_text(a));
        std::string first;
        if (r->first_arguments) {
          std::vector<std::string> texts;
          for (const auto& a : *r->first_arguments) texts.push_back(value_text(a));
          first = fmt::format(", first ({})", fmt::join(texts, ", "));
        }
        log += fmt::format("  in flight @{} {} ({}){}\n", r->ticket, r->label, fmt::join(arguments, ", "), first);
      }
      return true;
    }
    if (op == "driver" && w.size() >= 3) return driver_rule(rt, w, error);
    if (op == "fetchlog") {
      // The fetch log as the driver reads it, then the driver's log lines.
      if (const auto& driver = settlement_->driver_fetches()) {
        for (const FetchLogEntry& e : driver->log->entries()) {
          std::vector<std::string> headers;
          for (const auto& [name, value] : e.capture->headers)
            headers.push_back(value ? fmt::format("{}={}", name, *value) : name + " (withheld)");
          log += fmt::format("  fetch {} {} hits {} stamp {} headers [{}] body {:?}\n", e.method.value_or("-"), e.url,
                             e.hits, e.turn_stamp, fmt::join(headers, ", "), e.capture->body.text);
        }
      } else {
        log += "  no driver\n";
      }
      for (const std::string& line : rt.runner->requests.faults.log->lines()) log += "  driver log: " + line + "\n";
      return true;
    }
    if (op == "settled") {
      // What the settlement after the last committing step did.
      if (const auto& report = turn_work_->last_report()) report_line(*report, log);
      return true;
    }
    if (op == "refuse" && w.size() == 2) {
      refusing_ = w[1] == "on";
      return true;
    }
    if (op == "show") {
      show(log);
      return true;
    }
    if (op == "mark") {
      marked_ = state_text(rt);
      return true;
    }
    if (op == "dump") {
      // The runner's state and the settled state, the log lines left out
      // (a refused pass still writes its line).
      std::string text = state_text(rt);
      if (!marked_) {
        log += fmt::format("  dump {:016x}\n", fnv1a(text));
      } else if (text == *marked_) {
        log += "  dump as marked\n";
      } else {
        std::size_t at = 0;
        while (at < text.size() && at < marked_->size() && text[at] == (*marked_)[at]) ++at;
        std::size_t begin = text.rfind('\n', at);
        begin = begin == std::string::npos ? 0 : begin + 1;
        log += "  dump differs at: " + text.substr(begin, text.find('\n', begin) - begin) + "\n";
      }
      return true;
    }
    return false;
  }

  void releasing(Runtime& rt) override {
    rt.work = std::move(inner_work_);
    turn_work_.reset();
    admission_.reset();
    settlement_.reset();
  }

 private:
  // A resource by name, a family member as FAMILY[KEY].
  std::string row_text(std::uint32_t row) {
    const auto& member = settlement_->rows().row(row).family_member;
    if (!member) return admission_->declared_name(row);
    return fmt::format("{}[{}]", admission_->declared_name(row), member->key);
  }

  std::string state_text(Runtime& rt) {
    std::string all = dump_runner(*rt.runner) + settlement_->dump();
    std::string out;
    for (std::size_t at = 0; at < all.size();) {
      std::size_t end = all.find('\n', at);
      std::string line = all.substr(at, end == std::string::npos ? std::string::npos : end - at + 1);
      if (!line.starts_with("  \"")) out += line;
      at = end == std::string::npos ? all.size() : end + 1;
    }
    return out;
  }

  // fetch SOURCE METHOD URL [query NAME=VALUE]... [header NAME=VALUE]...
  // [body TEXT]: a fetch row of the plan serving SOURCE.
  bool fetch_line(const std::vector<std::string>& w, std::string& error) {
    if (w.size() < 4 || w.size() % 2 != 0) {
      error = "fetch SOURCE METHOD URL [query|header NAME=VALUE]... [body TEXT]";
      return true;
    }
    plan::FetchRow fetch{};
    fetch.source = builder_.add(plan::SourceRow{builder_.str(w[1]), {}, builder_.text_type()});
    fetch.method = builder_.str(w[2]);
    fetch.url = builder_.str(w[3]);
    std::vector<plan::FetchPartRow> query, headers;
    for (std::size_t i = 4; i + 1 < w.size(); i += 2) {
      std::size_t eq = w[i + 1].find('=');
      if (w[i] == "body") {
        fetch.body = builder_.str(w[i + 1]);
        continue;
      }
      if ((w[i] != "query" && w[i] != "header") || eq == std::string::npos) {
        error = "fetch parts are query NAME=VALUE, header NAME=VALUE or body TEXT";
        return true;
      }
      plan::FetchPartRow part{builder_.str(w[i + 1].substr(0, eq)), builder_.str(w[i + 1].substr(eq + 1))};
      (w[i] == "query" ? query : headers).push_back(part);
    }
    auto parts = [&](const std::vector<plan::FetchPartRow>& list) {
      plan::RowRange range{static_cast<std::uint32_t>(builder_.plan().fetch_parts.size()),
                           static_cast<std::uint32_t>(list.size())};
      for (const auto& p : list) builder_.add(p);
      return range;
    };
    fetch.params = parts(query);
    fetch.headers = parts(headers);
    builder_.add(fetch);
    return true;
  }

  // driver fail PREFIX [METHOD] / driver answer PREFIX STATUS BODY [METHOD]:
  // a rule of the runner's driver table (which only an automation start
  // reads).
  bool driver_rule(Runtime& rt, const std::vector<std::string>& w, std::string& error) {
    FaultRule rule;
    rule.prefix = w[2];
    std::size_t method_at = 3;
    if (w[1] == "answer") {
      if (w.size() < 5) {
        error = "driver answer PREFIX STATUS BODY [METHOD]";
        return true;
      }
      auto status = parse_time(w[3]);
      if (!status) {
        error = "bad status " + w[3];
        return true;
      }
      rule.response = std::make_shared<const FetchResponse>(
          FetchResponse{static_cast<std::uint16_t>(*status), {{"content-type", "text/plain"}}, w[4]});
      method_at = 5;
    } else if (w[1] != "fail") {
      error = "driver fail|answer ...";
      return true;
    }
    if (w.size() > method_at) rule.method = w[method_at];
    std::lock_guard lock(rt.runner->requests.faults.rules->lock);
    rule.rule_id = rt.runner->requests.faults.rules->rules.size() + 1;
    rt.runner->requests.faults.rules->rules.push_back(std::move(rule));
    return true;
  }

  bool source_rule(const std::vector<std::string>& w, std::string& error) {
    if (w.size() < 3) {
      error = "source NAME echo|add N|fixed VALUE|pending|fails TEXT";
      return true;
    }
    ScriptSources::Rule rule{w[2], plan::Value::unit(), {}};
    if ((w[2] == "add" || w[2] == "fixed") && w.size() == 4) {
      auto v = parse_value(w[3]);
      if (!v) {
        error = "bad value " + w[3];
        return true;
      }
      rule.value = std::move(*v);
    } else if (w[2] == "fails") {
      for (std::size_t i = 3; i < w.size(); ++i) rule.text += (i > 3 ? " " : "") + w[i];
    } else if (w[2] != "echo" && w[2] != "pending") {
      error = "unknown source rule " + w[2];
      return true;
    }
    sources_->rules[w[1]] = std::move(rule);
    return true;
  }

  std::optional<std::uint32_t> type(std::string_view t) {
    if (t == "number") return builder_.number_type();
    if (t == "text") return builder_.text_type();
    if (t == "bool") return builder_.bool_type();
    if (t.starts_with("list<") && t.ends_with(">")) {
      auto elem = type(t.substr(5, t.size() - 6));
      if (!elem) return std::nullopt;
      return builder_.list_type(*elem);
    }
    return std::nullopt;
  }

  // A resource by name, or a family member as FAMILY:KEY (its key text).
  std::optional<std::uint32_t> row_named(std::string_view name) {
    std::size_t colon = name.find(':');
    if (colon == std::string_view::npos) return settlement_->resource_named(name);
    auto family = settlement_->resource_named(name.substr(0, colon));
    if (!family) return std::nullopt;
    std::string_view key = name.substr(colon + 1);
    for (std::uint32_t row : settlement_->family_members(*family)) {
      const auto& member = settlement_->rows().row(row).family_member;
      if (member && member->key == key) return row;
    }
    return std::nullopt;
  }

  bool pass(Runtime& rt, std::string_view reason, std::vector<std::uint32_t> asked, std::string& log) {
    log_ = &log;
    compared_ = false;
    auto result = admit_requests(rt, *admission_, state_, reason, std::move(asked));
    const auto& report = admission_->last_report();
    if (report && result) report_line(*report, log);
    if (!result) log += fmt::format("  refused: {}\n", turn_error_text(result.error()));
    return true;
  }

  void report_line(const SettlementReport& report, std::string& log) {
    std::vector<std::string> changed;
    for (std::uint32_t r : report.changed) changed.push_back(row_text(r));
    log += fmt::format("  settled: evaluations {} (total {}), asks [{}], changed [{}]\n", report.evaluations,
                       settlement_->state().derives.evaluations, fmt::join(report.asks, ", "), fmt::join(changed, ", "));
    if (!report.failures.empty()) log += fmt::format("  failures: {}\n", fmt::join(report.failures, "; "));
    if (!report.families.empty()) log += fmt::format("  families: {}\n", fmt::join(report.families, ", "));
    if (!report.replies.empty()) log += fmt::format("  replies landed: {}\n", fmt::join(report.replies, ", "));
    for (const std::string& line : report.kept) log += fmt::format("  {}\n", line);
  }

  void show(std::string& log) {
    const plan::Plan& plan = settlement_->plan();
    for (std::uint32_t d = 0; d < plan.derives.size(); ++d) {
      auto v = settlement_->derive_value(d);
      log += fmt::format("  derive {} = {}\n", plan::expect_plan_string(plan, plan.derives[d].name),
                         v ? value_text(*v) : "-");
    }
    for (std::uint32_t r = 0; r < plan.resources.size(); ++r) {
      auto v = settlement_->row_value(r);
      log += fmt::format("  resource {} = {}", plan::expect_plan_string(plan, plan.resources[r].name),
                         v ? value_text(*v) : "-");
      if (const ResourceRow& row = settlement_->rows().row(r); row.shows_kept || row.kept_taken)
        log += row.shows_kept ? " (kept answer shown)" : " (kept answer taken)";
      if (auto failed = settlement_->state().failed.find(r); failed != settlement_->state().failed.end())
        log += fmt::format(" failed: {}", failed->second.message);
      if (plan.resources[r].each.count != 0) {
        std::vector<std::string> members;
        for (std::uint32_t row : settlement_->family_members(r)) {
          const auto& m = settlement_->rows().row(row).family_member;
          members.push_back(fmt::format("{}@{}", m ? m->key : "?", row));
        }
        log += fmt::format(" members [{}]", fmt::join(members, ", "));
      }
      log += "\n";
    }
  }

  plan::testing::PlanBuilder builder_{"scenario"};
  std::unique_ptr<plan::Plan> plan_;
  std::shared_ptr<ScriptSources> sources_ = std::make_shared<ScriptSources>();
  std::unique_ptr<RunnerSettlement> settlement_;
  std::unique_ptr<SettlingAdmission> admission_;
  std::shared_ptr<SettlingTurnWork> turn_work_;
  std::shared_ptr<TurnWork> inner_work_;
  AdmissionState state_;
  bool refusing_ = false;
  bool automation_ = false;
  std::vector<KeptEntry> kept_;
  std::map<std::string, std::pair<std::uint64_t, std::vector<plan::Value>>> recorded_;
  std::optional<std::string> marked_;
  std::string* log_ = nullptr;
  bool compared_ = false;
};

}  // namespace runner::scenario
