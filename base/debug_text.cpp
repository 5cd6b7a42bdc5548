#include "base/debug_text.h"

#include <fmt/format.h>

#include "base/fault.h"

namespace base {

void append_debug_quoted(std::string& out, std::string_view s) {
  out.push_back('"');
  for (unsigned char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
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
      case '\0':
        out += "\\0";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          fmt::format_to(std::back_inserter(out), "\\u{{{:x}}}", c);
        } else {
          out.push_back(static_cast<char>(c));
        }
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
