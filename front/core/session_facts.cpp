#include "front/core/session_facts.h"

#include <unicode/locid.h>
#include <unicode/uloc.h>

#include <cmath>

#include "base/ascii.h"

namespace front::core::session_facts {

std::string current_locale_tag() {
  char tag[ULOC_FULLNAME_CAPACITY];
  UErrorCode status = U_ZERO_ERROR;
  uloc_toLanguageTag(uloc_getDefault(), tag, sizeof tag, false, &status);
  if (U_FAILURE(status)) return "en-US";
  return tag;
}

std::string choose_locale(const std::vector<std::string>& preferred, const std::vector<std::string>& localizations) {
  auto served = [&](std::string_view language) {
    for (;;) {
      for (const auto& l : localizations)
        if (base::ascii_iequals(l, language)) return true;
      auto dash = language.rfind('-');
      if (dash == std::string_view::npos) return false;
      language = language.substr(0, dash);
    }
  };
  for (const auto& p : preferred)
    if (served(p)) return p;
  if (!preferred.empty()) return preferred.front();
  return current_locale_tag();
}

bool uses_twelve_hours(std::string_view pattern) {
  bool literal = false;
  for (char c : pattern) {
    if (c == '\'') {
      literal = !literal;
    } else if (!literal && (c == 'h' || c == 'K')) {
      return true;
    }
  }
  return false;
}

std::string format_locale_identifier(std::string_view locale_id, std::string_view user, std::string_view locale) {
  std::string id(locale_id);
  if (user.empty() || uses_twelve_hours(user) == uses_twelve_hours(locale)) return id;
  std::string forced = id + "-u-hc-" + (uses_twelve_hours(user) ? "h12" : "h23");
  return forced.size() <= 64 ? forced : id;
}

std::string format_locale_identifier() { return current_locale_tag(); }

double epoch_at_zero_ms(double date_ms, double clock_ms) {
  double r = std::round(date_ms - clock_ms);  // halves away from zero
  return r == 0 ? 0.0 : r;
}

}  // namespace front::core::session_facts
