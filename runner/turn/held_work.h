#pragma once
// The work the automation driver puts off: fetches held by a fault rule
// (timed out when their own time-out runs out), fixture answers and stream
// starts delayed by a fixture, replies and deadlines held until a release
// time, and results kept by a keep rule. Only a start marked for automation
// puts anything off; in a normal start every request goes its ordinary way.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runner/bookkeeping/in_flight.h"
#include "runner/driver/fault_rules.h"
#include "runner/requests/request.h"
#include "runner/turn/runtime.h"

namespace runner {

// An answer as the put-off lists see it: its variant (2 and 3 are answers,
// 7 a transport failure), the failure's cause (4 a time-out) and whether a
// variant-3 answer carries a detail.
struct HeldAnswer {
  std::uint8_t variant = 0;
  std::uint8_t cause = 0;
  bool detail = false;
  std::string text;
  friend bool operator==(const HeldAnswer&, const HeldAnswer&) = default;
};
inline constexpr std::uint8_t kTransportFailure = 7;
inline constexpr std::uint8_t kTimeOutCause = 4;
// "the request timed out after {} ms", as a transport failure.
HeldAnswer time_out_answer(std::uint32_t ms);

struct HeldFetch {
  Ticket request = 0;
  // The fetch's request record: what was held.
  std::shared_ptr<const Request> record;
  bool has_time_out = false;
  double due = 0;
  std::string url;
  std::optional<std::string> method;
  std::uint32_t time_out = 0;
};

struct FixtureUse {
  std::string url;
  std::optional<std::string> method;
  std::uint16_t status = 200;
};
struct StreamUse {
  std::string url;
  std::optional<std::string> method;
  std::string log_url;
};

struct FixtureReply {
  std::optional<FixtureUse> fixture;
  std::optional<StreamUse> stream;
  std::optional<HeldAnswer> stored;
  bool time_out_fault = false;
  std::uint32_t time_out = 0;
  Ticket request = 0;
  double due = 0;
};

struct HeldReply {
  Ticket request = 0;
  std::optional<std::uint64_t> release;  // present when the release flag is set
  std::string reply;
  std::optional<std::string> key;
  std::string module;
  // When a late reply is to be delivered anyway (none: never late).
  std::optional<double> late_delivery = std::nullopt;
};
struct HeldDeadline {
  Ticket request = 0;
  std::string value;
  double due = 0;
};
struct HeldKey {
  Ticket request = 0;
  double due = 0;
};

// What the lists ask of the request, reply and driver machinery.
class HeldWorkHost {
 public:
  virtual ~HeldWorkHost() = default;
  virtual bool is_live(Ticket request) = 0;
  virtual bool is_aborted(Ticket request) = 0;
  virtual bool ticket_listed(Ticket request) = 0;  // on the shared reply-ticket list
  virtual bool in_flight(Ticket request) = 0;
  virtual void count_fault_hit(std::string_view url, const std::optional<std::string>& method) = 0;
  virtual void mark_error_answer(Ticket request) = 0;
  virtual TurnResult deliver_reply(Runtime& rt, Ticket request, HeldAnswer answer) = 0;
  virtual void record_fixture_use(const FixtureUse& use, bool timed_out) = 0;
  virtual void count_stream_use(const StreamUse& use) = 0;
  virtual void count_keep_hit(std::string_view resource) = 0;
  virtual bool keep_rule_enabled(std::string_view driver_key) = 0;
  // A released reply whose request is gone: its module listing entry and
  // keyed state (or the change flag) are brought up to date.
  virtual void reply_gone(const HeldReply&) {}
};

struct HeldWork {
  // Set from the runner's start: only then does anything get put off.
  AutomationStart start;
  std::vector<HeldFetch> fetches;
  std::vector<FixtureReply> fixtures;
  std::vector<HeldReply> replies;
  std::vector<HeldDeadline> deadlines;
  std::vector<HeldKey> keys;
  // Filled by the release.
  std::vector<Ticket> ready_tickets;
  std::vector<HeldReply> reply_queue;
  std::vector<std::string> released_values;
  std::vector<std::pair<Ticket, std::string>> held_results;
};

using FiredList = std::vector<std::pair<TurnOutput, double>>;

// Holds the fetch (true), or, outside an automation start, leaves it to go
// its way (false).
// The fetch's own time-out (from its record) times it out.
bool hold_fetch(Runtime& rt, HeldWork& held, HeldWorkHost& host, Ticket request,
                std::shared_ptr<const Request> record, std::string url, std::optional<std::string> method);
std::expected<bool, TurnError> time_out_held_fetches(Runtime& rt, HeldWork& held, HeldWorkHost& host,
                                                     FiredList& fired, double t);
void drop_held_fetches(HeldWork& held, Ticket request);
void prune_held_fetches(HeldWork& held, HeldWorkHost& host);

bool queue_fixture_reply(HeldWork& held, HeldWorkHost& host, Ticket request, double delay, bool has_time_out,
                         std::uint32_t time_out, FixtureUse use, double time);
bool queue_stream_fixture_reply(HeldWork& held, HeldWorkHost& host, Ticket request, double delay, StreamUse use,
                                double time);
// The answer to deliver now, or nothing when it is put off.
std::optional<HeldAnswer> intercept_fixture_answer(Runtime& rt, HeldWork& held, HeldWorkHost& host, Ticket request,
                                                   HeldAnswer answer);
void finish_fixture_use(HeldWorkHost& host, Ticket request, const FixtureUse& use, bool timed_out);
std::optional<TurnError> release_due_fixture_replies(Runtime& rt, HeldWork& held, HeldWorkHost& host,
                                                     FiredList& fired, double t);
std::optional<double> earliest_fixture_due(const HeldWork& held, HeldWorkHost& host,
                                           std::optional<Ticket> only = std::nullopt);
void prune_fixture_replies(HeldWork& held, HeldWorkHost& host);

std::optional<double> earliest_held_due(const HeldWork& held, HeldWorkHost& host);
bool release_due_held(HeldWork& held, HeldWorkHost& host, double t);
// When something put off for the request is next released: its fixture
// reply, held replies and deadlines, and the reply queue's entries (their
// release time while ahead of the clock or while frames are paused, else
// their late-delivery time while ahead of the clock). None once the request
// is on the ready list. `frames_paused`: frames are off or no host clock
// source is installed.
std::optional<double> held_due_for_request(const HeldWork& held, HeldWorkHost& host, Ticket request, double clock,
                                           bool frames_paused);

// Request keys name a resource (kind 0) or a mutation.
void keep_resource_result(HeldWork& held, HeldWorkHost& host, std::uint8_t key_kind, std::string_view resource,
                          Ticket request, std::optional<std::string> result);
bool driver_keeps_request(const HeldWork& held, HeldWorkHost& host, bool answered, std::uint8_t kind_code,
                          bool placeholder, std::string_view driver_key);

}  // namespace runner
