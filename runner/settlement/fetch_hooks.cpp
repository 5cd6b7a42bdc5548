#include "runner/settlement/fetch_hooks.h"

#include <utility>

#include "base/fault.h"

namespace runner {

namespace {

struct FixtureFetchOnce {
  FixtureFetchRequest request;
  FetchResponse fixture;
  std::shared_ptr<FetchLog> log;
  std::function<void()> note_use;
  bool ran = false;
};

struct FaultGetOnce {
  FaultTable rules;
  std::shared_ptr<FaultLog> failures;
  bool ran = false;
};

}  // namespace

FixtureFetchHook fixture_fetch_hook(FixtureFetchRequest request, FetchResponse fixture,
                                    std::shared_ptr<FetchLog> log, std::function<void()> note_use) {
  auto once = std::make_shared<FixtureFetchOnce>(
      FixtureFetchOnce{std::move(request), std::move(fixture), std::move(log), std::move(note_use), false});
  return [once]() -> std::expected<FixtureFetchAnswer, std::string> {
    base::check(!once->ran, "a fixture fetch hook runs once");
    once->ran = true;
    auto answer = answer_fetch_from_fixture(once->request, once->fixture, *once->log, once->note_use);
    // Let go of the captured request (its headers may carry credentials)
    // and of the shared log.
    once->request = FixtureFetchRequest{};
    once->fixture = FetchResponse{};
    once->log.reset();
    once->note_use = nullptr;
    return answer;
  };
}

FaultGetHook fault_get_hook(FaultTable rules, std::shared_ptr<FaultLog> failures) {
  auto once = std::make_shared<FaultGetOnce>(FaultGetOnce{std::move(rules), std::move(failures), false});
  return [once](std::string_view url) -> std::optional<std::string> {
    base::check(!once->ran, "a fault GET hook runs once");
    once->ran = true;
    auto fault = fault_get_fetch(once->rules, url, *once->failures);
    once->rules = FaultTable{};
    once->failures.reset();
    return fault;
  };
}

}  // namespace runner
