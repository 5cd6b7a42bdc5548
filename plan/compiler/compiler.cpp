#include "plan/compiler/compiler.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "kernel/attributes/attributes.h"
#include "kernel/style/value.h"
#include "base/fault.h"
#include "base/utf.h"
#include "plan/builtins.h"
#include "plan/locale.h"
#include "plan/node_kind.h"
#include "plan/testing/assembler.h"
#include "plan/testing/builder.h"
#include "plan/value.h"
#include "plan/semantic.h"
#include "plan/value_bytes.h"

namespace plan::compiler {

namespace {

using testing::Assembler;
using testing::Label;
using testing::PlanBuilder;

// Node kinds by the names the source uses, in the node arena's numbering.
constexpr std::array<std::string_view, 14> kNodeKindNames = {
    "View",   "Text",    "Image",      "ScrollView", "List",    "TextInput", "Pressable",
    "Svg",    "Control", "NativeView", "Canvas",     "WebView", "Video",     "Head"};

std::optional<NodeKind> node_kind_named(std::string_view name) {
  for (std::size_t i = 0; i < kNodeKindNames.size(); ++i)
    if (kNodeKindNames[i] == name) return static_cast<NodeKind>(i);
  return std::nullopt;
}

// The built-ins plan source may call, with the types they take and give:
// 'n' number, 'b' bool, 't' text, 'l' any list, 'x' a text or a list, '*'
// anything. The ids and operand counts come from the built-in table.
struct BuiltinSignature {
  std::string_view name;
  std::string_view params;
  char result;
};
constexpr BuiltinSignature kBuiltinSignatures[] = {
    {"toString", "*", 't'},         {"length", "x", 'n'},          {"isEmpty", "x", 'b'},
    {"floor", "n", 'n'},            {"max", "nn", 'n'},            {"min", "nn", 'n'},
    {"trim", "t", 't'},             {"toLowerCase", "t", 't'},     {"startsWith", "tt", 'b'},
    {"endsWith", "tt", 'b'},        {"includes", "x*", 'b'},       {"join", "lt", 't'},
    {"encodeURIComponent", "t", 't'}, {"encodeRouteSegment", "t", 't'}, {"parseNumber", "t", 'n'},
    // The router's: 'R' is the record type Router, 'E' the record type Entry
    // the source declares for it; 'L' a list of texts.
    {"open", "Rt", 'R'},            {"push", "Rt", 'R'},           {"replace", "Rt", 'R'},
    {"back", "R", 'R'},             {"select", "Rt", 'R'},         {"go", "Rt", 'R'},
    {"top", "R", 'E'},              {"depth", "R", 'n'},           {"params", "Rt", 'L'},
    {"searchParam", "Et", 't'},     {"fragment", "E", 't'},
};

std::optional<std::uint8_t> builtin_id(std::string_view name) {
  for (std::uint32_t id = 0; id < kBuiltinCount; ++id)
    if (builtin_name(static_cast<std::uint8_t>(id)) == name) return static_cast<std::uint8_t>(id);
  return std::nullopt;
}

std::optional<std::uint16_t> attribute_key_named(std::string_view name) {
  namespace gen = kernel::attributes::gen;
  for (std::uint16_t k = 0; k < gen::kAttributeKeyCount; ++k)
    if (gen::kAttributeRows[k].live && gen::kAttributeRows[k].name == name) return k;
  return std::nullopt;
}

// ---------------------------------------------------------------------------
// Tokens of one line.

enum class Tok : std::uint8_t { Name, Number, String, Punct, End };

struct Token {
  Tok kind = Tok::End;
  std::string text;  // the name, the punctuation, or the string's contents
  double number = 0;
  std::optional<std::uint64_t> whole;  // a number written in hexadecimal or without a fraction
  std::uint32_t column = 0;
};

struct Line {
  std::uint32_t number = 0;
  std::uint32_t indent = 0;
  std::vector<Token> tokens;  // ends with an End token
};

struct Failure {
  CompileError error;
};

[[noreturn]] void fail_at(std::uint32_t line, std::uint32_t column, std::string message) {
  throw Failure{CompileError{line, column, std::move(message), {}}};
}

constexpr std::array<std::string_view, 8> kTwoCharPunct = {"->", "==", "!=", "<=",
                                                           ">=", "&&", "||", "++"};

std::vector<Token> tokenize(std::string_view text, std::uint32_t line_no, std::size_t from) {
  std::vector<Token> out;
  std::size_t i = from;
  while (i < text.size()) {
    const char c = text[i];
    const auto col = static_cast<std::uint32_t>(i + 1);
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
    } else if (c == '#') {
      break;
    } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      std::size_t j = i;
      while (j < text.size() &&
             (std::isalnum(static_cast<unsigned char>(text[j])) || text[j] == '_'))
        ++j;
      out.push_back({Tok::Name, std::string(text.substr(i, j - i)), 0, std::nullopt, col});
      i = j;
    } else if (std::isdigit(static_cast<unsigned char>(c))) {
      std::size_t j = i;
      Token t{Tok::Number, "", 0, std::nullopt, col};
      if (text.substr(i, 2) == "0x" || text.substr(i, 2) == "0X") {
        j = i + 2;
        while (j < text.size() && std::isxdigit(static_cast<unsigned char>(text[j])))
          ++j;
        std::uint64_t v = 0;
        auto r = std::from_chars(text.data() + i + 2, text.data() + j, v, 16);
        if (r.ec != std::errc() || j == i + 2) fail_at(line_no, col, "bad hexadecimal number");
        t.number = static_cast<double>(v);
        t.whole = v;
        t.text = std::string(text.substr(i, j - i));
      } else {
        while (j < text.size() &&
               (std::isdigit(static_cast<unsigned char>(text[j])) || text[j] == '.'))
          ++j;
        t.text = std::string(text.substr(i, j - i));
        auto r = std::from_chars(text.data() + i, text.data() + j, t.number);
        if (r.ec != std::errc() || r.ptr != text.data() + j)
          fail_at(line_no, col, fmt::format("bad number \"{}\"", t.text));
        std::uint64_t v = 0;
        auto w = std::from_chars(text.data() + i, text.data() + j, v);
        if (w.ec == std::errc() && w.ptr == text.data() + j) t.whole = v;
      }
      out.push_back(std::move(t));
      i = j;
    } else if (c == '"') {
      std::string s;
      std::size_t j = i + 1;
      bool closed = false;
      while (j < text.size()) {
        if (text[j] == '"') {
          closed = true;
          ++j;
          break;
        }
        if (text[j] == '\\') {
          if (j + 1 >= text.size()) break;
          const char e = text[j + 1];
          if (e == 'n') s += '\n';
          else if (e == 't') s += '\t';
          else if (e == '"' || e == '\\') s += e;
          else fail_at(line_no, static_cast<std::uint32_t>(j + 1), "unknown escape in text");
          j += 2;
          continue;
        }
        s += text[j++];
      }
      if (!closed) fail_at(line_no, col, "text not closed");
      if (!base::is_valid_utf8(s)) fail_at(line_no, col, "text is not valid UTF-8");
      out.push_back({Tok::String, std::move(s), 0, std::nullopt, col});
      i = j;
    } else {
      std::string p(1, c);
      if (i + 1 < text.size()) {
        const std::string_view two = text.substr(i, 2);
        for (std::string_view cand : kTwoCharPunct)
          if (cand == two) p = std::string(two);
      }
      if (p.size() == 1 && std::string_view("()[],:=.+-*/%<>!").find(c) == std::string_view::npos)
        fail_at(line_no, col, fmt::format("unexpected character '{}'", c));
      out.push_back({Tok::Punct, p, 0, std::nullopt, col});
      i += p.size();
    }
  }
  out.push_back({Tok::End, "", 0, std::nullopt, static_cast<std::uint32_t>(text.size() + 1)});
  return out;
}

// The lines of `source` with content, numbered on from `number`; answers the
// number of its last line.
std::uint32_t split_lines(std::string_view source, std::uint32_t number, std::vector<Line>& lines) {
  std::size_t start = 0;
  while (start <= source.size()) {
    std::size_t end = source.find('\n', start);
    if (end == std::string_view::npos) end = source.size();
    const std::string_view text = source.substr(start, end - start);
    ++number;
    std::size_t indent = 0;
    while (indent < text.size() && text[indent] == ' ')
      ++indent;
    if (indent < text.size() && text[indent] == '\t')
      fail_at(number, static_cast<std::uint32_t>(indent + 1), "indent with spaces, not tabs");
    Line line{number, static_cast<std::uint32_t>(indent), tokenize(text, number, indent)};
    if (line.tokens.size() > 1) lines.push_back(std::move(line));
    if (end == source.size()) break;
    start = end + 1;
  }
  return number;
}

// ---------------------------------------------------------------------------
// Expressions.

struct Expr {
  enum class Kind : std::uint8_t {
    Number, Text, Bool, None, List, Some, Name, Field, Unary, Binary, Construct, Default, If
  };
  Kind kind = Kind::Number;
  std::string text;  // name, field, operator or text
  double number = 0;
  std::vector<std::unique_ptr<Expr>> parts;
  std::uint32_t line = 0, column = 0;
};
using ExprPtr = std::unique_ptr<Expr>;

// Reads tokens of one line from a position.
class Cursor {
 public:
  Cursor(const Line& line, std::size_t at = 0) : line_(line), at_(at) {}
  const Token& peek() const { return line_.tokens[at_]; }
  const Token& next() { return line_.tokens[at_ < line_.tokens.size() - 1 ? at_++ : at_]; }
  bool is(std::string_view punct) const {
    return peek().kind == Tok::Punct && peek().text == punct;
  }
  bool is_name(std::string_view name) const {
    return peek().kind == Tok::Name && peek().text == name;
  }
  // The token after the next one is the punctuation `punct`.
  bool is_followed_by(std::string_view punct) const {
    if (at_ + 1 >= line_.tokens.size()) return false;
    const Token& t = line_.tokens[at_ + 1];
    return t.kind == Tok::Punct && t.text == punct;
  }
  bool accept(std::string_view punct) {
    if (!is(punct)) return false;
    next();
    return true;
  }
  [[noreturn]] void error(std::string message) const {
    fail_at(line_.number, peek().column, std::move(message));
  }
  std::string describe() const {
    switch (peek().kind) {
      case Tok::End: return "end of line";
      case Tok::String: return "a text";
      default: return fmt::format("\"{}\"", peek().text);
    }
  }
  void expect(std::string_view punct) {
    if (!accept(punct)) error(fmt::format("expected \"{}\", found {}", punct, describe()));
  }
  void expect_keyword(std::string_view word) {
    if (!is_name(word)) error(fmt::format("expected \"{}\", found {}", word, describe()));
    next();
  }
  const Token& name(std::string_view what) {
    if (peek().kind != Tok::Name) error(fmt::format("expected {}, found {}", what, describe()));
    return next();
  }
  const Token& string(std::string_view what) {
    if (peek().kind != Tok::String) error(fmt::format("expected {}, found {}", what, describe()));
    return next();
  }
  const Token& number(std::string_view what) {
    if (peek().kind != Tok::Number) error(fmt::format("expected {}, found {}", what, describe()));
    return next();
  }
  void end() {
    if (peek().kind != Tok::End)
      error(peek().kind == Tok::String ? std::string("unexpected text")
                                       : fmt::format("unexpected {}", describe()));
  }
  std::uint32_t line() const { return line_.number; }

  ExprPtr expression() { return binary(0); }

 private:
  static int precedence(std::string_view op) {
    if (op == "||") return 1;
    if (op == "&&") return 2;
    if (op == "==" || op == "!=") return 3;
    if (op == "<" || op == "<=" || op == ">" || op == ">=") return 4;
    if (op == "+" || op == "-" || op == "++") return 5;
    if (op == "*" || op == "/" || op == "%") return 6;
    return 0;
  }

  ExprPtr make(Expr::Kind kind, const Token& at) {
    auto e = std::make_unique<Expr>();
    e->kind = kind;
    e->line = line_.number;
    e->column = at.column;
    return e;
  }

  // Nesting deeper than this is refused rather than recursed into.
  static constexpr int kMaxNesting = 200;
  struct Nest {
    explicit Nest(Cursor& c) : c_(c) {
      if (++c_.depth_ > kMaxNesting) c_.error("expression nested too deeply");
    }
    ~Nest() { --c_.depth_; }
    Cursor& c_;
  };

  ExprPtr binary(int min) {
    Nest nest(*this);
    ExprPtr left = unary();
    while (peek().kind == Tok::Punct) {
      const int p = precedence(peek().text);
      if (p == 0 || p <= min) break;
      const Token op = next();
      ExprPtr right = binary(p);
      ExprPtr e = make(Expr::Kind::Binary, op);
      e->text = op.text;
      e->parts.push_back(std::move(left));
      e->parts.push_back(std::move(right));
      left = std::move(e);
    }
    return left;
  }

  ExprPtr unary() {
    Nest nest(*this);
    if (is("-") || is("!")) {
      const Token op = next();
      ExprPtr e = make(Expr::Kind::Unary, op);
      e->text = op.text;
      e->parts.push_back(unary());
      return e;
    }
    ExprPtr e = primary();
    while (is(".")) {
      next();
      const Token& field = name("a field name");
      ExprPtr f = make(Expr::Kind::Field, field);
      f->text = field.text;
      f->parts.push_back(std::move(e));
      e = std::move(f);
    }
    return e;
  }

  ExprPtr primary() {
    const Token t = peek();
    if (t.kind == Tok::Number) {
      next();
      ExprPtr e = make(Expr::Kind::Number, t);
      e->number = t.number;
      return e;
    }
    if (t.kind == Tok::String) {
      next();
      ExprPtr e = make(Expr::Kind::Text, t);
      e->text = t.text;
      return e;
    }
    if (accept("(")) {
      ExprPtr e = expression();
      expect(")");
      return e;
    }
    if (accept("[")) {
      ExprPtr e = make(Expr::Kind::List, t);
      if (!is("]")) {
        do {
          e->parts.push_back(expression());
        } while (accept(","));
      }
      expect("]");
      return e;
    }
    if (t.kind == Tok::Name) {
      next();
      if (t.text == "true" || t.text == "false") {
        ExprPtr e = make(Expr::Kind::Bool, t);
        e->number = t.text == "true" ? 1 : 0;
        return e;
      }
      if (t.text == "none") return make(Expr::Kind::None, t);
      if (t.text == "if") {  // if c then a else b
        ExprPtr e = make(Expr::Kind::If, t);
        e->parts.push_back(expression());
        expect_keyword("then");
        e->parts.push_back(expression());
        expect_keyword("else");
        e->parts.push_back(expression());
        return e;
      }
      if (t.text == "default") return make(Expr::Kind::Default, t);
      if (t.text == "some") {
        ExprPtr e = make(Expr::Kind::Some, t);
        expect("(");
        e->parts.push_back(expression());
        expect(")");
        return e;
      }
      if (is("(")) {  // a record: its type's name and every field in order
        next();
        ExprPtr e = make(Expr::Kind::Construct, t);
        e->text = t.text;
        if (!is(")")) {
          do {
            e->parts.push_back(expression());
          } while (accept(","));
        }
        expect(")");
        return e;
      }
      ExprPtr e = make(Expr::Kind::Name, t);
      e->text = t.text;
      return e;
    }
    error(fmt::format("expected an expression, found {}", describe()));
  }

  const Line& line_;
  std::size_t at_;
  int depth_ = 0;
};

// ---------------------------------------------------------------------------
// The compiler proper.

struct Named {
  enum class Kind : std::uint8_t { Slot, Derive, Resource } kind;
  std::uint32_t index = 0;  // row, parameter number, or scope depth counted from the outside
  std::uint32_t ty = 0;
};

struct SourceInfo {
  std::vector<std::uint32_t> param_types;
  std::uint32_t ty = 0;
};

struct MutationInfo {
  std::uint32_t row = 0;
};

// A scope entry of the view: an arm or a row, with the name it gives its
// item or bound value (empty when it names none).
struct Scope {
  std::string name;
  std::uint32_t ty = 0;
  bool bound = false;  // a match arm's value rather than a row's item
};

struct FnInfo {
  std::uint32_t row = 0;
  std::vector<std::uint32_t> param_types;
  std::uint32_t ty = 0;
  std::uint32_t line = 0, column = 0;
  std::vector<std::uint32_t> callees;  // rows of the functions its body calls
};

struct ActionInfo {
  std::uint32_t row = 0;
  std::vector<std::uint32_t> param_types;
};

class Compiler {
 public:
  // Lines are numbered on across the sources and mapped back to their own
  // source when an error is reported.
  explicit Compiler(std::span<const SourceFile> sources) {
    std::uint32_t number = 0;
    for (const SourceFile& f : sources)
      number = split_lines(f.text, number, lines_);
  }

  Plan run() {
    std::size_t i = 0;
    while (i < lines_.size()) {
      const Line& line = lines_[i];
      if (line.indent != 0) fail_at(line.number, line.indent + 1, "unexpected indentation");
      i = declaration(i);
    }
    if (!root_) fail_at(lines_.empty() ? 1 : lines_.back().number, 1, "the plan has no view");
    unused_functions();
    if (auto valid = b_.validate(); !valid)
      fail_at(1, 1, fmt::format("the compiled plan does not validate: {}",
                                error_text(valid.error())));
    return b_.build();
  }

 private:
  // The lines of the block under line `i` and the index after it.
  std::pair<std::size_t, std::size_t> block(std::size_t i) const {
    const std::uint32_t indent = lines_[i].indent;
    std::size_t end = i + 1;
    while (end < lines_.size() && lines_[end].indent > indent)
      ++end;
    if (end > i + 1) {
      const std::uint32_t inner = lines_[i + 1].indent;
      for (std::size_t j = i + 1; j < end; ++j)
        if (lines_[j].indent < inner)
          fail_at(lines_[j].number, lines_[j].indent + 1, "indentation does not match the block");
    }
    return {i + 1, end};
  }

  // The action declared as `name`, or the compile error for an unknown one.
  const ActionInfo& action_named(const Token& name, std::uint32_t line) const {
    auto found = actions_.find(name.text);
    if (found == actions_.end()) fail_at(line, name.column, fmt::format("unknown action \"{}\"", name.text));
    return found->second;
  }

  // A declaration line's last word, `what`: a whole number.
  std::uint64_t whole_line(std::size_t i, Cursor& c, std::string_view what) {
    const Token& n = c.number(what);
    c.end();
    no_block(i);
    if (!n.whole) fail_at(lines_[i].number, n.column, fmt::format("{} is a whole number", what));
    return *n.whole;
  }

  // The end of a one-line declaration: nothing follows on its line or
  // under it; its row `r` is added.
  template <class Row>
  std::size_t add_line_row(std::size_t i, Cursor& c, const Row& r) {
    c.end();
    no_block(i);
    b_.add(r);
    return i + 1;
  }

  void no_block(std::size_t i) const {
    auto [first, end] = block(i);
    if (first != end)
      fail_at(lines_[first].number, lines_[first].indent + 1, "unexpected indentation");
  }

  void declare(const Token& name, std::uint32_t line) {
    if (!declared_.emplace(name.text, true).second)
      fail_at(line, name.column, fmt::format("\"{}\" is declared twice", name.text));
  }

  std::size_t declaration(std::size_t i) {
    const Line& line = lines_[i];
    Cursor c(line);
    const Token& word = c.name("a declaration");
    const std::string& w = word.text;
    if (w == "app" || w == "surface" || w == "lang") {
      const std::string value = c.string("a text").text;
      c.end();
      no_block(i);
      if (w == "app") b_.set_app_id(value);
      else if (w == "surface") b_.set_surface(value);
      else b_.set_lang(value);
      return i + 1;
    }
    if (w == "stamp") {
      b_.set_plan_stamp(whole_line(i, c, "the plan's stamp"));
      return i + 1;
    }
    if (w == "external") {
      // external "link" [fallback route]: what outside locations may open
      b_.set_routes_external(c.string("the routes' outside setting").text);
      if (c.is_name("fallback")) {
        c.next();
        const Token r = c.name("a route name");
        auto found = route_rows_.find(r.text);
        if (found == route_rows_.end()) fail_at(line.number, r.column, fmt::format("unknown route \"{}\"", r.text));
        b_.set_routes_external_fallback(found->second);
      }
      c.end();
      no_block(i);
      return i + 1;
    }
    if (w == "schema") {
      b_.set_kernel_schema(whole_line(i, c, "the kernel schema word"));
      return i + 1;
    }
    if (w == "type") return record_type(i, c);
    if (w == "router") {
      // router nav: the slot that holds the router's value
      const Token name = c.name("the router's slot");
      c.end();
      no_block(i);
      if (b_.plan().router)
        fail_at(line.number, word.column, "the plan has one router");
      auto found = names_.find(name.text);
      if (found == names_.end() || found->second.kind != Named::Kind::Slot)
        fail_at(line.number, name.column, fmt::format("\"{}\" is not a slot", name.text));
      auto router = types_.find("Router");
      if (router == types_.end() || found->second.ty != router->second)
        fail_at(line.number, name.column, "the router's slot holds a Router record");
      if (b_.plan().slots[found->second.index].late || b_.plan().slots[found->second.index].persist != 0)
        fail_at(line.number, name.column, "the router's slot is neither late nor persisted");
      b_.set_router(found->second.index);
      return i + 1;
    }
    if (w == "slot" || w == "derive") {
      const Token name = c.name("a name");
      declare(name, line.number);
      c.expect(":");
      const std::uint32_t ty = type(c);
      c.expect("=");
      ExprPtr e = c.expression();
      // Slots: "late", "persist N"; derives: "unsettled", "cached".
      SlotRow slot_row;
      DeriveRow derive_row;
      while (c.peek().kind == Tok::Name) {
        const Token m = c.next();
        if (w == "slot" && m.text == "late" && !slot_row.late) {
          slot_row.late = true;
        } else if (w == "slot" && m.text == "persist" && slot_row.persist == 0) {
          const Token& n = c.number("a persistence of 1 or 2");
          if (n.whole != 1u && n.whole != 2u)
            fail_at(line.number, n.column, "a slot's persistence is 1 or 2");
          slot_row.persist = static_cast<std::uint8_t>(*n.whole);
          if (!persistable(ty))
            fail_at(line.number, m.column,
                    "a persisted slot holds a number, bool or text, or an option or list of one");
        } else if (w == "derive" && m.text == "unsettled" && !derive_row.unsettled) {
          derive_row.unsettled = true;
        } else if (w == "derive" && m.text == "cached" && !derive_row.cached) {
          derive_row.cached = true;
        } else {
          fail_at(line.number, m.column, fmt::format("unexpected \"{}\"", m.text));
        }
      }
      c.end();
      no_block(i);
      if (state_owner_) {
        if (w != "slot") fail_at(line.number, word.column, "an arm's own state is slots, actions and timers");
        if (slot_row.late || slot_row.persist != 0)
          fail_at(line.number, name.column, "an arm's slot is neither late nor persisted");
        slot_row.owner = state_owner_;
      }
      if (slot_row.late && slot_row.persist != 0)
        fail_at(line.number, name.column, "a late slot is not persisted");
      if (derive_row.cached && !derive_row.unsettled)
        fail_at(line.number, name.column, "only an unsettled derive is cached");
      const CodeRange body = value_code(*e, ty);
      if (w == "slot") {
        slot_row.name = b_.str(name.text);
        slot_row.ty = ty;
        slot_row.init = body;
        names_[name.text] = {Named::Kind::Slot, b_.add(slot_row), ty};
      } else {
        derive_row.name = b_.str(name.text);
        derive_row.ty = ty;
        derive_row.body = body;
        names_[name.text] = {Named::Kind::Derive, b_.add(derive_row), ty};
      }
      return i + 1;
    }
    if (w == "action") return action(i, c);
    if (w == "fn") return function(i, c);
    if (w == "source") {
      const Token name = c.name("a source name");
      if (sources_.contains(name.text))
        fail_at(line.number, name.column, fmt::format("source \"{}\" is declared twice", name.text));
      SourceInfo info;
      c.expect("(");
      if (!c.is(")")) {
        do {
          info.param_types.push_back(type(c));
        } while (c.accept(","));
      }
      c.expect(")");
      c.expect(":");
      const std::uint32_t ty = type(c);
      c.end();
      no_block(i);
      const auto first = static_cast<std::uint32_t>(b_.plan().source_params.size());
      for (std::uint32_t t : info.param_types)
        b_.add(SourceParamRow{.ty = t});
      info.ty = ty;
      b_.add(SourceRow{.name = b_.str(name.text),
                       .params = {first, static_cast<std::uint32_t>(info.param_types.size())},
                       .ty = ty});
      sources_[name.text] = std::move(info);
      return i + 1;
    }
    if (w == "mutation") {
      // mutation act: text on result refreshes snap, detail
      const Token name = c.name("a mutation name");
      if (mutations_.contains(name.text))
        fail_at(line.number, name.column, fmt::format("mutation \"{}\" is declared twice", name.text));
      c.expect(":");
      const Token& type_at = c.peek();
      const std::uint32_t type_column = type_at.column;
      const std::uint32_t ty = type(c);
      c.expect_keyword("on");
      const Token slot = c.name("the slot it writes");
      auto found = names_.find(slot.text);
      if (found == names_.end() || found->second.kind != Named::Kind::Slot)
        fail_at(line.number, slot.column, fmt::format("\"{}\" is not a slot", slot.text));
      const TypeRow& st = row(found->second.ty);
      if (st.kind != TypeKind::Option || !same(*st.elem, ty))
        fail_at(line.number, type_column,
                fmt::format("a mutation on \"{}\" takes {}", slot.text,
                            st.kind == TypeKind::Option ? type_name(*st.elem)
                                                        : std::string("an option slot")));
      std::vector<std::uint32_t> refreshes;
      if (c.is_name("refreshes")) {
        c.next();
        do {
          const Token r = c.name("a resource name");
          auto res = names_.find(r.text);
          if (res == names_.end() || res->second.kind != Named::Kind::Resource)
            fail_at(line.number, r.column, fmt::format("unknown resource \"{}\"", r.text));
          refreshes.push_back(res->second.index);
        } while (c.accept(","));
      }
      // "mode N", 0 to 2.
      std::uint8_t mode = 0;
      if (c.is_name("mode")) {
        c.next();
        const Token& n = c.number("a mode from 0 to 2");
        if (!n.whole || *n.whole > 2) fail_at(line.number, n.column, "a mutation's mode is 0 to 2");
        mode = static_cast<std::uint8_t>(*n.whole);
      }
      // "then action(args) [reply]": an action run after it, given the
      // reply as its last argument with "reply".
      OptIndex then;
      RowRange then_args{};
      bool then_reply = false;
      if (c.is_name("then")) {
        c.next();
        const Token act = c.name("an action name");
        const ActionInfo info = action_named(act, line.number);
        std::vector<ExprPtr> args = arguments(c);
        if (c.is_name("reply")) {
          c.next();
          then_reply = true;
        }
        if (args.size() + (then_reply ? 1 : 0) != info.param_types.size())
          fail_at(line.number, act.column,
                  fmt::format("action \"{}\" takes {} arguments{}", act.text, info.param_types.size(),
                              then_reply ? ", the reply last" : ""));
        if (then_reply && !same(info.param_types.back(), ty))
          fail_at(line.number, act.column,
                  fmt::format("action \"{}\" takes the reply ({}) last", act.text, type_name(ty)));
        std::vector<CodeRange> codes;
        for (std::size_t k = 0; k < args.size(); ++k)
          codes.push_back(value_code(*args[k], info.param_types[k]));
        const auto from = static_cast<std::uint32_t>(b_.plan().args.size());
        for (const CodeRange& code : codes)
          b_.add(ArgRow{.expr = code});
        then = info.row;
        then_args = {from, static_cast<std::uint32_t>(codes.size())};
        if (mode == 2) fail_at(line.number, act.column, "a mutation of mode 2 runs no action after it");
      }
      c.end();
      no_block(i);
      const auto first = static_cast<std::uint32_t>(b_.plan().mutation_refreshes.size());
      for (std::uint32_t r : refreshes)
        b_.add(MutationRefreshRow{.resource = r});
      mutations_[name.text] = MutationInfo{b_.add(MutationRow{
          .name = b_.str(name.text),
          .slot = found->second.index,
          .ty = *st.elem,
          .refreshes = {first, static_cast<std::uint32_t>(refreshes.size())},
          .then = then,
          .mode = mode,
          .then_args = then_args,
          .then_reply = then_reply})};
      return i + 1;
    }
    if (w == "resource") {
      // resource snap: Snapshot from loadSnapshot(args) context 1 placeholder default = initial
      const Token name = c.name("a resource name");
      declare(name, line.number);
      c.expect(":");
      const std::uint32_t ty = type(c);
      c.expect_keyword("from");
      const Token source = c.name("a source name");
      const SourceInfo& src = source_named(source, line.number);
      if (!same(src.ty, ty))
        fail_at(line.number, source.column,
                fmt::format("source \"{}\" answers {}, not {}", source.text, type_name(src.ty),
                            type_name(ty)));
      std::vector<ExprPtr> args = arguments(c);
      if (args.size() != src.param_types.size())
        fail_at(line.number, source.column,
                fmt::format("\"{}\" takes {} arguments", source.text, src.param_types.size()));
      ResourceRow r{.name = b_.str(name.text), .source = b_.str(source.text), .ty = ty};
      std::vector<CodeRange> codes;
      for (std::size_t k = 0; k < args.size(); ++k)
        codes.push_back(value_code(*args[k], src.param_types[k]));
      std::uint16_t context = 0;
      if (c.is_name("context")) {
        c.next();
        const Token& n = c.number("a count of arguments");
        if (!n.whole || *n.whole > args.size())
          fail_at(line.number, n.column,
                  fmt::format("a resource's context counts at most its {} arguments", args.size()));
        context = static_cast<std::uint16_t>(*n.whole);
      }
      // Flags: "reader", "transient", "keep".
      while (c.is_name("reader") || c.is_name("transient") || c.is_name("keep")) {
        const Token f = c.next();
        bool& flag = f.text == "reader" ? r.reader : f.text == "transient" ? r.transient : r.keep;
        if (flag) fail_at(line.number, f.column, fmt::format("unexpected \"{}\"", f.text));
        flag = true;
      }
      if (c.is_name("placeholder")) {
        c.next();
        // Another resource's value, or a constant, stands in until the first answer.
        auto other = c.peek().kind == Tok::Name ? names_.find(c.peek().text) : names_.end();
        if (other != names_.end() && other->second.kind == Named::Kind::Resource) {
          const Token o = c.next();
          const ResourceRow& stand_in = b_.plan().resources[other->second.index];
          if (!same(stand_in.ty, ty))
            fail_at(line.number, o.column,
                    fmt::format("\"{}\" holds {}, not {}", o.text, type_name(stand_in.ty), type_name(ty)));
          if (stand_in.placeholder)
            fail_at(line.number, o.column, fmt::format("\"{}\" has a stand-in of its own", o.text));
          r.placeholder = other->second.index;
        } else {
          ExprPtr stand_in = c.expression();
          r.placeholder_value = data_of(constant(*stand_in, ty));
        }
      }
      if (c.accept("=")) {
        ExprPtr initial = c.expression();
        r.initial = data_of(constant(*initial, ty));
        std::vector<Value> arg_values;
        for (std::size_t k = 0; k < args.size(); ++k)
          arg_values.push_back(constant(*args[k], src.param_types[k]));
        r.initial_args = data_of(list_value(std::move(arg_values)));
      }
      c.end();
      no_block(i);
      const auto first = static_cast<std::uint32_t>(b_.plan().args.size());
      for (const CodeRange& code : codes)
        b_.add(ArgRow{.expr = code});
      r.args = {first, static_cast<std::uint32_t>(codes.size())};
      r.context = context;
      names_[name.text] = {Named::Kind::Resource, b_.add(r), ty};
      return i + 1;
    }
    if (w == "timer") return timer(i, c, std::nullopt);
    if (w == "route") {
      // route meeting "/meetings/:id" parent meetings [tab] [notfound]
      const Token name = c.name("a route name");
      const std::string pattern = c.string("the route's pattern").text;
      RouteRow r{.name = b_.str(name.text), .pattern = b_.str(pattern)};
      bool render_seen = false, activate_seen = false;
      while (c.peek().kind == Tok::Name) {
        const Token m = c.next();
        if (m.text == "parent" && !r.parent) {
          const Token p = c.name("the parent route");
          auto found = route_rows_.find(p.text);
          if (found == route_rows_.end())
            fail_at(line.number, p.column, fmt::format("unknown route \"{}\"", p.text));
          r.parent = found->second;
        } else if (m.text == "tab" && !r.tab) {
          r.tab = true;
        } else if (m.text == "paint" && !r.paint) {
          r.paint = true;
        } else if (m.text == "external" && !r.external) {
          r.external = true;
        } else if (m.text == "fallback" && !r.external_fallback) {
          const Token p = c.name("the fallback route");
          auto found = route_rows_.find(p.text);
          if (found == route_rows_.end())
            fail_at(line.number, p.column, fmt::format("unknown route \"{}\"", p.text));
          r.external_fallback = found->second;
        } else if ((m.text == "render" || m.text == "activate") &&
                   (m.text == "render" ? !render_seen : !activate_seen)) {
          (m.text == "render" ? render_seen : activate_seen) = true;
          const Token& n = c.number("a value from 0 to 3");
          if (!n.whole || *n.whole > 3)
            fail_at(line.number, n.column, fmt::format("a route's {} is 0 to 3", m.text));
          (m.text == "render" ? r.render : r.activate) = static_cast<std::uint8_t>(*n.whole);
        } else if (m.text == "notfound" && !r.notfound) {
          if (notfound_)
            fail_at(line.number, m.column, "only one route is the route for unknown paths");
          notfound_ = true;
          r.notfound = true;
        } else {
          fail_at(line.number, m.column, fmt::format("unexpected \"{}\"", m.text));
        }
      }
      c.end();
      no_block(i);
      if (route_rows_.contains(name.text))
        fail_at(line.number, name.column, fmt::format("route \"{}\" is declared twice", name.text));
      route_rows_[name.text] = b_.add(r);
      return i + 1;
    }
    if (w == "theme") {
      // A token's name is a name or, for dotted names, a text.
      if (c.peek().kind != Tok::String && c.peek().kind != Tok::Name)
        c.error(fmt::format("expected a token name, found {}", c.describe()));
      const Token name = c.next();
      const std::string value = c.string("the token's value").text;
      // "role r", then further values.
      ThemeRow row{.name = b_.str(name.text), .value = b_.str(value)};
      if (c.is_name("role")) {
        c.next();
        row.role = b_.str(c.string("the token's role").text);
      }
      std::vector<std::string> slices;
      while (c.peek().kind == Tok::String)
        slices.push_back(c.next().text);
      c.end();
      no_block(i);
      if (!tokens_.emplace(name.text, true).second)
        fail_at(line.number, name.column, fmt::format("theme token \"{}\" is declared twice", name.text));
      const auto from = static_cast<std::uint32_t>(b_.plan().theme_slices.size());
      for (const std::string& slice : slices)
        b_.add(ThemeSliceRow{.value = b_.str(slice)});
      row.slices = {from, static_cast<std::uint32_t>(slices.size())};
      token_rows_[name.text] = b_.add(row);
      return i + 1;
    }
    if (w == "keyframes") {
      const Token name = c.name("a keyframes name");
      const std::string css = c.string("the keyframes' CSS").text;
      c.end();
      no_block(i);
      if (!keyframes_.emplace(name.text, true).second)
        fail_at(line.number, name.column, fmt::format("keyframes \"{}\" are declared twice", name.text));
      b_.add(KeyframeRow{.name = b_.str(name.text), .css = b_.str(css)});
      return i + 1;
    }
    if (w == "icon") {
      // icon name "symbol" "viewBox" "path data"
      const Token name = c.name("an icon name");
      IconRow icon{.name = b_.str(name.text)};
      icon.sf = b_.str(c.string("the icon's symbol name").text);
      icon.view_box = b_.str(c.string("the icon's view box").text);
      icon.path = b_.str(c.string("the icon's path").text);
      if (c.peek().kind == Tok::String) {  // the SVG file, a path in the app's assets
        const Token svg = c.next();
        if (!is_safe_relative_path(svg.text))
          fail_at(line.number, svg.column, "an icon's file is a relative path inside the app");
        icon.svg = b_.str(svg.text);
      }
      c.end();
      no_block(i);
      if (!icons_.emplace(name.text, true).second)
        fail_at(line.number, name.column, fmt::format("icon \"{}\" is declared twice", name.text));
      b_.add(icon);
      return i + 1;
    }
    if (w == "locale") return locale(i, c, word);
    if (w == "family") return family(i, c);
    if (w == "fetch" || w == "module") {
      // fetch load "GET" "https://host/path" [origin "o"] [body "b"] [document "d"]
      //   [pointer "p"] [param "n" "v"]... [header "n" "v"]...
      // module load "extension" "package" "declared" [send] [live] [request "r"]
      //   [sync "s"] [substitute "x"]
      const Token source = c.name("a source name");
      if (!sources_.contains(source.text))
        fail_at(line.number, source.column, fmt::format("unknown source \"{}\"", source.text));
      std::uint32_t source_row = 0;
      for (std::uint32_t k = 0; k < b_.plan().sources.size(); ++k)
        if (b_.plan().strings.get(b_.plan().sources[k].name) == std::optional<std::string_view>(source.text))
          source_row = k;
      const auto text = [&](std::string_view what) { return b_.str(c.string(what).text); };
      std::map<std::string, bool, std::less<>> seen;
      const auto once = [&](const Token& t) {
        if (!seen.emplace(t.text, true).second)
          fail_at(line.number, t.column, fmt::format("unexpected \"{}\"", t.text));
      };
      if (w == "fetch") {
        FetchRow r{.source = source_row};
        r.method = text("the method");
        r.url = text("the address");
        std::vector<FetchPartRow> params, headers;
        while (c.peek().kind == Tok::Name) {
          const Token m = c.next();
          if (m.text == "param" || m.text == "header") {
            FetchPartRow part{.name = text("a name")};
            part.value = text("a value");
            (m.text == "param" ? params : headers).push_back(part);
            continue;
          }
          once(m);
          if (m.text == "origin") r.origin = text("the origin");
          else if (m.text == "body") r.body = text("the body");
          else if (m.text == "document") r.document = text("the document");
          else if (m.text == "pointer") r.pointer = text("the pointer");
          else fail_at(line.number, m.column, fmt::format("unexpected \"{}\"", m.text));
        }
        c.end();
        no_block(i);
        const auto add_parts = [&](const std::vector<FetchPartRow>& parts) {
          const auto from = static_cast<std::uint32_t>(b_.plan().fetch_parts.size());
          for (const FetchPartRow& part : parts)
            b_.add(part);
          return RowRange{from, static_cast<std::uint32_t>(parts.size())};
        };
        r.params = add_parts(params);
        r.headers = add_parts(headers);
        b_.add(r);
        return i + 1;
      }
      ModuleRow r{.source = source_row};
      r.extension = text("the module's extension");
      r.package = text("the module's package");
      r.declared = text("the declared name");
      while (c.peek().kind == Tok::Name) {
        const Token m = c.next();
        once(m);
        if (m.text == "send") r.send = true;
        else if (m.text == "live") r.live = true;
        else if (m.text == "request") r.request = text("the request");
        else if (m.text == "sync") r.sync = text("the sync");
        else if (m.text == "substitute") r.substitute = text("the substitute");
        else fail_at(line.number, m.column, fmt::format("unexpected \"{}\"", m.text));
      }
      return add_line_row(i, c, r);
    }
    if (w == "moduleevent") {
      // moduleevent "extension" "package" "declared" -> action [raised "r"]
      ModuleEventRow r{.extension = b_.str(c.string("the module's extension").text)};
      r.package = b_.str(c.string("the module's package").text);
      r.declared = b_.str(c.string("the declared name").text);
      c.expect("->");
      r.action = action_named(c.name("an action name"), line.number).row;
      if (c.is_name("raised")) {
        c.next();
        r.raised = b_.str(c.string("what it raises").text);
      }
      return add_line_row(i, c, r);
    }
    if (w == "tool") {
      // tool name -> action "description" [consequence "c"] [additive] [idempotent]
      //   [closed] [returns d] [fails d] [available d] [face "f"]
      const Token name = c.name("a tool name");
      c.expect("->");
      ToolRow r{.name = b_.str(name.text), .action = action_named(c.name("an action name"), line.number).row};
      r.description = b_.str(c.string("the tool's description").text);
      std::map<std::string, bool, std::less<>> seen;
      while (c.peek().kind == Tok::Name) {
        const Token m = c.next();
        if (!seen.emplace(m.text, true).second)
          fail_at(line.number, m.column, fmt::format("unexpected \"{}\"", m.text));
        if (m.text == "consequence") r.consequence = b_.str(c.string("the consequence").text);
        else if (m.text == "face") r.face = b_.str(c.string("the face").text);
        else if (m.text == "additive") r.additive = true;
        else if (m.text == "idempotent") r.idempotent = true;
        else if (m.text == "closed") r.closed = true;
        else if (m.text == "returns" || m.text == "fails" || m.text == "available") {
          const Token d = c.name("a derived value");
          auto derive = names_.find(d.text);
          if (derive == names_.end() || derive->second.kind != Named::Kind::Derive)
            fail_at(line.number, d.column, fmt::format("\"{}\" is not a derived value", d.text));
          (m.text == "returns" ? r.returns : m.text == "fails" ? r.fails : r.available) = derive->second.index;
        } else {
          fail_at(line.number, m.column, fmt::format("unexpected \"{}\"", m.text));
        }
      }
      return add_line_row(i, c, r);
    }
    if (w == "stack") {
      // stack "Inter", "sans-serif": named families and generic ones, in
      // fallback order
      std::vector<StackMemberRow> members;
      do {
        const Token m = c.string("a family name");
        StackMemberRow member;
        const std::uint8_t generic = generic_font_family(m.text);
        if (generic != kNotGenericFamily) {
          member.kind = static_cast<StackMemberKind>(generic);
        } else {
          auto found = families_.find(m.text);
          if (found == families_.end())
            fail_at(line.number, m.column, fmt::format("unknown font family \"{}\"", m.text));
          member.family = found->second;
        }
        if (members.size() == 64) fail_at(line.number, m.column, "a font stack has at most 64 members");
        members.push_back(member);
      } while (c.accept(","));
      c.end();
      no_block(i);
      const auto from = static_cast<std::uint32_t>(b_.plan().stack_members.size());
      for (const StackMemberRow& m : members)
        b_.add(m);
      b_.add(StackRow{.members = {from, static_cast<std::uint32_t>(members.size())}});
      return i + 1;
    }
    if (w == "profile") {
      // profile name "src" "intent"
      const Token name = c.name("a profile name");
      ProfileRow r{.name = b_.str(name.text)};
      r.src = b_.str(c.string("the profile's source").text);
      r.intent = b_.str(c.string("the profile's intent").text);
      return add_line_row(i, c, r);
    }
    if (w == "sound") {
      // sound "src" "digest"
      SoundRow r{.src = b_.str(c.string("the sound's source").text)};
      r.digest = b_.str(c.string("the sound's digest").text);
      return add_line_row(i, c, r);
    }
    if (w == "axis") {
      // axis name "values"
      const Token name = c.name("an axis name");
      AxisRow r{.name = b_.str(name.text), .values = b_.str(c.string("the axis's values").text)};
      return add_line_row(i, c, r);
    }
    if (w == "hatch") {
      // hatch "word" 3
      HatchRow r{.word = b_.str(c.string("the hatch's word").text)};
      const Token& n = c.number("a number below 65536");
      if (!n.whole || *n.whole > 0xFFFF) fail_at(line.number, n.column, "a hatch's number is below 65536");
      r.word2 = static_cast<std::uint16_t>(*n.whole);
      return add_line_row(i, c, r);
    }
    if (w == "control") {
      // control "kind" "url" "effects" "digest"
      ControlRow r{.kind = b_.str(c.string("the control's kind").text)};
      r.url = b_.str(c.string("the control's address").text);
      r.effects = b_.str(c.string("the control's effects").text);
      r.digest = b_.str(c.string("the control's digest").text);
      return add_line_row(i, c, r);
    }
    if (w == "nativeview") {
      // nativeview "tag" "extension" "package" [displayed] ["binds" "agent"]
      ViewRow r{.tag = b_.str(c.string("the view's tag").text)};
      r.extension = b_.str(c.string("the module's extension").text);
      r.package = b_.str(c.string("the module's package").text);
      if (c.is_name("displayed")) {
        c.next();
        r.displayed = true;
      }
      if (c.peek().kind == Tok::String) {
        r.binds = b_.str(c.next().text);
        r.agent = b_.str(c.string("the view's agent").text);
      }
      return add_line_row(i, c, r);
    }
    if (w == "view") {
      if (root_) fail_at(line.number, word.column, "the plan has one view");
      root_ = true;
      return node(i, c, std::nullopt, std::nullopt);
    }
    fail_at(line.number, word.column, fmt::format("unknown declaration \"{}\"", w));
  }

  // A timer; `owner` is the arm it belongs to, when it is declared in one
  // (it then runs only while that arm is shown, its code in the arm's scope).
  std::size_t timer(std::size_t i, Cursor& c, OptIndex owner) {
    const Line& line = lines_[i];
    // timer t every 1000 [once] [while g] [key k] -> a(args)
    // timer t frame [while g] [key k] -> a            on the next frame
    // timer t after d (while g | key k)... -> a       once, d milliseconds on
    // timer t change key k -> a                       once k changes
    const Token name = c.name("a timer name");
    TimerRow r{.owner = owner, .name = b_.str(name.text)};
    const Token kind = c.name("\"every\", \"frame\", \"after\" or \"change\"");
    if (kind.text == "every") {
      const Token& ms = c.number("an interval in milliseconds");
      if (ms.number < 1 || ms.number > 4294967295.0 ||
          ms.number != static_cast<double>(static_cast<std::uint64_t>(ms.number)))
        fail_at(line.number, ms.column, "a timer's interval is a whole number of milliseconds above 0");
      r.interval = static_cast<std::uint32_t>(ms.number);
      if (c.is_name("once")) {  // fires one time, the interval after it is armed
        c.next();
        r.once = true;
      }
    } else if (kind.text == "frame") {
      r.frame = true;
    } else if (kind.text == "after") {
      r.computed_delay = true;
      r.once = true;
      ExprPtr d = c.expression();
      r.delay = value_code(*d, b_.number_type());
    } else if (kind.text == "change") {
      r.change = true;
      r.once = true;
    } else {
      fail_at(line.number, kind.column,
              fmt::format("expected \"every\", \"frame\", \"after\" or \"change\", found \"{}\"", kind.text));
    }
    while (c.is_name("while") || c.is_name("key")) {
      const Token m = c.next();
      bool& flag = m.text == "while" ? r.gated : r.keyed;
      if (flag) fail_at(line.number, m.column, fmt::format("unexpected \"{}\"", m.text));
      flag = true;
      ExprPtr e = c.expression();
      if (m.text == "while") {
        r.gate = value_code(*e, b_.bool_type());
      } else {
        Assembler k;
        emit(k, *e, std::nullopt);
        k.op(Opcode::Return);
        r.key = b_.code(k.finish());
      }
    }
    if (r.change && (!r.keyed || r.gated))
      fail_at(line.number, kind.column, "a change timer has a key and no other condition");
    if (r.computed_delay && !r.gated && !r.keyed)
      fail_at(line.number, kind.column, "a timer after a computed delay has \"while\" or \"key\"");
    c.expect("->");
    auto [act, args] = call(c);
    c.end();
    no_block(i);
    r.args = args;
    r.action = act;
    if (!r.gated) r.gate = unused_code();
    if (!r.keyed) r.key = unused_code();
    if (!r.computed_delay) r.delay = unused_code();
    b_.add(r);
    return i + 1;
  }

  // Every code field of a row holds code, also those its flags leave unused.
  CodeRange unused_code() { return b_.code(Assembler().op(Opcode::Unit).op(Opcode::Return).finish()); }

  // ---- Types ----

  std::size_t record_type(std::size_t i, Cursor& c) {
    const Token name = c.name("a type name");
    c.end();
    if (types_.contains(name.text) || is_builtin_type(name.text))
      fail_at(c.line(), name.column, fmt::format("type \"{}\" is declared twice", name.text));
    auto [first, end] = block(i);
    if (first == end) fail_at(c.line(), name.column, "a record type needs at least one field");
    std::vector<std::pair<std::string, std::uint32_t>> fields;
    for (std::size_t j = first; j < end; ++j) {
      Cursor f(lines_[j]);
      const Token field = f.name("a field name");
      for (const auto& [n, t] : fields)
        if (n == field.text)
          fail_at(lines_[j].number, field.column, fmt::format("field \"{}\" is declared twice", n));
      f.expect(":");
      fields.emplace_back(field.text, type(f));
      f.end();
      if (j + 1 < end && lines_[j + 1].indent > lines_[j].indent)
        fail_at(lines_[j + 1].number, lines_[j + 1].indent + 1, "unexpected indentation");
    }
    if (fields.size() > 0xFFFF)
      fail_at(c.line(), name.column, "a record type has at most 65535 fields");
    types_[name.text] = b_.record_type(name.text, fields);
    return end;
  }

  static bool is_builtin_type(std::string_view n) {
    return n == "number" || n == "bool" || n == "text" || n == "unit" || n == "option" || n == "list";
  }

  std::uint32_t type(Cursor& c) {
    const Token t = c.name("a type");
    if (t.text == "number") return b_.number_type();
    if (t.text == "bool") return b_.bool_type();
    if (t.text == "text") return b_.text_type();
    if (t.text == "unit") return b_.unit_type();
    if (t.text == "option" || t.text == "list") {
      const std::uint32_t elem = type(c);
      return t.text == "option" ? option_of(elem) : list_of(elem);
    }
    auto found = types_.find(t.text);
    if (found == types_.end()) fail_at(c.line(), t.column, fmt::format("unknown type \"{}\"", t.text));
    return found->second;
  }

  // Kept across runs: a number, bool or text, or an option or list of one.
  bool persistable(std::uint32_t t) const {
    const auto plain = [](TypeKind k) {
      return k == TypeKind::Number || k == TypeKind::Bool || k == TypeKind::Text;
    };
    const TypeRow& r = row(t);
    if (plain(r.kind)) return true;
    return (r.kind == TypeKind::Option || r.kind == TypeKind::List) && r.elem && plain(row(*r.elem).kind);
  }

  std::uint32_t option_of(std::uint32_t elem) {
    auto [it, inserted] = options_.try_emplace(elem, 0);
    if (inserted) it->second = b_.option_type(elem);
    return it->second;
  }
  std::uint32_t list_of(std::uint32_t elem) {
    auto [it, inserted] = lists_.try_emplace(elem, 0);
    if (inserted) it->second = b_.list_type(elem);
    return it->second;
  }

  const TypeRow& row(std::uint32_t t) const { return b_.plan().types[t]; }
  bool same(std::uint32_t a, std::uint32_t b) const {
    if (a == b) return true;
    const TypeRow& ta = row(a);
    const TypeRow& tb = row(b);
    if (ta.kind != tb.kind) return false;
    if (ta.kind == TypeKind::Option || ta.kind == TypeKind::List) return same(*ta.elem, *tb.elem);
    return ta.kind != TypeKind::Record;
  }
  std::string type_name(std::uint32_t t) const {
    const TypeRow& r = row(t);
    switch (r.kind) {
      case TypeKind::Number: return "number";
      case TypeKind::Bool: return "bool";
      case TypeKind::Text: return "text";
      case TypeKind::Unit: return "unit";
      case TypeKind::Option: return "option " + type_name(*r.elem);
      case TypeKind::List: return "list " + type_name(*r.elem);
      case TypeKind::Record: return std::string(b_.plan().strings.get(r.name).value_or("record"));
    }
    return "?";
  }

  // ---- Code ----

  // Code that computes `e` (of type `want`) and returns it.
  CodeRange value_code(const Expr& e, std::optional<std::uint32_t> want) {
    Assembler a;
    const std::uint32_t got = emit(a, e, want);
    if (want) check_type(e, got, *want);
    a.op(Opcode::Return);
    return b_.code(a.finish());
  }

  void check_type(const Expr& e, std::uint32_t got, std::uint32_t want) const {
    if (!same(got, want))
      fail_at(e.line, e.column,
              fmt::format("expected a value of type {}, found {}", type_name(want), type_name(got)));
  }

  std::uint32_t emit(Assembler& a, const Expr& e, std::optional<std::uint32_t> want) {
    using K = Expr::Kind;
    switch (e.kind) {
      case K::Number:
        a.number(e.number);
        return b_.number_type();
      case K::Text:
        a.op(Opcode::Str, b_.str(e.text));
        return b_.text_type();
      case K::Bool:
        a.op(Opcode::Bool, e.number != 0 ? 1 : 0);
        return b_.bool_type();
      case K::None:
        if (!want || row(*want).kind != TypeKind::Option)
          fail_at(e.line, e.column, "\"none\" needs an option type here");
        a.op(Opcode::None);
        return *want;
      case K::Some: {
        std::optional<std::uint32_t> inner;
        if (want && row(*want).kind == TypeKind::Option) inner = row(*want).elem;
        const std::uint32_t t = emit(a, *e.parts[0], inner);
        a.op(Opcode::Some);
        return option_of(t);
      }
      case K::List: {
        std::optional<std::uint32_t> elem;
        if (want && row(*want).kind == TypeKind::List) elem = row(*want).elem;
        if (e.parts.empty() && !elem) fail_at(e.line, e.column, "\"[]\" needs a list type here");
        for (const ExprPtr& p : e.parts) {
          const std::uint32_t t = emit(a, *p, elem);
          if (elem) check_type(*p, t, *elem);
          elem = t;
        }
        a.op(Opcode::List, static_cast<std::uint32_t>(e.parts.size()));
        return list_of(*elem);
      }
      case K::Name: return load(a, e);
      case K::Field: {
        const std::uint32_t t = emit(a, *e.parts[0], std::nullopt);
        const TypeRow& r = row(t);
        if (r.kind != TypeKind::Record)
          fail_at(e.line, e.column, fmt::format("a value of type {} has no fields", type_name(t)));
        for (std::uint32_t f = 0; f < r.fields.count; ++f) {
          const FieldRow& field = b_.plan().fields[r.fields.first + f];
          if (b_.plan().strings.get(field.name) == std::optional<std::string_view>(e.text)) {
            a.op(Opcode::Field, f);
            return field.ty;
          }
        }
        fail_at(e.line, e.column, fmt::format("type {} has no field \"{}\"", type_name(t), e.text));
      }
      case K::Unary: {
        const bool neg = e.text == "-";
        const std::uint32_t want_t = neg ? b_.number_type() : b_.bool_type();
        check_type(*e.parts[0], emit(a, *e.parts[0], want_t), want_t);
        a.op(neg ? Opcode::Neg : Opcode::Not);
        return want_t;
      }
      case K::Binary: return binary(a, e);
      case K::If: {
        const std::uint32_t b = b_.bool_type();
        check_type(*e.parts[0], emit(a, *e.parts[0], b), b);
        const Label other = a.label(), done = a.label();
        a.op(Opcode::JumpIfFalse, other);
        const std::uint32_t t = emit(a, *e.parts[1], want);
        a.op(Opcode::Jump, done).bind(other);
        check_type(*e.parts[2], emit(a, *e.parts[2], t), t);
        a.bind(done);
        return t;
      }
      case K::Default:
        fail_at(e.line, e.column, "\"default\" is a constant for resources");
      case K::Construct: {
        if (fns_.contains(e.text) || e.text == compiling_fn_) return call_function(a, e);
        if (!types_.contains(e.text)) return call_builtin(a, e);
        const std::uint32_t t = record_named(e);
        const TypeRow& r = row(t);
        for (std::uint32_t f = 0; f < r.fields.count; ++f) {
          const std::uint32_t ft = b_.plan().fields[r.fields.first + f].ty;
          check_type(*e.parts[f], emit(a, *e.parts[f], ft), ft);
        }
        a.op(Opcode::Record, t);
        return t;
      }
    }
    return b_.unit_type();
  }

  std::uint32_t call_builtin(Assembler& a, const Expr& e) {
    const BuiltinSignature* sig = nullptr;
    for (const BuiltinSignature& s : kBuiltinSignatures)
      if (s.name == e.text) sig = &s;
    const auto id = builtin_id(e.text);
    if (!sig || !id)
      fail_at(e.line, e.column, fmt::format("unknown type or function \"{}\"", e.text));
    if (builtin_operand_count(*id) != sig->params.size())
      base::internal_fault(fmt::format("built-in {} takes {} values", e.text, builtin_operand_count(*id)));
    if (e.parts.size() != sig->params.size())
      fail_at(e.line, e.column, fmt::format("\"{}\" takes {} arguments", e.text, sig->params.size()));
    // The router's record types, by the names the runtime knows them by.
    auto router_type = [&](char c) -> std::uint32_t {
      const std::string_view type = c == 'R' ? "Router" : "Entry";
      auto found = types_.find(type);
      if (found == types_.end())
        fail_at(e.line, e.column, fmt::format("\"{}\" needs the record type {}", e.text, type));
      return found->second;
    };
    for (std::size_t k = 0; k < e.parts.size(); ++k) {
      const Expr& arg = *e.parts[k];
      const char want = sig->params[k];
      if (want == 'R' || want == 'E') {
        const std::uint32_t rt = router_type(want);
        check_type(arg, emit(a, arg, rt), rt);
        continue;
      }
      const std::uint32_t t = emit(a, arg, std::nullopt);
      const TypeKind kind = row(t).kind;
      const bool ok = want == '*' || (want == 'n' && kind == TypeKind::Number) ||
                      (want == 'b' && kind == TypeKind::Bool) || (want == 't' && kind == TypeKind::Text) ||
                      (want == 'l' && kind == TypeKind::List) ||
                      (want == 'x' && (kind == TypeKind::Text || kind == TypeKind::List));
      if (!ok) {
        const std::string_view expected = want == 'n'   ? "number"
                                          : want == 'b' ? "bool"
                                          : want == 't' ? "text"
                                          : want == 'l' ? "a list"
                                                        : "a text or a list";
        fail_at(arg.line, arg.column,
                fmt::format("\"{}\" takes {} here, found {}", e.text, expected, type_name(t)));
      }
    }
    a.op(Opcode::Call, std::uint32_t{*id});
    switch (sig->result) {
      case 'n': return b_.number_type();
      case 'b': return b_.bool_type();
      case 'R':
      case 'E': return router_type(sig->result);
      case 'L': return list_of(b_.text_type());
      default: return b_.text_type();
    }
  }

  // The record type a construction names, with the right number of fields.
  std::uint32_t record_named(const Expr& e) {
    auto found = types_.find(e.text);
    if (found == types_.end()) fail_at(e.line, e.column, fmt::format("unknown type \"{}\"", e.text));
    const TypeRow& r = row(found->second);
    if (r.fields.count != e.parts.size())
      fail_at(e.line, e.column,
              fmt::format("type {} has {} fields, {} given", e.text, r.fields.count, e.parts.size()));
    return found->second;
  }

  // The value of a constant expression, for the data blob.
  Value constant(const Expr& e, std::uint32_t want) {
    using K = Expr::Kind;
    const TypeRow& w = row(want);
    auto mismatch = [&](std::string_view found) {
      fail_at(e.line, e.column,
              fmt::format("expected a constant of type {}, found {}", type_name(want), found));
    };
    switch (e.kind) {
      case K::Number:
        if (w.kind != TypeKind::Number) mismatch("number");
        return Value::number(e.number);
      case K::Text:
        if (w.kind != TypeKind::Text) mismatch("text");
        return text_value(e.text);
      case K::Bool:
        if (w.kind != TypeKind::Bool) mismatch("bool");
        return Value::boolean(e.number != 0);
      case K::None:
        if (w.kind != TypeKind::Option) mismatch("none");
        return Value::none();
      case K::Some:
        if (w.kind != TypeKind::Option) mismatch("an option");
        return some_value(constant(*e.parts[0], *w.elem));
      case K::List: {
        if (w.kind != TypeKind::List) mismatch("a list");
        std::vector<Value> items;
        for (const ExprPtr& p : e.parts)
          items.push_back(constant(*p, *w.elem));
        return list_value(std::move(items));
      }
      case K::Construct: {
        const std::uint32_t t = record_named(e);
        if (!same(t, want)) mismatch(type_name(t));
        const TypeRow& r = row(t);
        std::vector<Value> fields;
        for (std::uint32_t f = 0; f < r.fields.count; ++f)
          fields.push_back(constant(*e.parts[f], b_.plan().fields[r.fields.first + f].ty));
        return record_value(std::move(fields));
      }
      case K::Default:
        return zero_value(want);
      default:
        fail_at(e.line, e.column, "expected a constant here");
    }
  }

  // The plain value of a type: 0, false, the empty text, none, the empty list,
  // a record of such values.
  Value zero_value(std::uint32_t t) {
    const TypeRow& r = row(t);
    switch (r.kind) {
      case TypeKind::Number: return Value::number(0);
      case TypeKind::Bool: return Value::boolean(false);
      case TypeKind::Text: return text_value("");
      case TypeKind::Unit: return Value::unit();
      case TypeKind::Option: return Value::none();
      case TypeKind::List: return list_value({});
      case TypeKind::Record: {
        std::vector<Value> fields;
        for (std::uint32_t f = 0; f < r.fields.count; ++f)
          fields.push_back(zero_value(b_.plan().fields[r.fields.first + f].ty));
        return record_value(std::move(fields));
      }
    }
    return Value::unit();
  }

  DataRange data_of(const Value& v) {
    std::vector<std::uint8_t> bytes;
    encode_value(v, bytes);
    return b_.data(std::move(bytes));
  }

  std::uint32_t binary(Assembler& a, const Expr& e) {
    const std::string& op = e.text;
    const Expr& l = *e.parts[0];
    const Expr& r = *e.parts[1];
    if (op == "&&" || op == "||") {
      const std::uint32_t t = b_.bool_type();
      check_type(l, emit(a, l, t), t);
      const Label other = a.label(), done = a.label();
      if (op == "&&") {
        a.op(Opcode::JumpIfFalse, other);
        check_type(r, emit(a, r, t), t);
        a.op(Opcode::Jump, done).bind(other).op(Opcode::Bool, 0);
      } else {
        a.op(Opcode::JumpIfFalse, other).op(Opcode::Bool, 1).op(Opcode::Jump, done).bind(other);
        check_type(r, emit(a, r, t), t);
      }
      a.bind(done);
      return t;
    }
    struct Op {
      std::string_view text;
      Opcode code;
      bool comparison;
    };
    static constexpr Op kOps[] = {
        {"+", Opcode::Add, false}, {"-", Opcode::Sub, false}, {"*", Opcode::Mul, false},
        {"/", Opcode::Div, false}, {"%", Opcode::Rem, false}, {"++", Opcode::Concat, false},
        {"==", Opcode::Eq, true},  {"!=", Opcode::Ne, true},  {"<", Opcode::Lt, true},
        {"<=", Opcode::Le, true},  {">", Opcode::Gt, true},   {">=", Opcode::Ge, true}};
    for (const Op& o : kOps) {
      if (o.text != op) continue;
      if (o.code == Opcode::Concat) {
        const std::uint32_t t = b_.text_type();
        check_type(l, emit(a, l, t), t);
        check_type(r, emit(a, r, t), t);
        a.op(o.code);
        return t;
      }
      if (o.code == Opcode::Eq || o.code == Opcode::Ne) {
        const std::uint32_t lt = emit(a, l, std::nullopt);
        check_type(r, emit(a, r, lt), lt);
        a.op(o.code);
        return b_.bool_type();
      }
      const std::uint32_t n = b_.number_type();
      check_type(l, emit(a, l, n), n);
      check_type(r, emit(a, r, n), n);
      a.op(o.code);
      return o.comparison ? b_.bool_type() : n;
    }
    fail_at(e.line, e.column, fmt::format("unknown operator \"{}\"", op));
  }

  std::uint32_t load(Assembler& a, const Expr& e) {
    // Every arm and every row encloses the code with a scope entry of its
    // own, named or not, so depths count them all.
    for (std::size_t k = scopes_.size(); k-- > 0;) {
      if (scopes_[k].name.empty() || scopes_[k].name != e.text) continue;
      a.op(scopes_[k].bound ? Opcode::LoadBound : Opcode::LoadItem,
           static_cast<std::uint32_t>(scopes_.size() - 1 - k));
      return scopes_[k].ty;
    }
    for (std::size_t p = 0; p < params_.size(); ++p) {
      if (params_[p].first != e.text) continue;
      a.op(Opcode::LoadParam, static_cast<std::uint32_t>(p));
      return params_[p].second;
    }
    for (std::size_t p = 0; p < fn_params_.size(); ++p) {
      if (fn_params_[p].first != e.text) continue;
      a.op(Opcode::LoadLocal, static_cast<std::uint32_t>(p));
      return fn_params_[p].second;
    }
    auto found = names_.find(e.text);
    if (found == names_.end()) fail_at(e.line, e.column, fmt::format("unknown name \"{}\"", e.text));
    const Named& n = found->second;
    a.op(n.kind == Named::Kind::Slot       ? Opcode::LoadSlot
         : n.kind == Named::Kind::Derive   ? Opcode::LoadDerive
                                           : Opcode::LoadResource,
         n.index);
    return n.ty;
  }

  // ---- Actions and calls ----

  const SourceInfo& source_named(const Token& name, std::uint32_t line) const {
    auto found = sources_.find(name.text);
    if (found == sources_.end()) fail_at(line, name.column, fmt::format("unknown source \"{}\"", name.text));
    return found->second;
  }

  // "(e, ...)" or nothing.
  static std::vector<ExprPtr> arguments(Cursor& c) {
    std::vector<ExprPtr> out;
    if (!c.accept("(")) return out;
    if (!c.is(")")) {
      do {
        out.push_back(c.expression());
      } while (c.accept(","));
    }
    c.expect(")");
    return out;
  }

  // "a: number, b: text)": a parameter list after its "(", through the ")".
  std::vector<std::pair<std::string, std::uint32_t>> parameters(Cursor& c) {
    std::vector<std::pair<std::string, std::uint32_t>> params;
    if (!c.is(")")) {
      do {
        const Token p = c.name("a parameter name");
        for (const auto& [n, t] : params)
          if (n == p.text)
            fail_at(c.line(), p.column, fmt::format("parameter \"{}\" is declared twice", n));
        c.expect(":");
        params.emplace_back(p.text, type(c));
      } while (c.accept(","));
    }
    c.expect(")");
    return params;
  }

  std::size_t action(std::size_t i, Cursor& c) {
    const Token name = c.name("an action name");
    if (!actions_.emplace(name.text, ActionInfo{}).second)
      fail_at(c.line(), name.column, fmt::format("action \"{}\" is declared twice", name.text));
    std::vector<std::pair<std::string, std::uint32_t>> params;
    if (c.accept("(")) params = parameters(c);
    c.end();
    if (params.size() > 0xFFFF) fail_at(c.line(), name.column, "an action takes at most 65535 parameters");
    params_ = params;
    Assembler a;
    std::vector<std::uint32_t> writes;
    auto [first, end] = block(i);
    for (std::size_t j = first; j < end; ++j) {
      if (j + 1 < end && lines_[j + 1].indent > lines_[j].indent)
        fail_at(lines_[j + 1].number, lines_[j + 1].indent + 1, "unexpected indentation");
      Cursor s(lines_[j]);
      if (s.is_name("send")) {
        s.next();
        const Token m = s.name("a mutation name");
        auto mut = mutations_.find(m.text);
        if (mut == mutations_.end())
          fail_at(lines_[j].number, m.column, fmt::format("unknown mutation \"{}\"", m.text));
        const Token target = s.name("the send's target");
        const SourceInfo& src = source_named(target, lines_[j].number);
        std::vector<ExprPtr> args = arguments(s);
        s.end();
        if (args.size() != src.param_types.size())
          fail_at(lines_[j].number, target.column,
                  fmt::format("\"{}\" takes {} arguments", target.text, src.param_types.size()));
        if (args.size() > 0xFFFF)
          fail_at(lines_[j].number, target.column, "a send takes at most 65535 arguments");
        for (std::size_t k = 0; k < args.size(); ++k)
          check_type(*args[k], emit(a, *args[k], src.param_types[k]), src.param_types[k]);
        a.op(Opcode::Send, mut->second.row, b_.str(target.text), static_cast<std::uint32_t>(args.size()));
        const std::uint32_t slot = b_.plan().mutations[mut->second.row].slot;
        if (std::find(writes.begin(), writes.end(), slot) == writes.end()) writes.push_back(slot);
        continue;
      }
      if (s.is_name("refresh")) {
        s.next();
        const Token r = s.name("a resource name");
        auto found = names_.find(r.text);
        if (found == names_.end() || found->second.kind != Named::Kind::Resource)
          fail_at(lines_[j].number, r.column, fmt::format("unknown resource \"{}\"", r.text));
        s.end();
        a.op(Opcode::Refresh, found->second.index);
        continue;
      }
      const Token target = s.name("a slot to write");
      auto found = names_.find(target.text);
      if (found == names_.end() || found->second.kind != Named::Kind::Slot)
        fail_at(lines_[j].number, target.column,
                fmt::format("\"{}\" is not a slot an action can write", target.text));
      s.expect("=");
      ExprPtr e = s.expression();
      s.end();
      check_type(*e, emit(a, *e, found->second.ty), found->second.ty);
      a.op(Opcode::StoreSlot, found->second.index);
      if (std::find(writes.begin(), writes.end(), found->second.index) == writes.end())
        writes.push_back(found->second.index);
    }
    a.op(Opcode::Unit).op(Opcode::Return);
    params_.clear();
    ActionInfo& info = actions_[name.text];
    for (const auto& p : params)
      info.param_types.push_back(p.second);
    info.row = b_.action(name.text, params, writes, b_.code(a.finish()));
    return end;
  }

  // fn name(a: number, b: text): text = expression
  // A function of the plan: its parameters are the first locals of its body.
  // It may call the functions declared before it.
  std::size_t function(std::size_t i, Cursor& c) {
    const Token name = c.name("a function name");
    if (fns_.contains(name.text) || types_.contains(name.text) || builtin_id(name.text))
      fail_at(c.line(), name.column, fmt::format("function \"{}\" is declared twice", name.text));
    FnInfo info;
    info.line = c.line();
    info.column = name.column;
    c.expect("(");
    const std::vector<std::pair<std::string, std::uint32_t>> params = parameters(c);
    c.expect(":");
    info.ty = type(c);
    c.expect("=");
    ExprPtr body = c.expression();
    c.end();
    no_block(i);
    if (params.size() > 0xFFFF) fail_at(c.line(), name.column, "a function takes at most 65535 parameters");
    for (const auto& p : params)
      info.param_types.push_back(p.second);
    fn_params_ = params;
    compiling_fn_ = name.text;
    callees_.clear();
    locals_ = static_cast<std::uint32_t>(params.size());
    const CodeRange code = value_code(*body, info.ty);
    locals_ = 0;
    compiling_fn_.clear();
    fn_params_.clear();
    info.callees = std::move(callees_);
    callees_.clear();
    info.row = b_.fn(static_cast<std::uint16_t>(params.size()), code);
    fn_names_.push_back(name.text);
    fns_[name.text] = std::move(info);
    return i + 1;
  }

  // A call of a plan function: the arguments become locals from the next
  // free one, the function runs over them, and they are dropped again.
  std::uint32_t call_function(Assembler& a, const Expr& e) {
    if (e.text == compiling_fn_)
      fail_at(e.line, e.column,
              fmt::format("a function calls only functions declared before it, not \"{}\"", e.text));
    const FnInfo& fn = fns_.at(e.text);
    if (e.parts.size() != fn.param_types.size())
      fail_at(e.line, e.column, fmt::format("\"{}\" takes {} arguments", e.text, fn.param_types.size()));
    const std::uint32_t base = locals_;
    if (base + e.parts.size() > 0xFFFF) fail_at(e.line, e.column, "too many values held for one call");
    for (std::size_t k = 0; k < e.parts.size(); ++k) {
      const std::uint32_t want = fn.param_types[k];
      check_type(*e.parts[k], emit(a, *e.parts[k], want), want);
      a.op(Opcode::BindLocal);
      ++locals_;
    }
    a.op(Opcode::CallFn, fn.row, base);
    for (std::size_t k = 0; k < e.parts.size(); ++k)
      a.op(Opcode::DropLocal);
    locals_ = base;
    if (compiling_fn_.empty()) reached_.push_back(fn.row);
    else callees_.push_back(fn.row);
    return fn.ty;
  }

  // Every function must be reached from the plan's code, directly or through
  // other functions; one that is not is refused at its declaration.
  void unused_functions() const {
    std::vector<bool> reached(fn_names_.size(), false);
    for (std::uint32_t r : reached_)
      reached[r] = true;
    for (std::size_t r = fn_names_.size(); r-- > 0;) {
      if (!reached[r]) continue;
      for (std::uint32_t callee : fns_.at(fn_names_[r]).callees)
        reached[callee] = true;
    }
    for (std::size_t r = 0; r < fn_names_.size(); ++r) {
      if (reached[r]) continue;
      const FnInfo& fn = fns_.at(fn_names_[r]);
      fail_at(fn.line, fn.column, fmt::format("function \"{}\" is never called", fn_names_[r]));
    }
  }

  // "name" or "name(args)": the action's row and its argument rows.
  std::pair<std::uint32_t, RowRange> call(Cursor& c) {
    const Token name = c.name("an action name");
    const ActionInfo info = action_named(name, c.line());
    std::vector<CodeRange> args;
    if (c.accept("(")) {
      if (!c.is(")")) {
        do {
          const Token& at = c.peek();
          const std::uint32_t column = at.column;
          if (args.size() >= info.param_types.size())
            fail_at(c.line(), column,
                    fmt::format("action \"{}\" takes {} arguments", name.text, info.param_types.size()));
          ExprPtr e = c.expression();
          args.push_back(value_code(*e, info.param_types[args.size()]));
        } while (c.accept(","));
      }
      c.expect(")");
    }
    if (args.size() != info.param_types.size())
      fail_at(c.line(), name.column,
              fmt::format("action \"{}\" takes {} arguments", name.text, info.param_types.size()));
    const auto first = static_cast<std::uint32_t>(b_.plan().args.size());
    for (const CodeRange& code : args)
      b_.add(ArgRow{.expr = code});
    return {info.row, RowRange{first, static_cast<std::uint32_t>(args.size())}};
  }

  // ---- The view tree ----

  std::uint32_t next_position(OptIndex parent, OptIndex arm) {
    const auto key = std::make_pair(parent.value_or(kNoIndex), parent ? kNoIndex : arm.value_or(kNoIndex));
    return positions_[key]++;
  }

  // A node whose kind follows the cursor, with its block.
  // Sites nested deeper than the plan allows are refused at their line.
  static constexpr std::uint32_t kMaxSiteDepth = 256;
  struct SiteDepth {
    SiteDepth(Compiler& c, const Line& line) : c_(c) {
      if (++c_.site_depth_ > kMaxSiteDepth)
        fail_at(line.number, line.indent + 1,
                fmt::format("the view is nested too deeply (at most {} levels)", kMaxSiteDepth));
    }
    ~SiteDepth() { --c_.site_depth_; }
    Compiler& c_;
  };

  std::size_t node(std::size_t i, Cursor& c, OptIndex parent, OptIndex arm) {
    SiteDepth depth(*this, lines_[i]);
    const Token kind_name = c.name("a node kind");
    auto kind = node_kind_named(kind_name.text);
    if (!kind) fail_at(c.line(), kind_name.column, fmt::format("unknown node kind \"{}\"", kind_name.text));
    c.end();
    auto [first, end] = block(i);
    // Bindings and handlers first: they are contiguous ranges of the node.
    // Looks, media rows and a surface come with them, before the children.
    std::vector<BindingRow> bindings;
    std::vector<HandlerRow> handlers;
    struct Extra {
      std::uint8_t state = 0;  // a look's state, or 0 for a media row
      std::uint8_t flags = 0;
      double min_px = 0, max_px = 0;
      std::vector<BindingRow> bindings;
    };
    std::vector<Extra> looks, media;
    OptIndex surface;
    std::size_t j = first;
    for (; j < end; ++j) {
      const Line& line = lines_[j];
      Cursor s(line);
      if (s.is_name("hover") || s.is_name("focus") || s.is_name("media")) {
        Extra extra;
        const Token word = s.next();
        if (word.text == "media") media_bounds(s, extra.flags, extra.min_px, extra.max_px);
        else extra.state = word.text == "hover" ? 1 : 2;
        s.end();
        auto [bfirst, bend] = block(j);
        if (bfirst == bend)
          fail_at(line.number, word.column, fmt::format("\"{}\" needs style lines under it", word.text));
        for (std::size_t k = bfirst; k < bend; ++k) {
          if (k + 1 < bend && lines_[k + 1].indent > lines_[k].indent)
            fail_at(lines_[k + 1].number, lines_[k + 1].indent + 1, "unexpected indentation");
          Cursor b(lines_[k]);
          if (!b.is_name("style"))
            b.error(fmt::format("expected \"style\", found {}", b.describe()));
          b.next();
          extra.bindings.push_back(binding_line(b, lines_[k], "style", extra.bindings));
        }
        if (extra.state != 0) {
          for (const Extra& other : looks)
            if (other.state == extra.state)
              fail_at(line.number, word.column, fmt::format("\"{}\" is given twice", word.text));
          looks.push_back(std::move(extra));
        } else {
          media.push_back(std::move(extra));
        }
        j = bend - 1;
        continue;
      }
      if (!s.is_name("prop") && !s.is_name("style") && !s.is_name("on") && !s.is_name("surface")) break;
      if (j + 1 < end && lines_[j + 1].indent > line.indent)
        fail_at(lines_[j + 1].number, lines_[j + 1].indent + 1, "unexpected indentation");
      const Token word_token = s.next();
      const std::string word = word_token.text;
      if (word == "on") {
        const Token ev = s.name("an event name");
        auto event = event_kind_named(ev.text);
        if (!event) fail_at(line.number, ev.column, fmt::format("unknown event \"{}\"", ev.text));
        s.expect("->");
        auto [act, args] = call(s);
        s.end();
        handlers.push_back(HandlerRow{.event = *event, .action = act, .args = args});
        continue;
      }
      if (word == "surface") {
        if (surface) fail_at(line.number, word_token.column, "a node hosts one surface");
        surface = surface_line(s);
        continue;
      }
      bindings.push_back(binding_line(s, line, word, bindings));
    }
    const auto first_binding = static_cast<std::uint32_t>(b_.plan().bindings.size());
    for (const BindingRow& row : bindings)
      b_.add(row);
    const auto first_handler = static_cast<std::uint32_t>(b_.plan().handlers.size());
    for (const HandlerRow& row : handlers)
      b_.add(row);
    const std::uint32_t n = b_.add(NodeRow{
        .kind = static_cast<std::uint8_t>(*kind),
        .parent = parent,
        .arm = arm,
        .position = next_position(parent, arm),
        .bindings = {first_binding, static_cast<std::uint32_t>(bindings.size())},
        .handlers = {first_handler, static_cast<std::uint32_t>(handlers.size())},
        .surface = surface});
    // Look rows go in (node, state) order: hover before focus.
    std::sort(looks.begin(), looks.end(), [](const Extra& a, const Extra& b) { return a.state < b.state; });
    auto add_bindings = [&](const std::vector<BindingRow>& rows) {
      const auto from = static_cast<std::uint32_t>(b_.plan().bindings.size());
      for (const BindingRow& row : rows)
        b_.add(row);
      return RowRange{from, static_cast<std::uint32_t>(rows.size())};
    };
    for (const Extra& look : looks)
      b_.add(LookRow{.node = n, .state = look.state, .bindings = add_bindings(look.bindings)});
    for (const Extra& m : media)
      b_.add(MediaRow{.node = n,
                      .flags = m.flags,
                      .min_px = m.min_px,
                      .max_px = m.max_px,
                      .bindings = add_bindings(m.bindings)});
    children(j, end, n, arm);
    return end;
  }

  // "prop name = e" or "style name = e" after its first word: one binding,
  // refused when `others` already bind the same property.
  BindingRow binding_line(Cursor& s, const Line& line, std::string_view word,
                          const std::vector<BindingRow>& others) {
    const Token prop = s.name(word == "prop" ? "a node attribute name" : "a style property name");
    s.expect("=");
    ExprPtr e = s.expression();
    s.end();
    BindingRow binding;
    if (word == "prop") {
      auto key = attribute_key_named(prop.text);
      if (!key) fail_at(line.number, prop.column, fmt::format("unknown node attribute \"{}\"", prop.text));
      using kernel::attributes::AttributeKind;
      const auto akind = kernel::attributes::attribute_kind(*key);
      const std::uint32_t want = akind == AttributeKind::Str    ? b_.text_type()
                                 : akind == AttributeKind::Bool ? b_.bool_type()
                                                                : b_.number_type();
      binding = BindingRow{.kind = 0, .property = *key, .expr = value_code(*e, want)};
    } else {
      auto id = kernel::style::property_by_name(prop.text);
      if (!id) fail_at(line.number, prop.column, fmt::format("unknown style property \"{}\"", prop.text));
      binding = BindingRow{.kind = 1, .property = *id, .expr = value_code(*e, std::nullopt)};
    }
    for (const BindingRow& other : others)
      if (other.kind == binding.kind && other.property == binding.property)
        fail_at(line.number, prop.column, fmt::format("\"{}\" is bound twice", prop.text));
    return binding;
  }

  // "media >= 600 < 900": one or two bounds in pixels, ">" or ">=" for the
  // least width and "<" or "<=" for the most.
  static void media_bounds(Cursor& s, std::uint8_t& flags, double& min_px, double& max_px) {
    const std::uint32_t column = s.peek().column;
    for (int k = 0; k < 2 && s.peek().kind == Tok::Punct; ++k) {
      const Token op = s.next();
      const bool lower = op.text == ">" || op.text == ">=";
      if (!lower && op.text != "<" && op.text != "<=")
        fail_at(s.line(), op.column, fmt::format("expected a bound (>, >=, < or <=), found \"{}\"", op.text));
      const std::uint8_t present = lower ? 1 : 4;
      if (flags & present) fail_at(s.line(), op.column, "a media row has one bound of each side");
      const Token& px = s.number("a width in pixels");
      flags |= present;
      if (op.text.size() == 2) flags |= present << 1;
      (lower ? min_px : max_px) = px.number;
    }
    if (flags == 0) fail_at(s.line(), column, fmt::format("expected a bound, found {}", s.describe()));
    if ((flags & 5) == 5 && (min_px > max_px || (min_px == max_px && flags != 15)))
      fail_at(s.line(), column, "the media row's range is empty");
    if ((flags & 4) && max_px == 0 && !(flags & 8))
      fail_at(s.line(), column, "the media row's range is empty");
  }

  // "surface name(a = e, b = theme \"token\")" or "surface name(e, ...)":
  // the surface the node hosts, its arguments all named or all in order.
  std::uint32_t surface_line(Cursor& s) {
    const Token name = s.name("a surface name");
    std::vector<SurfaceArgRow> args;
    bool named = false;
    if (s.accept("(")) {
      if (!s.is(")")) {
        do {
          const Token& at = s.peek();
          const std::uint32_t column = at.column;
          SurfaceArgRow arg;
          // A name followed by "=" names the argument.
          if (at.kind == Tok::Name && s.is_followed_by("=")) {
            const Token arg_name = s.next();
            s.expect("=");
            if (!args.empty() && !named)
              fail_at(s.line(), column, "a surface's arguments are all named or none is");
            for (const SurfaceArgRow& other : args)
              if (b_.plan().strings.get(other.name) == std::optional<std::string_view>(arg_name.text))
                fail_at(s.line(), column, fmt::format("argument \"{}\" is given twice", arg_name.text));
            named = true;
            arg.name = b_.str(arg_name.text);
          } else if (named) {
            fail_at(s.line(), column, "a surface's arguments are all named or none is");
          }
          if (s.is_name("theme")) {
            // A theme token's colour: its name as the value, the token's row
            // beside it.
            s.next();
            const Token token = s.string("a theme token name");
            auto found = token_rows_.find(token.text);
            if (found == token_rows_.end())
              fail_at(s.line(), token.column, fmt::format("unknown theme token \"{}\"", token.text));
            arg.color = found->second;
            arg.ty = b_.text_type();
            arg.expr = b_.code(Assembler().op(Opcode::Str, b_.str(token.text)).op(Opcode::Return).finish());
          } else {
            ExprPtr e = s.expression();
            Assembler a;
            const std::uint32_t t = emit(a, *e, std::nullopt);
            a.op(Opcode::Return);
            arg.expr = b_.code(a.finish());
            arg.ty = t;
          }
          args.push_back(arg);
        } while (s.accept(","));
      }
      s.expect(")");
    }
    s.end();
    const auto first = static_cast<std::uint32_t>(b_.plan().surface_args.size());
    for (const SurfaceArgRow& arg : args)
      b_.add(arg);
    return b_.add(SurfaceRow{.mode = static_cast<std::uint8_t>(!args.empty() && !named ? 1 : 0),
                             .name = b_.str(name.text),
                             .args = {first, static_cast<std::uint32_t>(args.size())}});
  }

  // The sites of lines [j, end) under node `parent` (or directly in `arm`).
  void children(std::size_t j, std::size_t end, OptIndex parent, OptIndex arm) {
    while (j < end) {
      const Line& line = lines_[j];
      Cursor s(line);
      if (s.is_name("prop") || s.is_name("style") || s.is_name("on") || s.is_name("hover") ||
          s.is_name("focus") || s.is_name("media") || s.is_name("surface"))
        fail_at(line.number, s.peek().column,
                parent ? "bindings and handlers come before the node's children"
                       : "a region's arm holds nodes, not bindings");
      if (!parent && arm && s.is_name("timer")) {
        s.next();
        j = timer(j, s, arm);
      } else if (!parent && arm && (s.is_name("slot") || s.is_name("action"))) {
        // The arm's own state, and actions that may write it.
        const OptIndex outer = state_owner_;
        state_owner_ = arm;
        j = declaration(j);
        state_owner_ = outer;
      } else if (s.is_name("when")) {
        j = when(j, s, parent, arm);
      } else if (s.is_name("match")) {
        j = match(j, s, parent, arm);
      } else if (s.is_name("each")) {
        j = each(j, s, parent, arm);
      } else if (s.is_name("else")) {
        fail_at(line.number, s.peek().column, "\"else\" without \"when\" or \"match\"");
      } else {
        j = node(j, s, parent, arm);
      }
    }
  }

  std::size_t when(std::size_t i, Cursor& c, OptIndex parent, OptIndex arm) {
    SiteDepth depth(*this, lines_[i]);
    c.next();
    ExprPtr e = c.expression();
    c.end();
    const CodeRange subject = value_code(*e, b_.bool_type());
    const std::uint32_t first_arm = add_region(RegionKind::When, parent, arm, subject, subject, 2);
    return arms(i, first_arm, Scope{});
  }

  // A region at the next position under `parent` or `arm`, with its
  // `arm_count` arms; the first arm's row.
  std::uint32_t add_region(RegionKind kind, OptIndex parent, OptIndex arm, CodeRange subject, CodeRange key,
                           std::uint32_t arm_count) {
    const std::uint32_t position = next_position(parent, arm);
    const auto first_arm = static_cast<std::uint32_t>(b_.plan().arms.size());
    const std::uint32_t region = b_.add(RegionRow{.kind = kind,
                                                  .parent = parent,
                                                  .arm = arm,
                                                  .position = position,
                                                  .subject = subject,
                                                  .key = key,
                                                  .arms = {first_arm, arm_count}});
    for (std::uint32_t k = 0; k < arm_count; ++k)
      b_.add(ArmRow{.region = region});
    return first_arm;
  }

  // A region's subject: the code of `e`, whose type must be of `kind`
  // ("\"match\" needs an option, found ..."); its type and its code.
  std::pair<std::uint32_t, CodeRange> region_subject(const Expr& e, TypeKind kind, std::string_view word,
                                                     std::string_view needs) {
    Assembler a;
    const std::uint32_t t = emit(a, e, std::nullopt);
    if (row(t).kind != kind)
      fail_at(e.line, e.column, fmt::format("\"{}\" needs {}, found {}", word, needs, type_name(t)));
    a.op(Opcode::Return);
    return {t, b_.code(a.finish())};
  }

  // The two arms of a when or match region opened at line `i`: its block,
  // then an "else" block at the same indentation if one follows. `first`
  // is what the first arm's code sees of its scope entry.
  std::size_t arms(std::size_t i, std::uint32_t first_arm, Scope first) {
    auto [begin, end] = block(i);
    scopes_.push_back(std::move(first));
    arm_children(begin, end, first_arm);
    scopes_.pop_back();
    if (end < lines_.size() && lines_[end].indent == lines_[i].indent) {
      Cursor other(lines_[end]);
      if (other.is_name("else")) {
        other.next();
        other.end();
        auto [efirst, eend] = block(end);
        scopes_.push_back(Scope{});
        arm_children(efirst, eend, first_arm + 1);
        scopes_.pop_back();
        return eend;
      }
    }
    return end;
  }

  // An arm's sites; the names its own state declares end with it.
  void arm_children(std::size_t first, std::size_t end, std::uint32_t arm) {
    auto names = names_;
    auto declared = declared_;
    auto actions = actions_;
    children(first, end, std::nullopt, arm);
    names_ = std::move(names);
    declared_ = std::move(declared);
    actions_ = std::move(actions);
  }

  // "match e as name": the first arm while the option `e` holds a value,
  // bound to `name`; the "else" arm while it is empty.
  std::size_t match(std::size_t i, Cursor& c, OptIndex parent, OptIndex arm) {
    SiteDepth depth(*this, lines_[i]);
    c.next();
    ExprPtr e = c.expression();
    c.expect_keyword("as");
    const Token name = c.name("a name for the value");
    c.end();
    const auto [t, subject] = region_subject(*e, TypeKind::Option, "match", "an option");
    const std::uint32_t first_arm = add_region(RegionKind::Match, parent, arm, subject, subject, 2);
    return arms(i, first_arm, Scope{name.text, *row(t).elem, true});
  }

  std::size_t each(std::size_t i, Cursor& c, OptIndex parent, OptIndex arm) {
    SiteDepth depth(*this, lines_[i]);
    c.next();
    ExprPtr e = c.expression();
    c.expect_keyword("as");
    const Token item = c.name("a name for the item");
    ExprPtr key_expr;
    if (c.is_name("key")) {
      c.next();
      key_expr = c.expression();
    }
    c.end();
    const auto [t, subject] = region_subject(*e, TypeKind::List, "each", "a list");
    scopes_.push_back(Scope{item.text, *row(t).elem, false});
    // A row's key is a text, a number or a bool: the one written after
    // "key", else a record item's "id" field, else a plain item itself,
    // else the row's position.
    CodeRange key;
    if (key_expr) {
      Assembler k;
      const std::uint32_t kt = emit(k, *key_expr, std::nullopt);
      const TypeKind kk = row(kt).kind;
      if (kk != TypeKind::Text && kk != TypeKind::Number && kk != TypeKind::Bool)
        fail_at(key_expr->line, key_expr->column,
                fmt::format("a row's key is a text, a number or a bool, not {}", type_name(kt)));
      k.op(Opcode::Return);
      key = b_.code(k.finish());
    } else {
      key = default_key(*row(t).elem);
    }
    const std::uint32_t first_arm = add_region(RegionKind::Each, parent, arm, subject, key, 1);
    auto [first, end] = block(i);
    arm_children(first, end, first_arm);
    scopes_.pop_back();
    return end;
  }

  // family "Inter"                a font family and its faces, one a line:
  //   face "fonts/Inter.ttf" weight 100 900 [stretch 50 200] [italic]
  std::size_t family(std::size_t i, Cursor& c) {
    const Token name = c.string("a family name");
    c.end();
    if (name.text.empty() || generic_font_family(name.text) != kNotGenericFamily)
      fail_at(c.line(), name.column, fmt::format("\"{}\" is not a family's own name", name.text));
    if (families_.contains(name.text))
      fail_at(c.line(), name.column, fmt::format("font family \"{}\" is declared twice", name.text));
    auto [first, end] = block(i);
    if (first == end) fail_at(c.line(), name.column, "a font family needs at least one face");
    std::vector<FaceRow> faces;
    for (std::size_t j = first; j < end; ++j) {
      if (j + 1 < end && lines_[j + 1].indent > lines_[j].indent)
        fail_at(lines_[j + 1].number, lines_[j + 1].indent + 1, "unexpected indentation");
      Cursor f(lines_[j]);
      f.expect_keyword("face");
      const Token source = f.string("the face's font file");
      if (!is_safe_relative_path(source.text))
        fail_at(lines_[j].number, source.column, "a face's file is a relative path inside the app");
      FaceRow face{.source = b_.str(source.text), .stretch_min = 100, .stretch_max = 100};
      f.expect_keyword("weight");
      const auto pair = [&](std::uint16_t lo_limit, std::uint16_t hi_limit, std::string_view what,
                            std::uint16_t& lo, std::uint16_t& hi) {
        const Token& a = f.number(what);
        const Token& b = f.number(what);
        if (!a.whole || !b.whole || *a.whole < lo_limit || *b.whole > hi_limit || *a.whole > *b.whole)
          fail_at(lines_[j].number, a.column,
                  fmt::format("a face's {} is a range from {} to {}", what, lo_limit, hi_limit));
        lo = static_cast<std::uint16_t>(*a.whole);
        hi = static_cast<std::uint16_t>(*b.whole);
      };
      pair(1, 1000, "weight", face.weight_min, face.weight_max);
      if (f.is_name("stretch")) {
        f.next();
        pair(1, 0xFFFF, "stretch", face.stretch_min, face.stretch_max);
      }
      if (f.is_name("italic")) {
        f.next();
        face.italic = true;
      }
      f.end();
      for (const FaceRow& other : faces)
        if (other.weight_min == face.weight_min && other.weight_max == face.weight_max &&
            other.stretch_min == face.stretch_min && other.stretch_max == face.stretch_max &&
            other.italic == face.italic)
          fail_at(lines_[j].number, source.column, "the family has a face of these weights and stretches already");
      faces.push_back(face);
    }
    const auto from = static_cast<std::uint32_t>(b_.plan().faces.size());
    for (const FaceRow& face : faces)
      b_.add(face);
    families_[name.text] = b_.add(FamilyRow{.name = b_.str(name.text),
                                            .faces = {from, static_cast<std::uint32_t>(faces.size())}});
    return end;
  }

  // "locale slot name" or "locale format name" after its first word: the
  // plan's one `which` ("locale" or "format") slot, a text slot that is
  // neither late nor persisted; the format's is not the locale's.
  std::uint32_t locale_text_slot(std::size_t i, Cursor& c, const Token& word, std::string_view which) {
    const Line& line = lines_[i];
    const bool format = which == "format";
    c.next();
    const Token name = c.name(fmt::format("the {}'s slot", which));
    c.end();
    no_block(i);
    if (format ? bool(b_.plan().format) : bool(b_.plan().locale))
      fail_at(line.number, word.column, fmt::format("the plan has one {} slot", which));
    auto found = names_.find(name.text);
    if (found == names_.end() || found->second.kind != Named::Kind::Slot)
      fail_at(line.number, name.column, fmt::format("\"{}\" is not a slot", name.text));
    if (row(found->second.ty).kind != TypeKind::Text)
      fail_at(line.number, name.column, fmt::format("the {}'s slot holds a text", which));
    if (format && b_.plan().locale == OptIndex{found->second.index})
      fail_at(line.number, name.column, "the format's slot is not the locale's");
    const SlotRow& slot = b_.plan().slots[found->second.index];
    if (slot.late || slot.persist != 0)
      fail_at(line.number, name.column, fmt::format("the {}'s slot is neither late nor persisted", which));
    return found->second.index;
  }

  // locale slot lang            the slot that holds the current locale
  // locale "en" [rtl]           a locale and its texts, one a line:
  //   "greeting" = "Hello {$name}"
  std::size_t locale(std::size_t i, Cursor& c, const Token& word) {
    const Line& line = lines_[i];
    if (c.is_name("format")) {
      // locale format f: the text slot of the number and date format
      b_.set_format(locale_text_slot(i, c, word, "format"));
      return i + 1;
    }
    if (c.is_name("slot")) {
      b_.set_locale(locale_text_slot(i, c, word, "locale"));
      return i + 1;
    }
    const Token name = c.string("a locale tag");
    LocaleRow r{.name = b_.str(name.text)};
    if (c.is_name("rtl")) {
      c.next();
      r.rtl = true;
    }
    if (c.is_name("format")) {
      c.next();
      const Token f = c.string("the locale's format");
      if (!b_.plan().format) fail_at(line.number, f.column, "a locale's format needs the format's slot first");
      r.format = b_.str(f.text);
    } else if (b_.plan().format) {
      fail_at(line.number, name.column, "with a format slot, every locale names its format");
    }
    c.end();
    if (!b_.plan().locale)
      fail_at(line.number, word.column, "a locale comes after the locale's slot (\"locale slot name\")");
    if (name.text.empty()) fail_at(line.number, name.column, "a locale's tag is not empty");
    const auto lower = [](std::string t) {
      for (char& ch : t)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      return t;
    };
    for (const LocaleRow& other : b_.plan().locales)
      if (lower(std::string(b_.plan().strings.get(other.name).value_or(""))) == lower(name.text))
        fail_at(line.number, name.column, fmt::format("locale \"{}\" is declared twice", name.text));
    auto [first, end] = block(i);
    std::map<std::string, std::string> texts;  // in byte order of their keys
    for (std::size_t j = first; j < end; ++j) {
      if (j + 1 < end && lines_[j + 1].indent > lines_[j].indent)
        fail_at(lines_[j + 1].number, lines_[j + 1].indent + 1, "unexpected indentation");
      Cursor t(lines_[j]);
      const Token key = t.string("a text's key");
      t.expect("=");
      const Token text = t.string("the text");
      t.end();
      if (!is_valid_message(text.text))
        fail_at(lines_[j].number, text.column,
                "not a valid message: placeholders are {name} or {$name}, and \\ escapes \\, { and }");
      if (!texts.emplace(key.text, text.text).second)
        fail_at(lines_[j].number, key.column, fmt::format("text \"{}\" is given twice", key.text));
    }
    const auto from = static_cast<std::uint32_t>(b_.plan().texts.size());
    for (const auto& [key, text] : texts)
      b_.add(TextRow{.key = b_.str(key), .text = b_.str(text)});
    r.texts = {from, static_cast<std::uint32_t>(texts.size())};
    b_.add(r);
    return end;
  }

  CodeRange default_key(std::uint32_t item) {
    const auto plain = [&](std::uint32_t t) {
      const TypeKind k = row(t).kind;
      return k == TypeKind::Text || k == TypeKind::Number || k == TypeKind::Bool;
    };
    if (plain(item)) return b_.code(Assembler().op(Opcode::LoadItem, 0).op(Opcode::Return).finish());
    const TypeRow& r = row(item);
    if (r.kind == TypeKind::Record) {
      for (std::uint32_t f = 0; f < r.fields.count; ++f) {
        const FieldRow& field = b_.plan().fields[r.fields.first + f];
        if (b_.plan().strings.get(field.name) == std::optional<std::string_view>("id") && plain(field.ty))
          return b_.code(
              Assembler().op(Opcode::LoadItem, 0).op(Opcode::Field, f).op(Opcode::Return).finish());
      }
    }
    return b_.code(Assembler().op(Opcode::LoadIndex, 0).op(Opcode::Return).finish());
  }

  std::vector<Line> lines_;
  PlanBuilder b_;
  bool root_ = false;
  std::uint32_t site_depth_ = 0;
  std::map<std::string, bool, std::less<>> declared_, tokens_, keyframes_, icons_;
  bool notfound_ = false;
  std::map<std::string, std::uint32_t, std::less<>> types_;
  std::map<std::string, Named, std::less<>> names_;
  std::map<std::string, ActionInfo, std::less<>> actions_;
  std::map<std::string, FnInfo, std::less<>> fns_;
  std::map<std::string, std::uint32_t, std::less<>> token_rows_, route_rows_, families_;
  std::vector<std::string> fn_names_;  // by row
  std::string compiling_fn_;           // the function whose body is being compiled
  std::vector<std::uint32_t> callees_, reached_;
  std::uint32_t locals_ = 0;           // locals bound by the code being compiled
  OptIndex state_owner_;               // the arm whose own state is being declared
  std::map<std::string, SourceInfo, std::less<>> sources_;
  std::map<std::string, MutationInfo, std::less<>> mutations_;
  std::map<std::uint32_t, std::uint32_t> options_, lists_;
  std::vector<Scope> scopes_;
  std::vector<std::pair<std::string, std::uint32_t>> params_, fn_params_;
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> positions_;
};

}  // namespace

std::string format_error(std::string_view file, const CompileError& error) {
  return fmt::format("{}:{}:{}: {}", error.file.empty() ? file : std::string_view(error.file), error.line,
                     error.column, error.message);
}

namespace {

std::string_view str_of(const Plan& p, StrId id) {
  return p.strings.get(id).value_or("?");
}

void code_lines(std::string& out, const Plan& p, std::string_view label, CodeRange range) {
  out += fmt::format("    {}:\n", label);
  const auto bytes = p.code.bytes().subspan(range.start, range.length);
  std::string text = testing::disassemble(bytes);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string_view line = std::string_view(text).substr(start, end - start);
    out += fmt::format("      {}", line);
    // Texts are shown beside their string ids.
    const std::string_view op = line.substr(std::min(line.find_first_not_of(' '), line.size()));
    if (op.starts_with("Str ")) {
      std::uint32_t id = 0;
      const auto digits = op.substr(4);
      if (std::from_chars(digits.data(), digits.data() + digits.size(), id).ec == std::errc())
        out += fmt::format("  # \"{}\"", str_of(p, id));
    }
    if (op.starts_with("Call ")) {
      std::uint32_t id = 0;
      const auto digits = op.substr(5);
      if (std::from_chars(digits.data(), digits.data() + digits.size(), id).ec == std::errc() &&
          id < kBuiltinCount)
        out += fmt::format("  # {}", builtin_name(static_cast<std::uint8_t>(id)));
    }
    out += "\n";
    start = end + 1;
  }
}

std::string opt_text(OptIndex i) {
  return i ? fmt::format("{}", *i) : std::string("-");
}

}  // namespace

std::string describe_plan(const Plan& p) {
  std::string out;
  out += fmt::format("app \"{}\" surface \"{}\" lang \"{}\" schema {:#x}\n", p.app_id, p.surface,
                     p.lang, p.kernel_schema);
  out += fmt::format("strings {} code {} bytes\n", p.strings.size(), p.code.bytes().size());
  if (p.router) out += fmt::format("router slot {}\n", *p.router);
  if (p.plan_stamp != 0) out += fmt::format("stamp {:#x}\n", p.plan_stamp);
  if (!p.routes_external.empty() || p.routes_external_fallback)
    out += fmt::format("external \"{}\" fallback {}\n", p.routes_external, opt_text(p.routes_external_fallback));
  if (p.format) out += fmt::format("format slot {}\n", *p.format);
  for (std::uint32_t t = 0; t < p.types.size(); ++t) {
    const TypeRow& r = p.types[t];
    out += fmt::format("type {} kind {} name \"{}\" elem {}", t, static_cast<int>(r.kind),
                       str_of(p, r.name), opt_text(r.elem));
    for (std::uint32_t f = r.fields.first; f < r.fields.first + r.fields.count; ++f)
      out += fmt::format(" {}:{}", str_of(p, p.fields[f].name), p.fields[f].ty);
    out += "\n";
  }
  for (std::uint32_t s = 0; s < p.slots.size(); ++s) {
    out += fmt::format("slot {} \"{}\" type {}{}{}{}\n", s, str_of(p, p.slots[s].name), p.slots[s].ty,
                       p.slots[s].owner ? fmt::format(" in arm {}", *p.slots[s].owner) : "",
                       p.slots[s].late ? " late" : "",
                       p.slots[s].persist ? fmt::format(" persist {}", p.slots[s].persist) : "");
    code_lines(out, p, "init", p.slots[s].init);
  }
  for (std::uint32_t d = 0; d < p.derives.size(); ++d) {
    out += fmt::format("derive {} \"{}\" type {}{}{}\n", d, str_of(p, p.derives[d].name), p.derives[d].ty,
                       p.derives[d].unsettled ? " unsettled" : "", p.derives[d].cached ? " cached" : "");
    code_lines(out, p, "body", p.derives[d].body);
  }
  auto args = [&](RowRange range) {
    for (std::uint32_t i = range.first; i < range.first + range.count; ++i)
      code_lines(out, p, fmt::format("arg {}", i - range.first), p.args[i].expr);
  };
  for (std::uint32_t s = 0; s < p.sources.size(); ++s) {
    const SourceRow& r = p.sources[s];
    out += fmt::format("source {} \"{}\" type {} params", s, str_of(p, r.name), r.ty);
    for (std::uint32_t i = r.params.first; i < r.params.first + r.params.count; ++i)
      out += fmt::format(" {}", p.source_params[i].ty);
    out += "\n";
  }
  auto data_text = [&](DataRange range) -> std::string {
    if (range.length == 0) return "-";
    std::string hex;
    for (std::uint8_t byte : p.data.bytes().subspan(range.start, range.length))
      hex += fmt::format("{:02x}", byte);
    return hex;
  };
  for (std::uint32_t r = 0; r < p.resources.size(); ++r) {
    const ResourceRow& row = p.resources[r];
    out += fmt::format(
        "resource {} \"{}\" from \"{}\" type {} context {} initial {} initial_args {} placeholder {}{}{}{}{}\n", r,
        str_of(p, row.name), str_of(p, row.source), row.ty, row.context, data_text(row.initial),
        data_text(row.initial_args), data_text(row.placeholder_value),
        row.placeholder ? fmt::format(" standing in {}", *row.placeholder) : "", row.reader ? " reader" : "",
        row.transient ? " transient" : "", row.keep ? " keep" : "");
    args(row.args);
  }
  for (std::uint32_t m = 0; m < p.mutations.size(); ++m) {
    const MutationRow& row = p.mutations[m];
    out += fmt::format("mutation {} \"{}\" slot {} type {} refreshes", m, str_of(p, row.name), row.slot,
                       row.ty);
    for (std::uint32_t i = row.refreshes.first; i < row.refreshes.first + row.refreshes.count; ++i)
      out += fmt::format(" {}", p.mutation_refreshes[i].resource);
    if (row.mode != 0) out += fmt::format(" mode {}", row.mode);
    if (row.then) out += fmt::format(" then {}{}", *row.then, row.then_reply ? " reply" : "");
    out += "\n";
    args(row.then_args);
  }
  for (const FetchRow& r : p.fetches) {
    out += fmt::format("fetch source {} \"{}\" \"{}\" origin \"{}\" body \"{}\" document \"{}\" pointer \"{}\"", r.source,
                       str_of(p, r.method), str_of(p, r.url), str_of(p, r.origin), str_of(p, r.body),
                       str_of(p, r.document), str_of(p, r.pointer));
    for (std::uint32_t i = r.params.first; i < r.params.first + r.params.count; ++i)
      out += fmt::format(" param \"{}\" \"{}\"", str_of(p, p.fetch_parts[i].name), str_of(p, p.fetch_parts[i].value));
    for (std::uint32_t i = r.headers.first; i < r.headers.first + r.headers.count; ++i)
      out += fmt::format(" header \"{}\" \"{}\"", str_of(p, p.fetch_parts[i].name), str_of(p, p.fetch_parts[i].value));
    out += "\n";
  }
  for (const ModuleRow& r : p.modules)
    out += fmt::format("module source {} \"{}\" \"{}\" \"{}\"{}{} request \"{}\" sync \"{}\" substitute \"{}\"\n",
                       r.source, str_of(p, r.extension), str_of(p, r.package), str_of(p, r.declared),
                       r.send ? " send" : "", r.live ? " live" : "", str_of(p, r.request), str_of(p, r.sync),
                       str_of(p, r.substitute));
  for (const ModuleEventRow& r : p.module_events)
    out += fmt::format("moduleevent \"{}\" \"{}\" \"{}\" action {} raised \"{}\"\n", str_of(p, r.extension),
                       str_of(p, r.package), str_of(p, r.declared), r.action, str_of(p, r.raised));
  for (const ToolRow& r : p.tools)
    out += fmt::format("tool \"{}\" action {} \"{}\" consequence \"{}\"{}{}{} returns {} fails {} available {} face \"{}\"\n",
                       str_of(p, r.name), r.action, str_of(p, r.description), str_of(p, r.consequence),
                       r.additive ? " additive" : "", r.idempotent ? " idempotent" : "", r.closed ? " closed" : "",
                       opt_text(r.returns), opt_text(r.fails), opt_text(r.available), str_of(p, r.face));
  for (std::uint32_t a = 0; a < p.actions.size(); ++a) {
    const ActionRow& r = p.actions[a];
    out += fmt::format("action {} \"{}\"", a, str_of(p, r.name));
    for (std::uint32_t i = r.params.first; i < r.params.first + r.params.count; ++i)
      out += fmt::format(" param {}:{}", str_of(p, p.params[i].name), p.params[i].ty);
    for (std::uint32_t i = r.writes.first; i < r.writes.first + r.writes.count; ++i)
      out += fmt::format(" writes {}", p.writes[i].slot);
    out += "\n";
    code_lines(out, p, "body", r.body);
  }
  for (std::uint32_t t = 0; t < p.timers.size(); ++t) {
    const TimerRow& r = p.timers[t];
    out += fmt::format("timer {} \"{}\"{} every {}{}{}{}{}{}{} action {}\n", t, str_of(p, r.name),
                       r.owner ? fmt::format(" in arm {}", *r.owner) : "", r.interval,
                       r.once ? " once" : "", r.frame ? " frame" : "", r.change ? " change" : "",
                       r.gated ? " gated" : "", r.keyed ? " keyed" : "", r.computed_delay ? " delayed" : "",
                       r.action);
    if (r.gated) code_lines(out, p, "gate", r.gate);
    if (r.keyed) code_lines(out, p, "key", r.key);
    if (r.computed_delay) code_lines(out, p, "delay", r.delay);
    args(r.args);
  }
  for (std::uint32_t f = 0; f < p.fns.size(); ++f) {
    out += fmt::format("fn {} arity {}\n", f, p.fns[f].arity);
    code_lines(out, p, "body", p.fns[f].body);
  }
  for (const RouteRow& r : p.routes)
    out += fmt::format("route \"{}\" \"{}\"{}{}{}{}{}{}{}{}\n", str_of(p, r.name), str_of(p, r.pattern),
                       r.parent ? fmt::format(" parent {}", *r.parent) : "", r.tab ? " tab" : "",
                       r.notfound ? " notfound" : "", r.paint ? " paint" : "", r.external ? " external" : "",
                       r.external_fallback ? fmt::format(" fallback {}", *r.external_fallback) : "",
                       r.render ? fmt::format(" render {}", r.render) : "",
                       r.activate ? fmt::format(" activate {}", r.activate) : "");
  for (const KeyframeRow& r : p.keyframes)
    out += fmt::format("keyframes \"{}\" \"{}\"\n", str_of(p, r.name), str_of(p, r.css));
  for (const IconRow& r : p.icons)
    out += fmt::format("icon \"{}\" \"{}\" \"{}\" \"{}\" \"{}\"\n", str_of(p, r.name), str_of(p, r.sf),
                       str_of(p, r.view_box), str_of(p, r.path), str_of(p, r.svg));
  for (const FamilyRow& f : p.families) {
    out += fmt::format("family \"{}\"\n", str_of(p, f.name));
    for (std::uint32_t i = f.faces.first; i < f.faces.first + f.faces.count; ++i) {
      const FaceRow& face = p.faces[i];
      out += fmt::format("    face \"{}\" weight {} {} stretch {} {}{}\n", str_of(p, face.source), face.weight_min,
                         face.weight_max, face.stretch_min, face.stretch_max, face.italic ? " italic" : "");
    }
  }
  // The eight generic stacks every plan has are left out.
  for (std::uint32_t st = 8; st < p.stacks.size(); ++st) {
    out += fmt::format("stack {}", st);
    const RowRange m = p.stacks[st].members;
    for (std::uint32_t i = m.first; i < m.first + m.count; ++i) {
      const StackMemberRow& member = p.stack_members[i];
      out += member.family ? fmt::format(" family {}", *member.family)
                           : fmt::format(" generic {}", static_cast<int>(member.kind));
    }
    out += "\n";
  }
  if (p.locale) out += fmt::format("locale slot {}\n", *p.locale);
  for (const LocaleRow& r : p.locales) {
    out += fmt::format("locale \"{}\"{}{}\n", str_of(p, r.name), r.rtl ? " rtl" : "",
                       r.format != 0 ? fmt::format(" format \"{}\"", str_of(p, r.format)) : "");
    for (std::uint32_t t = r.texts.first; t < r.texts.first + r.texts.count; ++t)
      out += fmt::format("    \"{}\" = \"{}\"\n", str_of(p, p.texts[t].key), str_of(p, p.texts[t].text));
  }
  for (const ProfileRow& r : p.profiles)
    out += fmt::format("profile \"{}\" \"{}\" \"{}\"\n", str_of(p, r.name), str_of(p, r.src), str_of(p, r.intent));
  for (const SoundRow& r : p.sounds)
    out += fmt::format("sound \"{}\" \"{}\"\n", str_of(p, r.src), str_of(p, r.digest));
  for (const AxisRow& r : p.axes)
    out += fmt::format("axis \"{}\" \"{}\"\n", str_of(p, r.name), str_of(p, r.values));
  for (const HatchRow& r : p.hatches)
    out += fmt::format("hatch \"{}\" {}\n", str_of(p, r.word), r.word2);
  for (const ControlRow& r : p.controls)
    out += fmt::format("control \"{}\" \"{}\" \"{}\" \"{}\"\n", str_of(p, r.kind), str_of(p, r.url),
                       str_of(p, r.effects), str_of(p, r.digest));
  for (const ViewRow& r : p.views)
    out += fmt::format("nativeview \"{}\" \"{}\" \"{}\"{} \"{}\" \"{}\"\n", str_of(p, r.tag),
                       str_of(p, r.extension), str_of(p, r.package), r.displayed ? " displayed" : "",
                       str_of(p, r.binds), str_of(p, r.agent));
  for (const ThemeRow& r : p.theme) {
    out += fmt::format("theme \"{}\" \"{}\"", str_of(p, r.name), str_of(p, r.value));
    if (r.role != 0) out += fmt::format(" role \"{}\"", str_of(p, r.role));
    for (std::uint32_t i = r.slices.first; i < r.slices.first + r.slices.count; ++i)
      out += fmt::format(" \"{}\"", str_of(p, p.theme_slices[i].value));
    out += "\n";
  }
  for (std::uint32_t n = 0; n < p.nodes.size(); ++n) {
    const NodeRow r = p.nodes[n];
    out += fmt::format("node {} {} parent {} arm {} position {}{}\n", n,
                       r.kind < kNodeKindNames.size() ? kNodeKindNames[r.kind] : "?",
                       opt_text(r.parent), opt_text(r.arm), r.position,
                       r.surface ? fmt::format(" surface {}", *r.surface) : "");
    auto bindings = [&](RowRange range, std::string_view indent) {
      for (std::uint32_t i = range.first; i < range.first + range.count; ++i) {
        const BindingRow b = p.bindings[i];
        const std::string name =
            b.kind == 0 ? std::string(kernel::attributes::attribute_name(b.property).value_or("?"))
                        : std::string(kernel::style::property_name(b.property));
        code_lines(out, p,
                   fmt::format("{}{} {} ({})", indent, b.kind == 0 ? "prop" : "style", name, b.property),
                   b.expr);
      }
    };
    bindings(r.bindings, "");
    for (const LookRow& look : p.looks) {
      if (look.node != n) continue;
      out += fmt::format("    look {}\n", look.state == 1 ? "hover" : "focus");
      bindings(look.bindings, "  ");
    }
    for (const MediaRow& m : p.media) {
      if (m.node != n) continue;
      out += fmt::format("    media flags {} min {} max {}\n", m.flags, m.min_px, m.max_px);
      bindings(m.bindings, "  ");
    }
    for (std::uint32_t i = r.handlers.first; i < r.handlers.first + r.handlers.count; ++i) {
      const HandlerRow& h = p.handlers[i];
      out += fmt::format("    on {} action {}\n", event_name(h.event), h.action);
      args(h.args);
    }
  }
  for (std::uint32_t u = 0; u < p.surfaces.size(); ++u) {
    const SurfaceRow& r = p.surfaces[u];
    out += fmt::format("surface {} \"{}\" mode {}\n", u, str_of(p, r.name), r.mode);
    for (std::uint32_t i = r.args.first; i < r.args.first + r.args.count; ++i) {
      const SurfaceArgRow& a = p.surface_args[i];
      code_lines(out, p,
                 fmt::format("arg \"{}\" type {} color {}", str_of(p, a.name), opt_text(a.ty),
                             opt_text(a.color)),
                 a.expr);
    }
  }
  for (std::uint32_t g = 0; g < p.regions.size(); ++g) {
    const RegionRow& r = p.regions[g];
    out += fmt::format("region {} {} parent {} arm {} position {} arms {}+{}\n", g,
                       region_kind_name(r.kind), opt_text(r.parent), opt_text(r.arm), r.position,
                       r.arms.first, r.arms.count);
    code_lines(out, p, "subject", r.subject);
    code_lines(out, p, "key", r.key);
  }
  return out;
}

std::expected<Plan, CompileError> compile_plan(std::string_view source) {
  const SourceFile one{"", source};
  return compile_plan(std::span<const SourceFile>(&one, 1));
}

std::expected<Plan, CompileError> compile_plan(std::span<const SourceFile> sources) {
  // The last line number of each source, as split_lines numbers them.
  std::vector<std::uint32_t> ends;
  std::uint32_t lines = 0;
  for (const SourceFile& f : sources) {
    lines += static_cast<std::uint32_t>(std::count(f.text.begin(), f.text.end(), '\n')) + 1;
    ends.push_back(lines);
  }
  try {
    return Compiler(sources).run();
  } catch (const Failure& f) {
    CompileError error = f.error;
    // Back to the line within its own source.
    std::uint32_t first = 0;
    for (std::size_t i = 0; i < ends.size(); ++i) {
      if (error.line <= ends[i] || i + 1 == ends.size()) {
        error.line -= first;
        error.file = sources[i].name;
        break;
      }
      first = ends[i];
    }
    return std::unexpected(std::move(error));
  }
}

}  // namespace plan::compiler
