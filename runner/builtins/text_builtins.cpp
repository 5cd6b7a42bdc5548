#include "runner/builtins/text_builtins.h"

#include "base/utf.h"
#include "runner/builtins/text_ops.h"

namespace runner {

using plan::Value;

namespace {

bool texts(Args a) {
  for (const Value& v : a) {
    if (!v.is_text()) return false;
  }
  return true;
}

// The argument itself when the new bytes equal it, else a new text.
BuiltinOutcome same_or_new(const Value& arg, std::string_view bytes) {
  if (bytes == arg.as_text()) return arg;
  return bounded_text(bytes);
}

}  // namespace

BuiltinOutcome bounded_text(std::string_view bytes) {
  if (bytes.size() > kTextLimit) return too_long();
  return plan::text_value(bytes);
}

BuiltinOutcome text_length(Args a) {
  if (!texts(a)) return not_handled();
  return Value::number(static_cast<double>(base::utf16_length(a[0].as_text())));
}

BuiltinOutcome text_is_empty(Args a) {
  if (!texts(a)) return not_handled();
  return Value::boolean(a[0].as_text().empty());
}

BuiltinOutcome text_trim(Args a) {
  if (!texts(a)) return not_handled();
  return same_or_new(a[0], trim_white_space(a[0].as_text()));
}

BuiltinOutcome text_includes(Args a) {
  if (!texts(a)) return not_handled();
  return Value::boolean(a[0].as_text().find(a[1].as_text()) != std::string_view::npos);
}

BuiltinOutcome text_starts_with(Args a) {
  if (!texts(a)) return not_handled();
  return Value::boolean(a[0].as_text().starts_with(a[1].as_text()));
}

BuiltinOutcome text_ends_with(Args a) {
  if (!texts(a)) return not_handled();
  return Value::boolean(a[0].as_text().ends_with(a[1].as_text()));
}

BuiltinOutcome text_index_of(Args a) {
  if (!texts(a)) return not_handled();
  return Value::number(utf16_index_of(a[0].as_text(), a[1].as_text()));
}

BuiltinOutcome text_slice(Args a) {
  if (!a[0].is_text() || !a[1].is_number() || !a[2].is_number()) return not_handled();
  std::string_view s = a[0].as_text();
  std::uint64_t len = base::utf16_length(s);
  std::string out =
      utf16_slice(s, clamp_position(a[1].as_number(), len), clamp_position(a[2].as_number(), len));
  return same_or_new(a[0], out);
}

BuiltinOutcome text_replace_all(Args a) {
  if (!texts(a)) return not_handled();
  std::optional<std::string> out = replace_all(a[0].as_text(), a[1].as_text(), a[2].as_text());
  if (!out) return too_long();
  return same_or_new(a[0], *out);
}

BuiltinOutcome text_to_lower_case(Args a) {
  if (!texts(a)) return not_handled();
  std::optional<std::string> out = lower_case_bounded(a[0].as_text(), kTextLimit);
  if (!out) return too_long();
  return same_or_new(a[0], *out);
}

BuiltinOutcome text_to_upper_case(Args a) {
  if (!texts(a)) return not_handled();
  std::optional<std::string> out = upper_case_bounded(a[0].as_text(), kTextLimit);
  if (!out) return too_long();
  return same_or_new(a[0], *out);
}

BuiltinOutcome text_escape_html(Args a) {
  if (!texts(a)) return not_handled();
  return bounded_text(escape_html_text(a[0].as_text()));
}

BuiltinOutcome text_css_value(Args a) {
  if (!texts(a)) return not_handled();
  return same_or_new(a[0], css_value_text(a[0].as_text()));
}

BuiltinOutcome text_encode_uri_component(Args a) {
  if (!texts(a)) return not_handled();
  return bounded_text(encode_uri_component(a[0].as_text()));
}

bool route_segment_refused(std::string_view segment) {
  return segment.empty() || segment == "." || segment == "..";
}

BuiltinOutcome text_encode_route_segment(Args a) {
  if (!texts(a) || route_segment_refused(a[0].as_text())) return not_handled();
  return bounded_text(encode_uri_component(a[0].as_text()));
}

}  // namespace runner
