// The three engines (recognised shapes, prepared and plan-wide fast programs,
// the general interpreter) must agree: a fast path either gives the general
// interpreter's exact value or declines.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <random>
#include <set>

#include "base/fault.h"
#include "runner/instance/binding_eval.h"
#include "runner/testing/shape_bodies.h"
#include "runner/instance/tests/engine_fixture.h"

namespace runner::testing {
namespace {

using plan::Value;

// Writes random, mostly well-typed bodies.
class BodyGen {
 public:
  explicit BodyGen(std::uint32_t seed) : rng_(seed) {}

  std::string body() {
    out_.clear();
    locals_.clear();
    const char t = pick("nbt");
    expr(t, 0);
    if (chance(5)) line("Unit");  // a stray value: Return takes the top
    line("Return");
    return out_;
  }

 private:
  bool chance(int percent) { return std::uniform_int_distribution<int>(0, 99)(rng_) < percent; }
  int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  char pick(const char* options) { return options[below(static_cast<int>(std::strlen(options)))]; }
  void line(const std::string& s) { out_ += s + "\n"; }
  std::string label() { return fmt::format("L{}", labels_++); }

  void expr(char t, int depth) {
    if (chance(3)) t = pick("nbtu");  // sometimes the wrong kind on purpose
    const bool leaf = depth >= 4 || chance(30);
    switch (t) {
      case 'n':
        return leaf ? num_leaf() : num_node(depth);
      case 'b':
        return leaf ? bool_leaf() : bool_node(depth);
      case 't':
        return leaf ? text_leaf() : text_node(depth);
      default:
        return line(pick("UN") == 'U' ? "Unit" : "None");
    }
  }

  void num_leaf() {
    static const char* kNumbers[] = {"0", "1", "2.5", "-3", "0.25", "-0.4", "1e20", "7", "-0"};
    switch (below(7)) {
      case 0:
      case 1:
        return line(fmt::format("Number {}", kNumbers[below(9)]));
      case 2:
        return line("LoadSlot 0");
      case 3:
        return line("LoadDerive 0");
      case 4:
        return line(pick("IB") == 'I' ? "LoadIndex 0" : "LoadBound 0");
      case 5:
        line("LoadItem 0");
        return line("Field 0");
      default:
        if (!local_of('n')) return line("Number 5");
        return;
    }
  }
  bool local_of(char t) {
    for (std::size_t i = locals_.size(); i-- > 0;) {
      if (locals_[i] == t) {
        line(fmt::format("LoadLocal {}", i));
        return true;
      }
    }
    return false;
  }
  void num_node(int d) {
    switch (below(7)) {
      case 0:
      case 1:
        expr('n', d + 1);
        expr('n', d + 1);
        return line(fmt::format("{}", pick("ASMDR") == 'A'   ? "Add"
                                      : pick("SMDRA") == 'S' ? "Sub"
                                      : pick("MDR") == 'M'   ? "Mul"
                                      : pick("DR") == 'D'    ? "Div"
                                                             : "Rem"));
      case 2:
        expr('n', d + 1);
        return line(pick("NFCR") == 'N'  ? "Neg"
                    : pick("FCR") == 'F' ? "Call 5"
                    : pick("CR") == 'C'  ? "Call 45"
                                         : "Call 46");
      case 3:
        expr('n', d + 1);
        expr('n', d + 1);
        return line(pick("XI") == 'X' ? "Call 6" : "Call 7");
      case 4:
        return if_else('n', d);
      case 5:
        return let('n', d);
      default:
        return call_fn(d);
    }
  }
  void bool_leaf() {
    switch (below(3)) {
      case 0:
        return line(pick("01") == '0' ? "Bool 0" : "Bool 1");
      case 1:
        return line("LoadSlot 1");
      default:
        line("LoadItem 0");
        return line("Field 2");
    }
  }
  void bool_node(int d) {
    switch (below(4)) {
      case 0:
        expr('n', d + 1);
        expr('n', d + 1);
        return line(pick("<>lg") == '<'  ? "Lt"
                    : pick("lg>") == 'l' ? "Le"
                    : pick("g>") == 'g'  ? "Ge"
                                         : "Gt");
      case 1:
        expr('b', d + 1);
        return line("Not");
      case 2: {
        const char t = pick("nbt");
        expr(t, d + 1);
        expr(chance(10) ? pick("nbt") : t, d + 1);
        return line(chance(50) ? "Eq" : "Ne");
      }
      default:
        return if_else('b', d);
    }
  }
  void text_leaf() {
    static const char* kTexts[] = {"\"\"", "\"x\"", "\"wxyz\"", "\"abcdefghij\"",
                                   "\"a text longer than fourteen\""};
    switch (below(4)) {
      case 0:
      case 1:
        return line(fmt::format("Str {}", kTexts[below(5)]));
      case 2:
        return line("LoadSlot 2");
      default:
        line("LoadItem 0");
        return line("Field 1");
    }
  }
  void text_node(int d) {
    switch (below(4)) {
      case 0:
        expr('t', d + 1);
        expr('t', d + 1);
        return line("Concat");
      case 1:
        expr(pick("nnb"), d + 1);
        return line("Call 4");
      case 2:
        expr('t', d + 1);
        expr('n', d + 1);
        line("Call 4");
        return line("Concat");
      default:
        return if_else('t', d);
    }
  }
  void if_else(char t, int d) {
    const std::string other = label(), end = label();
    expr('b', d + 1);
    line("JumpIfFalse @" + other);
    expr(t, d + 1);
    line("Jump @" + end);
    line(other + ":");
    expr(t, d + 1);
    line(end + ":");
  }
  void let(char t, int d) {
    expr(pick("nbt"), d + 1);
    line("BindLocal");
    locals_.push_back('?');
    expr(t, d + 1);
    locals_.pop_back();
    line("DropLocal");
  }
  void call_fn(int d) {
    // f0 (x + 1), f2 (f0(x) * 2): one number argument; f1 (x * y): two.
    const int fn = below(3);
    const std::size_t base = locals_.size();
    const int arity = fn == 1 ? 2 : 1;
    for (int i = 0; i < arity; ++i) {
      expr('n', d + 1);
      line("BindLocal");
      locals_.push_back('n');
    }
    const std::size_t given = chance(5) ? base + 1 : base;  // a wrong base now and then
    line(fmt::format("CallFn {} {}", fn, given));
    for (int i = 0; i < arity; ++i) {
      line("BindLocal");  // keep the result while the arguments go
      line("DropLocal");
    }
    // The result was bound and dropped with the arguments: read a number.
    locals_.resize(base);
    line("Number 1");
  }

  std::mt19937 rng_;
  std::string out_;
  std::vector<char> locals_;
  int labels_ = 0;
};

struct Tally {
  int bodies = 0, fast_values = 0, prepared_values = 0, general_faults = 0;
};

void add_functions(EngineFixture& f) {
  f.b.fn(1, f.code("LoadLocal 0\nNumber 1\nAdd\nReturn"));     // 0
  f.b.fn(2, f.code("LoadLocal 0\nLoadLocal 1\nMul\nReturn"));  // 1
  f.b.fn(1, f.code("CallFn 0 0\nNumber 2\nMul\nReturn"));      // 2
}

void check_bodies(EngineFixture& f, std::uint32_t count, Tally& tally) {
  for (std::uint32_t i = 0; i < count; ++i) {
    const CodeSpan span = f.span(i);
    auto general = run_general(span, f.env);
    ++tally.bodies;
    if (!general) ++tally.general_faults;
    auto fast = run_fast_loop(span, f.env, f.fast, f.state);
    const std::string text =
        plan::testing::disassemble(f.plan().code.bytes().subspan(span.start, span.length));
    if (fast) {
      ++tally.fast_values;
      ASSERT_TRUE(general) << text << "general: " << vm_fault_text(general.error());
      ASSERT_TRUE(same_result(*fast, *general)) << text << plan::value_debug_string(*fast) << " vs "
                                                << plan::value_debug_string(*general);
    }
    const std::int32_t p = f.index->binding_program_of[i];
    if (p >= 0) {
      auto prepared = run_prepared(f.index->binding_programs[p], f.env, f.state);
      if (prepared) {
        ++tally.prepared_values;
        ASSERT_TRUE(general) << text << "general: " << vm_fault_text(general.error());
        ASSERT_TRUE(same_result(*prepared, *general))
            << text << plan::value_debug_string(*prepared) << " vs "
            << plan::value_debug_string(*general);
      }
    }
    auto combined = run_fast(span, f.env, f.fast, f.state);
    ASSERT_EQ(combined.has_value(), general.has_value()) << text;
    if (general) {
      ASSERT_TRUE(same_result(*combined, *general)) << text;
    } else {
      ASSERT_EQ(combined.error(), general.error()) << text;
    }
  }
}

TEST(Engines, FastPathsAgreeWithTheGeneralInterpreterOnGeneratedBodies) {
  Tally tally;
  for (std::uint32_t batch = 0; batch < 12; ++batch) {
    EngineFixture f;
    add_functions(f);
    BodyGen gen(batch * 7919 + 1);
    constexpr std::uint32_t kBodies = 60;
    for (std::uint32_t i = 0; i < kBodies; ++i)
      f.body(gen.body());
    f.finish();
    ASSERT_NO_FATAL_FAILURE(check_bodies(f, kBodies, tally));
  }
  // The comparison means something only when the fast paths often finish.
  EXPECT_GT(tally.fast_values, tally.bodies / 4);
  EXPECT_GT(tally.prepared_values, tally.bodies / 4);
  EXPECT_GT(tally.general_faults, 0);
}

// Every shape over items whose fields hold every kind: the shape's answer
// is the general interpreter's, fault for fault.
TEST(Engines, ShapesAgreeWithTheGeneralInterpreter) {
  const char* shapes[] = {
      "LoadItem 0\nField 1\nReturn",
      "LoadBound 0\nField 0\nReturn",
      R"(LoadItem 0
Field 0
BindLocal
LoadLocal 0
Str "abc"
Eq
JumpIfFalse @keep
Str "mapped"
Jump @end
keep:
LoadLocal 0
end:
DropLocal
Return)",
      R"(LoadItem 0
Field 0
JumpIfFalse @no
Number 1
Jump @end
no:
Number 2
end:
Return)",
      R"(LoadItem 0
Field 0
JumpIfFalse @no
Str "y"
Jump @end
no:
Str "n"
end:
Return)",
      R"(LoadItem 0
Field 0
BindLocal
LoadItem 0
Field 1
BindLocal
LoadLocal 0
JumpIfFalse @second
Number 1
Jump @end
second:
LoadLocal 1
JumpIfFalse @third
Number 2
Jump @end
third:
Number 3
end:
DropLocal
DropLocal
Return)",
      kTextChoice4Body,
  };
  EngineFixture f;
  for (const char* body : shapes)
    f.body(body);
  f.finish();
  const Value field_values[] = {Value::boolean(true), Value::boolean(false), Value::number(3),
                                plan::text_value("abc"), plan::text_value("other")};
  std::vector<std::optional<Value>> items = {std::nullopt, Value::number(1)};
  for (const Value& a : field_values) {
    items.push_back(plan::record_value({a}));
    for (const Value& b : field_values)
      items.push_back(plan::record_value({a, b}));
  }
  int checked = 0;
  for (std::uint32_t i = 0; i < std::size(shapes); ++i) {
    const auto shape = f.index->binding_shapes[i];
    ASSERT_NE(shape, plan_index::BindingShape::None) << i;
    for (const auto& it : items) {
      f.env.scopes[0].item = it;
      f.env.scopes[0].bound = it;
      auto general = run_general(f.span(i), f.env);
      auto shaped = evaluate_shape(shape, f.span(i), f.env);
      if (!shaped) continue;  // declined to the interpreters
      ++checked;
      ASSERT_EQ(shaped->has_value(), general.has_value()) << i;
      if (general) {
        EXPECT_TRUE(same_result(**shaped, *general)) << i;
      } else {
        EXPECT_EQ(shaped->error(), general.error()) << i;
      }
    }
  }
  EXPECT_GT(checked, 100);
}

struct Case {
  const char* name;
  const char* body;
  std::optional<double> number;
  const char* text;
};

TEST(Engines, NumberAndTextEdgeCases) {
  const Case cases[] = {
      {"division by zero", "Number 1\nNumber 0\nDiv\nReturn", INFINITY, nullptr},
      {"round -0.4", "Number -0.4\nCall 46\nReturn", -0.0, nullptr},
      {"round 2.5", "Number 2.5\nCall 46\nReturn", 3.0, nullptr},
      {"max 0 -0", "Number 0\nNumber -0\nCall 6\nReturn", 0.0, nullptr},
      {"min 0 -0", "Number 0\nNumber -0\nCall 7\nReturn", -0.0, nullptr},
      {"max NaN 1", "Number 0\nNumber 0\nDiv\nNumber 1\nCall 6\nReturn", NAN, nullptr},
      {"toString 1.5", "Number 1.5\nCall 4\nReturn", std::nullopt, "1.5"},
      {"toString -0", "Number -0\nCall 4\nReturn", std::nullopt, "0"},
      {"toString 0.25", "Number 0.25\nCall 4\nReturn", std::nullopt, "0.25"},
      {"toString 1e21", "Number 1e21\nCall 4\nReturn", std::nullopt, "1e+21"},
      {"scratch to 14 bytes", "Str \"abcdefghij\"\nStr \"wxyz\"\nConcat\nReturn", std::nullopt,
       "abcdefghijwxyz"},
      {"past the scratch", "Str \"abcdefghij\"\nStr \"wxyz\"\nConcat\nStr \"!\"\nConcat\nReturn",
       std::nullopt, "abcdefghijwxyz!"},
      {"number into text", "Str \"n=\"\nNumber -12.5\nCall 4\nConcat\nReturn", std::nullopt,
       "n=-12.5"},
  };
  EngineFixture f;
  for (const Case& c : cases)
    f.body(c.body);
  f.finish();
  for (std::uint32_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    auto fast = run_fast_loop(f.span(i), f.env, f.fast, f.state);
    ASSERT_TRUE(fast) << c.name;
    auto general = run_general(f.span(i), f.env);
    ASSERT_TRUE(general) << c.name;
    EXPECT_TRUE(same_result(*fast, *general)) << c.name;
    if (c.number) {
      EXPECT_TRUE(same_result(*fast, Value::number(*c.number))) << c.name;
    } else {
      ASSERT_TRUE(fast->is_text()) << c.name;
      EXPECT_EQ(fast->as_text(), c.text) << c.name;
    }
    const std::int32_t p = f.index->binding_program_of[i];
    ASSERT_GE(p, 0) << c.name;
    auto prepared = run_prepared(f.index->binding_programs[p], f.env, f.state);
    ASSERT_TRUE(prepared) << c.name;
    EXPECT_TRUE(same_result(*prepared, *general)) << c.name;
  }
}

TEST(Engines, DeclinesLeaveTheGeneralVerdict) {
  EngineFixture f;
  // f0 calls nothing; f1 calls f2, a later function; f2 returns a number.
  f.b.fn(0, f.code("Number 1\nReturn"));
  f.b.fn(0, f.code("CallFn 2 0\nReturn"));
  f.b.fn(0, f.code("Number 2\nReturn"));
  // A chain of 34 functions, each calling the one below it.
  const std::uint32_t chain0 = 3;
  f.b.fn(0, f.code("Number 9\nReturn"));
  for (std::uint32_t i = 1; i < 34; ++i) {
    f.b.fn(0, f.code(fmt::format("CallFn {} 0\nReturn", chain0 + i - 1)));
  }
  const auto later = f.body("CallFn 1 0\nReturn");
  const auto deep33 = f.body(fmt::format("CallFn {} 0\nReturn", chain0 + 32));
  const auto deep34 = f.body(fmt::format("CallFn {} 0\nReturn", chain0 + 33));
  const auto lists = f.body("List 0\nList 0\nEq\nReturn");
  const auto no_return = f.body("Number 1\nNumber 2\nAdd");
  f.finish();
  struct Expect {
    std::uint32_t body;
    bool fast;
  };
  for (Expect e : {Expect{later, false}, Expect{deep33, true}, Expect{deep34, false},
                   Expect{lists, false}, Expect{no_return, false}}) {
    auto fast = run_fast_loop(f.span(e.body), f.env, f.fast, f.state);
    EXPECT_EQ(fast.has_value(), e.fast) << e.body;
    auto general = run_general(f.span(e.body), f.env);
    auto combined = run_fast(f.span(e.body), f.env, f.fast, f.state);
    ASSERT_EQ(combined.has_value(), general.has_value()) << e.body;
    if (!general) {
      EXPECT_EQ(combined.error(), general.error()) << e.body;
    }
  }
  auto r = run_general(f.span(deep34), f.env);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, VmFaultKind::Malformed);
  EXPECT_TRUE(run_fast(f.span(lists), f.env, f.fast, f.state).value().as_bool());
}

TEST(Engines, FieldPrefixAnswersWithoutTheInterpreter) {
  EngineFixture f;
  const auto field = f.body("LoadItem 0\nField 1\nReturn");
  const auto not_record = f.body("LoadBound 0\nField 0\nReturn");
  const auto past = f.body("LoadItem 0\nField 5\nReturn");
  const auto no_scope = f.body("LoadItem 2\nField 0\nReturn");
  const auto map = f.body(R"(LoadItem 0
Field 1
BindLocal
LoadLocal 0
Str "abc"
Eq
JumpIfFalse @keep
Str "mapped"
Jump @end
keep:
LoadLocal 0
end:
DropLocal
Return)");
  f.finish();
  auto v = run_field_prefix(f.span(field), f.env);
  ASSERT_TRUE(v && *v);
  EXPECT_EQ((*v)->as_text(), "abc");
  auto m = run_field_prefix(f.span(map), f.env);
  ASSERT_TRUE(m && *m);
  EXPECT_EQ((*m)->as_text(), "mapped");
  for (auto [body, fault] : {std::pair{not_record, VmFault::at(VmFaultKind::TypeMismatch, 3, 12)},
                             std::pair{past, VmFault::at(VmFaultKind::BadField, 3, 5)},
                             std::pair{no_scope, VmFault::at(VmFaultKind::BadScope, 0, 2)}}) {
    auto r = run_field_prefix(f.span(body), f.env);
    ASSERT_TRUE(r && !*r);
    EXPECT_EQ(r->error(), fault);
    EXPECT_EQ(run_general(f.span(body), f.env).error(), fault);
  }
}

TEST(Engines, ABodyPastTheCodeRegionStopsWithoutReadingPastIt) {
  EngineFixture f;
  f.body("LoadItem 0\nField 1\nReturn");
  f.finish();
  // A code region that ends inside a field read: exactly sized, so that a
  // read past its end is caught.
  const auto region = std::make_unique<std::uint8_t[]>(3);
  region[0] = static_cast<std::uint8_t>(plan::Opcode::LoadItem);
  f.vm.code = {region.get(), 3};
  const CodeSpan past{0, 7};
  EXPECT_FALSE(run_field_prefix(past, f.env));
  EXPECT_THROW(run_fast(past, f.env, f.fast, f.state), base::InternalFault);
}

// ---- The path-parameter analysis against the running interpreter ----

// The routes of the path bodies; a1 and a2 match the same paths.
constexpr RouteInfo kRoutes[] = {
    {"user", "/users/:id"},   {"post", "/users/:id/posts/:post"},
    {"file", "/files/:name"}, {"page", "/tags/:tag/:page"},
    {"a1", "/a/:x"},          {"a2", "/a/:y"},
};
// A pattern of no route: its paths name nothing.
constexpr std::string_view kUnrouted = "/misc/:q";

std::vector<std::string_view> split_path(std::string_view path) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = path.find('/', start);
    out.push_back(path.substr(start, slash == std::string_view::npos ? slash : slash - start));
    if (slash == std::string_view::npos) return out;
    start = slash + 1;
  }
}

using RouteParam = std::pair<std::string, std::string>;

// The (route, parameter) pairs whose pattern the text matches with `marker`
// as a parameter.
std::set<RouteParam> concrete_matches(std::string_view path, std::string_view marker) {
  std::set<RouteParam> out;
  const auto segments = split_path(path);
  for (const RouteInfo& route : kRoutes) {
    const auto pattern = split_path(route.pattern);
    if (pattern.size() != segments.size()) continue;
    std::optional<std::string> param;
    bool ok = true;
    for (std::size_t i = 0; ok && i < pattern.size(); ++i) {
      if (!pattern[i].empty() && pattern[i][0] == ':') {
        if (segments[i].empty()) ok = false;
        if (segments[i] == marker) param = std::string(pattern[i].substr(1));
      } else {
        ok = pattern[i] == segments[i];
      }
    }
    if (ok && param) out.insert({std::string(route.name), *param});
  }
  return out;
}

// The matches of every prefix of the path that ends at a segment's end.
std::set<RouteParam> prefix_matches(std::string_view path, std::string_view marker) {
  std::set<RouteParam> out;
  for (std::size_t end = 1; end <= path.size(); ++end) {
    if (end != path.size() && path[end] != '/') continue;
    for (auto& m : concrete_matches(path.substr(0, end), marker))
      out.insert(m);
  }
  return out;
}

// Writes bodies that build one path from separate constants ("/", each
// literal segment) and encodeRouteSegment holes over the item's fields, with
// stack-neutral instructions of every kind between the pieces. A body is
// "analysable" when every piece is visible to an analysis that follows
// constants only.
class PathGen {
 public:
  explicit PathGen(std::uint32_t seed) : rng_(seed) {}

  struct Body {
    std::string code;
    std::string path;        // the value with the item's markers
    std::vector<int> holes;  // the item fields the holes read
    bool analysable = true;
  };

  Body body() {
    out_.clear();
    locals_ = 0;
    Body b;
    const bool unrouted = below(8) == 0;
    const std::string_view pattern =
        unrouted ? kUnrouted : kRoutes[below(std::size(kRoutes))].pattern;
    const bool left_fold = below(3) != 0;
    // Opaque pieces only in left folds, whose partial paths are prefixes.
    const bool may_hide = left_fold && below(3) == 0;
    int pieces = 0;
    int field = 0;
    auto piece_done = [&] {
      ++pieces;
      if (left_fold && pieces > 1) line("Concat");
      noise();
    };
    for (std::string_view segment : split_path(pattern)) {
      if (segment.empty()) continue;  // the leading slash
      literal("/", may_hide, b);
      b.path += "/";
      piece_done();
      if (segment[0] == ':') {
        hole(field);
        b.holes.push_back(field);
        b.path += fmt::format("m{}", field);
        ++field;
      } else {
        literal(segment, may_hide, b);
        b.path += segment;
      }
      piece_done();
    }
    if (!left_fold) {
      for (int i = 1; i < pieces; ++i)
        line("Concat");
    }
    line("Return");
    b.code = out_;
    return b;
  }

 private:
  int below(std::size_t n) {
    return std::uniform_int_distribution<int>(0, static_cast<int>(n) - 1)(rng_);
  }
  void line(const std::string& s) { out_ += s + "\n"; }
  std::string label() { return fmt::format("P{}", labels_++); }

  void literal(std::string_view text, bool may_hide, Body& b) {
    const std::string str = fmt::format("Str \"{}\"", text);
    switch (may_hide ? below(6) : 5 + below(2)) {
      case 0: {  // through a local: opaque
        line(str);
        line("BindLocal");
        line(fmt::format("LoadLocal {}", locals_));
        line("DropLocal");
        b.analysable = false;
        return;
      }
      case 1: {  // one of two texts: opaque
        const std::string other = label(), end = label();
        line("LoadItem 0\nField 4\nJumpIfFalse @" + other);
        line(str);
        line("Jump @" + end);
        line(other + ":");
        line(fmt::format("Str \"{}-\"", text));
        line(end + ":");
        b.analysable = false;
        return;
      }
      case 5: {  // the same text on both branches: still known
        const std::string other = label(), end = label();
        line("LoadItem 0\nField 4\nJumpIfFalse @" + other);
        line(str);
        line("Jump @" + end);
        line(other + ":");
        line(str);
        line(end + ":");
        return;
      }
      default:
        return line(str);
    }
  }

  void hole(int field) {
    line("LoadItem 0");
    line(fmt::format("Field {}", field));
    if (below(3) == 0) {  // the argument through a local
      line("BindLocal");
      line(fmt::format("LoadLocal {}", locals_));
      line("Call 20");
      line("DropLocal");
      return;
    }
    line("Call 20");
  }

  // Instructions that leave the stack as they found it.
  void noise() {
    switch (below(18)) {
      case 0:
        return line("Number 1\nNumber 2\nAdd\nPop");
      case 1:
        return line("Bool 1\nNot\nPop");
      case 2:
        return line("Str \"x\"\nSome\nUnwrap\nPop");
      case 3:
        return line("Number 1\nNumber 2\nList 2\nPop");
      case 4:
        return line("Str \"k\"\nNumber 1\nNativeProps 1\nPop");
      case 5:
        return line("LoadItem 0\nField 4\nPop");
      case 6:
        return line("Number 3\nBindLocal\nDropLocal");
      case 7:
        return line("LoadSlot 0\nNeg\nPop\nLoadDerive 0\nPop");
      case 8:
        return line("LoadIndex 0\nPop\nLoadBound 0\nPop");
      case 9: {
        const std::string l = label();
        return line("Str \"x\"\nSome\nJumpIfNone @" + l + "\nUnwrap\nSome\n" + l + ":\nPop");
      }
      case 10: {
        const std::string l = label();
        return line("Bool 1\nJumpIfFalse @" + l + "\nNumber 1\nPop\n" + l + ":");
      }
      case 11:
        return line("Number 2.5\nCall 5\nPop\nNumber 1\nNumber 2\nCall 6\nPop");
      case 12:
        return line(fmt::format("Number 4\nBindLocal\nCallFn 0 {}\nPop\nDropLocal", locals_));
      case 13:
        return line("Str \"a\"\nStr \"b\"\nEq\nPop\nNumber 1\nNumber 2\nLt\nPop");
      case 14:
        return line("Str \"p\"\nStr \"q\"\nConcat\nPop");
      case 15:
        return line("Str \"seg\"\nCall 20\nPop");
      default:
        return;
    }
  }

  std::mt19937 rng_;
  std::string out_;
  // Locals bound where a block starts: each block drops what it binds, so
  // none stay bound between blocks.
  std::uint32_t locals_ = 0;
  int labels_ = 0;
};

struct PathRun {
  std::expected<Value, VmFault> result;
  std::optional<PathParamDetail> detail;
};

PathRun run_for_path(EngineFixture& f, CodeSpan span) {
  EvalShared shared;
  VmContext ctx = VmContext::top_level(f.env, span, shared);
  Machine m;
  auto r = run_to_value(ctx, m);
  return {std::move(r), ctx.path_detail};
}

Value marker_item(std::optional<int> empty) {
  std::vector<Value> fields;
  for (int k = 0; k < 4; ++k) {
    fields.push_back(empty == k ? plan::text_value("") : plan::text_value(fmt::format("m{}", k)));
  }
  fields.push_back(Value::boolean(true));
  return plan::record_value(std::move(fields));
}

// The analysis names a route and parameter only when the running path does:
// for a body whose pieces it can all see, exactly the one the finished path
// matches (none when it matches none or two); otherwise at most one that a
// prefix of the path matches. The three engines agree on every body.
TEST(Engines, PathParameterAnalysisAgreesWithTheRunningPath) {
  int named = 0, hidden = 0, holes = 0;
  Tally tally;
  for (std::uint32_t batch = 0; batch < 6; ++batch) {
    EngineFixture f;
    add_functions(f);
    PathGen gen(batch * 104'729 + 3);
    std::vector<PathGen::Body> bodies;
    for (int i = 0; i < 50; ++i) {
      bodies.push_back(gen.body());
      f.body(bodies.back().code);
    }
    f.finish();
    f.vm.routes.assign(std::begin(kRoutes), std::end(kRoutes));
    f.env.scopes[0].item = marker_item(std::nullopt);
    ASSERT_NO_FATAL_FAILURE(check_bodies(f, static_cast<std::uint32_t>(bodies.size()), tally));
    for (std::uint32_t i = 0; i < bodies.size(); ++i) {
      const PathGen::Body& b = bodies[i];
      const std::string text = plan::testing::disassemble(
          f.plan().code.bytes().subspan(f.span(i).start, f.span(i).length));
      f.env.scopes[0].item = marker_item(std::nullopt);
      PathRun whole = run_for_path(f, f.span(i));
      ASSERT_TRUE(whole.result) << text << vm_fault_text(whole.result.error());
      ASSERT_EQ(whole.result->as_text(), b.path) << text;
      for (int k : b.holes) {
        ++holes;
        f.env.scopes[0].item = marker_item(k);
        PathRun failed = run_for_path(f, f.span(i));
        ASSERT_FALSE(failed.result) << text;
        ASSERT_EQ(failed.result.error().kind, VmFaultKind::PathParameter) << text;
        ASSERT_NO_FATAL_FAILURE(check_bodies(f, static_cast<std::uint32_t>(bodies.size()), tally));
        const std::string marker = fmt::format("m{}", k);
        const std::set<RouteParam> full = concrete_matches(b.path, marker);
        std::optional<RouteParam> got;
        if (failed.detail) got = RouteParam{failed.detail->route, failed.detail->parameter};
        if (b.analysable) {
          if (full.size() == 1) {
            EXPECT_EQ(got, *full.begin()) << text << b.path << " hole m" << k;
          } else {
            EXPECT_EQ(got, std::nullopt) << text << b.path << " hole m" << k;
          }
        } else if (got) {
          EXPECT_TRUE(prefix_matches(b.path, marker).contains(*got))
              << text << b.path << " hole m" << k << " named " << got->first;
        }
        named += got.has_value();
        hidden += !b.analysable;
      }
    }
  }
  // The comparison means something only when both kinds of body occur and
  // routes are often named.
  EXPECT_GT(named, holes / 3);
  EXPECT_GT(hidden, 10);
  EXPECT_GT(holes, 200);
}

}  // namespace
}  // namespace runner::testing
