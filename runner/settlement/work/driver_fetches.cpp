#include "runner/settlement/work/driver_fetches.h"

#include <fmt/format.h>

#include "plan/strings.h"
#include "runner/settlement/fetch_hooks.h"

namespace runner {

namespace {

std::string argument_text(const plan::Value& v) {
  if (v.is_text()) return std::string(v.as_text());
  if (v.is_number()) return fmt::format("{}", v.as_number());
  if (v.is_bool()) return v.as_bool() ? "true" : "false";
  return {};
}

std::string percent_encoded(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                 c == '.' || c == '_' || c == '~';
    if (plain)
      out += static_cast<char>(c);
    else
      out += fmt::format("%{:02X}", c);
  }
  return out;
}

// Puts the arguments in for their "{N}" marks; a mark past the arguments
// stays as written.
std::string filled(std::string_view text, std::span<const plan::Value> arguments, bool encoded) {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t close = text[at] == '{' ? text.find('}', at) : std::string_view::npos;
    if (close != std::string_view::npos && close > at + 1) {
      std::string_view digits = text.substr(at + 1, close - at - 1);
      std::size_t n = 0;
      bool number = digits.size() <= 4;
      for (char c : digits) {
        if (c < '0' || c > '9') number = false;
        n = n * 10 + static_cast<std::size_t>(c - '0');
      }
      if (number && n >= 1 && n <= arguments.size()) {
        std::string value = argument_text(arguments[n - 1]);
        out += encoded ? percent_encoded(value) : value;
        at = close + 1;
        continue;
      }
    }
    out += text[at++];
  }
  return out;
}

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

struct MatchedRule {
  std::string prefix;
  std::shared_ptr<const FetchResponse> response;  // none for a failing rule
};

// The rule that applies to a fetch, its use not counted (the hooks count).
std::optional<MatchedRule> matching_rule(FaultTable& faults, std::string_view url, std::string_view method) {
  std::lock_guard guard(faults.rules->lock);
  const FaultRule* best = best_fault_rule(faults.rules->rules, RuleFamily::Fetch, url, method, true);
  if (!best) return std::nullopt;
  return MatchedRule{best->prefix, best->response};
}

}  // namespace

FixtureFetchRequest plan_fetch_request(const plan::Plan& plan, const plan::FetchRow& fetch,
                                       std::span<const plan::Value> arguments) {
  FixtureFetchRequest request;
  request.url = filled(plan::expect_plan_string(plan, fetch.url), arguments, true);
  for (std::uint32_t i = 0; i < fetch.params.count; ++i) {
    const plan::FetchPartRow& part = plan.fetch_parts.at(fetch.params.first + i);
    request.url += request.url.find('?') == std::string::npos ? '?' : '&';
    request.url += percent_encoded(plan::expect_plan_string(plan, part.name));
    request.url += '=';
    request.url += percent_encoded(filled(plan::expect_plan_string(plan, part.value), arguments, false));
  }
  if (std::string_view method = plan::expect_plan_string(plan, fetch.method); !method.empty())
    request.method = std::string(method);
  for (std::uint32_t i = 0; i < fetch.headers.count; ++i) {
    const plan::FetchPartRow& part = plan.fetch_parts.at(fetch.headers.first + i);
    request.headers.emplace_back(std::string(plan::expect_plan_string(plan, part.name)),
                                 filled(plan::expect_plan_string(plan, part.value), arguments, false));
  }
  if (std::string_view body = plan::expect_plan_string(plan, fetch.body); !body.empty())
    request.body = filled(body, arguments, false);
  return request;
}

std::optional<AskOutcome> answer_through_driver(DriverFetches& driver, std::string_view resource,
                                                FixtureFetchRequest request) {
  const std::string method = upper(request.method.value_or("GET"));
  const std::string url = request.url;
  auto rule = matching_rule(driver.faults, url, method);
  if (!rule) return std::nullopt;
  if (!rule->response) {
    std::optional<std::string> failure;
    if (method == "GET") {
      failure = fault_get_hook(driver.faults, driver.faults.log)(url);
    } else if (consult_fetch_faults(driver.faults, url, method, false).kind == FetchFaultOutcome::Kind::Fail) {
      failure = fmt::format("fetch failed (driver fault): {}", url);
      driver.faults.log->append(*failure);
    }
    if (failure) return AskFailure{std::string(resource), 3, std::move(*failure)};
    return std::nullopt;
  }
  // The fixture answers; its use is recorded with the driver once the
  // answer is handed back (not for a replay or a refused answer).
  request.turn_stamp = driver.turn_stamp;
  auto note_use = [faults = driver.faults, prefix = rule->prefix, served = rule->response, url]() mutable {
    note_fetch_fixture_outcome(faults, prefix, served, false, url);
  };
  auto answer = fixture_fetch_hook(std::move(request), *rule->response, driver.log, std::move(note_use))();
  if (!answer) return AskFailure{std::string(resource), 3, std::move(answer.error())};
  if (answer->status < 200 || answer->status > 299)
    return AskFailure{std::string(resource), 3, fmt::format("fetch answered with status {}", answer->status)};
  return plan::text_value(answer->body);
}

}  // namespace runner
