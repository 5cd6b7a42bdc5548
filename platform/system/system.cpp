#include "platform/system/system.h"

namespace platform {

PermissionState HeldPermissions::query() {
  std::lock_guard guard(lock_);
  return state_;
}

void HeldPermissions::prompt_accessibility() {
  std::lock_guard guard(lock_);
  ++prompts_;
}

bool HeldPermissions::request_input_monitoring() {
  std::lock_guard guard(lock_);
  ++prompts_;
  return state_.input_monitoring;
}

void HeldPermissions::set(PermissionState state) {
  std::lock_guard guard(lock_);
  state_ = state;
}

int HeldPermissions::prompts() const {
  std::lock_guard guard(lock_);
  return prompts_;
}

bool MemoryPreferences::synchronize() {
  std::lock_guard guard(lock_);
  return !fail_sync_;
}

std::optional<std::int64_t> MemoryPreferences::read(std::string_view key) {
  std::lock_guard guard(lock_);
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

bool MemoryPreferences::write(std::string_view key, std::int64_t value) {
  std::lock_guard guard(lock_);
  if (!ignore_writes_) values_[std::string(key)] = value;
  return true;
}

void MemoryPreferences::set(std::string_view key, std::optional<std::int64_t> value) {
  std::lock_guard guard(lock_);
  if (value)
    values_[std::string(key)] = *value;
  else if (auto it = values_.find(key); it != values_.end())
    values_.erase(it);
}

void MemoryPreferences::fail_synchronize(bool fail) {
  std::lock_guard guard(lock_);
  fail_sync_ = fail;
}

void MemoryPreferences::ignore_writes(bool ignore) {
  std::lock_guard guard(lock_);
  ignore_writes_ = ignore;
}

}  // namespace platform
