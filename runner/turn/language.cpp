#include "runner/turn/language.h"

#include "runner/vm/json_text.h"

namespace runner {

void emit_language_op(LanguageState& state, std::string_view effective_locale, std::string_view plan_language,
                      std::span<const PlanLocale> locales, std::vector<std::string>& ops) {
  std::string_view lang = !effective_locale.empty() ? effective_locale : !plan_language.empty() ? plan_language : "en";
  if (state.last_emitted == lang) return;
  bool rtl = state.direction == 1;
  if (state.direction == 2 && !effective_locale.empty())
    for (const PlanLocale& l : locales)
      if (l.rtl && l.name == effective_locale) rtl = true;
  std::string op = R"({"op":"language","lang":)";
  push_json_string(lang, op);
  op += R"(,"dir":)";
  op += rtl ? R"("rtl"})" : R"("ltr"})";
  ops.push_back(std::move(op));
  state.last_emitted = std::string(lang);
}

std::expected<void, TurnError> set_activities_state(ActivitiesRecord& current, ActivitiesRecord next,
                                                    std::span<const std::uint32_t> activity_rows,
                                                    const AskAgain& ask) {
  if (next == current) return {};
  ActivitiesRecord old = std::exchange(current, std::move(next));
  auto asked = ask(std::vector<std::uint32_t>(activity_rows.begin(), activity_rows.end()), "activities");
  if (!asked) current = std::move(old);
  return asked;
}

std::expected<void, TurnError> mark_activities_linked(ActivitiesRecord& current,
                                                      std::span<const std::uint32_t> activity_rows,
                                                      const AskAgain& ask) {
  ActivitiesRecord next = current;
  next.members["linked"] = "true";
  next.flags[3] = 1;
  return set_activities_state(current, std::move(next), activity_rows, ask);
}

bool is_activity_member(std::string_view name) {
  return name == "endActivity" || name == "startActivity" || name == "updateActivity";
}

}  // namespace runner
