// The three engines (recognised shapes, prepared and plan-wide fast programs,
// the general interpreter) must agree: a fast path either gives the general
// interpreter's exact value or declines.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <random>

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

}  // namespace
}  // namespace runner::testing
