#include "js/value/json.h"

#include <algorithm>
#include <array>

#include "js/value/json_reader.h"
#include "num/template.h"

namespace js_value {

namespace {

constexpr std::array<std::string_view, 20> kMessages = {
    "EOF while parsing a list",
    "EOF while parsing an object",
    "EOF while parsing a string",
    "EOF while parsing a value",
    "expected `:`",
    "expected `,` or `]`",
    "expected `,` or `}`",
    "expected ident",
    "expected value",
    "invalid escape",
    "invalid number",
    "number out of range",
    "invalid unicode code point",
    "control character (\\u0000-\\u001F) found while parsing a string",
    "key must be a string",
    "lone leading surrogate in hex escape",
    "trailing comma",
    "trailing characters",
    "unexpected end of hex escape",
    "recursion limit exceeded",
};

bool read_value(JsonReader& r, JsonValue& out);

bool read_array(JsonReader& r, JsonValue& out) {
  JsonArray items;
  if (!r.read_array([&] { return read_value(r, items.emplace_back()); })) return false;
  out.v = std::move(items);
  return true;
}

bool read_object(JsonReader& r, JsonValue& out) {
  JsonObject members;
  std::string key;
  const bool ok = r.read_object(key, [&] {
    JsonMember& m = members.emplace_back();
    m.key = std::move(key);
    return read_value(r, m.value);
  });
  if (!ok) return false;
  out.v = sort_members(std::move(members));
  return true;
}

bool read_value(JsonReader& r, JsonValue& out) {
  const auto c = r.peek_token();
  if (!c) return r.fail_at_end(JsonErrorKind::EofWhileParsingValue);
  switch (*c) {
    case 'n':
      if (!r.read_literal("null")) return false;
      out.v = JsonNull{};
      return true;
    case 't':
      if (!r.read_literal("true")) return false;
      out.v = true;
      return true;
    case 'f':
      if (!r.read_literal("false")) return false;
      out.v = false;
      return true;
    case '"': {
      std::string s;
      if (!r.read_string(s)) return false;
      out.v = std::move(s);
      return true;
    }
    case '[':
      return read_array(r, out);
    case '{':
      return read_object(r, out);
    default:
      break;
  }
  if (*c == '-' || (*c >= '0' && *c <= '9')) {
    JsonNumber n;
    if (!r.read_number(n)) return false;
    out.v = n;
    return true;
  }
  return r.fail_at(JsonErrorKind::ExpectedValue, r.offset());
}

bool key_less(const JsonMember& a, const JsonMember& b) {
  return a.key < b.key;
}

}  // namespace

bool JsonReader::skip_value() {
  JsonValue ignored;
  return read_value(*this, ignored);
}

bool JsonReader::read_tree(JsonValue& out) {
  return read_value(*this, out);
}

double json_number_to_double(const JsonNumber& n) {
  return std::visit([](auto v) { return static_cast<double>(v); }, n);
}

const JsonValue* JsonValue::find(std::string_view key) const {
  const JsonObject* members = as_object();
  if (members == nullptr) return nullptr;
  auto it = std::lower_bound(members->begin(), members->end(), key,
                             [](const JsonMember& m, std::string_view k) { return m.key < k; });
  if (it == members->end() || it->key != key) return nullptr;
  return &it->value;
}

bool JsonValue::operator==(const JsonValue& other) const {
  return v == other.v;
}

std::string_view json_error_message(JsonErrorKind kind) {
  return kMessages.at(static_cast<std::size_t>(kind));
}

std::string to_string(const JsonParseError& error) {
  std::string out;
  num::push_template(out, "{} at line {} column {}", json_error_message(error.kind), error.line,
                     error.column);
  return out;
}

std::expected<JsonValue, JsonParseError> parse_json_text(std::string_view text) {
  JsonReader reader(text);
  JsonValue root;
  if (!read_value(reader, root) || !reader.finish()) return std::unexpected(reader.error());
  return root;
}

JsonObject sort_members(JsonObject members) {
  if (members.size() <= 20) {
    for (std::size_t i = 1; i < members.size(); ++i) {
      for (std::size_t j = i; j > 0 && key_less(members[j], members[j - 1]); --j)
        std::swap(members[j], members[j - 1]);
    }
  } else {
    std::stable_sort(members.begin(), members.end(), key_less);
  }
  // Equal keys are neighbours now, in text order: the last one's value wins.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (kept > 0 && members[kept - 1].key == members[i].key) {
      members[kept - 1].value = std::move(members[i].value);
    } else {
      if (kept != i) members[kept] = std::move(members[i]);
      ++kept;
    }
  }
  members.resize(kept);
  return members;
}

}  // namespace js_value
