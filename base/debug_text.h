#pragma once
// The debug form of error and value records: `Name`, `Name(value)`,
// `Name { field: value, other: value }`, lists as `[a, b]`, texts in double
// quotes with escapes. The pretty form puts one item a line, indented by four
// spaces, each followed by a comma.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace base {

// Appends `s` as a quoted, escaped text: \" \\ \n \r \t \0, and \u{..} (the
// code point in lower-case hex) for every other character that does not show
// as itself: controls, format characters, separators other than the blank,
// private-use and unassigned code points, and combining marks. A byte that is
// not UTF-8 shows as \u{fffd}.
void append_debug_quoted(std::string& out, std::string_view s);

class DebugWriter {
 public:
  explicit DebugWriter(std::string& out, bool pretty = false) : out_(out), pretty_(pretty) {}

  bool pretty() const { return pretty_; }

  // A record with named fields. Each field() is followed by exactly one value
  // (or one nested record, tuple or list). With no fields only the name shows.
  DebugWriter& begin_struct(std::string_view name);
  DebugWriter& field(std::string_view name);
  DebugWriter& end_struct();

  // `Name(a, b)`. An empty name gives a bare tuple `(a, b)`.
  DebugWriter& begin_tuple(std::string_view name);
  DebugWriter& end_tuple();

  // `[a, b]`; an empty list is `[]` in both forms.
  DebugWriter& begin_list();
  DebugWriter& end_list();

  // Values.
  DebugWriter& raw(std::string_view text);  // written as it is (names, numbers)
  DebugWriter& text(std::string_view s);    // quoted and escaped
  DebugWriter& boolean(bool b) { return raw(b ? "true" : "false"); }
  DebugWriter& u64(std::uint64_t v);
  DebugWriter& i64(std::int64_t v);
  // `None`, or `Some(<value>)`: call some() then write the value, then end_tuple().
  DebugWriter& none() { return raw("None"); }
  DebugWriter& some() { return begin_tuple("Some"); }

  // Shorthands for the common shapes.
  DebugWriter& unit_variant(std::string_view name) { return raw(name); }

 private:
  enum class Kind : std::uint8_t { Struct, Tuple, List };
  struct Frame {
    Kind kind;
    std::size_t items = 0;
    bool awaiting_value = false;  // a struct field name was written
  };
  void before_item();
  void open(Kind kind, std::string_view name);
  void close(Kind kind);
  void newline_indent(std::size_t depth);

  std::string& out_;
  bool pretty_;
  std::vector<Frame> stack_;
};

}  // namespace base
