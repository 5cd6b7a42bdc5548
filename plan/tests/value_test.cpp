#include "plan/value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace plan {
namespace {

Value num(double d) {
  return Value::number(d);
}
Value shared_text(std::string_view s) {
  return Value::from_text_block(TextBlock::make(s));
}

Value nest_lists(int depth, Value inner) {
  for (int i = 0; i < depth; ++i)
    inner = list_value({std::move(inner)});
  return inner;
}

TEST(ValueTest, TextFormsAndLayout) {
  Value shortest = text_value("hello");
  EXPECT_EQ(shortest.tag(), ValueTag::InlineStr);
  EXPECT_EQ(shortest.raw_bytes()[15], 5);
  for (int i = 6; i < 15; ++i)
    EXPECT_EQ(shortest.raw_bytes()[i], 0) << i;
  EXPECT_EQ(text_value("fourteen bytes").tag(), ValueTag::InlineStr);
  Value fifteen = text_value("fifteen bytes!!");
  ASSERT_EQ(fifteen.tag(), ValueTag::SharedStr);
  EXPECT_EQ(fifteen.text_block()->count.load(), 2u);
  EXPECT_EQ(fifteen.text_block()->header, 15u << 1);
  EXPECT_EQ(fifteen.as_text(), "fifteen bytes!!");
  EXPECT_EQ(text_value("").as_text(), "");
}

TEST(ValueTest, CopiesCountReferencesAndMovesDoNot) {
  Value a = text_value("a text longer than fourteen bytes");
  const TextBlock* block = a.text_block();
  {
    Value b = a;
    EXPECT_EQ(block->count.load(), 4u);
    Value c = std::move(b);
    EXPECT_EQ(block->count.load(), 4u);
    EXPECT_TRUE(b.is_unit());
  }
  EXPECT_EQ(block->count.load(), 2u);

  Value list = list_value({num(1), a});
  EXPECT_EQ(list.list_block()->count.load(), 1);
  Value list2 = list;
  EXPECT_EQ(list.list_block()->count.load(), 2);
  EXPECT_EQ(block->count.load(), 4u);

  Value opt = some_value(a);
  Value opt2 = opt;
  EXPECT_EQ(opt.option_cell()->strong.load(), 2u);
  EXPECT_EQ(opt.option_cell()->weak.load(), 1u);
}

TEST(ValueTest, OverflowingTextCountPinsTheBlock) {
  Value a = text_value("a text that is shared by very many");
  TextBlock* block = const_cast<TextBlock*>(a.text_block());
  block->count.store(std::uint64_t{1} << 63);  // as if 2^62 references existed
  Value b = a;                                 // this copy finds the top bit set
  EXPECT_TRUE(block->is_pinned());
  std::uint64_t pinned = block->count.load();
  {
    Value c = a;
    Value d = std::move(c);
  }
  b = Value();
  EXPECT_EQ(block->count.load(), pinned);  // later copies and releases leave it alone
  // The block is never freed: hand it back to the allocator by hand so the
  // leak checker stays quiet.
  a = Value();
  EXPECT_EQ(block->count.load(), pinned);
  ::operator delete(block);
}

TEST(ValueTest, StaticTextIsNeverCounted) {
  Value a = static_text_value("a static text of some length");
  const TextBlock* block = a.text_block();
  std::uint64_t before = block->count.load();
  {
    Value b = a;
    Value c = b;
  }
  EXPECT_EQ(block->count.load(), before);
  a = Value();
  ::operator delete(const_cast<TextBlock*>(block));
}

TEST(ValueTest, Equality) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  Value shared_hello = Value::from_text_block(TextBlock::make("hello"));
  struct Case {
    const char* name;
    Value a, b;
    bool equal;
  };
  Case cases[] = {
      {"inline and shared hello", text_value("hello"), shared_hello, true},
      {"same shared block", shared_hello, shared_hello, true},
      {"texts differ in length", text_value("hell"), text_value("hello"), false},
      {"NaN is not itself", num(nan), num(nan), false},
      {"0 equals -0", num(0.0), num(-0.0), true},
      {"number vs bool", num(1), Value::boolean(true), false},
      {"bools", Value::boolean(true), Value::boolean(true), true},
      {"units", Value::unit(), Value::unit(), true},
      {"empty list vs empty record", list_value({}), record_value({}), false},
      {"two empty lists", list_value({}), list_value({}), true},
      {"two nones", Value::none(), Value::none(), true},
      {"none vs some", Value::none(), some_value(Value::unit()), false},
      {"somes compare held", some_value(num(2)), some_value(num(2)), true},
      {"somes of NaN", some_value(num(nan)), some_value(num(nan)), false},
      {"lists pairwise", list_value({num(1), text_value("x")}),
       list_value({num(1), shared_text("x")}), true},
      {"list lengths", list_value({num(1)}), list_value({num(1), num(1)}), false},
      {"list holding NaN is not itself", list_value({num(nan)}), list_value({num(nan)}), false},
      {"records", record_value({num(1), Value::unit()}), record_value({num(1), Value::unit()}),
       true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(values_equal(c.a, c.b), c.equal) << c.name;
    EXPECT_EQ(values_equal(c.b, c.a), c.equal) << c.name;
  }
  // Block identity is no shortcut for lists: a list holding NaN is unequal to itself.
  Value l = list_value({num(nan)});
  EXPECT_FALSE(values_equal(l, l));
}

TEST(ValueTest, DebugText) {
  struct Case {
    Value v;
    const char* text;
  };
  Case cases[] = {
      {num(1), "Number(1.0)"},
      {num(0.5), "Number(0.5)"},
      {num(-0.0), "Number(-0.0)"},
      {num(1e16), "Number(1e16)"},
      {num(1e15), "Number(1000000000000000.0)"},
      {num(0.00001), "Number(1e-5)"},
      {num(1.5e-7), "Number(1.5e-7)"},
      {num(123456789.125), "Number(123456789.125)"},
      {num(std::numeric_limits<double>::quiet_NaN()), "Number(NaN)"},
      {num(-std::numeric_limits<double>::infinity()), "Number(-inf)"},
      {Value::boolean(true), "Bool(true)"},
      {text_value("hello"), "Str(\"hello\")"},
      {shared_text("hello"), "Str(\"hello\")"},
      {text_value("a\"b\\c\n\t\r"), "Str(\"a\\\"b\\\\c\\n\\t\\r\")"},
      {text_value(std::string_view("\0\x01", 2)), "Str(\"\\0\\u{1}\")"},
      // Characters that do not print (U+0085, U+200B, U+2028) show as escapes
      // in both text forms; printable ones as they are.
      {text_value("a\xc2\x85"
                  "b\xe2\x80\x8b\xe2\x80\xa8"),
       "Str(\"a\\u{85}b\\u{200b}\\u{2028}\")"},
      {shared_text("caf\xc3\xa9 \xe2\x80\x8b and more text"),
       "Str(\"caf\xc3\xa9 \\u{200b} and more text\")"},
      {Value::unit(), "Unit"},
      {Value::none(), "Option(None)"},
      {some_value(Value::unit()), "Option(Some(Unit))"},
      {list_value({num(1), Value::unit()}), "List([Number(1.0), Unit])"},
      {list_value({}), "List([])"},
      {record_value({num(1), Value::unit()}), "Record([Number(1.0), Unit])"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(value_debug_string(c.v), c.text);

  EXPECT_EQ(value_debug_string(list_value({num(1), some_value(Value::unit())}), true),
            "List(\n"
            "    [\n"
            "        Number(\n"
            "            1.0,\n"
            "        ),\n"
            "        Option(\n"
            "            Some(\n"
            "                Unit,\n"
            "            ),\n"
            "        ),\n"
            "    ],\n"
            ")");
}

TEST(ValueTest, Encodable) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_TRUE(value_encodable(nest_lists(64, num(1))));
  EXPECT_FALSE(value_encodable(nest_lists(65, num(1))));
  Value options = num(1);
  for (int i = 0; i < 64; ++i)
    options = some_value(std::move(options));
  EXPECT_TRUE(value_encodable(options));
  EXPECT_FALSE(value_encodable(some_value(options)));
  EXPECT_FALSE(value_encodable(list_value({num(1), num(inf)})));
  EXPECT_FALSE(value_encodable(record_value({some_value(num(std::nan("")))})));
  EXPECT_TRUE(value_encodable(text_value(std::string(kMaxValueBytes, 'a'))));
  EXPECT_FALSE(value_encodable(text_value(std::string(kMaxValueBytes + 1, 'a'))));
  EXPECT_FALSE(value_encodable(Value::absent()));
}

TEST(ValueTest, ListMakerStopsOnAWrongCount) {
  std::vector<Value> three = {num(1), text_value("a text longer than fourteen"), num(3)};
  EXPECT_THROW(shared_list_from_iter(ValueTag::List, 2, three), base::InternalFault);
  EXPECT_THROW(shared_list_from_iter(ValueTag::List, 4, three), base::InternalFault);
  Value ok = shared_list_from_iter(ValueTag::Record, 3, three);
  EXPECT_EQ(value_debug_string(ok),
            "Record([Number(1.0), Str(\"a text longer than fourteen\"), "
            "Number(3.0)])");
  EXPECT_EQ(three[1].text_block()->count.load(), 4u);  // copied, not moved
}

// Lists holding options and texts cross threads: every count must be atomic.
TEST(ValueTest, SharedCountsSurviveManyThreads) {
  Value shared = list_value({some_value(text_value("a text longer than fourteen bytes")),
                             some_value(num(1)), text_value("another long shared text")});
  const Value* cell_holder = &shared.elements()[0];
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&shared] {
      for (int i = 0; i < 20000; ++i) {
        Value copy = shared;
        Value inner = copy.elements()[0];
        Value held = *inner.option_value();
      }
    });
  }
  for (auto& th : threads)
    th.join();
  EXPECT_EQ(shared.list_block()->count.load(), 1);
  EXPECT_EQ(cell_holder->option_cell()->strong.load(), 1u);
  EXPECT_EQ(cell_holder->option_value()->text_block()->count.load(), 2u);
}

}  // namespace
}  // namespace plan
