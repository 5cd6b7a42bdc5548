#pragma once
// Fetches of the plan's fetch rows while the automation driver stands in for
// the network: the request a fetch row makes with a member's arguments, and
// its answer through the driver's hooks: a GET that a failing rule matches
// fails through the fault hook, a fetch that an answering rule (a fixture)
// matches is answered through the fixture hook, which records it in the
// fetch log the driver reads (secret-bearing header values withheld). A
// fetch no rule matches goes to the network.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "plan/plan.h"
#include "runner/driver/fault_rules.h"
#include "runner/settlement/ask.h"
#include "runner/settlement/fetch_fixtures.h"

namespace runner {

// What the driver's side of the fetch path holds; installed only for a
// start marked for automation.
struct DriverFetches {
  FaultTable faults;  // the runner's rules and failure log
  std::shared_ptr<FetchLog> log = std::make_shared<FetchLog>();
  std::uint64_t turn_stamp = 0;  // the stamp of the turn that fetches
};

// The request a fetch row makes. "{N}" in the URL, a query parameter's
// value, a header's value or the body stands for argument N (from 1): a
// text as it is, a number in its shortest form, true or false; in the URL
// it is percent-encoded. The query parameters follow the URL as name=value
// pairs, each name and whole value percent-encoded.
FixtureFetchRequest plan_fetch_request(const plan::Plan& plan, const plan::FetchRow& fetch,
                                       std::span<const plan::Value> arguments);

// The answer the driver gives `request` for `resource`, or nothing when no
// rule of the driver matches it. A fixture's body is the answer (a text);
// a status outside 200 to 299 is a failure.
std::optional<AskOutcome> answer_through_driver(DriverFetches& driver, std::string_view resource,
                                                FixtureFetchRequest request);

}  // namespace runner
