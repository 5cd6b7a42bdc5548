#pragma once
// The text built-ins over values. Each takes exactly its arguments (deepest
// first) and answers not handled for argument kinds it does not accept.

#include <span>

#include "plan/value.h"
#include "runner/builtins/outcome.h"

namespace runner {

using Args = std::span<const plan::Value>;

// An operation whose result equals its argument returns the argument value.
BuiltinOutcome text_length(Args a);
BuiltinOutcome text_is_empty(Args a);
BuiltinOutcome text_trim(Args a);
BuiltinOutcome text_includes(Args a);
BuiltinOutcome text_starts_with(Args a);
BuiltinOutcome text_ends_with(Args a);
BuiltinOutcome text_index_of(Args a);
BuiltinOutcome text_slice(Args a);
BuiltinOutcome text_replace_all(Args a);
BuiltinOutcome text_to_lower_case(Args a);
BuiltinOutcome text_to_upper_case(Args a);
BuiltinOutcome text_escape_html(Args a);
BuiltinOutcome text_css_value(Args a);
BuiltinOutcome text_encode_uri_component(Args a);

// The route segment refusal (empty, "." or ".."): the message that the
// router's warning carries.
inline constexpr std::string_view kRouteSegmentRefusal =
    "a path parameter cannot be empty, `.` or `..`";
bool route_segment_refused(std::string_view segment);
// The encoded segment; not handled for a refused segment or a non-text.
BuiltinOutcome text_encode_route_segment(Args a);

// A text value of `bytes` when within the text limit, else too long.
BuiltinOutcome bounded_text(std::string_view bytes);

}  // namespace runner
