#include "runner/vm/json_text.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "num/float_text.h"

namespace runner {

void push_json_string(std::string_view text, std::string& out) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text.substr(run, i - run));
    run = i + 1;
    switch (c) {
      case '\t':
        out.append("\\t");
        break;
      case '\n':
        out.append("\\n");
        break;
      case '\r':
        out.append("\\r");
        break;
      case '"':
        out.append("\\\"");
        break;
      case '\\':
        out.append("\\\\");
        break;
      default:
        out.append("\\u00");
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 15]);
    }
  }
  out.append(text.substr(run));
  out.push_back('"');
}

void write_value_json(const plan::Value& value, std::string& out, JsonNumberWriter number_writer) {
  write_value_json_bounded(value, out, number_writer, SIZE_MAX);
}

bool write_value_json_bounded(const plan::Value& value, std::string& out,
                              JsonNumberWriter number_writer, std::size_t max_bytes) {
  const std::size_t start = out.size();
  // An explicit stack keeps deep values off the call stack: each frame is a
  // container and the index of its next element.
  struct Frame {
    std::span<const plan::Value> elements;
    std::size_t next;
  };
  std::vector<Frame> stack;
  const plan::Value* v = &value;
  while (true) {
    while (v->is_option() && v->option_value() != nullptr)
      v = v->option_value();
    if (v->is_list_block()) {
      out.push_back('[');
      stack.push_back({v->elements(), 0});
    } else if (v->is_number()) {
      number_writer(out, v->as_number());
    } else if (v->is_bool()) {
      out.append(v->as_bool() ? "true" : "false");
    } else if (v->is_text()) {
      std::string_view text = v->as_text();
      std::size_t used = out.size() - start;
      if (max_bytes != SIZE_MAX && text.size() > max_bytes - std::min(used, max_bytes)) {
        // Only what can still show is written.
        push_json_string(text.substr(0, max_bytes - std::min(used, max_bytes) + 1), out);
        return false;
      }
      push_json_string(text, out);
    } else {
      out.append("null");  // unit, the empty option
    }
    if (out.size() - start > max_bytes) return false;
    v = nullptr;
    while (!stack.empty()) {
      Frame& top = stack.back();
      if (top.next < top.elements.size()) {
        if (top.next > 0) out.push_back(',');
        v = &top.elements[top.next++];
        break;
      }
      out.push_back(']');
      stack.pop_back();
    }
    if (v == nullptr) return true;
  }
}

}  // namespace runner

namespace runner {

std::string json_number_text(double value) {
  std::string out;
  push_json_number(out, value);
  return out;
}

void push_json_number(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out.append("null");
    return;
  }
  if (value == std::trunc(value) && std::fabs(value) < 1e15) {
    auto whole = static_cast<std::int64_t>(value);
    if (whole < 0) out.push_back('-');
    num::append_u64(out, static_cast<std::uint64_t>(whole < 0 ? -whole : whole));
    return;
  }
  num::fmt_f64_shortest(out, value);
}

void push_json_number_keep_sign(std::string& out, double value) {
  if (value == 0 && std::signbit(value)) {
    out.append("-0");
    return;
  }
  push_json_number(out, value);
}

}  // namespace runner
