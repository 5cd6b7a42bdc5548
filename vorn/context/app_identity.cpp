#include "vorn/context/app_identity.h"

#include <rapidjson/document.h>

#include <cstdio>
#include <cstdlib>

#include "base/utf.h"

// The build links the manifest as this function; a program built without one
// has none.
extern "C" const char* loram_compat_manifest(unsigned long* size) __attribute__((weak));

namespace vorn {
namespace {

std::optional<std::string> usable(const std::optional<std::string>& value) {
  if (!value || value->empty() || !base::is_valid_utf8(*value)) return std::nullopt;
  return value;
}

}  // namespace

std::optional<BundleInfo> main_bundle_info() { return std::nullopt; }

AppIdentity::AppIdentity(StartKind start, EnvReader env, std::optional<BundleInfo> bundle)
    : start_(start), env_(std::move(env)), bundle_(std::move(bundle)) {}

std::optional<std::string> AppIdentity::utf8_switch(std::string_view name) const {
  auto value = development_switch(start_, name, env_);
  if (value && !base::is_valid_utf8(*value)) return std::nullopt;
  return value;
}

std::optional<std::string> AppIdentity::app_identifier() const {
  if (!bundle_) return std::nullopt;
  if (bundle_->watch_app.value_or(false)) return usable(bundle_->app_identifier);
  if (bundle_->package_type && *bundle_->package_type == "APPL") return usable(bundle_->bundle_identifier);
  return usable(bundle_->app_identifier);
}

std::string AppIdentity::identity_or_name(std::string_view name) const {
  if (name.empty()) return {};
  if (auto id = app_identifier()) return *id;
  return std::string(name);
}

bool AppIdentity::store_is_memory() const {
  std::string store = utf8_switch("LORAM_STORE").value_or("");
  if (store == "memory") return true;
  // LORAM_AGENT counts whatever its value, UTF-8 or not.
  bool agent = development_switch(start_, "LORAM_AGENT", env_).has_value();
  return agent && store != "real";
}

std::optional<std::string> AppIdentity::preferences_domain(std::string_view name) const {
  if (name.empty() || store_is_memory()) return std::nullopt;
  if (app_group_root(name)) return std::nullopt;
  return identity_or_name(name);
}

std::optional<AppGroup> AppIdentity::app_group_root(std::string_view name) const {
  if (name.empty()) return std::nullopt;
  std::string identity = app_identifier().value_or(std::string(name));
  if (auto env_app = utf8_switch("LORAM_APP_GROUP_APP")) {
    if (*env_app != name && *env_app != identity) return std::nullopt;
    auto root = development_switch(start_, "LORAM_APP_GROUP_ROOT", env_);
    if (!root || root->empty() || (*root)[0] != '/') return std::nullopt;
    return AppGroup{*root, *env_app};
  }
  auto group = bundle_app_group();
  if (!group || group->root.empty() || group->root[0] != '/') return std::nullopt;
  if (group->app != name && group->app != identity) return std::nullopt;
  return AppGroup{group->root, group->app};
}

std::optional<BundleAppGroup> AppIdentity::compute_bundle_app_group() const {
  if (!bundle_) return std::nullopt;
  auto app = usable(bundle_->app_identifier);
  auto group = usable(bundle_->app_group);
  if (!app || !group || !bundle_->container_path) return std::nullopt;
  auto root = bundle_->container_path(*group);
  if (!root || root->empty() || (*root)[0] != '/' || !base::is_valid_utf8(*root)) return std::nullopt;
  return BundleAppGroup{*root, *app, bundle_->widget_kinds};
}

std::optional<BundleAppGroup> AppIdentity::bundle_app_group() const {
  {
    std::lock_guard<std::mutex> guard(cache_lock_);
    if (cache_done_) return cache_;
  }
  auto computed = compute_bundle_app_group();
  std::lock_guard<std::mutex> guard(cache_lock_);
  cache_ = computed;
  cache_done_ = true;
  return cache_;
}

std::optional<AppGroup> AppIdentity::widget_notice_for(std::string_view name) const {
  auto group = app_group_root(name);
  if (!group) return std::nullopt;
  if (auto writer = utf8_switch("LORAM_WIDGET_WRITER")) {
    if (*writer != group->app) return std::nullopt;
    return group;
  }
  if (utf8_switch("LORAM_APP_GROUP_APP")) return std::nullopt;
  auto bundle_group = bundle_app_group();
  if (!bundle_group || !bundle_group->widget_kinds || bundle_group->app != group->app) return std::nullopt;
  return group;
}

void AppIdentity::notify_widget_store(std::string_view name, const std::function<void(AppGroup)>& send) const {
  if (auto notice = widget_notice_for(name); notice && send) send(std::move(*notice));
}

ManifestBytes check_manifest_bytes(std::optional<std::string_view> linked) {
  if (!linked) return {std::nullopt, "no linked build manifest: the build links this archive's compat.json"};
  if (!base::is_valid_utf8(*linked)) return {std::nullopt, "the linked compat.json is UTF-8"};
  return {linked, {}};
}

std::string_view build_manifest() {
  static const ManifestBytes checked = [] {
    std::optional<std::string_view> linked;
    if (loram_compat_manifest != nullptr) {
      unsigned long size = 0;
      const char* bytes = loram_compat_manifest(&size);
      if (bytes != nullptr) linked = std::string_view(bytes, size);
    }
    return check_manifest_bytes(linked);
  }();
  if (!checked.text) {
    std::fprintf(stderr, "%s\n", checked.error.c_str());
    std::abort();
  }
  return *checked.text;
}

std::string manifest_launch_refusal(std::string_view manifest) {
  rapidjson::Document doc;
  doc.Parse(manifest.data(), manifest.size());
  if (doc.HasParseError() || !doc.IsObject()) return "the build manifest is not a JSON object";
  auto embedded = doc.FindMember("embedded");
  if (embedded != doc.MemberEnd() && embedded->value.IsObject()) {
    auto analysis = embedded->value.FindMember("analysis");
    if (analysis != embedded->value.MemberEnd() && analysis->value.IsTrue())
      return "this is a compatibility analysis artifact; publish and rebake before launch";
  }
  return {};
}

}  // namespace vorn
