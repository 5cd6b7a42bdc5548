#include <gtest/gtest.h>

#include <random>
#include <string>

#include "js/value/decode.h"

namespace js_value {
namespace {

using S = ValueShape;

// The one-pass reading must give what parsing and then decoding gives.
void expect_same_as_tree(std::string_view text, const S& shape) {
  const TextDecodeResult direct = value_from_json_text(text, shape);
  auto tree = parse_json_text(text);
  if (!tree) {
    ASSERT_EQ(direct.index(), 0u) << text;
    EXPECT_EQ(std::get<0>(direct), tree.error()) << text;
    return;
  }
  ASSERT_EQ(direct.index(), 1u) << text << " gave " << to_string(std::get<0>(direct));
  const auto& got = std::get<1>(direct);
  const auto want = value_from_json(*tree, shape, true);
  ASSERT_EQ(got.has_value(), want.has_value())
      << text << ": " << (got ? "" : got.error()) << (want ? "" : want.error());
  if (want) {
    EXPECT_TRUE(plan::values_equal(*got, *want)) << text;
  } else {
    EXPECT_EQ(got.error(), want.error()) << text;
  }
}

S sample_shape() {
  std::vector<ShapeField> inner;
  inner.push_back(shape_field("b", S::number()));
  inner.push_back(shape_field("t", S::option(S::str())));
  std::vector<ShapeField> f;
  f.push_back(shape_field("a", S::record(std::move(inner))));
  f.push_back(shape_field("list", S::list(S::option(S::option(S::number())))));
  f.push_back(shape_field("flag", S::boolean()));
  f.push_back(shape_field("u", S::option(S::unit())));
  return S::record(std::move(f));
}

S repeated_names_shape() {
  std::vector<ShapeField> f;
  f.push_back(shape_field("a", S::number()));
  f.push_back(shape_field("a", S::option(S::number())));
  return S::list(S::record(std::move(f)));
}

TEST(DecodeText, AgreesWithTreeDecoding) {
  const std::string docs[] = {
      R"({"a": {"b": 1, "t": "x"}, "list": [1, null, 2.5], "flag": true, "u": null})",
      R"({"list": [], "flag": false, "a": {"b": -0}, "extra": [1, {"x": 2}]})",
      R"({"a": {"b": true}, "list": "no", "flag": 1})",
      R"({"a": {"b": 1}, "a": {"b": 2}, "list": [1, "x", 3], "flag": true})",
      R"({"a": {"b": 1, "t": 5}, "list": [[1]], "flag": null})",
      R"([{"a": 1}, {"a": 2, "b": 3}, {}])",
      R"({"a": {"b": 1e400}})",
      R"("just a text")",
      R"(null)",
      R"({"flag": true, "list": [1, 2], "a": {"b": 1}} x)",
  };
  const S shapes[] = {sample_shape(), repeated_names_shape(), S::option(sample_shape()),
                      S::list(S::number()), S::str()};
  std::mt19937 rng(5);
  const char bytes[] = {'{', '}', '[', ']', '"', ',', ':', '0', 'n', ' ', 'x', '-'};
  for (const auto& doc : docs) {
    for (const auto& shape : shapes) {
      expect_same_as_tree(doc, shape);
      if (HasFatalFailure()) return;
      // Prefixes and single-byte changes: syntax errors must win the same way.
      for (std::size_t n = 0; n < doc.size(); n += 3)
        expect_same_as_tree(doc.substr(0, n), shape);
      for (int k = 0; k < 60; ++k) {
        std::string changed = doc;
        changed[rng() % changed.size()] = bytes[rng() % sizeof bytes];
        expect_same_as_tree(changed, shape);
        if (HasFatalFailure()) return;
      }
    }
  }
}

}  // namespace
}  // namespace js_value

namespace js_value {
namespace {

// Items of a list of records share the values of repeated texts.
TEST(DecodeText, ListItemsShareRepeatedTexts) {
  std::vector<ShapeField> f;
  f.push_back(shape_field("who", ValueShape::str()));
  f.push_back(shape_field("note", ValueShape::option(ValueShape::str())));
  f.push_back(shape_field("n", ValueShape::number()));
  const ValueShape shape = ValueShape::list(ValueShape::record(std::move(f)));
  const std::string text = R"([
    {"who": "a speaker with a long name", "note": "the same note", "n": 1},
    {"who": "someone else entirely here", "note": null, "n": 2},
    {"who": "a speaker with a long name", "note": "the same note", "n": 3},
    {"who": "a third speaker, also long", "note": "the same note", "n": 4},
    {"who": "a speaker with a long name", "note": "short", "n": 5}
  ])";
  expect_same_as_tree(text, shape);
  auto r = value_from_json_text(text, shape);
  ASSERT_EQ(r.index(), 1u);
  ASSERT_TRUE(std::get<1>(r).has_value());
  const auto items = std::get<1>(r)->elements();
  ASSERT_EQ(items.size(), 5u);
  auto who = [&](std::size_t i) { return items[i].elements()[0].text_block(); };
  auto note = [&](std::size_t i) { return items[i].elements()[1].option_cell(); };
  ASSERT_NE(who(0), nullptr);
  EXPECT_EQ(who(0), who(2));
  EXPECT_NE(who(0), who(1));
  // The two most recent texts are kept: the third distinct one pushed out
  // "someone else", not the speaker met again just before.
  EXPECT_EQ(who(0), who(4));
  EXPECT_EQ(note(0), note(2));
  EXPECT_EQ(note(0), note(3));
  EXPECT_EQ(items[4].elements()[1].option_value()->as_text(), "short");
}

}  // namespace
}  // namespace js_value
