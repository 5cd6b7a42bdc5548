#include "runner/declared/surface_record.h"

#include <cmath>

#include "base/fault.h"
#include "base/json_escape.h"
#include "base/utf.h"
#include "num/decimal.h"
#include "plan/plan.h"
#include "runner/declared/nonconformance.h"

// g++ 12 reports the unused members of a moved variant holding a vector or
// a map as maybe uninitialized (a known false positive of that compiler).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace runner {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

void skip_blanks(JsonCursor& c) {
  while (c.offset < c.text.size() && is_blank(c.text[c.offset]))
    ++c.offset;
}

std::unexpected<std::string> fail_at(std::size_t offset, std::string_view message) {
  return std::unexpected("JSON byte " + std::to_string(offset) + ": " + std::string(message));
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::expected<std::string, std::string> read_string(JsonCursor& c) {
  ++c.offset;  // the opening quote
  std::string out;
  const std::string_view t = c.text;
  while (true) {
    if (c.offset >= t.size()) return fail_at(c.offset, "unterminated string");
    char ch = t[c.offset];
    if (ch == '"') {
      ++c.offset;
      return out;
    }
    if (static_cast<unsigned char>(ch) < 0x20) return fail_at(c.offset, "unescaped control character");
    if (ch != '\\') {
      out += ch;
      ++c.offset;
      continue;
    }
    if (c.offset + 1 >= t.size()) return fail_at(c.offset, "unterminated escape");
    char e = t[c.offset + 1];
    switch (e) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case '/': out += '/'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'u': {
        const std::size_t first = c.offset + 2;  // the first escape's digits
        auto escape = base::read_json_hex_escape(t, first);
        if (!escape) {
          const base::HexEscapeError& e = escape.error();
          const std::size_t escape_at = e.digits - 2;  // the backslash of the group at fault
          switch (e.fault) {
            case base::HexEscapeFault::NoSecondEscape: return fail_at(first + 4, "missing low surrogate");
            case base::HexEscapeFault::End:
              if (e.digits == first && e.at >= first + 4) return fail_at(first + 4, "missing low surrogate");
              return fail_at(escape_at, "invalid Unicode escape");
            case base::HexEscapeFault::BadDigit: return fail_at(escape_at, "invalid Unicode escape");
            case base::HexEscapeFault::LoneSurrogate:
              return fail_at(escape_at, e.digits == first ? "invalid Unicode scalar" : "invalid low surrogate");
          }
        }
        base::append_utf8(out, escape->code_point);
        c.offset = escape->end;
        continue;
      }
      default: return fail_at(c.offset, "invalid escape");
    }
    c.offset += 2;
  }
}

std::expected<JsonNode, std::string> read_number(JsonCursor& c) {
  const std::string_view t = c.text;
  std::size_t start = c.offset;
  std::size_t i = c.offset;
  if (i < t.size() && t[i] == '-') ++i;
  if (i < t.size() && t[i] == '0') {
    ++i;
  } else {
    if (i >= t.size() || !is_digit(t[i])) return fail_at(i, "expected digit");
    while (i < t.size() && is_digit(t[i]))
      ++i;
  }
  if (i < t.size() && t[i] == '.') {
    ++i;
    if (i >= t.size() || !is_digit(t[i])) return fail_at(i, "expected digit");
    while (i < t.size() && is_digit(t[i]))
      ++i;
  }
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    if (i >= t.size() || !is_digit(t[i])) return fail_at(i, "expected digit");
    while (i < t.size() && is_digit(t[i]))
      ++i;
  }
  auto v = num::parse_f64(t.substr(start, i - start));
  if (!v) return fail_at(start, "invalid number");
  if (!std::isfinite(*v)) return fail_at(start, "number is not finite");
  c.offset = i;
  return JsonNode{plan::Value::number(*v)};
}

}  // namespace

std::expected<JsonNode, std::string> read_json_node(JsonCursor& c, int nesting) {
  skip_blanks(c);
  const std::string_view t = c.text;
  if (c.offset >= t.size()) return fail_at(c.offset, "expected a value");
  char ch = t[c.offset];
  if (ch == '"') {
    auto s = read_string(c);
    if (!s) return std::unexpected(s.error());
    return JsonNode{plan::text_value(*s)};
  }
  if (ch == 't' || ch == 'f' || ch == 'n') {
    for (std::string_view lit : {std::string_view("true"), std::string_view("false"), std::string_view("null")}) {
      if (t.substr(c.offset, lit.size()) == lit) {
        c.offset += lit.size();
        if (lit == "null") return JsonNode{JsonNodeNull{}};
        return JsonNode{plan::Value::boolean(lit == "true")};
      }
    }
    return fail_at(c.offset, "invalid literal");
  }
  if (ch == '-' || is_digit(ch)) return read_number(c);
  if (ch == '[') {
    if (nesting >= kJsonNodeNesting) return fail_at(c.offset, "depth exceeds 32");
    ++c.offset;
    JsonNodeArray items;
    skip_blanks(c);
    if (c.offset < t.size() && t[c.offset] == ']') {
      ++c.offset;
      return JsonNode{std::move(items)};
    }
    while (true) {
      auto item = read_json_node(c, nesting + 1);
      if (!item) return item;
      items.push_back(std::move(*item));
      skip_blanks(c);
      if (c.offset < t.size() && t[c.offset] == ']') {
        ++c.offset;
        return JsonNode{std::move(items)};
      }
      if (c.offset >= t.size() || t[c.offset] != ',') return fail_at(c.offset, "expected ,");
      ++c.offset;
    }
  }
  if (ch == '{') {
    if (nesting >= kJsonNodeNesting) return fail_at(c.offset, "depth exceeds 32");
    ++c.offset;
    JsonNodeObject members;
    skip_blanks(c);
    if (c.offset < t.size() && t[c.offset] == '}') {
      ++c.offset;
      return JsonNode{std::move(members)};
    }
    while (true) {
      if (c.offset >= t.size() || t[c.offset] != '"') return fail_at(c.offset, "expected string");
      auto key = read_string(c);
      if (!key) return std::unexpected(key.error());
      skip_blanks(c);
      if (c.offset >= t.size() || t[c.offset] != ':') return fail_at(c.offset, "expected :");
      if (members.contains(*key)) return fail_at(c.offset, "duplicate key `" + *key + "`");
      ++c.offset;
      auto value = read_json_node(c, nesting + 1);
      if (!value) return value;
      members.emplace(std::move(*key), std::move(*value));
      skip_blanks(c);
      if (c.offset < t.size() && t[c.offset] == '}') {
        ++c.offset;
        return JsonNode{std::move(members)};
      }
      if (c.offset >= t.size() || t[c.offset] != ',') return fail_at(c.offset, "expected ,");
      ++c.offset;
      skip_blanks(c);
    }
  }
  return fail_at(c.offset, "expected a value");
}

std::expected<plan::Value, std::string> json_node_to_value(const plan::Plan& plan, std::uint32_t type,
                                                           const JsonNode* node, const std::string& path, int depth) {
  if (depth > kJsonNodeNesting) return std::unexpected(path + ": shape exceeds depth 32");
  base::check(type < plan.types.size(), "a type outside the type table");
  const plan::TypeRow& row = plan.types[type];
  auto mismatch = [&]() {
    return std::unexpected(path + ": expected " + std::string(type_kind_name(static_cast<std::uint8_t>(row.kind))));
  };
  const plan::Value* scalar = node ? std::get_if<plan::Value>(&node->v) : nullptr;
  bool is_null = node && std::holds_alternative<JsonNodeNull>(node->v);
  switch (row.kind) {
    case plan::TypeKind::Number:
      if (!node) return plan::Value::number(0);
      if (!scalar || !scalar->is_number()) return mismatch();
      return *scalar;
    case plan::TypeKind::Bool:
      if (!node) return plan::Value::boolean(false);
      if (!scalar || !scalar->is_bool()) return mismatch();
      return *scalar;
    case plan::TypeKind::Text:
      if (!node) {
        if (row.fields.count > 0)
          return plan::text_value(plan::expect_plan_string(plan, plan.fields[row.fields.first].name));
        return plan::text_value("");
      }
      if (!scalar || !scalar->is_text()) return mismatch();
      return *scalar;
    case plan::TypeKind::Unit:
      if (!node || is_null) return plan::Value::unit();
      return mismatch();
    case plan::TypeKind::Option: {
      if (!node || is_null) return plan::Value::none();
      if (!row.elem) return mismatch();
      auto held = json_node_to_value(plan, *row.elem, node, path, depth + 1);
      if (!held) return held;
      return plan::some_value(std::move(*held));
    }
    case plan::TypeKind::List: {
      if (!node) return plan::list_value({});
      const auto* items = std::get_if<JsonNodeArray>(&node->v);
      if (!items) return mismatch();
      std::vector<plan::Value> out;
      for (std::size_t i = 0; i < items->size(); ++i) {
        if (!row.elem) return std::unexpected(path + ": expected List");
        auto v = json_node_to_value(plan, *row.elem, &(*items)[i], path + "[" + std::to_string(i) + "]", depth + 1);
        if (!v) return v;
        out.push_back(std::move(*v));
      }
      return plan::list_value(std::move(out));
    }
    case plan::TypeKind::Record: {
      const JsonNodeObject* members = node ? std::get_if<JsonNodeObject>(&node->v) : nullptr;
      if (node && !members) return mismatch();
      std::vector<plan::Value> out;
      for (std::uint32_t i = 0; i < row.fields.count; ++i) {
        const plan::FieldRow& f = plan.fields[row.fields.first + i];
        std::string_view name = plan::expect_plan_string(plan, f.name);
        const JsonNode* member = nullptr;
        if (members) {
          auto it = members->find(name);
          if (it != members->end()) member = &it->second;
        }
        auto v = json_node_to_value(plan, f.ty, member, path + "." + std::string(name), depth + 1);
        if (!v) return v;
        out.push_back(std::move(*v));
      }
      return plan::record_value(std::move(out));
    }
  }
  base::internal_fault("a type row of unknown kind");
}

std::expected<plan::Value, std::string> read_surface_record(const plan::Plan& plan, std::uint32_t type,
                                                            std::string_view text) {
  base::check(type < plan.types.size(), "a type outside the type table");
  if (plan.types[type].kind != plan::TypeKind::Record) return std::unexpected(std::string("expected a record shape"));
  if (text.size() > kSurfaceRecordMax)
    return std::unexpected("record is " + std::to_string(text.size()) + " bytes, over the " +
                           std::to_string(kSurfaceRecordMax) + "-byte (16 MiB) limit");
  JsonCursor cursor{text, 0};
  auto node = read_json_node(cursor, 0);
  if (!node) return std::unexpected(node.error());
  skip_blanks(cursor);
  if (cursor.offset < text.size()) return fail_at(cursor.offset, "trailing input");
  auto* object = std::get_if<JsonNodeObject>(&node->v);
  if (!object) return std::unexpected(std::string("record: expected JSON object"));
  object->erase("presented");
  return json_node_to_value(plan, type, &*node, "record", 0);
}

}  // namespace runner
