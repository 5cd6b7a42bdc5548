#include "runner/session/place.h"

#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <array>
#include <cmath>
#include <memory>
#include <mutex>

namespace runner {
namespace {

bool is_ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool is_locale_text(std::string_view s) {
  if (s.size() > 64) return false;
  for (char c : s) {
    if (!is_ascii_alnum(c) && c != '-') return false;
  }
  return true;
}

}  // namespace

std::optional<plan::Value> page_fact(const PageFacts& f, std::string_view name) {
  if (name == "restores") return plan::Value::number(f.restores);
  if (name == "navigationType") {
    static constexpr std::array<std::string_view, 4> kTypes{"", "navigate", "reload", "back_forward"};
    return plan::text_value(kTypes[f.navigation_type & 3]);
  }
  if (name == "visibilityState") return plan::text_value(f.hidden ? "hidden" : "visible");
  const std::pair<std::string_view, bool> flags[] = {
      {"onLine", f.on_line},
      {"canShare", f.can_share},
      {"canShareFiles", f.can_share_files},
      {"canSharePictures", f.can_share_pictures},
      {"canOpenFiles", f.can_open_files},
      {"pictureInPictureEnabled", f.picture_in_picture_enabled},
      {"iframePartition", f.iframe_partition},
      {"hasFocus", f.has_focus},
      {"frozen", f.frozen},
      {"persisted", f.persisted},
  };
  for (const auto& [fact, value] : flags) {
    if (fact == name) return plan::Value::boolean(value);
  }
  return std::nullopt;
}

bool is_system_time_zone(std::string_view name) {
  icu::UnicodeString id = icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<int32_t>(name.size())));
  icu::UnicodeString canonical;
  UBool is_system = false;
  UErrorCode status = U_ZERO_ERROR;
  icu::TimeZone::getCanonicalID(id, canonical, is_system, status);
  return U_SUCCESS(status) && is_system;
}

bool check_place(const Place& place) {
  if (place.locale.empty() || !is_locale_text(place.locale)) return false;
  if (place.format_locale && !is_locale_text(*place.format_locale)) return false;
  const std::string& zone = place.time_zone;
  if (zone.empty() || zone.size() > 64) return false;
  for (char c : zone) {
    if (!is_ascii_alnum(c) && c != '+' && c != '-' && c != '/' && c != '_') return false;
  }
  if (zone.front() == '/' || !is_system_time_zone(zone)) return false;
  double seed = place.seed;
  return std::isfinite(seed) && seed == std::trunc(seed) && seed >= 0 && seed < 4294967296.0;
}

}  // namespace runner

namespace runner {
namespace {

struct PlatformCell {
  std::mutex mutex;
  std::optional<std::uint8_t> cls;
};

PlatformCell& platform_cell() {
  static PlatformCell cell;
  return cell;
}

}  // namespace

std::uint8_t web_platform_class() {
  PlatformCell& cell = platform_cell();
  std::lock_guard lock(cell.mutex);
  if (!cell.cls) cell.cls = 0;
  return *cell.cls;
}

bool record_web_platform_class(std::uint8_t cls) {
  PlatformCell& cell = platform_cell();
  std::lock_guard lock(cell.mutex);
  if (cell.cls) return false;
  cell.cls = cls;
  return true;
}

std::uint8_t platform_class(std::uint8_t platform) {
  static constexpr std::array<std::uint8_t, 9> kClasses{4, 1, 3, 1, 1, 1, 0, 2, 1};
  if (platform == 6) return web_platform_class();
  return platform < kClasses.size() ? kClasses[platform] : 0;
}

}  // namespace runner
