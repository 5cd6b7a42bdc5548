#pragma once
// System facilities the application asks about: the privacy permissions
// dictation needs, integer preferences of another preferences domain (the
// Globe key's action), and the software-update framework.
//
// This system has none of them: `HeldPermissions` holds the state someone set
// (nothing is granted until then), `UnavailablePreferences` cannot be read or
// synchronized, and `NoUpdateFramework` is a framework that is not shipped,
// so updates stay off. The memory forms serve tests.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct PermissionState {
  bool microphone = false;
  bool accessibility = false;
  bool input_monitoring = false;
  bool operator==(const PermissionState&) const = default;
};

class SystemPermissions {
 public:
  virtual ~SystemPermissions() = default;
  virtual PermissionState query() = 0;
  // Asks the user to trust the application for accessibility.
  virtual void prompt_accessibility() = 0;
  // Asks for input monitoring; false when it is not granted (yet).
  virtual bool request_input_monitoring() = 0;
};

// The state set with `set`; prompts are counted and grant nothing.
class HeldPermissions final : public SystemPermissions {
 public:
  PermissionState query() override;
  void prompt_accessibility() override;
  bool request_input_monitoring() override;
  void set(PermissionState state);
  int prompts() const;

 private:
  mutable std::mutex lock_;
  PermissionState state_;
  int prompts_ = 0;
};

// One preferences domain's integer values.
class IntegerPreferences {
 public:
  virtual ~IntegerPreferences() = default;
  // Brings the domain up to date with its store; false on failure.
  virtual bool synchronize() = 0;
  virtual std::optional<std::int64_t> read(std::string_view key) = 0;
  virtual bool write(std::string_view key, std::int64_t value) = 0;
};

class UnavailablePreferences final : public IntegerPreferences {
 public:
  bool synchronize() override { return false; }
  std::optional<std::int64_t> read(std::string_view) override { return std::nullopt; }
  bool write(std::string_view, std::int64_t) override { return false; }
};

class MemoryPreferences final : public IntegerPreferences {
 public:
  bool synchronize() override;
  std::optional<std::int64_t> read(std::string_view key) override;
  bool write(std::string_view key, std::int64_t value) override;
  void set(std::string_view key, std::optional<std::int64_t> value);
  void fail_synchronize(bool fail);
  // Writes that are accepted but not kept (a domain another process owns).
  void ignore_writes(bool ignore);

 private:
  mutable std::mutex lock_;
  std::map<std::string, std::int64_t, std::less<>> values_;
  bool fail_sync_ = false;
  bool ignore_writes_ = false;
};

// What the update framework tells the application.
class UpdateDriverDelegate {
 public:
  virtual ~UpdateDriverDelegate() = default;
  // Whether scheduled updates may remind gently.
  virtual bool supports_gentle_reminders() = 0;
  // Whether the framework shows a scheduled update itself.
  virtual bool should_handle_scheduled_update(bool immediate_focus) = 0;
  // The framework is about to show an update; `user_initiated` is absent
  // when the framework gives no state.
  virtual void will_show_update(bool will_show, std::optional<bool> user_initiated,
                                std::string_view display_version) = 0;
  virtual void did_receive_attention() = 0;
  virtual void will_finish_session() = 0;
};

class UpdateController {
 public:
  virtual ~UpdateController() = default;
  // A check the user asked for.
  virtual void check_for_updates() = 0;
};

class UpdateFramework {
 public:
  virtual ~UpdateFramework() = default;
  // The standard controller with the delegate as its user driver's
  // delegate, or none when the framework cannot be loaded.
  virtual std::unique_ptr<UpdateController> start(UpdateDriverDelegate& delegate) = 0;
};

class NoUpdateFramework final : public UpdateFramework {
 public:
  std::unique_ptr<UpdateController> start(UpdateDriverDelegate&) override { return nullptr; }
};

}  // namespace platform
