#include "orvanel/data/json/json.h"

#include <fmt/format.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "base/debug_text.h"
#include "base/fault.h"
#include "base/json_escape.h"
#include "base/utf.h"

namespace orvanel::json {

// ---------------------------------------------------------------- errors

std::string Error::text() const {
  if (!position) return message;
  return fmt::format("{} at line {} column {}", message, position->line, position->column);
}

Position position_of(std::string_view text, std::size_t offset) {
  if (offset > text.size()) offset = text.size();
  Position p{1, 0};
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++p.line;
      line_start = i + 1;
    }
  }
  p.column = offset - line_start;
  return p;
}

// ---------------------------------------------------------------- values

bool Value::as_bool() const {
  base::check(is_bool(), "json value is not a boolean");
  return std::get<bool>(v_);
}
std::uint64_t Value::as_u64() const {
  base::check(is_u64(), "json value is not unsigned");
  return std::get<std::uint64_t>(v_);
}
std::int64_t Value::as_i64() const {
  base::check(is_i64(), "json value is not signed");
  return std::get<std::int64_t>(v_);
}
double Value::as_f64() const {
  base::check(is_f64(), "json value is not a float");
  return std::get<double>(v_);
}
const std::string& Value::as_string() const {
  base::check(is_string(), "json value is not a string");
  return std::get<std::string>(v_);
}
const Array& Value::as_array() const {
  base::check(is_array(), "json value is not an array");
  return std::get<Array>(v_);
}
Array& Value::as_array() {
  base::check(is_array(), "json value is not an array");
  return std::get<Array>(v_);
}
const Object& Value::as_object() const {
  base::check(is_object(), "json value is not an object");
  return std::get<Object>(v_);
}
Object& Value::as_object() {
  base::check(is_object(), "json value is not an object");
  return std::get<Object>(v_);
}

std::optional<double> Value::number() const {
  if (is_u64()) return static_cast<double>(as_u64());
  if (is_i64()) return static_cast<double>(as_i64());
  if (is_f64()) return as_f64();
  return std::nullopt;
}

const Value* Value::find(std::string_view key) const {
  if (!is_object()) return nullptr;
  const Object& o = std::get<Object>(v_);
  auto it = o.find(key);
  return it == o.end() ? nullptr : &it->second;
}

// ---------------------------------------------------------------- parser

namespace {

constexpr std::string_view kEofValue = "EOF while parsing a value";
constexpr std::string_view kEofList = "EOF while parsing a list";
constexpr std::string_view kEofObject = "EOF while parsing an object";
constexpr std::string_view kEofString = "EOF while parsing a string";
constexpr std::string_view kTooManyValues = "too many values in one text";

class Parser {
 public:
  Parser(std::string_view text, std::size_t max_values) : t_(text), values_left_(max_values) {}

  std::expected<Node, Error> document() {
    Node node;
    if (!value(node, kNestingLimit)) return std::unexpected(std::move(*err_));
    skip_ws();
    if (i_ < t_.size()) {
      fail_peek(ErrorCategory::Syntax, "trailing characters");
      return std::unexpected(std::move(*err_));
    }
    return node;
  }

 private:
  // An error at the bytes consumed so far.
  bool fail(ErrorCategory c, std::string_view msg) { return fail_at(c, msg, i_); }
  // An error that includes the byte looked at but not consumed.
  bool fail_peek(ErrorCategory c, std::string_view msg) {
    return fail_at(c, msg, std::min(i_ + 1, t_.size()));
  }
  bool fail_at(ErrorCategory c, std::string_view msg, std::size_t offset) {
    err_ = Error{c, std::string(msg), position_of(t_, offset)};
    return false;
  }

  bool at_end() const { return i_ >= t_.size(); }
  unsigned char peek() const { return static_cast<unsigned char>(t_[i_]); }

  void skip_ws() {
    while (i_ < t_.size()) {
      char c = t_[i_];
      if (c == ' ' || c == '\n' || c == '\t' || c == '\r')
        ++i_;
      else
        break;
    }
  }

  bool ident(std::string_view rest) {
    for (char want : rest) {
      if (at_end()) return fail(ErrorCategory::Eof, kEofValue);
      char got = t_[i_++];
      if (got != want) return fail(ErrorCategory::Syntax, "expected ident");
    }
    return true;
  }

  bool value(Node& out, std::size_t depth) {
    skip_ws();
    if (at_end()) return fail_peek(ErrorCategory::Eof, kEofValue);
    if (values_left_ == 0) return fail_peek(ErrorCategory::Syntax, kTooManyValues);
    --values_left_;
    switch (peek()) {
      case 'n':
        ++i_;
        if (!ident("ull")) return false;
        out.kind = Node::Kind::Null;
        break;
      case 't':
        ++i_;
        if (!ident("rue")) return false;
        out.kind = Node::Kind::Bool;
        out.boolean = true;
        break;
      case 'f':
        ++i_;
        if (!ident("alse")) return false;
        out.kind = Node::Kind::Bool;
        out.boolean = false;
        break;
      case '"':
        ++i_;
        out.kind = Node::Kind::String;
        if (!string(out.string)) return false;
        break;
      case '[':
        if (depth == 0) return fail_peek(ErrorCategory::Syntax, "recursion limit exceeded");
        ++i_;
        out.kind = Node::Kind::Array;
        if (!array(out, depth - 1)) return false;
        break;
      case '{':
        if (depth == 0) return fail_peek(ErrorCategory::Syntax, "recursion limit exceeded");
        ++i_;
        out.kind = Node::Kind::Object;
        if (!object(out, depth - 1)) return false;
        break;
      default: {
        unsigned char c = peek();
        if (c == '-' || (c >= '0' && c <= '9')) {
          if (!number(out)) return false;
          break;
        }
        return fail_peek(ErrorCategory::Syntax, "expected value");
      }
    }
    out.end = i_;
    return true;
  }

  bool array(Node& out, std::size_t depth) {
    bool first = true;
    for (;;) {
      skip_ws();
      if (at_end()) return fail_peek(ErrorCategory::Eof, kEofList);
      char c = t_[i_];
      if (c == ']') {
        ++i_;
        return true;
      }
      if (!first) {
        if (c != ',') return fail_peek(ErrorCategory::Syntax, "expected `,` or `]`");
        ++i_;
        skip_ws();
        if (at_end()) return fail_peek(ErrorCategory::Eof, kEofValue);
        if (t_[i_] == ']') return fail_peek(ErrorCategory::Syntax, "trailing comma");
      }
      first = false;
      out.items.emplace_back();
      if (!value(out.items.back(), depth)) return false;
    }
  }

  bool object(Node& out, std::size_t depth) {
    bool first = true;
    for (;;) {
      skip_ws();
      if (at_end()) return fail_peek(ErrorCategory::Eof, kEofObject);
      char c = t_[i_];
      if (c == '}') {
        ++i_;
        return true;
      }
      if (!first) {
        if (c != ',') return fail_peek(ErrorCategory::Syntax, "expected `,` or `}`");
        ++i_;
        skip_ws();
        if (at_end()) return fail_peek(ErrorCategory::Eof, kEofValue);
        c = t_[i_];
        if (c == '}') return fail_peek(ErrorCategory::Syntax, "trailing comma");
      }
      if (c != '"') return fail_peek(ErrorCategory::Syntax, "key must be a string");
      ++i_;
      Member m;
      if (!string(m.key)) return false;
      m.key_end = i_;
      skip_ws();
      if (at_end()) return fail_peek(ErrorCategory::Eof, kEofObject);
      if (t_[i_] != ':') return fail_peek(ErrorCategory::Syntax, "expected `:`");
      ++i_;
      if (!value(m.value, depth)) return false;
      out.members.push_back(std::move(m));
      first = false;
    }
  }

  // After the opening quote; leaves i_ after the closing quote.
  bool string(std::string& out) {
    for (;;) {
      std::size_t start = i_;
      while (i_ < t_.size()) {
        unsigned char c = peek();
        if (c == '"' || c == '\\' || c < 0x20) break;
        ++i_;
      }
      if (i_ > start) {
        std::string_view run = t_.substr(start, i_ - start);
        std::size_t ok = base::valid_utf8_prefix(run);
        if (ok != run.size()) {
          // A sequence cut off by the end of the text or by a quote is still
          // ill-formed text; report it where it starts to go wrong.
          i_ = start + ok + 1;
          return fail(ErrorCategory::Syntax, "invalid unicode code point");
        }
        out.append(run);
      }
      if (at_end()) return fail(ErrorCategory::Eof, kEofString);
      unsigned char c = peek();
      ++i_;
      if (c == '"') return true;
      if (c < 0x20)
        return fail(ErrorCategory::Syntax,
                    "control character (\\u0000-\\u001F) found while parsing a string");
      // Escape.
      if (at_end()) return fail(ErrorCategory::Eof, kEofString);
      char e = t_[i_++];
      if (auto plain = base::json_short_escape(e)) {
        out.push_back(*plain);
        continue;
      }
      switch (e) {
        case 'u': {
          auto escape = base::read_json_hex_escape(t_, i_);
          if (!escape) {
            const base::HexEscapeError& e = escape.error();
            switch (e.fault) {
              case base::HexEscapeFault::End:
                return fail_at(ErrorCategory::Eof, kEofString, e.at);
              case base::HexEscapeFault::BadDigit:
                return fail_at(ErrorCategory::Syntax, "invalid escape", e.at + 1);
              case base::HexEscapeFault::LoneSurrogate:
                return fail_at(ErrorCategory::Syntax, "lone leading surrogate in hex escape",
                               e.at + 1);
              case base::HexEscapeFault::NoSecondEscape:
                return fail_at(ErrorCategory::Syntax, "unexpected end of hex escape", e.at + 1);
            }
          }
          i_ = escape->end;
          const char32_t cp = escape->code_point;
          base::append_utf8(out, cp);
          break;
        }
        default:
          return fail(ErrorCategory::Syntax, "invalid escape");
      }
    }
  }

  bool digit_at(std::size_t k) const { return k < t_.size() && t_[k] >= '0' && t_[k] <= '9'; }

  bool number(Node& out) {
    std::size_t start = i_;
    bool negative = false;
    if (t_[i_] == '-') {
      negative = true;
      ++i_;
    }
    if (at_end()) return fail(ErrorCategory::Syntax, "invalid number");
    char c = t_[i_];
    if (c == '0') {
      ++i_;
      if (digit_at(i_)) return fail_peek(ErrorCategory::Syntax, "invalid number");
    } else if (c >= '1' && c <= '9') {
      while (digit_at(i_))
        ++i_;
    } else {
      ++i_;
      return fail(ErrorCategory::Syntax, "invalid number");
    }
    bool is_float = false;
    if (i_ < t_.size() && t_[i_] == '.') {
      is_float = true;
      ++i_;
      if (!digit_at(i_)) {
        if (at_end()) return fail_peek(ErrorCategory::Eof, kEofValue);
        return fail_peek(ErrorCategory::Syntax, "invalid number");
      }
      while (digit_at(i_))
        ++i_;
    }
    if (i_ < t_.size() && (t_[i_] == 'e' || t_[i_] == 'E')) {
      is_float = true;
      ++i_;
      if (i_ < t_.size() && (t_[i_] == '+' || t_[i_] == '-')) ++i_;
      if (!digit_at(i_)) {
        if (!at_end()) ++i_;
        return fail(ErrorCategory::Syntax, "invalid number");
      }
      while (digit_at(i_))
        ++i_;
    }
    std::string_view lit = t_.substr(start, i_ - start);
    if (!is_float) {
      std::string_view digits = negative ? lit.substr(1) : lit;
      std::uint64_t mag = 0;
      auto r = std::from_chars(digits.data(), digits.data() + digits.size(), mag);
      if (r.ec == std::errc()) {
        if (!negative) {
          out.kind = Node::Kind::Unsigned;
          out.u64 = mag;
          return true;
        }
        if (mag != 0 &&
            mag <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1) {
          out.kind = Node::Kind::Signed;
          out.i64 = static_cast<std::int64_t>(0 - mag);
          return true;
        }
        // "-0" reads as the float -0.0.
      }
    }
    double d = 0;
    auto r = std::from_chars(lit.data(), lit.data() + lit.size(), d);
    if (r.ec == std::errc::result_out_of_range) {
      std::string copy(lit);
      errno = 0;
      d = std::strtod(copy.c_str(), nullptr);
    }
    if (!std::isfinite(d)) return fail(ErrorCategory::Syntax, "number out of range");
    out.kind = Node::Kind::Float;
    out.f64 = d;
    return true;
  }

  std::string_view t_;
  std::size_t i_ = 0;
  std::optional<Error> err_;
  std::size_t values_left_;
};

}  // namespace

std::expected<Node, Error> parse_node(std::string_view text, ParseLimits limits) {
  return Parser(text, limits.max_values).document();
}

Value to_value(Node&& node) {
  switch (node.kind) {
    case Node::Kind::Null:
      return Value(nullptr);
    case Node::Kind::Bool:
      return Value(node.boolean);
    case Node::Kind::Unsigned:
      return Value(node.u64);
    case Node::Kind::Signed:
      return Value(node.i64);
    case Node::Kind::Float:
      return Value(node.f64);
    case Node::Kind::String:
      return Value(std::move(node.string));
    case Node::Kind::Array: {
      Array a;
      a.reserve(node.items.size());
      for (Node& n : node.items)
        a.push_back(to_value(std::move(n)));
      return Value(std::move(a));
    }
    case Node::Kind::Object: {
      Object o;
      for (Member& m : node.members)
        o.insert_or_assign(std::move(m.key), to_value(std::move(m.value)));
      return Value(std::move(o));
    }
  }
  base::internal_fault("unknown json node kind");
}

std::expected<Value, Error> parse(std::string_view text, ParseLimits limits) {
  auto node = parse_node(text, limits);
  if (!node) return std::unexpected(std::move(node.error()));
  return to_value(std::move(*node));
}

Node to_node(const Value& value) {
  Node n;
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::nullptr_t>) {
          n.kind = Node::Kind::Null;
        } else if constexpr (std::is_same_v<T, bool>) {
          n.kind = Node::Kind::Bool;
          n.boolean = v;
        } else if constexpr (std::is_same_v<T, std::uint64_t>) {
          n.kind = Node::Kind::Unsigned;
          n.u64 = v;
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
          n.kind = Node::Kind::Signed;
          n.i64 = v;
        } else if constexpr (std::is_same_v<T, double>) {
          n.kind = Node::Kind::Float;
          n.f64 = v;
        } else if constexpr (std::is_same_v<T, std::string>) {
          n.kind = Node::Kind::String;
          n.string = v;
        } else if constexpr (std::is_same_v<T, Array>) {
          n.kind = Node::Kind::Array;
          n.items.reserve(v.size());
          for (const Value& item : v)
            n.items.push_back(to_node(item));
        } else {
          n.kind = Node::Kind::Object;
          n.members.reserve(v.size());
          for (const auto& [k, item] : v)
            n.members.push_back(Member{k, kNoOffset, to_node(item)});
        }
      },
      value.storage());
  return n;
}

// ---------------------------------------------------------------- decoder

std::string describe_found(const Node& node) {
  std::string out;
  switch (node.kind) {
    case Node::Kind::Null:
      return "null";
    case Node::Kind::Bool:
      return node.boolean ? "boolean `true`" : "boolean `false`";
    case Node::Kind::Unsigned:
      return fmt::format("integer `{}`", node.u64);
    case Node::Kind::Signed:
      return fmt::format("integer `{}`", node.i64);
    case Node::Kind::Float:
      out = "floating point `";
      append_double(out, node.f64);
      out += "`";
      return out;
    case Node::Kind::String:
      out = "string ";
      base::append_debug_quoted(out, node.string);
      return out;
    case Node::Kind::Array:
      return "sequence";
    case Node::Kind::Object:
      return "map";
  }
  return out;
}

std::optional<Position> Decoder::where(std::size_t offset) const {
  if (!positioned_ || offset == kNoOffset) return std::nullopt;
  return position_of(source_, offset);
}

Error Decoder::error(std::string message, std::size_t offset) const {
  return Error{ErrorCategory::Data, std::move(message), where(offset)};
}

Error Decoder::invalid_type(const Node& node, std::string_view expected) const {
  return error(fmt::format("invalid type: {}, expected {}", describe_found(node), expected),
               node.end);
}

Error Decoder::invalid_value(const Node& node, std::string_view expected) const {
  return error(fmt::format("invalid value: {}, expected {}", describe_found(node), expected),
               node.end);
}

Error Decoder::missing_field(const Node& object, std::string_view name) const {
  return error(fmt::format("missing field `{}`", name), object.end);
}

Error Decoder::duplicate_field(const Member& member) const {
  return error(fmt::format("duplicate field `{}`", member.key), member.key_end);
}

Error Decoder::invalid_length(const Node& array, std::size_t len, std::string_view expected) const {
  return error(fmt::format("invalid length {}, expected {}", len, expected), array.end);
}

Error Decoder::unknown_variant(const Node& node, std::string_view text,
                               std::span<const std::string_view> variants) const {
  std::string expected;
  if (variants.empty()) {
    expected = "there are no variants";
  } else if (variants.size() == 1) {
    expected = fmt::format("expected `{}`", variants[0]);
  } else if (variants.size() == 2) {
    expected = fmt::format("expected `{}` or `{}`", variants[0], variants[1]);
  } else {
    expected = "expected one of ";
    for (std::size_t k = 0; k < variants.size(); ++k) {
      if (k) expected += ", ";
      expected += fmt::format("`{}`", variants[k]);
    }
  }
  return error(fmt::format("unknown variant `{}`, {}", text, expected), node.end);
}

std::expected<std::string, Error> Decoder::string(const Node& node) const {
  if (node.kind != Node::Kind::String) return std::unexpected(invalid_type(node, "a string"));
  return node.string;
}

std::expected<bool, Error> Decoder::boolean(const Node& node) const {
  if (node.kind != Node::Kind::Bool) return std::unexpected(invalid_type(node, "a boolean"));
  return node.boolean;
}

std::expected<double, Error> Decoder::f64(const Node& node) const {
  switch (node.kind) {
    case Node::Kind::Unsigned:
      return static_cast<double>(node.u64);
    case Node::Kind::Signed:
      return static_cast<double>(node.i64);
    case Node::Kind::Float:
      return node.f64;
    default:
      return std::unexpected(invalid_type(node, "f64"));
  }
}

std::expected<std::uint16_t, Error> Decoder::u16(const Node& node) const {
  switch (node.kind) {
    case Node::Kind::Unsigned:
      if (node.u64 > 0xFFFF) return std::unexpected(invalid_value(node, "u16"));
      return static_cast<std::uint16_t>(node.u64);
    case Node::Kind::Signed:
      return std::unexpected(invalid_value(node, "u16"));
    default:
      return std::unexpected(invalid_type(node, "u16"));
  }
}

std::expected<std::int64_t, Error> Decoder::i64(const Node& node) const {
  switch (node.kind) {
    case Node::Kind::Unsigned:
      if (node.u64 > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return std::unexpected(invalid_value(node, "i64"));
      return static_cast<std::int64_t>(node.u64);
    case Node::Kind::Signed:
      return node.i64;
    default:
      return std::unexpected(invalid_type(node, "i64"));
  }
}

std::expected<std::vector<std::string>, Error> Decoder::strings(const Node& node) const {
  if (node.kind != Node::Kind::Array) return std::unexpected(invalid_type(node, "a sequence"));
  std::vector<std::string> out;
  out.reserve(node.items.size());
  for (const Node& item : node.items) {
    auto s = string(item);
    if (!s) return std::unexpected(std::move(s.error()));
    out.push_back(std::move(*s));
  }
  return out;
}

std::expected<std::size_t, Error> Decoder::variant(
    const Node& node, std::span<const std::string_view> variants) const {
  const Node* name = nullptr;
  if (node.kind == Node::Kind::String) {
    name = &node;
  } else if (node.kind == Node::Kind::Object && node.members.size() == 1) {
    const Member& m = node.members[0];
    for (std::size_t k = 0; k < variants.size(); ++k) {
      if (m.key == variants[k]) {
        if (m.value.kind != Node::Kind::Null)
          return std::unexpected(invalid_type(m.value, "unit variant"));
        return k;
      }
    }
    Node key_node;
    key_node.kind = Node::Kind::String;
    key_node.end = m.key_end;
    return std::unexpected(unknown_variant(key_node, m.key, variants));
  } else {
    return std::unexpected(invalid_type(node, "variant identifier"));
  }
  for (std::size_t k = 0; k < variants.size(); ++k)
    if (name->string == variants[k]) return k;
  return std::unexpected(unknown_variant(node, name->string, variants));
}

Error Decoder::missing_in_record(const Node& record, std::size_t index, std::string_view key,
                                 std::string_view struct_name, std::size_t field_count) const {
  if (record.kind == Node::Kind::Array)
    return invalid_length(record, index, record_length_text(struct_name, field_count));
  return missing_field(record, key);
}

std::string record_length_text(std::string_view struct_name, std::size_t field_count) {
  return fmt::format("struct {} with {} elements", struct_name, field_count);
}

// ---------------------------------------------------------------- writing

void append_double(std::string& out, double v) {
  base::check(std::isfinite(v), "append_double of a value that is not finite");
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  base::check(r.ec == std::errc(), "double formatting failed");
  std::string_view s(buf, static_cast<std::size_t>(r.ptr - buf));
  if (!s.empty() && s[0] == '-') {
    out.push_back('-');
    s.remove_prefix(1);
  }
  // s is d[.ddd]e[+-]XX
  std::size_t e_at = s.find('e');
  std::string digits;
  for (char c : s.substr(0, e_at))
    if (c != '.') digits.push_back(c);
  int exp10 = 0;
  std::string_view es = s.substr(e_at + 1);
  bool eneg = !es.empty() && es[0] == '-';
  if (!es.empty() && (es[0] == '-' || es[0] == '+')) es.remove_prefix(1);
  std::from_chars(es.data(), es.data() + es.size(), exp10);
  if (eneg) exp10 = -exp10;
  int length = static_cast<int>(digits.size());
  int kk = exp10 + 1;  // position of the decimal point relative to the digits
  int k = kk - length;
  if (k >= 0 && kk <= 16) {
    out += digits;
    out.append(static_cast<std::size_t>(k), '0');
    out += ".0";
  } else if (kk > 0 && kk <= 16) {
    out.append(digits, 0, static_cast<std::size_t>(kk));
    out.push_back('.');
    out.append(digits, static_cast<std::size_t>(kk));
  } else if (kk > -5 && kk <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-kk), '0');
    out += digits;
  } else if (length == 1) {
    out += digits;
    out += fmt::format("e{}", kk - 1);
  } else {
    out.push_back(digits[0]);
    out.push_back('.');
    out.append(digits, 1);
    out += fmt::format("e{}", kk - 1);
  }
}

void append_quoted(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  std::size_t run = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(s.substr(run, i - run));
    run = i + 1;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += "\\u00";
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0xF]);
    }
  }
  out.append(s.substr(run));
  out.push_back('"');
}

void Writer::newline_indent() {
  out_.push_back('\n');
  out_.append(stack_.size() * 2, ' ');
}

void Writer::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (stack_.empty()) return;
  Frame& f = stack_.back();
  base::check(!f.object, "json writer: object member without key");
  if (f.count++) out_.push_back(',');
  if (pretty_) newline_indent();
}

Writer& Writer::begin_object() {
  before_value();
  out_.push_back('{');
  stack_.push_back(Frame{true});
  return *this;
}

Writer& Writer::end_object() {
  base::check(!stack_.empty() && stack_.back().object && !after_key_,
              "json writer: bad end_object");
  bool had = stack_.back().count > 0;
  stack_.pop_back();
  if (pretty_ && had) newline_indent();
  out_.push_back('}');
  return *this;
}

Writer& Writer::begin_array() {
  before_value();
  out_.push_back('[');
  stack_.push_back(Frame{false});
  return *this;
}

Writer& Writer::end_array() {
  base::check(!stack_.empty() && !stack_.back().object, "json writer: bad end_array");
  bool had = stack_.back().count > 0;
  stack_.pop_back();
  if (pretty_ && had) newline_indent();
  out_.push_back(']');
  return *this;
}

Writer& Writer::key(std::string_view k) {
  base::check(!stack_.empty() && stack_.back().object && !after_key_,
              "json writer: key outside object");
  Frame& f = stack_.back();
  if (f.count++) out_.push_back(',');
  if (pretty_) newline_indent();
  append_quoted(out_, k);
  out_ += pretty_ ? ": " : ":";
  after_key_ = true;
  return *this;
}

Writer& Writer::null() {
  before_value();
  out_ += "null";
  return *this;
}

Writer& Writer::boolean(bool b) {
  before_value();
  out_ += b ? "true" : "false";
  return *this;
}

Writer& Writer::u64(std::uint64_t v) {
  before_value();
  out_ += fmt::format("{}", v);
  return *this;
}

Writer& Writer::i64(std::int64_t v) {
  before_value();
  out_ += fmt::format("{}", v);
  return *this;
}

Writer& Writer::f64(double v) {
  before_value();
  if (std::isfinite(v))
    append_double(out_, v);
  else
    out_ += "null";
  return *this;
}

Writer& Writer::string(std::string_view s) {
  before_value();
  append_quoted(out_, s);
  return *this;
}

Writer& Writer::value(const Value& v) {
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::nullptr_t>) {
          null();
        } else if constexpr (std::is_same_v<T, bool>) {
          boolean(x);
        } else if constexpr (std::is_same_v<T, std::uint64_t>) {
          u64(x);
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
          i64(x);
        } else if constexpr (std::is_same_v<T, double>) {
          f64(x);
        } else if constexpr (std::is_same_v<T, std::string>) {
          string(x);
        } else if constexpr (std::is_same_v<T, Array>) {
          begin_array();
          for (const Value& item : x)
            value(item);
          end_array();
        } else {
          begin_object();
          for (const auto& [k, item] : x) {
            key(k);
            value(item);
          }
          end_object();
        }
      },
      v.storage());
  return *this;
}

std::string to_string(const Value& v) {
  std::string out;
  Writer(out).value(v);
  return out;
}

std::string to_pretty_string(const Value& v) {
  std::string out;
  Writer(out, true).value(v);
  return out;
}

}  // namespace orvanel::json
