#pragma once
// Asking again after a turn over its budget: a resource whose request was
// not asked within a turn keeps a pending slot with a due time; when it
// comes, the resource is asked again through the asked-again pass. A first
// refused commit is retried once 1000 ms later; a second (or one that rolled
// the asked resource back) fails the request.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runner/turn/admission.h"
#include "runner/turn/runtime.h"

namespace runner {

// The pending slot as this routine reads it.
struct OverrunSlot {
  bool owned = false;  // only a resource's own request (no owner) waits here
  std::uint32_t resource = 0;
  std::uint64_t ask_count = 0;
  bool touch_on_ask = false;
};

// The in-flight side: slots, provenance, the refusal marks a rollback
// leaves, and how a request ends as failed.
class OverrunHost {
 public:
  virtual ~OverrunHost() = default;
  virtual std::optional<OverrunSlot> slot(std::uint64_t key) = 0;
  // Makes the slot's provenance current (the previous one is kept) and back.
  virtual void enter_provenance(std::uint64_t key) = 0;
  virtual void leave_provenance() = 0;
  virtual void set_asked_again_context(std::optional<std::pair<std::uint32_t, std::uint64_t>> context) = 0;
  virtual void sweep_in_flight() = 0;
  virtual bool take_rolled_back_mark() = 0;
  virtual bool key_refused(std::uint64_t key) = 0;
  virtual bool resource_refused(std::uint32_t resource) = 0;
  // The refusal text an error carries, if any.
  virtual std::optional<std::string> refusal_text(const TurnError& e) = 0;
  virtual void stop_waiting(std::uint64_t key) = 0;
  virtual void wait_again(std::uint64_t key, std::uint64_t ask_count, double due) = 0;
  virtual std::string resource_name(std::uint32_t resource) = 0;
  virtual TurnResult settle_failed_request(std::uint32_t resource, std::string_view message) = 0;
};

// Retry delays by the new ask count.
inline constexpr double kOverrunRetryDelays[2] = {250.0, 1000.0};

TurnResult ask_again_after_overrun(Runtime& rt, OverrunHost& host, AdmissionWork& work, AdmissionState& state,
                                   std::uint64_t key, double due);

}  // namespace runner
