#pragma once
// Requests that need a person at a device surface (pickers, authentication
// sessions, date entry, print and save panels, share sheets), held until an
// answer arrives. Under an automation driver or an agent the front end
// answers them by tapping a choice or typing a value; the answer is
// checked against what the request accepts, handed on, and replied.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runner/driver/fault_rules.h"
#include "runner/turn/runtime.h"

namespace runner {

struct DeviceAnswer {
  bool typed = false;
  std::string text;
  friend bool operator==(const DeviceAnswer&, const DeviceAnswer&) = default;
};

// What the answer touches beyond the list: the shared reply-ticket list, the
// request machinery, the host's hooks and the module layer. A hook that is
// not linked answers nothing.
class DeviceAnswerHost {
 public:
  virtual ~DeviceAnswerHost() = default;
  virtual bool reply_ticket_listed(std::uint64_t ticket) = 0;
  virtual bool is_request_live(std::uint64_t ticket) = 0;
  // The date, time and datetime-local control value check.
  virtual bool accepts_control_value(std::string_view capability, std::string_view text) = 0;
  // How many items a typed "pick" answer names.
  virtual std::size_t typed_items(std::string_view text) = 0;
  // none: no hook; else the hook's error text, or success.
  virtual std::optional<std::optional<std::string>> pick(bool has_node, std::uint32_t node, std::string_view text) = 0;
  virtual std::optional<std::optional<std::string>> open_auth_session(std::uint64_t ticket, std::string_view text) = 0;
  // none: no module holds the request; else the module's error or success.
  virtual std::optional<std::optional<std::string>> module_typed_answer(std::uint64_t ticket, std::string_view text) = 0;
  virtual void finish_auth_session(std::uint64_t ticket, std::uint16_t status, std::string_view text) = 0;
  virtual void module_answered(std::uint64_t ticket, const DeviceAnswer& answer) = 0;
  virtual void device_answered(std::uint64_t ticket, const DeviceAnswer& answer) = 0;
  virtual bool has_share_context() { return false; }
  virtual void share(std::string_view, const std::optional<std::string>&) {}
  virtual void show_file(std::string_view, const std::optional<std::string>&) {}
};

// The lines of a typed answer, each trimmed, empty ones dropped.
std::vector<std::string_view> split_typed_lines(std::string_view text);
// Whether the path ends in "/" or "\".
bool ends_with_separator(std::string_view path);

struct DeviceAnswerReply {
  std::string text;
  std::optional<HeldDeviceRequest> answered;
};

inline constexpr std::string_view kDeviceAnswersNeedAutomation =
    "device requests are answered on a person's behalf only in a start marked for automation";

// The held requests are the runner's (its shares part), in the order held.
// `answer` is the answer record's JSON text; `op` and `refused` its members.
// Only a start marked for automation takes answers on a person's behalf; a
// normal start refuses them and leaves every request held for the person.
DeviceAnswerReply answer_device_request(Runtime& rt, DeviceAnswerHost& host,
                                        std::optional<std::string_view> op, std::string_view answer,
                                        const std::optional<std::string>& refused, AutomationStart start);

// Takes the first held request with `ticket` out and logs it retired.
void retire_device_request(Runtime& rt, std::uint64_t ticket);

}  // namespace runner
