#pragma once
// Who the app is for storage purposes, whether it shares a group container
// with its widgets, and the build manifest linked into the program.
//
// The environment switches read here (LORAM_STORE, LORAM_AGENT,
// LORAM_APP_GROUP_APP, LORAM_APP_GROUP_ROOT, LORAM_WIDGET_WRITER) are
// development switches: a normal start never reads them, so nothing in a
// user's environment can move an app's state into another folder or let
// another process post its widget notices.
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "vorn/context/host_stores.h"

namespace vorn {

// What the program's bundle says about itself. A value that is empty or not
// UTF-8 counts as missing.
struct BundleInfo {
  std::optional<std::string> bundle_identifier;
  std::optional<bool> watch_app;  // a boolean "WKApplication"
  std::optional<std::string> package_type;
  std::optional<std::string> app_identifier;  // "LoramAppIdentifier"
  std::optional<std::string> app_group;       // "LoramAppGroup"
  bool widget_kinds = false;                  // "LoramWidgetKinds" present
  // The shared container folder of an app group, when the platform has one.
  std::function<std::optional<std::string>(std::string_view group)> container_path;
};

// The bundle of this program on this platform: none on Linux.
std::optional<BundleInfo> main_bundle_info();

struct AppGroup {
  std::string root;  // absolute
  std::string app;   // the app's identity inside the group
  bool operator==(const AppGroup&) const = default;
};

struct BundleAppGroup {
  std::string root;
  std::string app;
  bool widget_kinds = false;
  bool operator==(const BundleAppGroup&) const = default;
};

class AppIdentity {
 public:
  AppIdentity(StartKind start, EnvReader env, std::optional<BundleInfo> bundle);

  std::optional<std::string> app_identifier() const;
  // Empty for an empty name; otherwise the bundle's identity or the name.
  std::string identity_or_name(std::string_view name) const;
  bool store_is_memory() const;
  std::optional<std::string> preferences_domain(std::string_view name) const;
  std::optional<AppGroup> app_group_root(std::string_view name) const;
  // Computed once per object (a failure included); later calls get copies.
  std::optional<BundleAppGroup> bundle_app_group() const;
  // The notice request the host should send after the app's shared store
  // changed, or nothing when this process is not the group's widget writer.
  std::optional<AppGroup> widget_notice_for(std::string_view name) const;
  // Sends that request, if any, through `send`.
  void notify_widget_store(std::string_view name, const std::function<void(AppGroup)>& send) const;

 private:
  std::optional<std::string> utf8_switch(std::string_view name) const;
  std::optional<BundleAppGroup> compute_bundle_app_group() const;

  StartKind start_;
  EnvReader env_;
  std::optional<BundleInfo> bundle_;
  mutable std::mutex cache_lock_;
  mutable bool cache_done_ = false;
  mutable std::optional<BundleAppGroup> cache_;
};

// The build manifest: UTF-8 JSON the build links into the program. Either
// the text or the message a broken build stops with.
struct ManifestBytes {
  std::optional<std::string_view> text;
  std::string error;
};
ManifestBytes check_manifest_bytes(std::optional<std::string_view> linked);

// The manifest linked into this program; stops the process with the message
// above when the build linked none or linked bytes that are not UTF-8.
std::string_view build_manifest();

// Empty when a build may launch, else why not: a compatibility analysis
// artifact ("embedded" has "analysis": true) is refused.
std::string manifest_launch_refusal(std::string_view manifest);

}  // namespace vorn
