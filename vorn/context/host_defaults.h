#pragma once
// The record every runtime creation or preparation starts from: the app
// identifier, the app's default grants, and the agent cells (shared by every
// runtime of the process, or private to each runtime under an agent).
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "vorn/context/host_stores.h"

namespace vorn {

inline constexpr std::string_view kDefaultAppGrants =
    "device.microphone purpose.microphone\n"
    "device.speech-recognition purpose.speechRecognition\n"
    "device.notifications purpose.notifications\n"
    "device.global-shortcuts\n"
    "device.accessibility\n"
    "device.window-management\n"
    "clipboard.read\n"
    "clipboard.probe";

struct AgentHub {
  std::mutex lock;
  std::string state;  // empty until an agent connects
};

struct AgentQueue {
  std::mutex lock;
  std::deque<std::string> items;
};

struct HostDefaults {
  std::string app_identifier;
  std::string grant_text;
  std::shared_ptr<AgentHub> agent_hub;
  std::shared_ptr<AgentQueue> agent_queue;
  std::shared_ptr<std::atomic<bool>> first_flag;   // set
  std::shared_ptr<std::atomic<bool>> second_flag;  // clear
  bool agent_mode = false;                         // LORAM_AGENT is "1" or "live"
  std::string mode = "off";
};

// LORAM_AGENT counts only in a development or automation start.
HostDefaults host_defaults(StartKind start, const EnvReader& env, std::string app_identifier);

}  // namespace vorn
