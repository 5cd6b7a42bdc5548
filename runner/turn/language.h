#pragma once
// The language op (the document's language and writing direction, written
// when the effective language changes) and the activities record (the
// runner's view of the app's live activities).

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runner/turn/runtime.h"

namespace runner {

struct PlanLocale {
  std::string name;
  bool rtl = false;
};

// Appends {"op":"language","lang":L,"dir":D} when the language changed.
void emit_language_op(LanguageState& state, std::string_view effective_locale, std::string_view plan_language,
                      std::span<const PlanLocale> locales, std::vector<std::string>& ops);

// Asks the resources that read the activities source again (the measured
// refresh with the reason "activities").
using AskAgain = std::function<std::expected<void, TurnError>(std::vector<std::uint32_t> rows, std::string_view reason)>;

// Installs `next` and asks the activities resources again when it differs;
// a refused ask puts the old record back.
std::expected<void, TurnError> set_activities_state(ActivitiesRecord& current, ActivitiesRecord next,
                                                    std::span<const std::uint32_t> activity_rows,
                                                    const AskAgain& ask);
std::expected<void, TurnError> mark_activities_linked(ActivitiesRecord& current,
                                                      std::span<const std::uint32_t> activity_rows,
                                                      const AskAgain& ask);
// "endActivity", "startActivity" and "updateActivity".
bool is_activity_member(std::string_view name);

}  // namespace runner
