#pragma once
// Tells an app's widgets that the app group's shared store changed: a
// generation counter file in the group's container folder, replaced through
// a temporary file and a rename, and a notice named "{app}.widget-store".
// Each notice waits for the kept answers submitted before it.
#include <functional>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace data::kept {

inline constexpr std::string_view kWidgetGenerationFile = "widget-store-generation";

// The counter that follows `text`: one more than a plain unsigned decimal
// number (an optional single "+", then digits), which stays at the largest
// 64-bit value; 1 for anything else.
std::uint64_t next_widget_generation(std::optional<std::string_view> text);

// Posts a named notice to other processes. This platform has no system-wide
// notice centre of its own; the host installs one (none: nothing is posted).
using WidgetNoticePoster = std::function<void(const std::string& name)>;
void set_widget_notice_poster(WidgetNoticePoster poster);

// One request's work, on the calling thread. True when the counter file was
// replaced.
bool bump_widget_store_generation(const std::string& container, const std::string& app);

// Queues a request for the notice thread, started on the first request; the
// caller does not wait.
void post_widget_notice(std::string container, std::string app);

// For tests: waits until every queued request has been handled.
void wait_for_widget_notices();

}  // namespace data::kept
