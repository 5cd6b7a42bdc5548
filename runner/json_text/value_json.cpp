#include "runner/json_text/value_json.h"

#include "base/fault.h"
#include "num/decimal.h"
#include "plan/plan.h"
#include "runner/builtins/json_readers.h"

namespace runner {
namespace {

void write_float(std::string& out, std::optional<float> v) {
  if (!v) {
    out += "null";
    return;
  }
  push_json_number(out, static_cast<double>(*v));
}

void write_four(std::string& out, const std::array<std::optional<float>, 4>& values) {
  out += '[';
  for (std::size_t i = 0; i < 4; ++i) {
    if (i) out += ',';
    write_float(out, values[i]);
  }
  out += ']';
}

void write_flags(std::string& out, const std::array<bool, 4>& flags) {
  out += '[';
  for (std::size_t i = 0; i < 4; ++i) {
    if (i) out += ',';
    out += flags[i] ? "true" : "false";
  }
  out += ']';
}

}  // namespace

void write_typed_value_json(const plan::Plan& plan, std::uint32_t type, const plan::Value& value, std::string& out,
                            JsonNumberWriter number_writer) {
  base::check(type < plan.types.size(), "a value type outside the type table");
  const plan::TypeRow& row = plan.types[type];
  if (value.is_number()) {
    number_writer(out, value.as_number());
  } else if (value.is_bool()) {
    out += value.as_bool() ? "true" : "false";
  } else if (value.is_text()) {
    push_json_string(value.as_text(), out);
  } else if (value.is_unit()) {
    out += "null";
  } else if (value.is_option()) {
    const plan::Value* held = value.option_value();
    if (!held) out += "null";
    else if (row.kind == plan::TypeKind::Option && row.elem) write_typed_value_json(plan, *row.elem, *held, out, number_writer);
    else write_value_json(*held, out, number_writer);
  } else if (value.is_list()) {
    if (row.kind != plan::TypeKind::List) {
      write_value_json(value, out, number_writer);
      return;
    }
    out += '[';
    bool first = true;
    for (const plan::Value& e : value.elements()) {
      if (!first) out += ',';
      first = false;
      if (row.elem) write_typed_value_json(plan, *row.elem, e, out, number_writer);
      else write_value_json(e, out, number_writer);
    }
    out += ']';
  } else if (value.is_record()) {
    auto fields = value.elements();
    if (row.kind != plan::TypeKind::Record || row.fields.count != fields.size()) {
      write_value_json(value, out, number_writer);
      return;
    }
    out += '{';
    for (std::uint32_t i = 0; i < row.fields.count; ++i) {
      if (i) out += ',';
      const plan::FieldRow& f = plan.fields[row.fields.first + i];
      push_json_string(plan::expect_plan_string(plan, f.name), out);
      out += ':';
      write_typed_value_json(plan, f.ty, fields[i], out, number_writer);
    }
    out += '}';
  } else {
    write_value_json(value, out, number_writer);
  }
}

RenderedValues render_values_json(const plan::Plan& plan, const ValueList& list, const RenderCache& cache) {
  RenderedValues out;
  out.texts.reserve(list.values.size());
  for (std::size_t i = 0; i < list.values.size(); ++i) {
    const plan::Value& v = list.values[i];
    if (cache.values && i < cache.values->size() && i < cache.texts.size() && cache.texts[i] &&
        plan::values_equal((*cache.values)[i], v)) {
      out.texts.push_back(cache.texts[i]);
      continue;
    }
    std::string text;
    if (i < list.types.size() && list.types[i].present)
      write_typed_value_json(plan, list.types[i].type, v, text, &push_json_number_keep_sign);
    else
      write_value_json(v, text, &push_json_number_keep_sign);
    out.texts.push_back(std::make_shared<const std::string>(std::move(text)));
  }
  std::string whole;
  bool named = !list.names.empty();
  base::check(!named || list.names.size() >= list.values.size(), "fewer names than values");
  whole += named ? '{' : '[';
  for (std::size_t i = 0; i < out.texts.size(); ++i) {
    if (i) whole += ',';
    if (named) {
      push_json_string(list.names[i], whole);
      whole += ':';
    }
    whole += *out.texts[i];
  }
  whole += named ? '}' : ']';
  out.whole = std::make_shared<const std::string>(std::move(whole));
  return out;
}

std::string json_error_reply(std::string_view message) {
  std::string out = "{\"error\":";
  push_json_string(message, out);
  out += '}';
  return out;
}

std::optional<double> json_number_member(std::string_view object_text, std::string_view key) {
  auto raw = json_member_raw(object_text, key);
  if (!raw) return std::nullopt;
  std::string_view text = *raw;
  std::size_t n = 0;
  while (n < text.size()) {
    char c = text[n];
    bool ok = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E';
    if (!ok) break;
    ++n;
  }
  if (n == 0) return std::nullopt;
  auto v = num::parse_f64(text.substr(0, n));
  if (!v) return std::nullopt;
  return *v;
}

void write_rect_json(const JsonRect& r, std::string& out) {
  out += '[';
  write_float(out, r.x);
  out += ',';
  write_float(out, r.y);
  out += ',';
  write_float(out, r.width);
  out += ',';
  write_float(out, r.height);
  out += ']';
}

void write_scroll_terms_json(const ScrollTerms& t, std::string& out) {
  out += "{\"reach\":";
  write_rect_json(t.reach, out);
  out += ",\"reserved\":";
  write_four(out, t.reserved);
  out += ",\"carried\":";
  write_four(out, t.carried);
  out += ",\"bandExtra\":";
  write_four(out, t.band_extra);
  out += ",\"keyboard\":";
  write_rect_json(t.keyboard, out);
  if (t.band_reaches) {
    out += ",\"bandReaches\":";
    write_flags(out, *t.band_reaches);
  }
  if (t.container) {
    out += ",\"container\":";
    write_flags(out, *t.container);
  }
  out += ",\"crossAxisX\":";
  out += t.cross_axis_x ? "true" : "false";
  out += ",\"pinnedDepth\":";
  write_float(out, t.pinned_depth);
  out += '}';
}

}  // namespace runner
