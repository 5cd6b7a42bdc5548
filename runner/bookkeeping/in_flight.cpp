#include "runner/bookkeeping/in_flight.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/debug_text.h"
#include "base/fault.h"

namespace runner {

std::size_t RequestTargetHash::operator()(const RequestTarget& t) const noexcept {
  std::uint64_t h = static_cast<std::uint64_t>(t.kind) * 0x9E3779B97F4A7C15ull;
  h ^= t.first + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
  if (t.kind == RequestTarget::Kind::Other) h ^= t.second + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
  return static_cast<std::size_t>(h);
}

bool CancelCell::set(std::string text) {
  std::lock_guard guard(lock_);
  if (set_.load(std::memory_order_relaxed)) return false;
  text_ = std::move(text);
  set_.store(true, std::memory_order_release);
  return true;
}

std::string CancelCell::text() const {
  std::lock_guard guard(lock_);
  return text_;
}

// --- slots, targets and cancel cells -------------------------------------

std::size_t InFlightTable::take_slot() {
  if (!free_.empty()) {
    std::size_t s = free_.back();
    free_.pop_back();
    return s;
  }
  slots_.emplace_back();
  return slots_.size() - 1;
}

void InFlightTable::count_cancel(const std::shared_ptr<CancelCell>& cell) {
  if (!cell) return;
  for (auto& entry : cancels_) {
    if (entry.cell == cell) {
      ++entry.live;
      return;
    }
  }
  cancels_.push_back({cell, 1});
}

void InFlightTable::uncount_cancel(const std::shared_ptr<CancelCell>& cell) {
  if (!cell) return;
  for (std::size_t i = 0; i < cancels_.size(); ++i) {
    if (cancels_[i].cell != cell) continue;
    if (--cancels_[i].live == 0) {
      cancels_[i] = std::move(cancels_.back());
      cancels_.pop_back();
    }
    return;
  }
  base::internal_fault("cancel cell counted");
}

void InFlightTable::register_target(const RequestTarget& target, std::size_t slot,
                                    std::optional<std::size_t> position) {
  auto it = targets_.find(target);
  if (it == targets_.end()) {
    targets_.emplace(target, slot);
    return;
  }
  if (auto* inline_slot = std::get_if<std::size_t>(&it->second)) {
    std::size_t old = *inline_slot;
    if (position && *position == 0)
      it->second = std::vector<std::size_t>{slot, old};
    else
      it->second = std::vector<std::size_t>{old, slot};
    return;
  }
  auto& list = std::get<std::vector<std::size_t>>(it->second);
  std::size_t at = position ? std::min(*position, list.size()) : list.size();
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), slot);
}

std::size_t InFlightTable::unregister_target(const RequestTarget& target, std::size_t slot) {
  auto it = targets_.find(target);
  base::check(it != targets_.end(), "slot in target index");
  if (std::holds_alternative<std::size_t>(it->second)) {
    base::check(std::get<std::size_t>(it->second) == slot, "slot in target index");
    targets_.erase(it);
    return 0;
  }
  auto& list = std::get<std::vector<std::size_t>>(it->second);
  auto found = std::find(list.begin(), list.end(), slot);
  base::check(found != list.end(), "slot in target index");
  std::size_t position = static_cast<std::size_t>(found - list.begin());
  list.erase(found);
  if (list.size() == 1) {
    std::size_t last = list.front();
    it->second = last;
  }
  return position;
}

std::size_t InFlightTable::first_slot_of(const RequestTarget& target) const {
  auto it = targets_.find(target);
  std::size_t slot = std::holds_alternative<std::size_t>(it->second)
                         ? std::get<std::size_t>(it->second)
                         : std::get<std::vector<std::size_t>>(it->second).front();
  base::check(slot < slots_.size() && slots_[slot].request.has_value(), "target slot");
  return slot;
}

std::size_t InFlightTable::slot_of_ticket(Ticket ticket, const char* label) const {
  auto it = tickets_.find(ticket);
  base::check(it != tickets_.end(), label);
  base::check(it->second < slots_.size() && slots_[it->second].request.has_value(),
              "ticket slot");
  return it->second;
}

// --- append and unlink ----------------------------------------------------

void InFlightTable::append(InFlightRequest request) {
  count_cancel(request.cancel);
  std::size_t slot = take_slot();
  Ticket ticket = request.ticket;
  RequestTarget target = request.target;
  bool socket = is_socket(request.socket);
  slots_[slot].request = std::move(request);
  slots_[slot].prev = tail_;
  slots_[slot].next.reset();
  if (tail_) {
    base::check(slots_[*tail_].request.has_value(), "tail slot");
    slots_[*tail_].next = slot;
  } else {
    head_ = slot;
  }
  tail_ = slot;
  ++live_;
  if (socket) sockets_.push_back(slot);
  tickets_[ticket] = slot;
  register_target(target, slot, std::nullopt);
}

InFlightTable::Unlinked InFlightTable::unlink(std::size_t slot) {
  base::check(slot < slots_.size() && slots_[slot].request.has_value(), "occupied pending slot");
  Slot& s = slots_[slot];
  Unlinked out{std::move(*s.request), std::nullopt, 0, std::nullopt};
  s.request.reset();
  if (s.prev) {
    Slot& p = slots_[*s.prev];
    base::check(p.request.has_value(), "prev slot");
    p.next = s.next;
    out.prev_ticket = p.request->ticket;
  } else {
    head_ = s.next;
  }
  if (s.next) {
    Slot& n = slots_[*s.next];
    base::check(n.request.has_value(), "next slot");
    n.prev = s.prev;
  } else {
    tail_ = s.prev;
  }
  s.prev.reset();
  s.next.reset();
  --live_;
  if (is_socket(out.request.socket)) {
    auto found = std::find(sockets_.begin(), sockets_.end(), slot);
    base::check(found != sockets_.end(), "socket slot");
    out.socket_position = static_cast<std::size_t>(found - sockets_.begin());
    sockets_.erase(found);
  }
  uncount_cancel(out.request.cancel);
  if (!all_retired_) retired_.push_back(out.request.ticket);
  out.target_position = unregister_target(out.request.target, slot);
  if (live_ == 0) {
    slots_.clear();
    free_.clear();
  } else {
    free_.push_back(slot);
  }
  return out;
}

void InFlightTable::reset() {
  head_.reset();
  tail_.reset();
  slots_.clear();
  free_.clear();
  sockets_.clear();
  cancels_.clear();
  retired_.clear();
  tickets_.clear();
  targets_.clear();
  live_ = 0;
  all_retired_ = true;
}

// --- changes --------------------------------------------------------------

void InFlightTable::push_in_flight(InFlightRequest request) {
  if (journaling()) journal_.emplace_back(Pushed{request.ticket});
  append(std::move(request));
}

std::optional<InFlightRequest> InFlightTable::remove_request_index(Ticket ticket) {
  auto it = tickets_.find(ticket);
  if (it == tickets_.end()) return std::nullopt;
  std::size_t slot = it->second;
  tickets_.erase(it);
  Unlinked where = unlink(slot);
  InFlightRequest result = where.request;
  if (journaling()) journal_.emplace_back(Removed{std::move(where)});
  return result;
}

std::optional<InFlightRequest> InFlightTable::remove_target_slot(const RequestTarget& target) {
  if (!targets_.contains(target)) return std::nullopt;
  std::size_t slot = first_slot_of(target);
  tickets_.erase(slots_[slot].request->ticket);
  Unlinked where = unlink(slot);
  InFlightRequest result = where.request;
  if (journaling()) journal_.emplace_back(Removed{std::move(where)});
  return result;
}

InFlightRequest* InFlightTable::rekey_ticket(Ticket old_ticket, Ticket new_ticket) {
  auto it = tickets_.find(old_ticket);
  if (it == tickets_.end()) return nullptr;
  std::size_t slot = it->second;
  base::check(slot < slots_.size() && slots_[slot].request.has_value(), "ticket slot");
  tickets_.erase(it);
  tickets_[new_ticket] = slot;
  InFlightRequest& request = *slots_[slot].request;
  request.ticket = new_ticket;
  if (journaling()) {
    journal_.emplace_back(Rekeyed{old_ticket, new_ticket});
    journal_.emplace_back(Mutated{request, new_ticket});
  }
  return &request;
}

InFlightRequest* InFlightTable::in_flight_slot(Ticket ticket) {
  auto it = tickets_.find(ticket);
  if (it == tickets_.end()) return nullptr;
  std::size_t slot = slot_of_ticket(ticket, "ticket slot");
  InFlightRequest& request = *slots_[slot].request;
  if (journaling()) journal_.emplace_back(Mutated{request, ticket});
  return &request;
}

InFlightRequest* InFlightTable::target_slot_mut(const RequestTarget& target) {
  if (!targets_.contains(target)) return nullptr;
  InFlightRequest& request = *slots_[first_slot_of(target)].request;
  if (journaling()) journal_.emplace_back(Mutated{request, request.ticket});
  return &request;
}

void InFlightTable::clear_in_flight() {
  if (journaling() && live_ > 0) {
    Cleared cleared;
    for (const auto* r : pending()) cleared.copies.push_back(*r);
    journal_.emplace_back(std::move(cleared));
  }
  reset();
}

void InFlightTable::abandon_in_flight() {
  if (live_ > 0) {
    std::vector<Ticket> live;
    for (const auto* r : pending()) live.push_back(r->ticket);
    abandon_events_.push_back(std::move(live));
  }
  reset();
}

// --- reads ----------------------------------------------------------------

const InFlightRequest* InFlightTable::in_flight_index_of(Ticket ticket) const {
  auto it = tickets_.find(ticket);
  if (it == tickets_.end()) return nullptr;
  return &*slots_[slot_of_ticket(ticket, "ticket slot")].request;
}

std::optional<TargetSlots> InFlightTable::resource_key_lookup(const RequestTarget& target) const {
  auto it = targets_.find(target);
  if (it == targets_.end()) return std::nullopt;
  return it->second;
}

std::vector<const InFlightRequest*> InFlightTable::slots_for_target(
    const RequestTarget& target) const {
  std::vector<const InFlightRequest*> out;
  auto it = targets_.find(target);
  if (it == targets_.end()) return out;
  auto add = [&](std::size_t slot) {
    base::check(slot < slots_.size() && slots_[slot].request.has_value(), "target slot");
    out.push_back(&*slots_[slot].request);
  };
  if (auto* one = std::get_if<std::size_t>(&it->second))
    add(*one);
  else
    for (std::size_t slot : std::get<std::vector<std::size_t>>(it->second)) add(slot);
  return out;
}

std::vector<const InFlightRequest*> InFlightTable::pending() const {
  std::vector<const InFlightRequest*> out;
  out.reserve(live_);
  for (auto at = head_; at; at = slots_[*at].next) {
    base::check(*at < slots_.size() && slots_[*at].request.has_value(), "live pending slot");
    out.push_back(&*slots_[*at].request);
  }
  return out;
}

std::optional<std::size_t> InFlightTable::slot_of(Ticket ticket) const {
  auto it = tickets_.find(ticket);
  if (it == tickets_.end()) return std::nullopt;
  return it->second;
}

std::vector<Ticket> InFlightTable::socket_tickets() const {
  std::vector<Ticket> out;
  for (std::size_t slot : sockets_) {
    base::check(slot < slots_.size() && slots_[slot].request.has_value(), "socket slot");
    out.push_back(slots_[slot].request->ticket);
  }
  return out;
}

std::pair<std::vector<Ticket>, bool> InFlightTable::take_retired() {
  std::pair<std::vector<Ticket>, bool> out{std::move(retired_), all_retired_};
  retired_.clear();
  all_retired_ = false;
  return out;
}

// --- checkpoints ----------------------------------------------------------

std::size_t InFlightTable::begin_in_flight_journal() {
  ++depth_;
  return journal_.size();
}

void InFlightTable::commit_in_flight_journal() {
  base::check(depth_ > 0, "in-flight journal depth");
  if (--depth_ == 0) journal_.clear();
}

void InFlightTable::restore_removed(Unlinked where) {
  InFlightRequest request = std::move(where.request);
  std::optional<std::size_t> prev;
  if (where.prev_ticket) {
    auto it = tickets_.find(*where.prev_ticket);
    base::check(it != tickets_.end(), "prev_ticket present");
    base::check(it->second < slots_.size() && slots_[it->second].request.has_value(),
                "prev slot");
    prev = it->second;
  }
  count_cancel(request.cancel);
  std::size_t slot = take_slot();
  std::optional<std::size_t> next = prev ? slots_[*prev].next : head_;
  slots_[slot].prev = prev;
  slots_[slot].next = next;
  if (prev)
    slots_[*prev].next = slot;
  else
    head_ = slot;
  if (next) {
    base::check(slots_[*next].request.has_value(), "next slot");
    slots_[*next].prev = slot;
  } else {
    tail_ = slot;
  }
  ++live_;
  if (where.socket_position) {
    std::size_t at = std::min(*where.socket_position, sockets_.size());
    sockets_.insert(sockets_.begin() + static_cast<std::ptrdiff_t>(at), slot);
  }
  tickets_[request.ticket] = slot;
  register_target(request.target, slot, where.target_position);
  slots_[slot].request = std::move(request);
}

void InFlightTable::rollback_in_flight_journal(std::size_t mark) {
  base::check(depth_ > 0, "in-flight journal depth");
  while (journal_.size() > mark) {
    JournalEntry entry = std::move(journal_.back());
    journal_.pop_back();
    std::visit(
        [&](auto& e) {
          using E = std::decay_t<decltype(e)>;
          if constexpr (std::is_same_v<E, Pushed>) {
            auto it = tickets_.find(e.ticket);
            base::check(it != tickets_.end(), "pushed ticket");
            std::size_t slot = it->second;
            tickets_.erase(it);
            unlink(slot);
          } else if constexpr (std::is_same_v<E, Removed>) {
            restore_removed(std::move(e.where));
          } else if constexpr (std::is_same_v<E, Rekeyed>) {
            auto it = tickets_.find(e.new_ticket);
            base::check(it != tickets_.end(), "rekeyed ticket");
            std::size_t slot = it->second;
            base::check(slot < slots_.size() && slots_[slot].request.has_value(), "ticket slot");
            tickets_.erase(it);
            tickets_[e.old_ticket] = slot;
            slots_[slot].request->ticket = e.old_ticket;
          } else if constexpr (std::is_same_v<E, Mutated>) {
            base::check(tickets_.contains(e.ticket), "mutated ticket");
            std::size_t slot = slot_of_ticket(e.ticket, "mutated ticket");
            slots_[slot].request = std::move(e.copy);
          } else {
            reset();
            for (auto& copy : e.copies) append(std::move(copy));
          }
        },
        entry);
  }
  retired_.clear();
  all_retired_ = true;
  --depth_;
}

// --- dump and invariants --------------------------------------------------

namespace {

void dump_target(std::string& out, const RequestTarget& t) {
  switch (t.kind) {
    case RequestTarget::Kind::Resource:
      fmt::format_to(std::back_inserter(out), "resource {}", t.first);
      break;
    case RequestTarget::Kind::Send:
      fmt::format_to(std::back_inserter(out), "send {}", t.first);
      break;
    case RequestTarget::Kind::Other:
      fmt::format_to(std::back_inserter(out), "other {} {}", t.first, t.second);
      break;
  }
}

}  // namespace

void InFlightTable::dump(std::string& out) const {
  fmt::format_to(std::back_inserter(out), "in flight: {} live, journal depth {}\n", live_, depth_);
  for (const auto* r : pending()) {
    fmt::format_to(std::back_inserter(out), "  @{} ", r->ticket);
    dump_target(out, r->target);
    fmt::format_to(std::back_inserter(out), " socket {} cancel ", r->socket);
    if (!r->cancel)
      out += "none";
    else
      out += r->cancel->is_set() ? "set" : "clear";
    out += " label ";
    base::append_debug_quoted(out, r->label);
    out += " arguments [";
    for (std::size_t i = 0; i < r->arguments.size(); ++i) {
      if (i) out += ", ";
      plan::fmt_value_debug(r->arguments[i], out);
    }
    out += "]";
    if (r->first_arguments) {
      out += " first [";
      for (std::size_t i = 0; i < r->first_arguments->size(); ++i) {
        if (i) out += ", ";
        plan::fmt_value_debug((*r->first_arguments)[i], out);
      }
      out += "]";
    }
    out += "\n";
  }
  out += "  sockets:";
  for (Ticket t : socket_tickets()) fmt::format_to(std::back_inserter(out), " @{}", t);
  out += "\n";
  // Targets in a fixed order, each with its tickets in list order.
  std::vector<std::pair<RequestTarget, std::vector<Ticket>>> targets;
  for (const auto& [target, _] : targets_) {
    std::vector<Ticket> tickets;
    for (const auto* r : slots_for_target(target)) tickets.push_back(r->ticket);
    targets.emplace_back(target, std::move(tickets));
  }
  std::sort(targets.begin(), targets.end(), [](const auto& a, const auto& b) {
    return std::tie(a.first.kind, a.first.first, a.first.second) <
           std::tie(b.first.kind, b.first.first, b.first.second);
  });
  for (const auto& [target, tickets] : targets) {
    out += "  target ";
    dump_target(out, target);
    out += ":";
    for (Ticket t : tickets) fmt::format_to(std::back_inserter(out), " @{}", t);
    out += "\n";
  }
  // Cancel cells by the first ticket holding each, with their counts.
  std::vector<std::pair<Ticket, std::size_t>> cancels;
  for (const auto& entry : cancels_) {
    Ticket first = 0;
    for (const auto* r : pending()) {
      if (r->cancel == entry.cell) {
        first = r->ticket;
        break;
      }
    }
    cancels.emplace_back(first, entry.live);
  }
  std::sort(cancels.begin(), cancels.end());
  for (const auto& [ticket, live] : cancels)
    fmt::format_to(std::back_inserter(out), "  cancel cell of @{}: {} live\n", ticket, live);
}

void InFlightTable::check_invariants() const {
  std::size_t walked = 0;
  std::optional<std::size_t> prev;
  for (auto at = head_; at; at = slots_[*at].next) {
    base::check(*at < slots_.size() && slots_[*at].request.has_value(), "live pending slot");
    base::check(slots_[*at].prev == prev, "prev slot");
    auto it = tickets_.find(slots_[*at].request->ticket);
    base::check(it != tickets_.end() && it->second == *at, "ticket slot");
    prev = at;
    ++walked;
  }
  base::check(prev == tail_, "tail slot");
  base::check(walked == live_ && tickets_.size() == live_, "live count");
  std::size_t registered = 0;
  for (const auto& [target, entry] : targets_) {
    if (auto* list = std::get_if<std::vector<std::size_t>>(&entry)) {
      base::check(list->size() >= 2, "slot in target index");
      registered += list->size();
    } else {
      ++registered;
    }
    for (const auto* r : slots_for_target(target))
      base::check(r->target == target, "slot in target index");
  }
  base::check(registered == live_, "slot in target index");
  for (std::size_t slot : sockets_)
    base::check(slot < slots_.size() && slots_[slot].request.has_value(), "socket slot");
}

}  // namespace runner
