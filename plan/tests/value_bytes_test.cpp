#include "plan/value_bytes.h"

#include <gtest/gtest.h>

#include <bit>
#include <limits>
#include <random>

namespace plan {
namespace {

using ByteVec = std::vector<std::uint8_t>;

std::string decode_text(const ByteVec& bytes) {
  ByteCursor cur(bytes);
  auto v = decode_value(cur);
  return v ? value_debug_string(*v) : error_text(v.error());
}

void put_u32(ByteVec& out, std::uint32_t n) {
  append_le<std::uint32_t>(out, n);
}

ByteVec nested_lists(int depth) {
  ByteVec out;
  for (int i = 0; i < depth; ++i) {
    out.push_back(6);
    put_u32(out, 1);
  }
  out.push_back(0);
  append_le<double>(out, 1.0);
  return out;
}

TEST(ValueBytesTest, TheRecordExample) {
  Value v = record_value({Value::number(1), text_value("a")});
  ByteVec out;
  encode_value(v, out);
  EXPECT_EQ(out, (ByteVec{0x07, 0x02, 0,    0,    0,    0x00, 0, 0, 0, 0,
                          0,    0,    0xF0, 0x3F, 0x02, 0x01, 0, 0, 0, 0x61}));
  EXPECT_EQ(decode_text(out), "Record([Number(1.0), Str(\"a\")])");
}

TEST(ValueBytesTest, ErrorsAndLimits) {
  const std::uint64_t nan = std::bit_cast<std::uint64_t>(std::numeric_limits<double>::quiet_NaN());
  const std::uint64_t inf = std::bit_cast<std::uint64_t>(-std::numeric_limits<double>::infinity());
  auto with_u64 = [](std::uint8_t tag, std::uint64_t bits) {
    ByteVec out{tag};
    append_le<std::uint64_t>(out, bits);
    return out;
  };
  ByteVec huge_text{2};
  put_u32(huge_text, 67'108'865);
  ByteVec short_text{2};
  put_u32(short_text, 5);
  short_text.insert(short_text.end(), {'a', 'b'});
  ByteVec long_list{6};
  put_u32(long_list, 3);
  long_list.insert(long_list.end(), {3, 3});
  ByteVec bad_element{6};
  put_u32(bad_element, 2);
  bad_element.insert(bad_element.end(), {3, 9});
  ByteVec options(65, 5);
  options.push_back(3);
  ByteVec options64(64, 5);
  options64.push_back(3);
  ByteVec bad_utf8{2, 1, 0, 0, 0, 0xff};
  struct Case {
    const char* name;
    ByteVec bytes;
    std::string result;
  };
  Case cases[] = {
      {"empty", {}, "Truncated { needed: 1, available: 0 }"},
      {"short number", {0, 0, 0}, "Truncated { needed: 8, available: 2 }"},
      {"NaN", with_u64(0, nan), "NonFiniteValue"},
      {"infinity", with_u64(0, inf), "NonFiniteValue"},
      {"bool 7", {1, 7}, "Bool(true)"},
      {"bool 0", {1, 0}, "Bool(false)"},
      {"bool cut", {1}, "Truncated { needed: 1, available: 0 }"},
      {"text length cut", {2, 1, 0}, "Truncated { needed: 4, available: 2 }"},
      {"text longer than the limit", huge_text,
       "BadCount { table: \"value_string\", count: 67108865 }"},
      {"text longer than the bytes", short_text, "BadCount { table: \"value_string\", count: 5 }"},
      {"bad UTF-8", bad_utf8, "BadUtf8"},
      {"unit", {3}, "Unit"},
      {"none", {4}, "Option(None)"},
      {"some", {5, 3}, "Option(Some(Unit))"},
      {"list count past the bytes", long_list, "BadCount { table: \"value_items\", count: 3 }"},
      {"list count cut", {7, 0}, "Truncated { needed: 4, available: 1 }"},
      {"unknown tag in a list", bad_element, "UnknownValueTag(9)"},
      {"tag 8", {8}, "UnknownValueTag(8)"},
      {"64 nested lists", nested_lists(64), ""},
      {"65 nested lists", nested_lists(65), "ValueTooDeep"},
      {"64 options", options64, ""},
      {"65 options", options, "ValueTooDeep"},
  };
  for (const Case& c : cases) {
    if (c.result.empty()) {
      ByteCursor cur(c.bytes);
      EXPECT_TRUE(decode_value(cur).has_value()) << c.name;
      EXPECT_TRUE(cur.at_end()) << c.name;
    } else {
      EXPECT_EQ(decode_text(c.bytes), c.result) << c.name;
    }
  }
  // The limit holds even when that many bytes follow.
  ByteVec full = huge_text;
  full.resize(full.size() + 67'108'865, 'a');
  EXPECT_EQ(decode_text(full), "BadCount { table: \"value_string\", count: 67108865 }");
}

TEST(ValueBytesTest, TextFormsOnReading) {
  Value texts[2];
  for (int i = 0; i < 2; ++i) {
    std::string s(14 + i, 'x');
    ByteVec bytes;
    encode_value(text_value(s), bytes);
    ByteCursor cur(bytes);
    texts[i] = *decode_value(cur);
    EXPECT_TRUE(values_equal(texts[i], text_value(s)));
  }
  EXPECT_EQ(texts[0].tag(), ValueTag::InlineStr);
  EXPECT_EQ(texts[1].tag(), ValueTag::SharedStr);
}

TEST(ValueBytesTest, RepeatedShortTextsShareABlockFromThe64thOn) {
  std::vector<Value> items(100, text_value("twenty bytes of text"));
  ByteVec bytes;
  encode_value(list_value(items), bytes);
  ByteCursor cur(bytes);
  Value list = *decode_value(cur);
  auto e = list.elements();
  for (int i = 0; i < 63; ++i)
    for (int j = i + 1; j < 100; ++j)
      EXPECT_NE(e[i].text_block(), e[j].text_block());
  for (int i = 63; i < 100; ++i)
    EXPECT_EQ(e[i].text_block(), e[63].text_block());
  EXPECT_EQ(e[63].text_block()->count.load(), 37u * 2);  // the table's reference is gone

  ByteCursor again(bytes);
  Value second = *decode_value(again);
  EXPECT_NE(second.elements()[99].text_block(), e[99].text_block());
  // Long texts are never shared.
  std::vector<Value> long_items(100, text_value("twenty-five bytes of text"));
  bytes.clear();
  encode_value(list_value(long_items), bytes);
  ByteCursor c3(bytes);
  Value longs = *decode_value(c3);
  EXPECT_NE(longs.elements()[98].text_block(), longs.elements()[99].text_block());
}

TEST(ValueBytesTest, RepeatedSmallListsShareABlock) {
  std::vector<Value> rows;
  for (int i = 0; i < 100; ++i)
    rows.push_back(record_value({Value::number(1), text_value("x"), Value::none()}));
  rows.push_back(list_value({Value::number(1), text_value("x"), Value::none()}));
  rows.push_back(record_value({Value::number(1), some_value(Value::unit())}));
  rows.push_back(record_value({Value::number(1), some_value(Value::unit())}));
  ByteVec bytes;
  encode_value(list_value(rows), bytes);
  ByteCursor cur(bytes);
  Value v = *decode_value(cur);
  auto e = v.elements();
  EXPECT_NE(e[0].list_block(), e[1].list_block());
  EXPECT_EQ(e[63].list_block(), e[99].list_block());
  EXPECT_TRUE(e[99].is_record());
  EXPECT_TRUE(e[100].is_list());
  EXPECT_NE(e[100].list_block(), e[99].list_block());
  // Lists holding option cells are never shared.
  EXPECT_NE(e[101].list_block(), e[102].list_block());
  EXPECT_TRUE(values_equal(v, list_value(rows)));
}

Value random_value(std::mt19937_64& rng, int depth) {
  switch (rng() % (depth >= 6 ? 5 : 8)) {
    case 0:
      return Value::number(std::bit_cast<double>(rng() & ~(std::uint64_t{0x7ff} << 52)) *
                           ((rng() & 1) ? 1e300 : 1));
    case 1:
      return Value::boolean(rng() & 1);
    case 2: {
      static const char* pool[] = {
          "",   "a", "fourteen bytes", "fifteen bytes!!", "a text of thirty or more bytes ...",
          "ü€𝄞"};
      return text_value(pool[rng() % 6]);
    }
    case 3:
      return Value::unit();
    case 4:
      return Value::none();
    case 5:
      return some_value(random_value(rng, depth + 1));
    default: {
      std::vector<Value> items(rng() % (depth < 1 ? 70 : 5));
      for (Value& item : items)
        item = random_value(rng, depth + 1);
      return (rng() & 1) ? list_value(std::move(items)) : record_value(std::move(items));
    }
  }
}

TEST(ValueBytesTest, EncodableValuesRoundTrip) {
  std::mt19937_64 rng(7);
  for (int i = 0; i < 300; ++i) {
    Value v = random_value(rng, 0);
    if (!value_encodable(v)) continue;
    ByteVec bytes;
    encode_value(v, bytes);
    ByteCursor cur(bytes);
    auto back = decode_value(cur);
    ASSERT_TRUE(back.has_value()) << error_text(back.error());
    EXPECT_TRUE(cur.at_end());
    EXPECT_TRUE(values_equal(*back, v)) << value_debug_string(v);
    ByteVec again;
    encode_value(*back, again);
    EXPECT_EQ(again, bytes);
    // Every proper prefix fails cleanly.
    if (i % 10 == 0)
      for (std::size_t n = 0; n < bytes.size(); ++n) {
        ByteCursor cut(Bytes(bytes).first(n));
        EXPECT_FALSE(decode_value(cut).has_value());
      }
  }
}

}  // namespace
}  // namespace plan
