#include "runner/session/helpers.h"

#include "js/value/conform.h"
#include "runner/vm/sameness.h"

namespace runner {

RunnerError slot_value_error(const plan::Plan& plan, const plan::Value& value, std::uint32_t type,
                             std::string_view slot) {
  const bool only_non_finite = js_value::value_conforms(value, plan, type, false);
  return RunnerError::make(only_non_finite ? RunnerError::Kind::NonFiniteValue : RunnerError::Kind::SlotType,
                           {std::string(slot)});
}

std::string hex_bytes(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 3);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i != 0) out += ' ';
    auto b = static_cast<unsigned char>(bytes[i]);
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

std::string stored_bytes_text(std::string_view bytes, bool secret) {
  if (secret) return "secret";
  return hex_bytes(bytes);
}

bool same_arguments(const std::optional<std::vector<plan::Value>>& cached, std::span<const plan::Value> values) {
  if (!cached || cached->size() != values.size()) return false;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (!same_value((*cached)[i], values[i])) return false;
  }
  return true;
}

void enable_app_log_target(const std::weak_ptr<LogTargetRegistry>& weak) {
  std::shared_ptr<LogTargetRegistry> registry = weak.lock();
  if (!registry) return;
  std::function<void()> refresh;
  {
    std::lock_guard lock(registry->mutex);
    bool found = false;
    for (auto it = registry->entries.rbegin(); it != registry->entries.rend() && it->target_name; ++it) {
      if (it->name == kAppLogTarget) {
        found = true;
        break;
      }
    }
    if (!found) registry->entries.push_back({true, std::string(kAppLogTarget)});
    refresh = registry->refresh;
  }
  if (refresh) refresh();
}

}  // namespace runner
