#include "runner/turn/arrival.h"

#include <algorithm>

#include <fmt/format.h>

#include "runner/text_checks/strict_json.h"

namespace runner {
namespace {

std::string member_of(const ArrivalHandle& h, const std::string& key, std::string fallback = {}) {
  auto it = h.arrival.find(key);
  return it == h.arrival.end() ? fallback : it->second;
}

bool system_reader_sheet(const std::vector<ModuleEntry>& modules, const ArrivalHandle& h) {
  auto status = h.arrival.find("status");
  if (status == h.arrival.end()) return false;
  for (const ModuleEntry& m : modules)
    if (m.name == h.module && m.second == status->second) {
      auto fact = m.seam_facts.find("readerUI");
      return fact != m.seam_facts.end() && fact->second == "system";
    }
  return false;
}

}  // namespace

std::vector<ArrivalHandle> arrival_handles(const std::vector<ModuleEntry>& modules) {
  std::vector<ArrivalHandle> out;
  std::set<std::string> seen;
  for (const ModuleEntry& m : modules)
    if (m.arrival && seen.insert(m.name).second) out.push_back({m.name, *m.arrival});
  return out;
}

std::vector<PendingMemberCall> pending_member_calls(ArrivalHost& host, std::string_view module,
                                                    const std::vector<std::string>& members) {
  std::vector<PendingMemberCall> out;
  for (PendingMemberCall& c : host.pending_calls())
    if (c.module == module && std::find(members.begin(), members.end(), c.member) != members.end())
      out.push_back(std::move(c));
  return out;
}

std::vector<std::string> handle_list(const ModuleState& state, const ArrivalHandle& handle) {
  auto it = state.entries.find(handle.module + "." + member_of(handle, "from", "tags"));
  std::vector<std::string> out;
  if (it == state.entries.end()) return out;
  std::string_view raw = it->second;
  std::size_t end = 0;
  if (!raw.starts_with('[') || !skip_json_value(raw, end)) return out;
  std::size_t pos = 1;
  auto blank = [&] {
    while (pos < raw.size() && std::string_view(" \t\r\n").find(raw[pos]) != std::string_view::npos) ++pos;
  };
  blank();
  while (pos < end && raw[pos] != ']') {
    std::size_t start = pos;
    skip_json_value(raw, pos);
    out.emplace_back(raw.substr(start, pos - start));
    blank();
    if (raw[pos] == ',') ++pos;
    blank();
  }
  return out;
}

void module_foreground_changed(Runtime& rt, const std::vector<ModuleEntry>& modules, ModuleState& state,
                               ArrivalHost& host, bool left) {
  for (const ArrivalHandle& h : arrival_handles(modules)) {
    std::string scan = member_of(h, "scan");
    if (left) {
      for (const PendingMemberCall& c : pending_member_calls(host, h.module, {member_of(h, "write"), member_of(h, "lock")})) {
        if (c.member.empty()) continue;
        log_owned_line(*rt.runner, fmt::format("{}.{}: aborted, the app left the foreground", c.module, c.member));
        retire_device_request(rt, c.device_ticket);
        host.answer_module_call(c.ticket, R"({"error":"AbortError","message":"background"})");
      }
      bool sheet = system_reader_sheet(modules, h);
      for (const PendingMemberCall& c : pending_member_calls(host, h.module, {scan})) {
        if (c.member.empty()) continue;
        if (sheet) {
          log_owned_line(*rt.runner,
                         fmt::format("{}.{}: interrupted, the app left the foreground", c.module, c.member));
          retire_device_request(rt, c.device_ticket);
          host.answer_module_call(c.ticket, R"({"reason":"interrupted","message":"background"})");
        } else {
          log_owned_line(*rt.runner, fmt::format("{}.{}: suspended", c.module, c.member));
          state.suspended_scans.insert(c.ticket);
        }
      }
      host.wake();
      continue;
    }
    bool resumed = false;
    for (const PendingMemberCall& c : pending_member_calls(host, h.module, {scan}))
      resumed |= !c.member.empty() && state.suspended_scans.erase(c.ticket) > 0;
    if (!resumed) continue;
    log_owned_line(*rt.runner, fmt::format("{}: scans resumed", h.module));
    auto tag = state.entries.find(h.module + "." + member_of(h, "field"));
    if (tag != state.entries.end() && tag->second.starts_with('"')) {
      std::size_t pos = 0;
      if (auto text = decode_json_string(tag->second, pos)) host.tag_arrived(h.module, h.arrival, *text);
    }
    host.wake();
  }
}

}  // namespace runner
