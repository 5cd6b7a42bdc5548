#include "runner/instance/props.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "kernel/attributes/attributes.h"
#include "plan/testing/builder.h"

namespace runner {
namespace {

using plan::Value;

Value txt(std::string_view s) {
  return plan::text_value(s);
}
Value num(double d) {
  return Value::number(d);
}
Value b(bool v) {
  return Value::boolean(v);
}
Value some(Value v) {
  return plan::some_value(std::move(v));
}

std::string convert(std::uint16_t key, const Value& v, std::uint8_t node_kind = 0) {
  auto r = prop_value_from_value(node_kind, key, v);
  if (!r) return prop_refusal_text(r.error());
  return std::to_string(r->storage_key) + " " + prop_value_text(r->value);
}

struct Case {
  const char* what;
  std::uint16_t key;
  Value value;
  std::string expected;
  std::uint8_t node_kind = 0;
};

void run(const std::vector<Case>& cases) {
  for (const Case& c : cases)
    EXPECT_EQ(convert(c.key, c.value, c.node_kind), c.expected) << c.what;
}

TEST(PropValues, StorageAndKinds) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::string long_text(40, 'x');
  run({
      {"retired key", 18, txt("a"), "UnknownProp { key: 18 }"},
      {"past the table", 395, txt("a"), "UnknownProp { key: 395 }"},
      {"text", 0, txt("hello"), "0 Str(\"hello\")"},
      {"shared text", 0, txt(long_text), "0 Str(\"" + long_text + "\")"},
      {"number to text", 0, num(1.5), "0 Str(\"1.5\")"},
      {"large number to text", 0, num(1e21), "0 Str(\"1e+21\")"},
      {"bool to text", 0, b(true), "WrongValue { key: 0, value: Bool(true) }"},
      {"option to text", 0, some(txt("a")),
       "WrongValue { key: 0, value: Option(Some(Str(\"a\"))) }"},
      {"unit to text", 0, Value::unit(), "WrongValue { key: 0, value: Unit }"},
      {"bool", 4, b(false), "4 Bool(false)"},
      {"number to bool", 4, num(1), "WrongValue { key: 4, value: Number(1.0) }"},
      {"int", 13, num(-3), "13 Int(-3)"},
      {"negative zero int", 13, num(-0.0), "13 Int(0)"},
      {"fraction int", 13, num(2.5), "WrongValue { key: 13, value: Number(2.5) }"},
      {"nan int", 13, num(nan), "WrongValue { key: 13, value: Number(NaN) }"},
      {"infinite int", 13, num(inf), "WrongValue { key: 13, value: Number(inf) }"},
      {"-2^63 int", 13, num(-9223372036854775808.0), "13 Int(-9223372036854775808)"},
      {"2^63 int", 13, num(9223372036854775808.0),
       "WrongValue { key: 13, value: Number(9.223372036854776e18) }"},
      {"text to int", 13, txt("3"), "WrongValue { key: 13, value: Str(\"3\") }"},
      {"pos in set low", 81, num(0), "WrongValue { key: 81, value: Number(0.0) }"},
      {"pos in set", 81, num(1), "81 Int(1)"},
      {"set size -1", 82, num(-1), "82 Int(-1)"},
      {"set size -2", 82, num(-2), "WrongValue { key: 82, value: Number(-2.0) }"},
      {"row count high", 388, num(2147483648.0),
       "WrongValue { key: 388, value: Number(2147483648.0) }"},
      {"row count top", 388, num(2147483647.0), "388 Int(2147483647)"},
      {"row index 0", 389, num(0), "WrongValue { key: 389, value: Number(0.0) }"},
      {"num", 36, num(2.25), "36 Num(2.25)"},
      {"num nan kept", 36, num(nan), "36 Num(NaN)"},
      {"num infinity kept", 94, num(-inf), "94 Num(-Infinity)"},
      {"text to num", 36, txt("1"), "WrongValue { key: 36, value: Str(\"1\") }"},
  });
}

TEST(PropValues, OptionsOfPopoverAndNavigationVisit) {
  run({
      {"popover none", 45, Value::none(), "Absent { key: 45 }"},
      {"popover nested none", 45, some(Value::none()), "Absent { key: 45 }"},
      {"popover nested text", 45, some(some(txt("auto"))), "45 Str(\"auto\")"},
      {"popover number", 45, some(num(2)), "45 Str(\"2\")"},
      {"popover wrong carries inner value", 45, some(b(true)),
       "WrongValue { key: 45, value: Bool(true) }"},
      {"visit none", 373, Value::none(), "Absent { key: 373 }"},
      {"visit some", 373, some(num(4)), "373 Int(4)"},
      {"visit plain", 373, num(4), "373 Int(4)"},
      {"visit wrong carries inner value", 373, some(some(num(0.5))),
       "WrongValue { key: 373, value: Number(0.5) }"},
      {"other props do not look through options", 13, some(num(4)),
       "WrongValue { key: 13, value: Option(Some(Number(4.0))) }"},
  });
}

TEST(PropValues, OptionalBools) {
  run({
      {"bool to text prop", 24, b(true), "24 Str(\"true\")"},
      {"bool to text prop skips the empty check", 224, b(false), "224 Str(\"false\")"},
      {"none", 24, Value::none(), "Absent { key: 24 }"},
      {"none to bool prop", 25, Value::none(), "Absent { key: 25 }"},
      {"some bool to text prop", 240, some(b(false)), "240 Str(\"false\")"},
      {"some bool to bool prop", 392, some(b(true)), "392 Bool(true)"},
      {"some text refused with the option", 24, some(txt("mixed")),
       "WrongValue { key: 24, value: Option(Some(Str(\"mixed\"))) }"},
      {"plain text goes on", 24, txt("mixed"), "24 Str(\"mixed\")"},
      {"plain empty text is absent", 24, txt(""), "Absent { key: 24 }"},
      {"plain bool to bool prop", 25, b(false), "25 Bool(false)"},
      {"number to bool prop", 25, num(1), "WrongValue { key: 25, value: Number(1.0) }"},
  });
}

TEST(PropValues, TextChecksByKey) {
  run({
      {"empty hint", 22, txt(""), "Absent { key: 22 }"},
      {"blank hint kept", 22, txt(" "), "22 Str(\" \")"},
      {"empty label", 3, txt(""), "Absent { key: 3 }"},
      {"empty label on an image", 3, txt(""), "3 Str(\"\")", kImageNodeKind},
      {"empty text prop kept", 0, txt(""), "0 Str(\"\")"},
      {"blank role description", 393, txt(" \t\n"), "Absent { key: 393 }"},
      {"role description untrimmed", 393, txt(" tab "), "393 Str(\" tab \")"},
      {"material none", 54, txt("none"), "Absent { key: 54 }"},
      {"material empty", 54, txt(""), "54 Str(\"\")"},
      {"material None is a value", 54, txt("None"), "54 Str(\"None\")"},
      {"wakelock screen", 268, txt("screen"), "268 Str(\"screen\")"},
      {"wakelock case", 268, txt("Screen"), "WrongValue { key: 268, value: Str(\"Screen\") }"},
      {"orientation", 290, txt("portrait-secondary"), "290 Str(\"portrait-secondary\")"},
      {"orientation other", 290, txt("upside"), "WrongValue { key: 290, value: Str(\"upside\") }"},
      {"x1 length", 129, txt(" 10mm "), "129 Str(\" 10mm \")"},
      {"x1 percent", 129, txt("50%"), "129 Str(\"50%\")"},
      {"x1 number", 129, num(3), "129 Str(\"3\")"},
      {"x1 em", 129, txt("1em"), "WrongValue { key: 129, value: Str(\"1em\") }"},
      {"x1 list", 129, txt("1 2"), "WrongValue { key: 129, value: Str(\"1 2\") }"},
      {"refX keyword", 149, txt(" center "), "149 Str(\" center \")"},
      {"refX length", 149, txt("4PX"), "149 Str(\"4PX\")"},
      {"refX top", 149, txt("top"), "WrongValue { key: 149, value: Str(\"top\") }"},
      {"refY top", 150, txt("top"), "150 Str(\"top\")"},
      {"textX list", 143, txt("1, 2px,,3%"), "143 Str(\"1, 2px,,3%\")"},
      {"textX only separators", 143, txt(" , "), "WrongValue { key: 143, value: Str(\" , \") }"},
      {"textX empty", 143, txt(""), "WrongValue { key: 143, value: Str(\"\") }"},
      {"textX bad piece", 143, txt("1 a"), "WrongValue { key: 143, value: Str(\"1 a\") }"},
  });
}

TEST(PropValues, KeepMountedLists) {
  std::vector<Value> many(65, txt("k"));
  std::vector<Value> most(64, num(1));
  run({
      {"keys", 291, plan::list_value({txt("a"), num(2), b(true)}),
       "291 Str(\"[\\\"a\\\",2,true]\")"},
      {"options looked through", 291, plan::list_value({Value::none(), some(txt("a"))}),
       "291 Str(\"[null,\\\"a\\\"]\")"},
      {"empty", 291, plan::list_value({}), "291 Str(\"[]\")"},
      {"64 elements", 291, plan::list_value(most),
       "291 Str(\"[" +
           [] {
             std::string s;
             for (int i = 0; i < 64; ++i)
               s += i ? ",1" : "1";
             return s;
           }() +
           "]\")"},
      {"65 elements", 291, plan::list_value(many),
       "WrongValue { key: 291, value: " + plan::value_debug_string(plan::list_value(many)) + " }"},
      {"nan element", 291, plan::list_value({num(NAN)}),
       "WrongValue { key: 291, value: List([Number(NaN)]) }"},
      {"nested option", 291, plan::list_value({some(some(txt("a")))}),
       "WrongValue { key: 291, value: List([Option(Some(Option(Some(Str(\"a\")))))]) }"},
      {"text", 291, txt("a"), "WrongValue { key: 291, value: Str(\"a\") }"},
  });
}

TEST(PropValues, DecorationsAndAtomFaces) {
  auto rec = [](std::vector<Value> v) { return plan::record_value(std::move(v)); };
  auto span = [&](std::string_view name, double start, double end) {
    return rec({txt(name), num(start), num(end)});
  };
  std::vector<Value> face(8, txt(""));
  face[0] = txt("s");
  face[4] = txt("red");
  face[7] = txt("aria");
  std::vector<Value> seven(7, txt(""));
  const Value no_spans = rec({txt("hi"), plan::list_value({})});
  const Value clamped =
      rec({txt("a\"b"), plan::list_value({span("x", -5, 1e12), span("y", 2.9, -3.7)})});
  const Value nan_end = rec({txt("hi"), plan::list_value({span("x", 0, NAN)})});
  const Value three = rec({txt("hi"), plan::list_value({}), txt("")});
  const Value number_first = rec({num(1), plan::list_value({})});
  run({
      {"no spans", 277, no_spans, "277 Str(\"{\\\"spans\\\":[],\\\"value\\\":\\\"hi\\\"}\")"},
      {"clamped offsets", 277, clamped,
       "277 Str(\"{\\\"spans\\\":[{\\\"end\\\":4294967295,\\\"name\\\":\\\"x\\\",\\\"start\\\":0},"
       "{\\\"end\\\":0,\\\"name\\\":\\\"y\\\",\\\"start\\\":2}],\\\"value\\\":\\\"a\\\\\\\"b\\\"}"
       "\")"},
      {"nan end", 277, nan_end,
       "WrongValue { key: 277, value: " + plan::value_debug_string(nan_end) + " }"},
      {"three fields", 277, three,
       "WrongValue { key: 277, value: " + plan::value_debug_string(three) + " }"},
      {"number first", 277, number_first,
       "WrongValue { key: 277, value: " + plan::value_debug_string(number_first) + " }"},
      {"empty faces", 288, plan::list_value({}), "288 Str(\"[]\")"},
      {"one face", 288, plan::list_value({rec(face)}),
       "288 "
       "Str(\"[{\\\"ariaLabel\\\":\\\"aria\\\",\\\"backgroundColor\\\":\\\"\\\",\\\"color\\\":"
       "\\\"red\\\","
       "\\\"direction\\\":\\\"\\\",\\\"icon\\\":\\\"\\\",\\\"label\\\":\\\"\\\",\\\"source\\\":"
       "\\\"s\\\","
       "\\\"title\\\":\\\"\\\"}]\")"},
      {"seven texts", 288, plan::list_value({rec(seven)}),
       "WrongValue { key: 288, value: " + plan::value_debug_string(plan::list_value({rec(seven)})) +
           " }"},
  });
}

TEST(PropValues, RefusalsHoldTheirOwnCopy) {
  std::string long_text(100, 'y');
  auto r = [&] {
    Value v = plan::list_value({txt(long_text), Value::unit()});
    return prop_value_from_value(0, 291, v);
  }();
  ASSERT_FALSE(r);
  const auto& w = std::get<WrongValue>(r.error());
  EXPECT_EQ(w.value.elements()[0].as_text(), long_text);

  auto s = [&] { return prop_value_from_value(0, 0, txt(long_text)); }();
  ASSERT_TRUE(s);
  EXPECT_EQ(std::get<PropText>(s->value).view(), long_text);
}

TEST(PropValues, SymbolSources) {
  plan::testing::PlanBuilder pb("app");
  auto icon = [&](std::string_view name, std::string_view sf, std::string_view path) {
    pb.plan().icons.push_back(
        {pb.str(name), pb.str(sf), pb.str("0 0 24 24"), pb.str(path), pb.str("icons/a.svg")});
  };
  icon("star", "star.fill", "evenodd:M0 0L1 1Z");
  icon("bad", "bad.sf", "M0:0");
  icon("bad", "later.sf", "M0 0");
  icon("plain", "plain.sf", "M1 1");
  pb.plan().icons.push_back({pb.str("ghost"), 9999, pb.str("v"), pb.str("M2 2"), 9998});
  const plan::Plan& p = pb.plan();
  auto resolve = [&](std::uint16_t key, std::string_view text) {
    return prop_value_text(resolve_symbol_source(p, key, PropText(text)));
  };
  EXPECT_EQ(resolve(1, "symbol:star"),
            "Str(\"symbol:icon|star.fill|0 0 24 24|evenodd:M0 0L1 1Z|icons/a.svg\")");
  EXPECT_EQ(resolve(1, "symbol:sf/plain.sf"),
            "Str(\"symbol:icon|plain.sf|0 0 24 24|M1 1|icons/a.svg\")");
  EXPECT_EQ(resolve(1, "symbol:ghost"), "Str(\"symbol:icon||v|M2 2|\")");
  // The first matching row decides even when it cannot be used.
  EXPECT_EQ(resolve(1, "symbol:bad"), "Str(\"symbol:bad\")");
  EXPECT_EQ(resolve(1, "symbol:none"), "Str(\"symbol:none\")");
  EXPECT_EQ(resolve(1, "symbol:sf/star"), "Str(\"symbol:sf/star\")");
  EXPECT_EQ(resolve(1, "symbol"), "Str(\"symbol\")");
  EXPECT_EQ(resolve(394, "symbol:star"), "Str(\"symbol:star\")");
  EXPECT_EQ(prop_value_text(resolve_symbol_source(p, 1, PropValue(true))), "Bool(true)");
}

}  // namespace
}  // namespace runner
