#include "runner/declared/declared_json.h"

#include <cmath>

#include "base/fault.h"
#include "js/value/conform.h"
#include "plan/plan.h"
#include "runner/builtins/json_readers.h"

namespace runner {
namespace {

using js_value::JsonValue;

enum class Mode : std::uint8_t { Silent, Located, Lenient };

const plan::TypeRow& type_row(const plan::Plan& plan, std::uint32_t type) {
  base::check(type < plan.types.size(), "declared type outside the type table");
  return plan.types[type];
}

std::string field_location(std::string_view location, std::string_view name) {
  if (location.empty()) return std::string(name);
  std::string out(location);
  out += '.';
  out += name;
  return out;
}

std::string element_location(std::string_view location, std::size_t index) {
  return std::string(location) + "[" + std::to_string(index) + "]";
}

// One decoder for the three forms. In the silent and lenient forms the
// message is never read; it stays empty.
class Decoder {
 public:
  Decoder(const plan::Plan& plan, Mode mode) : plan_(plan), mode_(mode) {}

  std::optional<plan::Value> decode(std::uint32_t type, const JsonValue& doc, std::string_view at) {
    std::optional<plan::Value> v = build(type, doc, at);
    if (!v) return std::nullopt;
    // Declared constraints (a text's literal set, finite numbers) are checked
    // on the built value; the located form checks every level so that the
    // message points at the innermost place that does not fit.
    if ((mode_ == Mode::Located || depth_ == 0) && !js_value::value_conforms(*v, plan_, type, true))
      return fail("value does not conform to its shape", at);
    return v;
  }

  std::string message;

 private:
  std::optional<plan::Value> fail(std::string_view what, std::string_view at) {
    if (mode_ == Mode::Located && message.empty()) message = std::string(what) + location_suffix(at);
    return std::nullopt;
  }

  std::optional<plan::Value> nested(std::uint32_t type, const JsonValue& doc, std::string_view at) {
    ++depth_;
    auto v = decode(type, doc, at);
    --depth_;
    return v;
  }

  std::optional<plan::Value> build(std::uint32_t type, const JsonValue& doc, std::string_view at) {
    const plan::TypeRow& row = type_row(plan_, type);
    switch (row.kind) {
      case plan::TypeKind::Number: {
        const js_value::JsonNumber* n = doc.as_number();
        if (!n) return fail("expected a finite number", at);
        double d = js_value::json_number_to_double(*n);
        if (!std::isfinite(d)) return fail("expected a finite number", at);
        return plan::Value::number(d);
      }
      case plan::TypeKind::Bool:
        if (!doc.as_bool()) return fail("expected a bool", at);
        return plan::Value::boolean(*doc.as_bool());
      case plan::TypeKind::Text:
        if (!doc.as_string()) return fail("expected a string", at);
        return plan::text_value(*doc.as_string());
      case plan::TypeKind::Unit:
        if (!doc.is_null()) return fail("expected null", at);
        return plan::Value::unit();
      case plan::TypeKind::Option: {
        if (doc.is_null()) return plan::Value::none();
        if (!row.elem) return fail("invalid option type", at);
        auto held = nested(*row.elem, doc, at);
        if (!held) return std::nullopt;
        return plan::some_value(std::move(*held));
      }
      case plan::TypeKind::List: {
        const js_value::JsonArray* items = doc.as_array();
        if (!items) return fail("expected an array", at);
        if (!row.elem) return fail("invalid list type", at);
        std::vector<plan::Value> out;
        out.reserve(items->size());
        for (std::size_t i = 0; i < items->size(); ++i) {
          std::string where = mode_ == Mode::Located ? element_location(at, i) : std::string();
          auto v = nested(*row.elem, (*items)[i], where);
          if (!v) return std::nullopt;
          out.push_back(std::move(*v));
        }
        return plan::list_value(std::move(out));
      }
      case plan::TypeKind::Record:
        return build_record(row, doc, at);
    }
    base::internal_fault("a type row of unknown kind");
  }

  std::optional<plan::Value> build_record(const plan::TypeRow& row, const JsonValue& doc, std::string_view at) {
    if (mode_ == Mode::Lenient && row.fields.count == 0) return plan::record_value({});
    const js_value::JsonObject* members = doc.as_object();
    if (!members) return fail("expected an object", at);
    auto field = [&](std::uint32_t i) -> const plan::FieldRow& {
      std::uint64_t at_row = std::uint64_t{row.fields.first} + i;
      base::check(at_row < plan_.fields.size(), "a record's fields run past the field table");
      return plan_.fields[at_row];
    };
    auto field_name = [&](std::uint32_t i) { return plan::expect_plan_string(plan_, field(i).name); };
    if (mode_ == Mode::Silent && members->size() != row.fields.count) return std::nullopt;
    if (mode_ == Mode::Located) {
      for (const js_value::JsonMember& m : *members) {
        bool named = false;
        for (std::uint32_t i = 0; i < row.fields.count && !named; ++i)
          named = field_name(i) == m.key;
        if (!named) return fail("field `" + m.key + "` is not in the shape", at);
      }
    }
    std::vector<plan::Value> out;
    out.reserve(row.fields.count);
    for (std::uint32_t i = 0; i < row.fields.count; ++i) {
      std::string_view name = field_name(i);
      const JsonValue* member = doc.find(name);
      if (!member) {
        if (mode_ == Mode::Located && type_row(plan_, field(i).ty).kind == plan::TypeKind::Option) {
          out.push_back(plan::Value::none());
          continue;
        }
        return fail("field `" + std::string(name) + "` is missing", at);
      }
      std::string where = mode_ == Mode::Located ? field_location(at, name) : std::string();
      auto v = nested(field(i).ty, *member, where);
      if (!v) return std::nullopt;
      out.push_back(std::move(*v));
    }
    return plan::record_value(std::move(out));
  }

  const plan::Plan& plan_;
  Mode mode_;
  int depth_ = 0;
};

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

std::string location_suffix(std::string_view location) {
  if (location.empty()) return {};
  return " at " + std::string(location);
}

std::optional<plan::Value> decode_declared_json(const plan::Plan& plan, std::uint32_t type,
                                                const JsonValue& document) {
  Decoder d(plan, Mode::Silent);
  return d.decode(type, document, {});
}

std::expected<plan::Value, std::string> decode_declared_json_at(const plan::Plan& plan, std::uint32_t type,
                                                                const JsonValue& document,
                                                                std::string_view location) {
  Decoder d(plan, Mode::Located);
  auto v = d.decode(type, document, location);
  if (!v) return std::unexpected(std::move(d.message));
  return std::move(*v);
}

std::optional<plan::Value> value_from_json(const plan::Plan& plan, std::uint32_t type, const JsonValue& json) {
  Decoder d(plan, Mode::Lenient);
  return d.decode(type, json, {});
}

std::optional<std::vector<std::string>> read_passwords_option(std::string_view json_text) {
  auto raw = json_member_raw(json_text, "passwords");
  if (!raw) return std::vector<std::string>{};
  std::string_view rest = *raw;
  while (!rest.empty() && is_blank(rest.front()))
    rest.remove_prefix(1);
  if (rest.empty() || rest.front() != '[') return std::nullopt;
  // Find the closing bracket outside strings; strings are the only thing an
  // array of strings may hold.
  std::size_t end = std::string_view::npos;
  bool in_string = false;
  for (std::size_t i = 1; i < rest.size(); ++i) {
    char c = rest[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == ']') {
      end = i;
      break;
    }
  }
  if (end == std::string_view::npos) return std::nullopt;
  std::string_view after = rest.substr(end + 1);
  while (!after.empty() && is_blank(after.front()))
    after.remove_prefix(1);
  if (!after.empty() && after.front() != ',' && after.front() != '}') return std::nullopt;
  auto parsed = js_value::parse_json_text(rest.substr(0, end + 1));
  if (!parsed || !parsed->as_array()) return std::nullopt;
  std::vector<std::string> out;
  for (const JsonValue& item : *parsed->as_array()) {
    if (!item.as_string()) return std::nullopt;
    out.push_back(*item.as_string());
  }
  return out;
}

}  // namespace runner
