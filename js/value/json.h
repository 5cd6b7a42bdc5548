#pragma once
// The runtime's JSON tree and its strict JSON text reader (RFC 8259 and
// nothing else). Objects keep their members sorted by key in byte order,
// each key once; the member written last in the text wins.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace js_value {

struct JsonNull {
  bool operator==(const JsonNull&) const = default;
};

// A non-negative integer, a negative integer or a finite float; which one a
// number is was fixed by the reader and is kept by every copy.
using JsonNumber = std::variant<std::uint64_t, std::int64_t, double>;

// The ordinary conversion of any number kind to a double.
double json_number_to_double(const JsonNumber& n);

struct JsonValue;
struct JsonMember;
using JsonArray = std::vector<JsonValue>;
using JsonObject = std::vector<JsonMember>;

struct JsonValue {
  std::variant<JsonNull, bool, JsonNumber, std::string, JsonArray, JsonObject> v;

  JsonValue() = default;
  template <typename T>
  requires(!std::is_same_v<std::remove_cvref_t<T>, JsonValue> &&
           std::is_constructible_v<decltype(v), T&&>) JsonValue(T&& value)
      : v(std::forward<T>(value)) {}

  bool is_null() const { return std::holds_alternative<JsonNull>(v); }
  const bool* as_bool() const { return std::get_if<bool>(&v); }
  const JsonNumber* as_number() const { return std::get_if<JsonNumber>(&v); }
  const std::string* as_string() const { return std::get_if<std::string>(&v); }
  const JsonArray* as_array() const { return std::get_if<JsonArray>(&v); }
  const JsonObject* as_object() const { return std::get_if<JsonObject>(&v); }
  // The member's value by key (binary search), or null when absent or when
  // this is no object.
  const JsonValue* find(std::string_view key) const;

  bool operator==(const JsonValue& other) const;
};

struct JsonMember {
  std::string key;
  JsonValue value;
  bool operator==(const JsonMember& other) const = default;
};

// The twenty error kinds, in the order of their message table.
enum class JsonErrorKind : std::uint8_t {
  EofWhileParsingList,
  EofWhileParsingObject,
  EofWhileParsingString,
  EofWhileParsingValue,
  ExpectedColon,
  ExpectedListCommaOrEnd,
  ExpectedObjectCommaOrEnd,
  ExpectedIdent,
  ExpectedValue,
  InvalidEscape,
  InvalidNumber,
  NumberOutOfRange,
  InvalidUnicodeCodePoint,
  ControlCharacterWhileParsingString,
  KeyMustBeAString,
  LoneLeadingSurrogateInHexEscape,
  TrailingComma,
  TrailingCharacters,
  UnexpectedEndOfHexEscape,
  RecursionLimitExceeded,
};

std::string_view json_error_message(JsonErrorKind kind);

struct JsonParseError {
  JsonErrorKind kind;
  std::uint64_t line;    // from 1
  std::uint64_t column;  // bytes from the start of the line
  bool operator==(const JsonParseError&) const = default;
};

// "<message> at line <line> column <column>".
std::string to_string(const JsonParseError& error);

// Reads a whole JSON text. Total: every input gives a tree or an error, and
// nothing past the input is read. UTF-8 is checked inside strings.
std::expected<JsonValue, JsonParseError> parse_json_text(std::string_view text);

// Sorts members by key in byte order (stable) and keeps each key once, with
// the value of its last occurrence at the place of its first.
JsonObject sort_members(JsonObject members);

}  // namespace js_value
