#include "runner/turn/held_work.h"

#include <algorithm>
#include <cmath>
#include <compare>

#include <fmt/format.h>

#include "base/fault.h"

namespace runner {
namespace {

bool before(double a, double b) { return std::strong_order(a, b) < 0; }
bool at_or_before(double a, double b) { return std::strong_order(a, b) <= 0; }

void keep_smaller(std::optional<double>& best, double v) {
  if (!best || before(v, *best)) best = v;
}

bool is_time_out(const HeldAnswer& a) { return a.variant == kTransportFailure && a.cause == kTimeOutCause; }

}  // namespace

HeldAnswer time_out_answer(std::uint32_t ms) {
  return {kTransportFailure, kTimeOutCause, false, fmt::format("the request timed out after {} ms", ms)};
}

bool hold_fetch(Runtime& rt, HeldWork& held, HeldWorkHost& host, Ticket request,
                std::shared_ptr<const Request> record, std::string url, std::optional<std::string> method) {
  if (!held.start.automation) return false;
  base::check(record != nullptr, "a held fetch carries its request record");
  std::optional<std::uint32_t> time_out = record->timeout_ms;
  host.count_fault_hit(url, method);
  log_owned_line(*rt.runner, fmt::format("fetch held (driver fault): {}", url_before_query(url)));
  std::uint32_t ms = time_out.value_or(0);
  held.fetches.push_back({request, std::move(record), time_out.has_value(), rt.runner->turn.clock + ms,
                          std::move(url), std::move(method), ms});
  return true;
}

std::expected<bool, TurnError> time_out_held_fetches(Runtime& rt, HeldWork& held, HeldWorkHost& host,
                                                     FiredList& fired, double t) {
  bool any = false;
  for (;;) {
    auto next = held.fetches.end();
    for (auto it = held.fetches.begin(); it != held.fetches.end(); ++it)
      if (it->has_time_out && at_or_before(it->due, t) && (next == held.fetches.end() || before(it->due, next->due)))
        next = it;
    if (next == held.fetches.end()) return any;
    HeldFetch fetch = std::move(*next);
    held.fetches.erase(next);
    if (!host.is_live(fetch.request) || host.is_aborted(fetch.request)) continue;
    host.count_fault_hit(fetch.url, fetch.method);
    host.mark_error_answer(fetch.request);
    log_owned_line(*rt.runner,
                   fmt::format("fetch timed out while held (driver fault): {}", url_before_query(fetch.url)));
    TurnResult r = host.deliver_reply(rt, fetch.request, time_out_answer(fetch.time_out));
    if (!r) return std::unexpected(r.error());
    if (*r) fired.emplace_back(**r, rt.runner->turn.clock);
    any = true;
  }
}

void drop_held_fetches(HeldWork& held, Ticket request) {
  std::erase_if(held.fetches, [&](const HeldFetch& f) { return f.request == request; });
}

void prune_held_fetches(HeldWork& held, HeldWorkHost& host) {
  std::erase_if(held.fetches,
                [&](const HeldFetch& f) { return !host.is_live(f.request) || host.is_aborted(f.request); });
}

bool queue_fixture_reply(HeldWork& held, HeldWorkHost& host, Ticket request, double delay, bool has_time_out,
                         std::uint32_t time_out, FixtureUse use, double time) {
  if (!held.start.automation || !std::isfinite(time) || !host.is_live(request)) return false;
  FixtureReply entry;
  entry.fixture = std::move(use);
  entry.time_out_fault = has_time_out && delay >= time_out;
  entry.time_out = time_out;
  entry.request = request;
  entry.due = time + (entry.time_out_fault ? time_out : delay);
  held.fixtures.push_back(std::move(entry));
  return true;
}

bool queue_stream_fixture_reply(HeldWork& held, HeldWorkHost& host, Ticket request, double delay, StreamUse use,
                                double time) {
  if (!held.start.automation || !std::isfinite(time) || !host.is_live(request)) return false;
  FixtureReply entry;
  entry.stream = std::move(use);
  entry.request = request;
  entry.due = time + delay;
  held.fixtures.push_back(std::move(entry));
  return true;
}

void finish_fixture_use(HeldWorkHost& host, Ticket request, const FixtureUse& use, bool timed_out) {
  host.record_fixture_use(use, timed_out);
  if (timed_out || use.status >= 400) host.mark_error_answer(request);
}

std::optional<HeldAnswer> intercept_fixture_answer(Runtime& rt, HeldWork& held, HeldWorkHost& host, Ticket request,
                                                   HeldAnswer answer) {
  auto it = std::find_if(held.fixtures.begin(), held.fixtures.end(),
                         [&](const FixtureReply& f) { return f.request == request; });
  if (it == held.fixtures.end()) return answer;
  if (!host.is_live(request)) {
    held.fixtures.erase(it);
    return answer;
  }
  bool timed_out = false;
  if (it->time_out_fault && is_time_out(answer)) {
    timed_out = true;
  } else if (answer.variant == 2 || (answer.variant == 3 && answer.detail)) {
    timed_out = it->time_out_fault;
  } else {
    held.fixtures.erase(it);
    return answer;
  }
  if (timed_out) answer = time_out_answer(it->time_out);
  if (at_or_before(it->due, rt.runner->turn.clock)) {
    if (it->fixture) finish_fixture_use(host, request, *it->fixture, timed_out);
    held.fixtures.erase(it);
    return answer;
  }
  if (!it->stored) it->stored = std::move(answer);
  return std::nullopt;
}

std::optional<TurnError> release_due_fixture_replies(Runtime& rt, HeldWork& held, HeldWorkHost& host,
                                                     FiredList& fired, double t) {
  for (;;) {
    auto next = held.fixtures.end();
    for (auto it = held.fixtures.begin(); it != held.fixtures.end(); ++it)
      if (it->stored && at_or_before(it->due, t) && !host.ticket_listed(it->request) &&
          (next == held.fixtures.end() || before(it->due, next->due)))
        next = it;
    if (next == held.fixtures.end()) return std::nullopt;
    FixtureReply entry = std::move(*next);
    held.fixtures.erase(next);
    if (!host.is_live(entry.request)) continue;
    if (entry.fixture) finish_fixture_use(host, entry.request, *entry.fixture, entry.time_out_fault);
    if (entry.stream) {
      host.count_stream_use(*entry.stream);
      log_owned_line(*rt.runner,
                     fmt::format("stream answered (driver fixture): {}", url_before_query(entry.stream->log_url)));
    }
    base::check(entry.stored.has_value(), "a fixture reply is released only with a stored answer");
    TurnResult r = host.deliver_reply(rt, entry.request, std::move(*entry.stored));
    if (!r) return r.error();
    if (*r) fired.emplace_back(**r, rt.runner->turn.clock);
  }
}

std::optional<double> earliest_fixture_due(const HeldWork& held, HeldWorkHost& host, std::optional<Ticket> only) {
  std::optional<double> best;
  for (const FixtureReply& f : held.fixtures)
    if (f.stored && (!only || f.request == *only) && host.is_live(f.request) && !host.ticket_listed(f.request))
      keep_smaller(best, f.due);
  return best;
}

void prune_fixture_replies(HeldWork& held, HeldWorkHost& host) {
  std::erase_if(held.fixtures, [&](const FixtureReply& f) { return !host.is_live(f.request); });
}

std::optional<double> earliest_held_due(const HeldWork& held, HeldWorkHost& host) {
  std::optional<double> best;
  for (const HeldReply& r : held.replies)
    if (r.release && host.is_live(r.request)) keep_smaller(best, static_cast<double>(*r.release));
  for (const HeldDeadline& d : held.deadlines)
    if (host.is_live(d.request)) keep_smaller(best, d.due);
  for (const HeldKey& k : held.keys)
    if (!host.ticket_listed(k.request) && host.in_flight(k.request)) keep_smaller(best, k.due);
  return best;
}

bool release_due_held(HeldWork& held, HeldWorkHost& host, double t) {
  bool released = false;
  std::vector<HeldReply> taken;
  std::erase_if(held.replies, [&](HeldReply& r) {
    if (!r.release || !at_or_before(static_cast<double>(*r.release), t)) return false;
    taken.push_back(std::move(r));
    return true;
  });
  for (HeldReply& r : taken) {
    if (host.is_live(r.request)) {
      held.ready_tickets.push_back(r.request);
      held.reply_queue.push_back(std::move(r));
      released = true;
    } else {
      host.reply_gone(r);
    }
  }
  std::erase_if(held.deadlines, [&](HeldDeadline& d) {
    if (!at_or_before(d.due, t)) return false;
    if (host.is_live(d.request)) {
      held.released_values.push_back(std::move(d.value));
      held.ready_tickets.push_back(d.request);
      released = true;
    }
    return true;
  });
  std::erase_if(held.keys, [&](const HeldKey& k) {
    return host.ticket_listed(k.request) || !host.in_flight(k.request) || at_or_before(k.due, t);
  });
  return released;
}

std::optional<double> held_due_for_request(const HeldWork& held, HeldWorkHost& host, Ticket request, double clock,
                                           bool frames_paused) {
  if (std::find(held.ready_tickets.begin(), held.ready_tickets.end(), request) != held.ready_tickets.end())
    return std::nullopt;
  std::optional<double> best;
  if (auto f = earliest_fixture_due(held, host, request); f && before(clock, *f)) best = f;
  for (const HeldReply& r : held.replies)
    if (r.request == request && r.release) keep_smaller(best, static_cast<double>(*r.release));
  for (const HeldReply& r : held.reply_queue) {
    if (r.request != request) continue;
    if (r.release) {
      double at = static_cast<double>(*r.release);
      if (before(clock, at) || frames_paused) {
        keep_smaller(best, at);
        continue;
      }
    }
    if (r.late_delivery && before(clock, *r.late_delivery)) keep_smaller(best, *r.late_delivery);
  }
  for (const HeldDeadline& d : held.deadlines)
    if (d.request == request) keep_smaller(best, d.due);
  return best;
}

void keep_resource_result(HeldWork& held, HeldWorkHost& host, std::uint8_t key_kind, std::string_view resource,
                          Ticket request, std::optional<std::string> result) {
  base::check(key_kind == 0, "internal error: entered unreachable code: only a resource's result is kept");
  if (!held.start.automation) return;
  host.count_keep_hit(resource);
  if (!result) return;
  held.held_results.emplace_back(request, std::move(*result));
  std::erase_if(held.held_results, [&](const auto& r) { return !host.in_flight(r.first); });
}

bool driver_keeps_request(const HeldWork& held, HeldWorkHost& host, bool answered, std::uint8_t kind_code,
                          bool placeholder, std::string_view driver_key) {
  if (!held.start.automation || answered || kind_code != 253 || placeholder) return false;
  return host.keep_rule_enabled(driver_key);
}

}  // namespace runner
