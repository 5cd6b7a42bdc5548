#pragma once
// The pieces of the JSON text reader, shared by the tree reader and by the
// typed decoder, which drives them from a value shape instead of building a
// tree. A failing piece records its error and returns false; the caller
// stops at the first one.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "js/value/json.h"

namespace js_value {

class JsonReader {
 public:
  explicit JsonReader(std::string_view input) : in_(input) {}

  // The first byte after white space, or nullopt at the end of the input.
  std::optional<char> peek_token() {
    skip_whitespace();
    if (pos_ == in_.size()) return std::nullopt;
    return in_[pos_];
  }
  std::size_t offset() const { return pos_; }
  std::size_t input_size() const { return in_.size(); }
  void advance() { ++pos_; }
  bool at_end() const { return pos_ == in_.size(); }

  // A string with its opening quote at the current byte; its text goes to
  // `out` (replaced).
  bool read_string(std::string& out);
  // A number starting at the current byte (a sign or a digit).
  bool read_number(JsonNumber& out);
  // The rest of `word` ("null", "true", "false") from its first byte.
  bool read_literal(std::string_view word);
  // Takes one unit of nesting at an opening bracket at the current byte.
  bool enter_nesting();
  void leave_nesting() { ++budget_; }

  // Skips one whole value of any kind (used where a value is not wanted).
  bool skip_value();
  // Reads one whole value as a tree.
  bool read_tree(JsonValue& out);

  // An array whose "[" is the current byte: `item()` reads each element.
  template <typename F>
  bool read_array(F&& item) {
    if (!enter_nesting()) return false;
    advance();
    auto c = peek_token();
    if (!c) return fail_at_end(JsonErrorKind::EofWhileParsingList);
    if (*c != ']') {
      for (;;) {
        if (!item()) return false;
        c = peek_token();
        if (!c) return fail_at_end(JsonErrorKind::EofWhileParsingList);
        if (*c == ']') break;
        if (*c != ',') return fail_at(JsonErrorKind::ExpectedListCommaOrEnd, offset());
        advance();
        c = peek_token();
        if (!c) return fail_at_end(JsonErrorKind::EofWhileParsingValue);
        if (*c == ']') return fail_at(JsonErrorKind::TrailingComma, offset());
      }
    }
    leave_nesting();
    advance();
    return true;
  }

  // An object whose "{" is the current byte: for each member the key is read
  // into `key`, the colon consumed, and `member()` reads the value.
  template <typename F>
  bool read_object(std::string& key, F&& member) {
    if (!enter_nesting()) return false;
    advance();
    auto c = peek_token();
    if (!c) return fail_at_end(JsonErrorKind::EofWhileParsingObject);
    if (*c != '}') {
      for (;;) {
        if (*c != '"') return fail_at(JsonErrorKind::KeyMustBeAString, offset());
        if (!read_string(key)) return false;
        c = peek_token();
        if (!c) return fail_at_end(JsonErrorKind::EofWhileParsingObject);
        if (*c != ':') return fail_at(JsonErrorKind::ExpectedColon, offset());
        advance();
        if (!member()) return false;
        c = peek_token();
        if (!c) return fail_at_end(JsonErrorKind::EofWhileParsingObject);
        if (*c == '}') break;
        if (*c != ',') return fail_at(JsonErrorKind::ExpectedObjectCommaOrEnd, offset());
        advance();
        c = peek_token();
        if (!c) return fail_at_end(JsonErrorKind::EofWhileParsingValue);
        if (*c == '}') return fail_at(JsonErrorKind::TrailingComma, offset());
      }
    }
    leave_nesting();
    advance();
    return true;
  }

  bool fail_at(JsonErrorKind kind, std::size_t byte);
  bool fail_at_end(JsonErrorKind kind);
  const JsonParseError& error() const { return error_; }

  // Fails with "trailing characters" when anything but white space is left.
  bool finish();

 private:
  void skip_whitespace();
  JsonParseError make_error(JsonErrorKind kind, std::size_t position) const;
  bool read_escape();

  std::string_view in_;
  std::size_t pos_ = 0;
  std::uint8_t budget_ = 128;
  std::string scratch_;
  JsonParseError error_{};
};

}  // namespace js_value
