#include "plan/testing/assembler.h"

#include <fmt/format.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <set>

#include "base/fault.h"

namespace plan::testing {
namespace {

std::uint64_t max_for_width(std::size_t width) {
  return width >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * width)) - 1;
}

void append_le(std::vector<std::uint8_t>& out, std::uint64_t v, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i)
    out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Assembly mistakes are errors of the one writing the fixture.
struct AsmError {
  std::string message;
};

}  // namespace

AsmOperand::AsmOperand(int v) : value(std::uint64_t{0}) {
  base::check(v >= 0, "assembler: a negative operand");
  value = static_cast<std::uint64_t>(v);
}

Assembler& Assembler::op(Opcode o, std::initializer_list<AsmOperand> operands) {
  const OpcodeInfo& info = opcode_info(o);
  if (operands.size() != info.operand_count)
    base::internal_fault(fmt::format("assembler: {} takes {} operand(s), got {}", info.name,
                                     info.operand_count, operands.size()));
  code_.push_back(static_cast<std::uint8_t>(o));
  std::size_t i = 0;
  for (const AsmOperand& given : operands) {
    const OperandLayout& layout = info.operands[i++];
    const std::size_t width = layout.width();
    if (const Label* l = std::get_if<Label>(&given.value)) {
      if (!layout.jump_target)
        base::internal_fault(fmt::format("assembler: {} takes no label", info.name));
      fixups_.push_back({code_.size(), l->id});
      append_le(code_, 0, width);
      continue;
    }
    std::uint64_t bits;
    if (layout.kind == OperandKind::U64) {
      double d = std::holds_alternative<double>(given.value)
                     ? std::get<double>(given.value)
                     : static_cast<double>(std::get<std::uint64_t>(given.value));
      bits = std::bit_cast<std::uint64_t>(d);
    } else {
      if (std::holds_alternative<double>(given.value))
        base::internal_fault(
            fmt::format("assembler: operand {} of {} is not a whole number", i, info.name));
      bits = std::get<std::uint64_t>(given.value);
      if (bits > max_for_width(width))
        base::internal_fault(fmt::format("assembler: operand {} of {} does not fit {} byte(s)", i,
                                         info.name, width));
    }
    append_le(code_, bits, width);
  }
  return *this;
}

Assembler& Assembler::number_bits(std::uint64_t bits) {
  code_.push_back(static_cast<std::uint8_t>(Opcode::Number));
  append_le(code_, bits, 8);
  return *this;
}

Assembler& Assembler::raw(std::initializer_list<std::uint8_t> bytes) {
  code_.insert(code_.end(), bytes.begin(), bytes.end());
  return *this;
}

Label Assembler::label() {
  labels_.push_back(-1);
  label_names_.emplace_back();
  return Label{static_cast<std::uint32_t>(labels_.size() - 1)};
}

Label Assembler::named(std::string_view name) {
  for (std::size_t i = 0; i < label_names_.size(); ++i)
    if (label_names_[i] == name) return Label{static_cast<std::uint32_t>(i)};
  Label l = label();
  label_names_.back() = std::string(name);
  return l;
}

Assembler& Assembler::bind(Label l) {
  base::check(l.id < labels_.size(), "assembler: a label of another assembler");
  if (labels_[l.id] >= 0)
    base::internal_fault(fmt::format("assembler: label {} bound twice", label_names_[l.id]));
  labels_[l.id] = static_cast<std::int64_t>(code_.size());
  return *this;
}

std::vector<std::uint8_t> Assembler::finish() {
  for (const Fixup& f : fixups_) {
    std::int64_t at = labels_[f.label];
    if (at < 0)
      base::internal_fault(fmt::format(
          "assembler: label {} is never bound",
          label_names_[f.label].empty() ? std::to_string(f.label) : label_names_[f.label]));
    std::uint32_t v = static_cast<std::uint32_t>(at);
    std::memcpy(code_.data() + f.at, &v, 4);
  }
  fixups_.clear();
  return std::move(code_);
}

// ---- Text form -------------------------------------------------------------

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// Splits a line into words; a quoted word keeps its blanks (with \" and \\).
std::vector<std::string> words(std::string_view line) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (c == ' ' || c == '\t' || c == ',') {
      ++i;
      continue;
    }
    if (c == '#' || c == ';') break;
    std::string w;
    if (c == '"') {
      w.push_back('"');
      ++i;
      bool closed = false;
      while (i < line.size()) {
        char d = line[i++];
        if (d == '\\' && i < line.size()) {
          w.push_back(line[i++]);
        } else if (d == '"') {
          closed = true;
          break;
        } else {
          w.push_back(d);
        }
      }
      if (!closed) throw AsmError{"an unclosed quote"};
      w.push_back('"');
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != ',' &&
             line[i] != '#' && line[i] != ';')
        w.push_back(line[i++]);
    }
    out.push_back(std::move(w));
  }
  return out;
}

std::optional<std::uint64_t> parse_unsigned(std::string_view w) {
  int base = 10;
  if (w.size() > 2 && w[0] == '0' && (w[1] == 'x' || w[1] == 'X')) {
    base = 16;
    w.remove_prefix(2);
  }
  std::uint64_t v = 0;
  auto r = std::from_chars(w.data(), w.data() + w.size(), v, base);
  if (r.ec != std::errc() || r.ptr != w.data() + w.size()) return std::nullopt;
  return v;
}

std::optional<double> parse_double(std::string_view w) {
  if (w == "inf") return HUGE_VAL;
  if (w == "-inf") return -HUGE_VAL;
  double d = 0;
  auto r = std::from_chars(w.data(), w.data() + w.size(), d);
  if (r.ec != std::errc() || r.ptr != w.data() + w.size()) return std::nullopt;
  return d;
}

void assemble_line(Assembler& a, const std::vector<std::string>& w, const StringIds& strings) {
  std::string_view head = w[0];
  if (head.size() > 1 && head.back() == ':' && w.size() == 1) {
    a.bind(a.named(head.substr(0, head.size() - 1)));
    return;
  }
  if (head == ".bytes") {
    for (std::size_t i = 1; i < w.size(); ++i) {
      auto v = parse_unsigned(w[i]);
      if (!v || *v > 255) throw AsmError{fmt::format("not a byte: {}", w[i])};
      a.raw({static_cast<std::uint8_t>(*v)});
    }
    return;
  }
  auto op = opcode_by_name(head);
  if (!op) throw AsmError{fmt::format("unknown instruction {}", head)};
  const OpcodeInfo& info = opcode_info(*op);
  if (w.size() - 1 != info.operand_count)
    throw AsmError{
        fmt::format("{} takes {} operand(s), got {}", head, info.operand_count, w.size() - 1)};
  std::vector<AsmOperand> operands;
  for (std::size_t i = 0; i < info.operand_count; ++i) {
    const OperandLayout& layout = info.operands[i];
    std::string_view word = w[i + 1];
    if (layout.kind == OperandKind::U64) {
      if (word.starts_with("bits:")) {
        auto bits = parse_unsigned(word.substr(5));
        if (!bits) throw AsmError{fmt::format("bad bits {}", word)};
        a.number_bits(*bits);
        return;
      }
      auto d = parse_double(word);
      if (!d) throw AsmError{fmt::format("not a number: {}", word)};
      operands.emplace_back(*d);
    } else if (word.starts_with('@')) {
      if (!layout.jump_target) throw AsmError{fmt::format("{} takes no label", head)};
      operands.emplace_back(a.named(word.substr(1)));
    } else if (word.starts_with('"')) {
      if (layout.kind != OperandKind::StringId)
        throw AsmError{fmt::format("operand {} of {} is not a string", i + 1, head)};
      if (!strings) throw AsmError{"a quoted string without a string table"};
      operands.emplace_back(std::uint64_t{strings(word.substr(1, word.size() - 2))});
    } else {
      auto v = parse_unsigned(word);
      if (!v) throw AsmError{fmt::format("not a number: {}", word)};
      if (*v > max_for_width(layout.width()))
        throw AsmError{
            fmt::format("operand {} of {} does not fit {} byte(s)", i + 1, head, layout.width())};
      operands.emplace_back(*v);
    }
  }
  switch (operands.size()) {
    case 0:
      a.op(*op);
      break;
    case 1:
      a.op(*op, {operands[0]});
      break;
    case 2:
      a.op(*op, {operands[0], operands[1]});
      break;
    default:
      a.op(*op, {operands[0], operands[1], operands[2]});
      break;
  }
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> try_assemble(std::string_view text,
                                                                   const StringIds& strings) {
  Assembler a;
  std::set<std::string> bound;
  std::set<std::string> used;
  std::size_t line_no = 0;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = trim(text.substr(start, end - start));
    ++line_no;
    start = end + 1;
    try {
      auto w = words(line);
      if (w.empty()) continue;
      if (w[0].size() > 1 && w[0].back() == ':' && w.size() == 1) {
        std::string name = w[0].substr(0, w[0].size() - 1);
        if (!bound.insert(name).second) throw AsmError{fmt::format("label {} bound twice", name)};
      }
      for (std::size_t i = 1; i < w.size(); ++i)
        if (w[i].starts_with('@')) used.insert(w[i].substr(1));
      assemble_line(a, w, strings);
    } catch (const AsmError& e) {
      return std::unexpected(fmt::format("line {}: {}", line_no, e.message));
    }
  }
  for (const std::string& name : used)
    if (!bound.contains(name)) return std::unexpected(fmt::format("label {} is never bound", name));
  return a.finish();
}

std::vector<std::uint8_t> assemble(std::string_view text, const StringIds& strings) {
  auto code = try_assemble(text, strings);
  if (!code) base::internal_fault("assembler: " + code.error());
  return std::move(*code);
}

std::string disassemble(std::span<const std::uint8_t> code) {
  struct Line {
    std::size_t pc;
    std::string text;
  };
  std::vector<Line> lines;
  std::set<std::uint64_t> targets;
  std::size_t pc = 0;
  while (pc < code.size()) {
    const OpcodeInfo* info = opcode_info(code[pc]);
    std::size_t length = info ? info->length() : 0;
    if (info == nullptr || code.size() - pc < length) {
      std::string rest = ".bytes";
      for (std::size_t i = pc; i < code.size(); ++i)
        rest += fmt::format(" 0x{:02x}", code[i]);
      lines.push_back({pc, rest});
      pc = code.size();
      break;
    }
    std::string text(info->name);
    std::size_t at = pc + 1;
    for (const OperandLayout& layout : info->layout()) {
      std::uint64_t v = 0;
      std::memcpy(&v, code.data() + at, layout.width());
      at += layout.width();
      if (layout.kind == OperandKind::U64) {
        double d = std::bit_cast<double>(v);
        if (std::isfinite(d)) {
          char buf[64];
          auto r = std::to_chars(buf, buf + sizeof buf, d);
          text.push_back(' ');
          text.append(buf, r.ptr);
        } else {
          text += fmt::format(" bits:0x{:x}", v);
        }
      } else if (layout.jump_target) {
        targets.insert(v);
        text += fmt::format(" @L{}", v);
      } else {
        text += fmt::format(" {}", v);
      }
    }
    lines.push_back({pc, text});
    pc = at;
  }
  std::string out;
  for (const Line& l : lines) {
    if (targets.erase(l.pc)) out += fmt::format("L{}:\n", l.pc);
    out += "  ";
    out += l.text;
    out += "\n";
  }
  // Targets at the end, or off instruction starts, are written where they
  // fall: the end as a label after the last line; others cannot be bound.
  if (targets.erase(code.size())) out += fmt::format("L{}:\n", code.size());
  for (std::uint64_t t : targets)
    out += fmt::format("# L{} is not an instruction start\n", t);
  return out;
}

CodeRange assemble_into(PlanBuilder& b, std::string_view text) {
  return b.code(assemble(text, [&](std::string_view s) { return b.str(s); }));
}

}  // namespace plan::testing
