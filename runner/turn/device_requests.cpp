#include "runner/turn/device_requests.h"

#include <cmath>

#include <fmt/format.h>

#include "base/white_space.h"
#include "runner/builtins/json_readers.h"
#include "runner/json_text/value_json.h"
#include "runner/vm/json_text.h"

namespace runner {
namespace {

std::string_view example_for(std::string_view capability) {
  if (capability == "date") return "2026-10-23";
  if (capability == "time") return "09:30";
  return "2026-10-23T09:30";
}

std::string items_text(std::size_t n) { return fmt::format("answered: {} {}", n, n == 1 ? "item" : "items"); }

bool is_path_capability(std::string_view c) {
  return c == "print" || c == "open-file" || c == "save-file" || c == "open-directory";
}

}  // namespace

std::vector<std::string_view> split_typed_lines(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    std::size_t lf = text.find('\n');
    std::string_view line = base::trim_white_space(text.substr(0, lf));
    if (!line.empty()) out.push_back(line);
    if (lf == std::string_view::npos) break;
    text.remove_prefix(lf + 1);
  }
  return out;
}

bool ends_with_separator(std::string_view path) { return path.ends_with('/') || path.ends_with('\\'); }

void retire_device_request(Runtime& rt, std::uint64_t ticket) {
  std::vector<HeldDeviceRequest>& held = rt.runner->shares.device_requests;
  for (auto it = held.begin(); it != held.end(); ++it) {
    if (it->ticket != ticket) continue;
    log_owned_line(*rt.runner, fmt::format("device {} {} retired", it->capability, it->ticket));
    held.erase(it);
    return;
  }
}

DeviceAnswerReply answer_device_request(Runtime& rt, DeviceAnswerHost& host, std::optional<std::string_view> op,
                                        std::string_view answer, const std::optional<std::string>& refused,
                                        AutomationStart start) {
  std::vector<HeldDeviceRequest>& held = rt.runner->shares.device_requests;
  auto refuse = [](std::string message) { return DeviceAnswerReply{json_error_reply(message), std::nullopt}; };
  if (!start.automation) return refuse(std::string(kDeviceAnswersNeedAutomation));
  std::optional<double> number = json_number_member(answer, "ticket");
  if (!number || !std::isfinite(*number) || *number < 1 || *number > 4294967295.0 || std::trunc(*number) != *number)
    return refuse("ticket must be a positive whole number");
  auto ticket = static_cast<std::uint64_t>(*number);
  DeviceAnswer given;
  if (op == "tap") {
    auto choice = json_string_member(answer, "choice");
    if (!choice) return refuse(fmt::format("tap @{} needs a choice", ticket));
    given = {false, std::move(*choice)};
  } else {
    auto text = json_string_member(answer, "text");
    if (!text) return refuse(fmt::format("type @{} needs a value", ticket));
    given = {true, std::move(*text)};
  }
  auto find = [&] {
    return std::find_if(held.begin(), held.end(), [&](const HeldDeviceRequest& r) { return r.ticket == ticket; });
  };
  if (!host.reply_ticket_listed(ticket) && host.is_request_live(ticket) && find() == held.end())
    return refuse(fmt::format("@{} is a network request; only a held device request is answered", ticket));
  std::vector<HeldDeviceRequest> retired;
  std::erase_if(held, [&](HeldDeviceRequest& r) {
    if (!r.tied || !host.reply_ticket_listed(r.ticket)) return false;
    retired.push_back(std::move(r));
    return true;
  });
  for (const HeldDeviceRequest& r : retired)
    log_owned_line(*rt.runner, fmt::format("device {} {} retired", r.capability, r.ticket));
  auto it = find();
  if (it == held.end()) return refuse(fmt::format("not pending: @{}", ticket));
  const HeldDeviceRequest& req = *it;
  const std::string& cap = req.capability;
  std::string answer_text;
  if (!given.typed) {
    if (given.text == "cancel") {
      answer_text = "cancelled";
    } else if (std::find(req.choices.begin(), req.choices.end(), given.text) != req.choices.end()) {
      answer_text = "answered: " + given.text;
    } else {
      std::string list = "cancel";
      for (const std::string& c : req.choices) list += " | " + c;
      return refuse(fmt::format("@{} ({}): tap takes {}, not {}", ticket, cap, list, given.text));
    }
  } else if (cap == "pick") {
    auto r = host.pick(req.has_node, req.node, given.text);
    if (!r) return refuse(fmt::format("@{} (pick): the file picker is not linked into this artifact", ticket));
    if (*r) return refuse(fmt::format("@{} (pick): {}", ticket, **r));
    answer_text = items_text(host.typed_items(given.text));
  } else if (cap == "auth") {
    auto r = host.open_auth_session(ticket, given.text);
    if (!r) return refuse(fmt::format("@{} (auth): openAuthSession is not linked into this artifact", ticket));
    if (*r) return refuse(fmt::format("@{} (auth): {}", ticket, **r));
    answer_text = "answered: a callback";
  } else if (cap == "date" || cap == "time" || cap == "datetime-local") {
    std::string_view trimmed = base::trim_white_space(given.text);
    if (trimmed.empty() || !host.accepts_control_value(cap, trimmed))
      return refuse(fmt::format("@{} ({}): type a value such as {}, or tap clear or cancel", ticket, cap,
                                example_for(cap)));
    answer_text = "answered: a value";
  } else if (is_path_capability(cap)) {
    auto lines = split_typed_lines(given.text);
    if (lines.empty()) return refuse(fmt::format("@{} ({}): type an absolute path", ticket, cap));
    for (std::string_view line : lines)
      if (!line.starts_with('/')) return refuse(fmt::format("@{} ({}): type an absolute path", ticket, cap));
    bool multiple = req.request.find("\"multiple\":true") != std::string::npos;
    if (lines.size() != 1 && !multiple)
      return refuse(fmt::format("@{} ({}): one path, not {}", ticket, cap, lines.size()));
    answer_text = items_text(lines.size());
  } else if (cap == "export") {
    std::string_view trimmed = base::trim_white_space(given.text);
    if (trimmed.empty() || !trimmed.starts_with('/') || ends_with_separator(trimmed))
      return refuse(fmt::format("@{} (export): type an absolute file path to save to", ticket));
    answer_text = "answered: a file";
  } else {
    auto verdict = host.module_typed_answer(ticket, given.text);
    if (verdict && *verdict) return refuse(**verdict);
    if (!verdict && !req.typable) return refuse(fmt::format("@{} ({}): answered by tap, not type", ticket, cap));
    answer_text = "answered: a value";
  }
  HeldDeviceRequest taken = std::move(*it);
  held.erase(it);
  log_owned_line(*rt.runner, fmt::format("device {} {} {}", taken.capability, ticket, answer_text));
  if (taken.capability == "auth") {
    if (given.typed)
      host.finish_auth_session(ticket, 200, given.text);
    else
      host.finish_auth_session(ticket, 499, "cancelled");
  }
  host.module_answered(ticket, given);
  host.device_answered(ticket, given);
  if (!given.typed && host.has_share_context()) {
    if (taken.capability == "showFile") host.show_file(given.text, refused);
    if (taken.capability == "share") host.share(given.text, refused);
  }
  std::string reply = fmt::format(R"({{"ticket":{},"capability":)", ticket);
  push_json_string(taken.capability, reply);
  if (taken.has_node) reply += fmt::format(R"(,"node":{})", taken.node);
  if (taken.capability == "export") reply += R"(,"request":)" + taken.request;
  reply += R"(,"answered":)";
  if (given.typed)
    reply += R"("value")";
  else
    push_json_string(given.text, reply);
  reply += R"(,"delivery":"substituted"})";
  return {std::move(reply), std::move(taken)};
}

}  // namespace runner
