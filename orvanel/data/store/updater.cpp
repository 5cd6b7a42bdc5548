#include "orvanel/data/store/updater.h"

#include <cstdlib>
#include <system_error>
#include <thread>
#include <utility>

#include "base/white_space.h"
#include "orvanel/data/store/system_ops.h"
#include "platform/dispatch/main_queue.h"

namespace orvanel::store {

namespace {
// A value counts only when it is not blank.
std::optional<std::string> bundle_value(const BundleReader& bundle, std::string_view key) {
  if (!bundle) return std::nullopt;
  std::optional<std::string> v = bundle(key);
  if (!v || base::trim_white_space(*v).empty()) return std::nullopt;
  return v;
}
}  // namespace

Updater::Updater(std::shared_ptr<platform::UpdateFramework> framework, BundleReader bundle)
    : framework_(std::move(framework)), bundle_(std::move(bundle)) {}

void Updater::start(Listener listener, bool automation) {
  if (automation) return;
  {
    auto l = listener ? std::make_shared<const Listener>(std::move(listener)) : nullptr;
    std::lock_guard guard(lock_);
    listener_ = std::move(l);
  }
  if (started_.exchange(true)) return;
  platform::dispatch::post_main([this] { setup(); });
}

void Updater::setup() {
  if (!bundle_value(bundle_, "SUFeedURL")) return;
  std::optional<std::string> id = bundle_value(bundle_, "CFBundleIdentifier");
  if (id && id->ends_with(".dev")) {
    const char* dev = std::getenv("ORVANEL_ENABLE_DEV_UPDATES");
    if (!dev || std::string_view(dev) != "1") return;
  }
  if (!framework_) return;
  std::unique_ptr<platform::UpdateController> controller = framework_->start(*this);
  if (!controller) return;
  controller_ = std::shared_ptr<platform::UpdateController>(std::move(controller));
  set_update_controller(controller_);
  enabled_.store(true);
  notify_pending_update({});
}

void Updater::notify_pending_update(std::string version) {
  std::shared_ptr<const Listener> l;
  {
    std::lock_guard guard(lock_);
    l = listener_;
  }
  if (!l) return;
  try {
    // The framework's callback never waits for the store.
    std::thread([l, version = std::move(version)] { (*l)(version); }).detach();
  } catch (const std::system_error&) {
  }
}

void Updater::will_show_update(bool will_show, std::optional<bool> user_initiated,
                               std::string_view display_version) {
  if (will_show) activate_app(*window_system());
  if (!user_initiated.value_or(false) && !base::trim_white_space(display_version).empty())
    notify_pending_update(std::string(display_version));
}

void Updater::did_receive_attention() { notify_pending_update({}); }
void Updater::will_finish_session() { notify_pending_update({}); }

Updater& updater() {
  static Updater* u = new Updater(std::make_shared<platform::NoUpdateFramework>(), nullptr);
  return *u;
}

std::string app_version(const BundleReader& bundle, bool automation) {
  if (automation) return "0.1.0";
  return bundle_value(bundle, "CFBundleShortVersionString").value_or("0.1.0");
}

}  // namespace orvanel::store
