#include <gtest/gtest.h>

#include <limits>

#include "plan/bytes.h"
#include "plan/error.h"

namespace plan {
namespace {

using E = PlanLoadError;
using C = CodeError;

struct TextCase {
  PlanLoadError error;
  const char* text;
};

TEST(PlanLoadError, EveryVariantHasItsStructuralText) {
  const TextCase cases[] = {
      {E::Truncated{4, 0}, "Truncated { needed: 4, available: 0 }"},
      {E::BadMagic{}, "BadMagic"},
      {E::DeriveOrder{3, 5}, "DeriveOrder { row: 3, dependency: 5 }"},
      {E::FnValue{2}, "FnValue { row: 2 }"},
      {E::FnExpandedSize{"slots", 1, "init"},
       "FnExpandedSize { table: \"slots\", row: 1, field: \"init\" }"},
      {E::FnUnreached{7}, "FnUnreached { row: 7 }"},
      {E::WrongEntry{}, "WrongEntry"},
      {E::WrongSurface{"terminal", "gui"}, "WrongSurface { plan: \"terminal\", host: \"gui\" }"},
      {E::UnsupportedVersion{0x80000007}, "UnsupportedVersion(2147483655)"},
      {E::EventRecordFieldsVersion{}, "EventRecordFieldsVersion"},
      {E::FormatDigestMismatch{0x7f206b845c262d2c, 1},
       "FormatDigestMismatch { expected: 9160439858297449772, actual: 1 }"},
      {E::BadCount{"strings", 67108865}, "BadCount { table: \"strings\", count: 67108865 }"},
      {E::BadCount{"member_names", std::numeric_limits<std::size_t>::max()},
       "BadCount { table: \"member_names\", count: 18446744073709551615 }"},
      {E::BadUtf8{}, "BadUtf8"},
      {E::TrailingBytes{1}, "TrailingBytes(1)"},
      {E::UnknownEnum{"types", "kind", 7},
       "UnknownEnum { table: \"types\", field: \"kind\", value: 7 }"},
      {E::BadReference{"header", 0, "router"},
       "BadReference { table: \"header\", row: 0, field: \"router\" }"},
      {E::BadCode{"slots", 2, "init", C::Empty{}},
       "BadCode { table: \"slots\", row: 2, field: \"init\", error: Empty }"},
      {E::BadCode{"fns", 0, "body", C::BadIndex{3, "strings", 9}},
       "BadCode { table: \"fns\", row: 0, field: \"body\", error: BadIndex { pc: 3, table: "
       "\"strings\", index: 9 } }"},
      {E::UnknownValueTag{9}, "UnknownValueTag(9)"},
      {E::NonFiniteValue{}, "NonFiniteValue"},
      {E::ValueTooDeep{}, "ValueTooDeep"},
      {E::RegionArms{4, RegionKind::Each, 2}, "RegionArms { region: 4, kind: Each, arms: 2 }"},
      {E::ArmOwner{1}, "ArmOwner { arm: 1 }"},
      {E::TimerWait{1}, "TimerWait { timer: 1 }"},
      {E::ZeroInterval{2}, "ZeroInterval { timer: 2 }"},
      {E::FrameTimer{3}, "FrameTimer { timer: 3 }"},
      {E::TimerDelay{4}, "TimerDelay { timer: 4 }"},
      {E::MutationSlotOwned{1, 2}, "MutationSlotOwned { mutation: 1, slot: 2 }"},
      {E::MutationSlotType{1, 2}, "MutationSlotType { mutation: 1, slot: 2 }"},
      {E::FaceWeight{0, 1001}, "FaceWeight { face: 0, weight: 1001 }"},
      {E::FaceStretch{1}, "FaceStretch { face: 1 }"},
      {E::FaceSource{1}, "FaceSource { face: 1 }"},
      {E::DuplicateFace{0, 3, 400, true},
       "DuplicateFace { family: 0, face: 3, weight: 400, italic: true }"},
      {E::StackMembers{3, 65}, "StackMembers { stack: 3, members: 65 }"},
      {E::StackMember{5}, "StackMember { member: 5 }"},
      {E::GenericStacks{}, "GenericStacks"},
      {E::TooManyStacks{65536}, "TooManyStacks(65536)"},
      {E::SiteTooDeep{"nodes", 0, std::nullopt},
       "SiteTooDeep { table: \"nodes\", row: 0, depth: None }"},
      {E::SiteTooDeep{"regions", 9, 257},
       "SiteTooDeep { table: \"regions\", row: 9, depth: Some(257) }"},
      {E::TypeCycle{12}, "TypeCycle { ty: 12 }"},
  };
  std::size_t seen = 0;
  for (const auto& c : cases) {
    EXPECT_EQ(error_text(c.error), c.text);
    seen |= std::size_t{1} << c.error.number();
  }
  EXPECT_EQ(seen, (std::size_t{1} << std::variant_size_v<E::Variant>)-1) << "a variant has no case";
  EXPECT_EQ(E(E::TypeCycle{0}).number(), 37u);
  EXPECT_EQ(E(E::BadCode{"a", 0, "b", C::Empty{}}).number(), 16u);
}

TEST(CodeError, EveryVariantHasItsStructuralText) {
  const std::pair<CodeError, const char*> cases[] = {
      {C::Empty{}, "Empty"},
      {C::Truncated{4}, "Truncated { pc: 4 }"},
      {C::UnknownOpcode{1, 55}, "UnknownOpcode { pc: 1, byte: 55 }"},
      {C::NonFinite{0}, "NonFinite { pc: 0 }"},
      {C::BadIndex{2, "fns", 3}, "BadIndex { pc: 2, table: \"fns\", index: 3 }"},
      {C::BadEnum{0, "Stdlib", 71}, "BadEnum { pc: 0, name: \"Stdlib\", value: 71 }"},
      {C::NoReturn{}, "NoReturn"},
      {C::EarlyReturn{5}, "EarlyReturn { pc: 5 }"},
      {C::BadJump{0, 0}, "BadJump { pc: 0, target: 0 }"},
      {C::FnOrder{0, 4}, "FnOrder { pc: 0, callee: 4 }"},
      {C::FnEntries{9}, "FnEntries { pc: 9 }"},
      {C::FnDepth{9}, "FnDepth { pc: 9 }"},
      {C::LocalOverflow{9}, "LocalOverflow { pc: 9 }"},
      {C::ExpandedOverflow{9}, "ExpandedOverflow { pc: 9 }"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(cases[i].first.code(), i);
    EXPECT_EQ(error_text(cases[i].first), cases[i].second);
  }
}

std::vector<std::uint8_t> bytes(std::initializer_list<int> list) {
  std::vector<std::uint8_t> out;
  for (int b : list)
    out.push_back(static_cast<std::uint8_t>(b));
  return out;
}

TEST(ByteCursor, FixedReadsAreLittleEndianAndLeaveThePositionOnFailure) {
  auto b = bytes({1, 2, 3, 4, 5, 6, 7});
  ByteCursor c(b);
  EXPECT_EQ(*c.byte(), 1);
  EXPECT_EQ(*c.u16(), 0x0302);
  EXPECT_EQ(c.u64().error(), E(E::Truncated{8, 4}));
  EXPECT_EQ(c.position(), 3u);
  EXPECT_EQ(*c.u32(), 0x07060504u);
  EXPECT_EQ(c.byte().error(), E(E::Truncated{1, 0}));
  EXPECT_EQ(c.u16().error(), E(E::Truncated{2, 0}));
}

TEST(ByteCursor, DoublesKeepTheirBitPattern) {
  const std::uint64_t nan_bits = 0x7ff8000000000123;
  std::vector<std::uint8_t> b;
  append_le(b, nan_bits);
  ByteCursor c(b);
  double d = *c.f64();
  EXPECT_EQ(std::bit_cast<std::uint64_t>(d), nan_bits);
}

TEST(ByteCursor, TextsCountsAndBlobsCheckTheirLimits) {
  struct Case {
    std::vector<std::uint8_t> input;
    const char* expected;  // error text, or the text read
  };
  const Case cases[] = {
      {bytes({2, 0, 0}), "Truncated { needed: 4, available: 3 }"},
      {bytes({3, 0, 0, 0, 'a', 'b'}), "BadCount { table: \"label\", count: 3 }"},
      {bytes({1, 0, 0, 4, 'a'}), "BadCount { table: \"label\", count: 67108865 }"},
      {bytes({2, 0, 0, 0, 0xc3, 0x28}), "BadUtf8"},
      {bytes({2, 0, 0, 0, 'o', 'k'}), "ok"},
      {bytes({0, 0, 0, 0}), ""},
  };
  for (const auto& c : cases) {
    ByteCursor cur(c.input);
    auto t = cur.text("label");
    if (t) {
      EXPECT_EQ(*t, c.expected);
      EXPECT_TRUE(cur.at_end());
    } else {
      EXPECT_EQ(error_text(t.error()), c.expected);
      EXPECT_EQ(cur.position(), 0u);
    }
  }
  auto bad_utf8 = bytes({2, 0, 0, 0, 0xc3, 0x28});
  ByteCursor blob_cursor(bad_utf8);
  EXPECT_EQ(blob_cursor.blob("data")->size(), 2u);

  auto count = bytes({4, 0, 0, 0, 1, 2, 3});
  ByteCursor cc(count);
  EXPECT_EQ(cc.count("types").error(), E(E::BadCount{"types", 4}));
  auto count_ok = bytes({3, 0, 0, 0, 1, 2, 3});
  ByteCursor ok(count_ok);
  EXPECT_EQ(*ok.count("types"), 3u);
}

}  // namespace
}  // namespace plan
