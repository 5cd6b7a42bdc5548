#include "base/debug_text.h"

#include <fmt/format.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

#include "base/fault.h"

namespace base {

namespace {

// Whether `c` is written as itself inside a quoted text: not a control,
// format, surrogate, private-use or unassigned code point, not a separator
// other than the blank, and not a combining mark that would attach itself to
// the character before it (or to the opening quote).
bool shows_as_itself(UChar32 c) {
  if (u_hasBinaryProperty(c, UCHAR_GRAPHEME_EXTEND)) return false;
  switch (u_charType(c)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
      return false;
    case U_SPACE_SEPARATOR:
      return c == ' ';
    default:
      return true;
  }
}

void append_code_escape(std::string& out, UChar32 c) {
  fmt::format_to(std::back_inserter(out), "\\u{{{:x}}}", static_cast<std::uint32_t>(c));
}

}  // namespace

void append_debug_quoted(std::string& out, std::string_view s) {
  out.push_back('"');
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(s.data());
  const auto length = static_cast<std::int32_t>(s.size());
  base::check(s.size() <= 0x7FFFFFFF, "debug text: a text past 2 GiB");
  std::int32_t i = 0;
  while (i < length) {
    const std::int32_t start = i;
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    switch (c) {
      case '"':
        out += "\\\"";
        continue;
      case '\\':
        out += "\\\\";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\t':
        out += "\\t";
        continue;
      case '\0':
        out += "\\0";
        continue;
      default:
        break;
    }
    if (c < 0) {
      // Not UTF-8: the replacement character stands for the broken sequence.
      append_code_escape(out, 0xFFFD);
    } else if ((c >= 0x20 && c < 0x7F) || (c >= 0x80 && shows_as_itself(c))) {
      out.append(s.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    } else {
      append_code_escape(out, c);
    }
  }
  out.push_back('"');
}

void DebugWriter::newline_indent(std::size_t depth) {
  out_.push_back('\n');
  out_.append(depth * 4, ' ');
}

void DebugWriter::before_item() {
  if (stack_.empty()) return;
  Frame& f = stack_.back();
  if (f.kind == Kind::Struct) {
    // The value of a field: the separator was written with the field name.
    check(f.awaiting_value, "debug writer: a struct value without a field name");
    f.awaiting_value = false;
    return;
  }
  if (pretty_) {
    if (f.items == 0) {
      // opening bracket already written
    } else {
      out_.push_back(',');
    }
    newline_indent(stack_.size());
  } else if (f.items > 0) {
    out_ += ", ";
  }
  ++f.items;
}

void DebugWriter::open(Kind kind, std::string_view name) {
  before_item();
  out_ += name;
  if (kind == Kind::Tuple) out_.push_back('(');
  if (kind == Kind::List) out_.push_back('[');
  stack_.push_back(Frame{kind});
}

void DebugWriter::close(Kind kind) {
  check(!stack_.empty() && stack_.back().kind == kind, "debug writer: unbalanced close");
  Frame f = stack_.back();
  check(!f.awaiting_value, "debug writer: a field without a value");
  stack_.pop_back();
  if (kind == Kind::Struct) {
    if (f.items == 0) return;  // a record without fields shows its name only
    if (pretty_) {
      out_.push_back(',');
      newline_indent(stack_.size());
    } else {
      out_ += " ";
    }
    out_.push_back('}');
    return;
  }
  if (pretty_ && f.items > 0) {
    out_.push_back(',');
    newline_indent(stack_.size());
  }
  out_.push_back(kind == Kind::Tuple ? ')' : ']');
}

DebugWriter& DebugWriter::begin_struct(std::string_view name) {
  open(Kind::Struct, name);
  return *this;
}

DebugWriter& DebugWriter::field(std::string_view name) {
  check(!stack_.empty() && stack_.back().kind == Kind::Struct,
        "debug writer: a field outside a struct");
  Frame& f = stack_.back();
  check(!f.awaiting_value, "debug writer: a field without a value");
  if (pretty_) {
    if (f.items == 0) {
      out_ += " {";
    } else {
      out_.push_back(',');
    }
    newline_indent(stack_.size());
  } else {
    out_ += f.items == 0 ? " { " : ", ";
  }
  out_ += name;
  out_ += ": ";
  ++f.items;
  f.awaiting_value = true;
  return *this;
}

DebugWriter& DebugWriter::end_struct() {
  close(Kind::Struct);
  return *this;
}

DebugWriter& DebugWriter::begin_tuple(std::string_view name) {
  open(Kind::Tuple, name);
  return *this;
}

DebugWriter& DebugWriter::end_tuple() {
  close(Kind::Tuple);
  return *this;
}

DebugWriter& DebugWriter::begin_list() {
  open(Kind::List, "");
  return *this;
}

DebugWriter& DebugWriter::end_list() {
  close(Kind::List);
  return *this;
}

DebugWriter& DebugWriter::raw(std::string_view text) {
  before_item();
  out_ += text;
  return *this;
}

DebugWriter& DebugWriter::text(std::string_view s) {
  before_item();
  append_debug_quoted(out_, s);
  return *this;
}

DebugWriter& DebugWriter::u64(std::uint64_t v) {
  before_item();
  fmt::format_to(std::back_inserter(out_), "{}", v);
  return *this;
}

DebugWriter& DebugWriter::i64(std::int64_t v) {
  before_item();
  fmt::format_to(std::back_inserter(out_), "{}", v);
  return *this;
}

}  // namespace base
