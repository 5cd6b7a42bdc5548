#pragma once
// JSON for the data component: the in-memory value of the MCP core and the
// tool outputs, the positioned reader behind every data file, and the writers.
//
// Two views of parsed text:
//  - `Value`: objects are maps ordered by key bytes; a key given twice keeps
//    the last value. Written text therefore lists members in ascending byte
//    order. Numbers keep the form they were read in (unsigned, signed, float).
//  - `Node`: the document as written, members in input order with repeats
//    kept and byte offsets of where each value ends. Record readers decode
//    from nodes so that they can refuse a repeated key and say where a fault
//    is ("... at line 3 column 14").
//
// The reader's messages, the nesting limit (128 levels) and the rule that
// only white space may follow the value hold for both views.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orvanel::json {

inline constexpr std::size_t kNestingLimit = 128;
inline constexpr std::size_t kNoOffset = static_cast<std::size_t>(-1);

// ---------------------------------------------------------------- errors

enum class ErrorCategory : std::uint8_t {
  Syntax,  // malformed text (bad token, bad escape, trailing characters, nesting)
  Eof,     // the text ends inside a value
  Data,    // well-formed JSON of the wrong shape for the record read from it
};

struct Position {
  std::size_t line = 0;    // from 1
  std::size_t column = 0;  // bytes consumed on that line
  bool operator==(const Position&) const = default;
};

struct Error {
  ErrorCategory category = ErrorCategory::Syntax;
  std::string message;               // without position
  std::optional<Position> position;  // absent for values that were already parsed

  // The full text: the message, then " at line L column C" when positioned.
  std::string text() const;
  bool is_syntax_or_eof() const { return category != ErrorCategory::Data; }
};

// Line and column of a byte offset in `text`, as the reader reports them.
Position position_of(std::string_view text, std::size_t offset);

// ---------------------------------------------------------------- values

class Value;
using Array = std::vector<Value>;
using Object = std::map<std::string, Value, std::less<>>;

class Value {
 public:
  using Storage = std::variant<std::nullptr_t, bool, std::uint64_t, std::int64_t, double,
                               std::string, Array, Object>;

  Value() : v_(nullptr) {}
  Value(std::nullptr_t) : v_(nullptr) {}
  Value(bool b) : v_(b) {}
  Value(std::uint64_t u) : v_(u) {}
  Value(std::int64_t i) : v_(i) {}
  Value(int i) : v_(static_cast<std::int64_t>(i)) {}
  Value(double d) : v_(d) {}
  Value(std::string s) : v_(std::move(s)) {}
  Value(std::string_view s) : v_(std::string(s)) {}
  Value(const char* s) : v_(std::string(s)) {}
  Value(Array a) : v_(std::move(a)) {}
  Value(Object o) : v_(std::move(o)) {}

  bool is_null() const { return std::holds_alternative<std::nullptr_t>(v_); }
  bool is_bool() const { return std::holds_alternative<bool>(v_); }
  bool is_u64() const { return std::holds_alternative<std::uint64_t>(v_); }
  bool is_i64() const { return std::holds_alternative<std::int64_t>(v_); }
  bool is_f64() const { return std::holds_alternative<double>(v_); }
  bool is_number() const { return is_u64() || is_i64() || is_f64(); }
  bool is_string() const { return std::holds_alternative<std::string>(v_); }
  bool is_array() const { return std::holds_alternative<Array>(v_); }
  bool is_object() const { return std::holds_alternative<Object>(v_); }

  // Unchecked accessors: a wrong kind is a broken invariant (internal fault).
  bool as_bool() const;
  std::uint64_t as_u64() const;
  std::int64_t as_i64() const;
  double as_f64() const;
  const std::string& as_string() const;
  const Array& as_array() const;
  Array& as_array();
  const Object& as_object() const;
  Object& as_object();

  // Any number as a double (integers converted to the nearest double).
  std::optional<double> number() const;
  // The member `key` of an object; null for other kinds and missing keys.
  const Value* find(std::string_view key) const;

  const Storage& storage() const { return v_; }
  Storage& storage() { return v_; }

  bool operator==(const Value& other) const = default;

 private:
  Storage v_;
};

// "struct Meeting with 12 elements"
std::string record_length_text(std::string_view struct_name, std::size_t field_count);

// ---------------------------------------------------------------- nodes

struct Member;

// One parsed value as written. `end` is the byte offset just after the value
// in the source text (kNoOffset for nodes made from a Value).
struct Node {
  enum class Kind : std::uint8_t { Null, Bool, Unsigned, Signed, Float, String, Array, Object };
  Kind kind = Kind::Null;
  bool boolean = false;
  std::uint64_t u64 = 0;
  std::int64_t i64 = 0;
  double f64 = 0;
  std::string string;
  std::vector<Node> items;      // Array
  std::vector<Member> members;  // Object, input order, repeats kept
  std::size_t end = kNoOffset;
};

struct Member {
  std::string key;
  std::size_t key_end = kNoOffset;  // just after the key's closing quote
  Node value;
};

// ---------------------------------------------------------------- reading

// What one text may hold. Parsed values take far more memory than their text
// ("0," becomes a whole node), so a text from someone not yet trusted is read
// with a budget of values: past it the text is refused with the syntax error
// "too many values in one text".
struct ParseLimits {
  std::size_t max_values = static_cast<std::size_t>(-1);
};

// Parses one whole text: white space may surround the value, nothing else.
std::expected<Node, Error> parse_node(std::string_view text, ParseLimits limits = {});
std::expected<Value, Error> parse(std::string_view text, ParseLimits limits = {});

// Conversions between the two views (objects: last repeat wins).
Value to_value(Node&& node);
Node to_node(const Value& value);

// Decoding records from nodes. A Decoder knows the source text (or none, for
// nodes made from a Value) and words the shape errors the way the reader
// words its own, with the position where the fault was found.
class Decoder {
 public:
  explicit Decoder(std::string_view source = {}, bool positioned = false)
      : source_(source), positioned_(positioned) {}
  static Decoder for_text(std::string_view text) { return Decoder(text, true); }

  // A data error at `offset` (after the offending value).
  Error error(std::string message, std::size_t offset) const;

  // "invalid type: {found}, expected {expected}"
  Error invalid_type(const Node& node, std::string_view expected) const;
  // "invalid value: {found}, expected {expected}"
  Error invalid_value(const Node& node, std::string_view expected) const;
  // "missing field `{name}`", positioned after the object.
  Error missing_field(const Node& object, std::string_view name) const;
  // "duplicate field `{name}`", positioned after the repeated key.
  Error duplicate_field(const Member& member) const;
  // "invalid length {len}, expected {expected}", positioned after the array.
  Error invalid_length(const Node& array, std::size_t len, std::string_view expected) const;
  // "unknown variant `{text}`, expected `a` or `b`" / "expected one of `a`, `b`, `c`"
  Error unknown_variant(const Node& node, std::string_view text,
                        std::span<const std::string_view> variants) const;

  // Typed readers. Expectation texts: "a string", "a boolean", "f64", "u16".
  std::expected<std::string, Error> string(const Node& node) const;
  std::expected<bool, Error> boolean(const Node& node) const;
  std::expected<double, Error> f64(const Node& node) const;  // any JSON number
  std::expected<std::uint16_t, Error> u16(const Node& node) const;
  std::expected<std::int64_t, Error> i64(const Node& node) const;
  std::expected<std::vector<std::string>, Error> strings(const Node& node) const;
  // A unit enumeration: a string naming one of `variants`, or an object whose
  // only member names one and holds null. Gives the index into `variants`.
  std::expected<std::size_t, Error> variant(const Node& node,
                                            std::span<const std::string_view> variants) const;

  // A required field of a record that was not given: the missing-field error
  // for an object; for an array, the invalid-length error whose length is the
  // missing field's position (`index`), which exceeds the positions given
  // when fields before it took their defaults.
  Error missing_in_record(const Node& record, std::size_t index, std::string_view key,
                          std::string_view struct_name, std::size_t field_count) const;

 private:
  std::optional<Position> where(std::size_t offset) const;
  std::string_view source_;
  bool positioned_ = false;
};

using Status = std::expected<void, Error>;

// Stores a decoded value into `out`, or passes the error on.
template <typename T, typename R>
Status store(R&& result, T& out) {
  if (!result) return std::unexpected(std::move(result.error()));
  out = static_cast<T>(std::move(*result));
  return {};
}

// Same for an optional field, where JSON null means none.
template <typename T, typename R>
Status store_optional(const Node& node, R&& result, std::optional<T>& out) {
  if (node.kind == Node::Kind::Null) {
    out.reset();
    return {};
  }
  if (!result) return std::unexpected(std::move(result.error()));
  out = std::move(*result);
  return {};
}

// Reads a record given as an object (by key: unknown keys skipped, a known
// key given twice refused) or as an array of its fields in key order (more
// positions than keys refused). `read(i, node)` decodes the field keys[i].
// Gives a mask of the fields given (bit i for keys[i]; at most 64 keys).
template <typename Read>
std::expected<std::uint64_t, Error> read_fields(const Decoder& d, const Node& node,
                                                std::span<const std::string_view> keys,
                                                std::string_view struct_name, Read&& read) {
  std::uint64_t seen = 0;
  if (node.kind == Node::Kind::Object) {
    for (const Member& m : node.members) {
      std::size_t f = 0;
      while (f < keys.size() && keys[f] != m.key)
        ++f;
      if (f == keys.size()) continue;
      if (seen & (std::uint64_t{1} << f)) return std::unexpected(d.duplicate_field(m));
      seen |= std::uint64_t{1} << f;
      if (Status r = read(f, m.value); !r) return std::unexpected(std::move(r.error()));
    }
    return seen;
  }
  if (node.kind == Node::Kind::Array) {
    if (node.items.size() > keys.size())
      return std::unexpected(
          d.invalid_length(node, node.items.size(), record_length_text(struct_name, keys.size())));
    for (std::size_t f = 0; f < node.items.size(); ++f) {
      seen |= std::uint64_t{1} << f;
      if (Status r = read(f, node.items[f]); !r) return std::unexpected(std::move(r.error()));
    }
    return seen;
  }
  return std::unexpected(d.invalid_type(node, "struct " + std::string(struct_name)));
}

// The reader's description of a value in invalid-type messages:
// null, boolean `true`, integer `5`, floating point `1.5`, string "x",
// sequence, map.
std::string describe_found(const Node& node);

// ---------------------------------------------------------------- writing

// Appends a double in its shortest round-trip form, always with a fraction
// or an exponent (12 -> "12.0", 1e16 -> "1e16", 1e-7 -> "1e-7"). `v` finite.
void append_double(std::string& out, double v);
// Appends a JSON string literal: only the quotation mark, the backslash and
// control characters are escaped (\b \f \n \r \t, else \u00xx lower case).
void append_quoted(std::string& out, std::string_view s);

// A streaming writer for texts whose member order is fixed by their format
// (data files) and for values. Compact by default; pretty indents by two
// spaces a level, one member or element a line, "key": value, and writes
// empty containers as {} and [].
class Writer {
 public:
  explicit Writer(std::string& out, bool pretty = false) : out_(out), pretty_(pretty) {}

  Writer& begin_object();
  Writer& end_object();
  Writer& begin_array();
  Writer& end_array();
  Writer& key(std::string_view k);  // then exactly one value

  Writer& null();
  Writer& boolean(bool b);
  Writer& u64(std::uint64_t v);
  Writer& i64(std::int64_t v);
  Writer& f64(double v);  // shortest form with fraction; not finite -> null
  Writer& string(std::string_view s);
  Writer& value(const Value& v);

 private:
  struct Frame {
    bool object;
    std::size_t count = 0;
  };
  void before_value();
  void newline_indent();
  std::string& out_;
  bool pretty_;
  bool after_key_ = false;
  std::vector<Frame> stack_;
};

// Compact text of a value, members in ascending key order, no final newline.
std::string to_string(const Value& v);
// Indented text (two spaces), no final newline.
std::string to_pretty_string(const Value& v);

// Puts the members of every object in ascending byte order at every depth.
// `Value` objects are always kept in that order, so this returns the value as
// it is; it exists for callers that state the rule where they rely on it.
inline const Value& sort_json_keys(const Value& v) {
  return v;
}

}  // namespace orvanel::json
