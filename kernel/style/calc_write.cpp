#include "kernel/style/calc_write.h"

#include <cmath>

#include "kernel/style/numtext.h"
#include "kernel/style/tokenizer.h"

namespace kernel::style {

namespace {

template <std::size_t N>
std::string_view word(const std::string_view (&words)[N], std::uint8_t i) {
  return i < N ? words[i] : std::string_view("?");
}

// The body with one pair of outer parentheses removed.
void write_unwrapped(const CalcNode& node, std::string& out) {
  std::string body;
  write_calc_body(node, body);
  if (body.size() > 1 && body.front() == '(' && body.back() == ')')
    out.append(body, 1, body.size() - 2);
  else
    out += body;
}

void write_fallback(const CalcNode& node, std::string& out) {
  if (!node.has_fallback) return;
  out += ", ";
  write_calc_length(node.children[0], out);
}

bool is_negative_leaf(const CalcNode& n) {
  return n.is_leaf() && std::signbit(n.value) && n.value != 0 && !std::isnan(n.value);
}

}  // namespace

void write_calc_leaf(double value, CalcUnit unit, std::string& out) {
  std::string_view name = calc_unit_name(unit);
  bool number = unit == CalcUnit::Number;
  if (std::isnan(value)) {
    if (number) {
      out += "NaN";
    } else {
      out += "(NaN * 1";
      out += name;
      out += ")";
    }
    return;
  }
  if (std::isinf(value)) {
    const char* word = value > 0 ? "infinity" : "-infinity";
    if (number) {
      out += word;
    } else {
      out += "(";
      out += word;
      out += " * 1";
      out += name;
      out += ")";
    }
    return;
  }
  if (value == 0 && std::signbit(value)) {
    out += "(-1 * 0";
    out += name;
    out += ")";
    return;
  }
  append_f64(out, value);
  out += name;
}

void write_env_reference(std::uint8_t kind, std::uint8_t index, std::uint8_t index2,
                         std::string& out) {
  out += "env(";
  if (kind == kEnvSafeAreaInset) {
    out += "safe-area-inset-";
    out += word(kEnvSideWords, index);
  } else if (kind == kEnvTitlebarArea) {
    out += "titlebar-area-";
    out += word(kTitlebarWords, index);
  } else if (kind == kEnvKeyboardInset) {
    out += "keyboard-inset-";
    out += word(kKeyboardWords, index);
  } else {
    out += "viewport-segment-";
    out += word(kSegmentFieldWords, kind);
    out += ' ';
    out += std::to_string(index);
    out += ' ';
    out += std::to_string(index2);
  }
  out += ")";
}

void write_calc_body(const CalcNode& node, std::string& out) {
  switch (node.kind) {
    case CalcNodeKind::Leaf:
      write_calc_leaf(node.value, node.unit, out);
      return;
    case CalcNodeKind::Env:
      write_env_reference(node.a, node.b, node.c, out);
      return;
    case CalcNodeKind::Var:
      out += "var(";
      append_css_identifier(out, *node.name);
      write_fallback(node, out);
      out += ")";
      return;
    case CalcNodeKind::ObservationVar:
      out += "var(--loram-";
      switch (node.a) {
        case 1:
          out += "native-";
          out += std::to_string(node.prefix_code);
          out += '-';
          break;
        case 2:
          out += word(kNearTargetWords, node.prefix_code);
          out += "-";
          break;
        case 3:
          out += word(kFarTargetWords, node.prefix_code);
          out += "-";
          break;
        case 4:
          out += "target-";
          out += *node.name;
          out += '-';
          break;
        default:
          break;
      }
      out += word(kInsetFamilyWords, node.b);
      out += word(kInsetEdgeWords, node.c);
      write_fallback(node, out);
      out += ")";
      return;
    case CalcNodeKind::SegmentVar:
      out += "var(--loram-viewport-segment-";
      out += word(kSegmentFieldWords, node.a);
      out += '-';
      out += std::to_string(node.b);
      out += '-';
      out += std::to_string(node.c);
      write_fallback(node, out);
      out += ")";
      return;
    case CalcNodeKind::Sum:
      out += "(";
      for (std::size_t i = 0; i < node.children.size(); ++i) {
        const CalcNode& t = node.children[i];
        if (i == 0) {
          write_calc_body(t, out);
        } else if (is_negative_leaf(t)) {
          out += " - ";
          write_calc_leaf(-t.value, t.unit, out);
        } else if (t.kind == CalcNodeKind::Negate) {
          out += " - ";
          write_calc_body(t.children[0], out);
        } else {
          out += " + ";
          write_calc_body(t, out);
        }
      }
      out += ")";
      return;
    case CalcNodeKind::Product:
      out += "(";
      for (std::size_t i = 0; i < node.children.size(); ++i) {
        const CalcNode& f = node.children[i];
        if (i == 0) {
          write_calc_body(f, out);
        } else if (f.kind == CalcNodeKind::Invert) {
          out += " / ";
          write_calc_body(f.children[0], out);
        } else {
          out += " * ";
          write_calc_body(f, out);
        }
      }
      out += ")";
      return;
    case CalcNodeKind::Negate:
      out += "(-1 * ";
      write_calc_body(node.children[0], out);
      out += ")";
      return;
    case CalcNodeKind::Invert:
      out += "(1 / ";
      write_calc_body(node.children[0], out);
      out += ")";
      return;
    case CalcNodeKind::Min:
    case CalcNodeKind::Max:
    case CalcNodeKind::Clamp:
      write_calc_css(node, out);
      return;
  }
}

void write_calc_css(const CalcNode& node, std::string& out) {
  switch (node.kind) {
    case CalcNodeKind::Env:
    case CalcNodeKind::Var:
    case CalcNodeKind::ObservationVar:
    case CalcNodeKind::SegmentVar:
      write_calc_body(node, out);
      return;
    case CalcNodeKind::Min:
    case CalcNodeKind::Max:
      out += node.kind == CalcNodeKind::Min ? "min(" : "max(";
      for (std::size_t i = 0; i < node.children.size(); ++i) {
        if (i) out += ", ";
        write_unwrapped(node.children[i], out);
      }
      out += ")";
      return;
    case CalcNodeKind::Clamp:
      out += "clamp(";
      for (int i = 0; i < 3; ++i) {
        if (i) out += ", ";
        if (node.clamp_has(i))
          write_unwrapped(node.children[i], out);
        else
          out += "none";
      }
      out += ")";
      return;
    default:
      out += "calc(";
      write_unwrapped(node, out);
      out += ")";
      return;
  }
}

void write_calc_length(const CalcNode& node, std::string& out) {
  if (node.is_leaf() && std::isfinite(node.value) &&
      !(node.value == 0 && std::signbit(node.value))) {
    write_calc_leaf(node.value, node.unit, out);
    return;
  }
  write_calc_css(node, out);
}

}  // namespace kernel::style
