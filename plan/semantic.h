#pragma once
// The last pass over a plan before it is accepted: the rules that join
// several tables (functions and derives, place steps, nodes, regions and
// routes, the header's slots, the snapshot surface, resources, surfaces,
// timers, mutations, fonts, looks, media, the language tag, locales and
// their texts, the nesting of sites and the type graph). It runs after the
// reference checks, so every index it follows is in range. The first rule
// that fails is the answer.

#include <string_view>

#include "plan/plan.h"

namespace plan {

LoadResult<void> validate_plan_semantics(const Plan& plan);

// Whether a localized text is a message the runtime can fill: plain text,
// escapes \\ \{ \}, and placeholders {name} or {$name}; nothing of the richer
// message syntax (declarations, functions, markup, plural and select).
bool is_valid_message(std::string_view text);

// Whether `lang` is a language tag of the plan header: a first subtag of 2
// or 3 ASCII letters, then subtags of 1 to 8 ASCII letters or digits.
bool is_valid_lang_tag(std::string_view lang);

}  // namespace plan
