#include "front/core/content_records.h"

#include <gtest/gtest.h>

namespace front::core {
namespace {

TEST(ContentIndexEntries, ReadWriteAndEquality) {
  auto e = ContentIndexEntry::read(R"({"id":"a","title":"T"})");
  ASSERT_TRUE(e);
  EXPECT_FALSE(e->description || e->within);
  EXPECT_EQ(e->json(), R"({"id":"a","title":"T"})");
  auto n = ContentIndexEntry::read(R"({"id":"a","title":"T","description":null,"other":5})");
  ASSERT_TRUE(n);
  EXPECT_EQ(*n, *e);
  ContentIndexEntry empty = *e;
  empty.description = "";
  EXPECT_FALSE(empty == *e);  // absent differs from the empty text
  EXPECT_FALSE(ContentIndexEntry::read(R"({"id":"a"})"));
  EXPECT_FALSE(ContentIndexEntry::read(R"({"id":"a","title":1})"));
  EXPECT_FALSE(ContentIndexEntry::read("[]"));
}

TEST(WidgetPlacements, Records) {
  using namespace widget_placement;
  const char* json =
      R"({"parameters":["p"],"digest":"d","readAt":5.5,"order":{"process":"x","sequence":3},)"
      R"("placements":[{"b":null,"a":"1"}]})";
  auto r = Record::read(json);
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->placements[0].at("b"));
  auto again = Record::read(r->json());
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *r);
  EXPECT_NE(r->json().find("\"b\":null"), std::string::npos);
  Record built;
  built.placements = {Placement{{"z", "1"}, {"a", std::nullopt}}};
  Record other;
  Placement p;
  p["a"] = std::nullopt;
  p["z"] = "1";
  other.placements = {p};
  EXPECT_EQ(built, other);  // the order maps were built in does not matter
  EXPECT_FALSE(Record::read(R"({"parameters":[],"digest":"d","readAt":1,"placements":[]})"));
  EXPECT_EQ((Answer{{}, std::nullopt}), (Answer{{}, std::nullopt}));
  EXPECT_FALSE((Answer{{}, 1.0}) == (Answer{{}, std::nullopt}));
}

}  // namespace
}  // namespace front::core
