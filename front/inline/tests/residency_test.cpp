#include "front/inline/residency.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace front::inline_text {
namespace {

Spec spec_of(const std::string& text, int runs = 1) {
  Spec s;
  for (int i = 0; i < runs; ++i) {
    platform::text::Run run;
    run.text = text;
    s.runs.push_back(run);
  }
  return s;
}

TextPaint paint_of(double red, std::size_t runs = 1) {
  TextPaint p;
  p.color = {red, 0, 0, 255};
  p.runs.resize(runs);
  return p;
}

std::shared_ptr<TextShape> shape_of(const std::shared_ptr<const TextIdentity>& id, double red = 0) {
  return std::make_shared<TextShape>(TextShapeKey::make(*id, paint_of(red, id->run_count())), id);
}

std::shared_ptr<TextParagraph> paragraph_of(const std::shared_ptr<TextShape>& shape, double width,
                                            std::size_t lines = 2) {
  auto p = std::make_shared<TextParagraph>();
  p->shape = shape;
  p->residency_key = TextParagraphKey{shape->key, width_bits(width)};
  p->width = width;
  p->height = 20.0 * static_cast<double>(lines);
  for (std::size_t i = 0; i < lines; ++i) {
    p->line_ranges.push_back({static_cast<std::int64_t>(i), 1});
    p->baselines.push_back(15.0 + 20.0 * static_cast<double>(i));
  }
  p->owned_estimate_bytes = 100;
  p->engine_estimate_bytes = 200;
  return p;
}

TextEntryKey scalar_key(const TextIdentity& id, TextScalarKind kind) { return TextScalarKey{id.token, kind}; }

std::shared_ptr<TextScalar> scalar_of(const std::shared_ptr<const TextIdentity>& id) {
  return std::make_shared<TextScalar>(id, LoramMetrics{1, 2, 3});
}

TEST(TextResidency, FreshStateAndNegativeTarget) {
  TextResidency r(-5);
  EXPECT_EQ(r.soft_target_bytes(), 0);
  EXPECT_TRUE(r.keeps_answers);
  EXPECT_EQ(r.shaped_limit, 4096);
  EXPECT_EQ(r.first(), -1);
  EXPECT_EQ(r.cold_first(), -1);
  EXPECT_EQ(r.answer_first(), -1);
  EXPECT_EQ(r.owned_budget() + r.opaque_budget() + r.cold_count() + r.shaped_count(), 0);
  r.trim(0);
  r.shed();
  r.drop_cold(7);
  r.remove(7);
  EXPECT_EQ(r.entry_count(), 0u);
}

TEST(TextResidency, ReleasedValuesStayFindableWhileHeldElsewhere) {
  TextResidency r(1 << 20);
  auto id = r.identity(spec_of("hello"));
  auto shape = shape_of(id);
  r.admit(shape->key, shape);
  ASSERT_TRUE(r.is_cold(*r.slot_of(shape->key)));
  EXPECT_EQ(r.shaped_count(), 1);

  r.drop_cold(*r.slot_of(shape->key));
  EXPECT_EQ(r.cold_count(), 0);
  EXPECT_EQ(r.owned_budget() + r.opaque_budget(), 0);
  auto found = r.lookup(shape->key);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(std::get<std::shared_ptr<TextShape>>(*found), shape);

  found.reset();
  TextEntryKey key = shape->key;
  shape.reset();
  EXPECT_FALSE(r.lookup(key).has_value());
  EXPECT_EQ(r.entry_count(), 1u);  // until a sweep
  r.maintain();
  EXPECT_EQ(r.entry_count(), 0u);
  r.check_consistency();
}

TEST(TextResidency, ChargesOfAShapeAndItsIdentity) {
  TextResidency r(1 << 20);
  auto id = r.identity(spec_of("abc", 2));  // 6 UTF-8 bytes, 2 runs
  auto shape = shape_of(id);
  TextEntryKey key = shape->key;
  r.admit(key, shape);
  std::int64_t identity_bytes = 656 * 2 + 6 + 8 * 2;
  std::int64_t shape_owned = 656 * 2 + 8 * 4 + 2 * 392;
  std::int64_t shape_opaque = 32 * 6 + 512 * 2;
  EXPECT_EQ(r.owned_budget(), identity_bytes + shape_owned);
  EXPECT_EQ(r.opaque_budget(), shape_opaque);

  // A shape that grows is charged anew only through a recharge.
  shape->line_break_boundaries = std::vector<std::int64_t>(10, 0);
  shape->flow = TextFlowCost{5, 100};
  EXPECT_EQ(r.owned_budget(), identity_bytes + shape_owned);
  r.recharge(*shape);
  EXPECT_EQ(r.owned_budget(), identity_bytes + shape_owned + 80 + 20 + 100);
  EXPECT_EQ(r.opaque_budget(), shape_opaque + 64 * 6 + 256);

  // Admitting the key again replaces the entry, its charges discharged first.
  r.admit(key, shape);
  EXPECT_EQ(r.entry_count(), 1u);
  EXPECT_EQ(r.shape_charge(shape.get())->count, 1);
  EXPECT_EQ(r.identity_charge(id->token.get())->count, 1);
  r.check_consistency();
}

TEST(TextResidency, TwoParagraphsOfOneShapeShareItsCharges) {
  TextResidency r(1 << 20);
  auto id = r.identity(spec_of("shared"));
  auto shape = shape_of(id);
  auto a = paragraph_of(shape, 100), b = paragraph_of(shape, 200);
  r.admit(*a->residency_key, a);
  r.admit(*b->residency_key, b);
  auto shape_charge = r.shape_charge(shape.get());
  auto identity_charge = r.identity_charge(id->token.get());
  ASSERT_TRUE(shape_charge && identity_charge);
  EXPECT_EQ(shape_charge->count, 2);
  EXPECT_EQ(identity_charge->count, 2);
  EXPECT_EQ(r.shaped_count(), 2);

  r.drop_cold(*r.slot_of(*a->residency_key));
  EXPECT_EQ(r.shape_charge(shape.get())->count, 1);
  EXPECT_EQ(r.shape_charge(shape.get())->owned, shape_charge->owned);
  EXPECT_EQ(r.identity_charge(id->token.get())->count, 1);
  EXPECT_EQ(r.identity_charge(id->token.get())->owned, identity_charge->owned);
}

TEST(TextResidency, TrimReleasesTheOlderHeadUntilTheProtectedKey) {
  TextResidency r(0);
  auto id1 = r.identity(spec_of("one")), id2 = r.identity(spec_of("two")), id3 = r.identity(spec_of("three"));
  auto s1 = shape_of(id1);
  auto k2 = scalar_key(*id2, {TextScalarCase::min_content, 0});
  auto s3 = shape_of(id3);
  r.admit(s1->key, s1);           // stamp 1, cold list
  r.admit(k2, scalar_of(id2));    // stamp 2, answer list
  r.admit(s3->key, s3);           // stamp 3, cold list
  TextEntryKey protect = s3->key;
  r.trim(0, &protect);
  EXPECT_FALSE(r.is_cold(*r.slot_of(s1->key)));
  EXPECT_FALSE(r.is_cold(*r.slot_of(k2)));
  EXPECT_TRUE(r.is_cold(*r.slot_of(s3->key)));
  // Over the target with only the protected value left is allowed.
  EXPECT_GT(r.owned_budget(), 0);

  // Without the shaped limit in play, whichever head joined its list
  // earlier goes first.
  for (bool answer_first : {true, false}) {
    TextResidency q(1 << 20);
    auto k1 = scalar_key(*id1, {TextScalarCase::max_content, 0});
    if (answer_first) q.admit(k1, scalar_of(id1));
    q.admit(s3->key, s3);
    if (!answer_first) q.admit(k1, scalar_of(id1));
    q.trim((1 << 20) - (q.owned_budget() + q.opaque_budget()) + 1);
    EXPECT_EQ(q.cold_count(), 1);
    EXPECT_EQ(q.is_cold(*q.slot_of(k1)), !answer_first);
    EXPECT_EQ(q.is_cold(*q.slot_of(s3->key)), answer_first);
    q.check_consistency();
  }
}

TEST(TextResidency, CountLimits) {
  TextResidency r(std::int64_t{1} << 40);
  std::vector<std::shared_ptr<const TextIdentity>> ids;
  for (int i = 0; i < 4097; ++i) {
    ids.push_back(r.identity(spec_of("t" + std::to_string(i))));
    r.admit(scalar_key(*ids.back(), {TextScalarCase::min_content, 0}), scalar_of(ids.back()));
  }
  EXPECT_EQ(r.cold_count(), 4097);
  r.trim(0);
  EXPECT_EQ(r.cold_count(), 4096);
  EXPECT_FALSE(r.is_cold(*r.slot_of(scalar_key(*ids[0], {TextScalarCase::min_content, 0}))));

  r.check_consistency();
}

TEST(TextResidency, PastTheEntryLimitTheLeastRecentlyUsedGoesEvenCold) {
  TextResidency r(std::int64_t{1} << 40);
  auto first = r.identity(spec_of("first"));
  TextEntryKey cold_key = scalar_key(*first, {TextScalarCase::min_content, 0});
  r.admit(cold_key, scalar_of(first));
  std::vector<std::shared_ptr<TextShape>> held;
  for (int i = 0; i < 8192; ++i) {
    held.push_back(shape_of(r.identity(spec_of("w" + std::to_string(i)))));
    r.admit(held.back()->key, held.back());
    r.drop_cold(*r.slot_of(held.back()->key));
  }
  EXPECT_EQ(r.entry_count(), 8193u);
  r.trim(0);
  EXPECT_EQ(r.entry_count(), 8192u);
  EXPECT_FALSE(r.slot_of(cold_key).has_value());
  EXPECT_EQ(r.cold_count(), 0);
  r.check_consistency();
}

TEST(TextResidency, DemotionPastTheShapedLimit) {
  TextResidency r(std::int64_t{1} << 40);
  r.shaped_limit = 0;
  auto plain_id = r.identity(spec_of("plain"));
  Spec clamped_spec = spec_of("clamped");
  clamped_spec.line_clamp = 2;
  auto clamped_id = r.identity(clamped_spec);
  auto lone_id = r.identity(spec_of("lone"));
  auto plain = paragraph_of(shape_of(plain_id), 120, 3);
  auto clamped = paragraph_of(shape_of(clamped_id), 80);
  auto lone = shape_of(lone_id);
  r.admit(*plain->residency_key, plain);
  r.admit(*clamped->residency_key, clamped);
  r.admit(lone->key, lone);
  r.trim(0);
  EXPECT_EQ(r.shaped_count(), 0);

  auto plain_answer = r.lookup(scalar_key(*plain_id, TextScalarKind::definite(width_bits(120))));
  ASSERT_TRUE(plain_answer.has_value());
  const auto& s = *std::get<std::shared_ptr<TextScalar>>(*plain_answer);
  EXPECT_EQ(s.metrics, (LoramMetrics{120, 60, 15}));
  ASSERT_TRUE(s.lines.has_value());
  EXPECT_EQ(s.lines->ranges, plain->line_ranges);
  EXPECT_EQ(s.lines->baselines, plain->baselines);

  auto clamped_answer = r.lookup(scalar_key(*clamped_id, TextScalarKind::definite(width_bits(80))));
  ASSERT_TRUE(clamped_answer.has_value());
  EXPECT_FALSE(std::get<std::shared_ptr<TextScalar>>(*clamped_answer)->lines.has_value());
  EXPECT_EQ(r.cold_count(), 2);  // the two answers; the shape left nothing
  r.check_consistency();
}

// A scalar that keeps line data is charged for it: answers of long
// paragraphs cannot pile up under the target at a few bytes each.
TEST(TextResidency, ScalarLineDataIsCharged) {
  TextResidency r(std::int64_t{1} << 40);
  auto id = r.identity(spec_of("x"));
  std::int64_t identity_bytes = 656 + 1 + 8;
  TextScalarLines lines;
  lines.ranges.resize(1000);
  lines.baselines.resize(1000);
  r.admit(scalar_key(*id, TextScalarKind::definite(1)), std::make_shared<TextScalar>(id, LoramMetrics{}, std::nullopt, lines));
  EXPECT_EQ(r.owned_budget(), identity_bytes + 28 + 24 * 1000);
  r.admit(scalar_key(*id, {TextScalarCase::min_content, 0}), scalar_of(id));
  EXPECT_EQ(r.owned_budget(), identity_bytes + 28 + 24 * 1000 + 28);

  // Shedding releases the answers that keep lines and keeps the others.
  r.shed();
  EXPECT_EQ(r.cold_count(), 1);
  EXPECT_EQ(r.owned_budget(), identity_bytes + 28);
  EXPECT_TRUE(r.is_cold(*r.slot_of(scalar_key(*id, {TextScalarCase::min_content, 0}))));
}

TEST(TextResidency, MaintainCompactsIntoRecencyOrder) {
  TextResidency r(std::int64_t{1} << 40);
  std::vector<std::shared_ptr<TextShape>> held;
  for (int i = 0; i < 1200; ++i) {
    auto shape = shape_of(r.identity(spec_of("c" + std::to_string(i))));
    r.admit(shape->key, shape);
    if (i % 5 == 0) held.push_back(shape);
  }
  r.shed();  // releases every cold shape; only the held ones stay findable
  EXPECT_EQ(r.entry_count(), held.size());
  EXPECT_LE(r.slot_count(), 2 * std::max<std::size_t>(r.entry_count(), 256));
  r.check_consistency();
  for (std::size_t i = 0; i < held.size(); ++i) {
    EXPECT_EQ(*r.slot_of(held[i]->key), static_cast<std::int32_t>(i));
    ASSERT_TRUE(r.lookup(held[i]->key).has_value());
  }
  r.check_consistency();
}

TEST(TextIdentities, PaintIsNotGeometry) {
  TextResidency r(1 << 20);
  Spec a = spec_of("same");
  Spec b = a;
  b.color = {255, 0, 0, 255};
  b.ellipsis = true;
  b.source.inserted = {1};
  b.strut = platform::text::Run{};
  b.strut->text = "strut";
  a.strut = platform::text::Run{};
  auto ia = r.identity(a), ib = r.identity(b);
  EXPECT_EQ(ia, ib);
  EXPECT_NE(TextShapeKey::make(*ia, paint_of(0)), TextShapeKey::make(*ib, paint_of(1)));

  // Layout differences make other identities, language included.
  Spec c = a;
  c.language = "de";
  Spec d = a;
  d.runs[0].weight = 700;
  EXPECT_NE(r.identity(c), ia);
  EXPECT_NE(r.identity(d), ia);

  auto empty = r.identity(Spec{});
  EXPECT_EQ(empty->utf8_bytes, 0);
  EXPECT_EQ(empty->utf16_count, 0);
  EXPECT_TRUE(empty->run_ends.empty());
  auto mixed = r.identity(spec_of("h\u00e9\U0001F600", 2));
  EXPECT_EQ(mixed->utf8_bytes, 14);
  EXPECT_EQ(mixed->run_ends, (std::vector<std::int64_t>{4, 8}));
}

TEST(TextIdentities, TheInternTableIsBounded) {
  TextResidency r(1 << 20);
  auto oldest = r.identity(spec_of("first"));
  std::vector<std::shared_ptr<const TextIdentity>> held{oldest};
  for (int i = 0; i < 4096; ++i) held.push_back(r.identity(spec_of("n" + std::to_string(i))));
  EXPECT_EQ(r.identity_count(), 4096u);
  // The least recently used was dropped from the table: the same geometry
  // interns anew although the old identity is alive.
  auto again = r.identity(spec_of("first"));
  EXPECT_NE(again, oldest);
  EXPECT_NE(again->token, oldest->token);
  EXPECT_EQ(r.identity_count(), 4096u);
}

TEST(TextResidency, KeepOnlyOnePaintAndWidthPerIdentity) {
  TextResidency r(std::int64_t{1} << 40);
  auto id = r.identity(spec_of("keep"));
  auto red = shape_of(id, 1), blue = shape_of(id, 2);
  auto red100 = paragraph_of(red, 100), red200 = paragraph_of(red, 200), blue100 = paragraph_of(blue, 100);
  for (auto& p : {red100, red200, blue100}) r.admit(*p->residency_key, p);
  r.admit(red->key, red);
  r.admit(blue->key, blue);

  r.keep_only(*red100->residency_key);
  EXPECT_TRUE(r.is_cold(*r.slot_of(red->key)));
  EXPECT_TRUE(r.is_cold(*r.slot_of(*red100->residency_key)));
  EXPECT_FALSE(r.is_cold(*r.slot_of(blue->key)));
  EXPECT_FALSE(r.is_cold(*r.slot_of(*red200->residency_key)));
  EXPECT_FALSE(r.is_cold(*r.slot_of(*blue100->residency_key)));
  // The released paragraphs left their sizes behind.
  auto answer = r.lookup(scalar_key(*id, TextScalarKind::definite(width_bits(200))));
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(std::get<std::shared_ptr<TextScalar>>(*answer)->metrics, (LoramMetrics{200, 40, 15}));

  // Any paint's paragraph at a width answers for the identity; both zeros
  // are one width.
  EXPECT_EQ(r.paragraph(*id, 200), red200);
  auto zero = paragraph_of(red, -0.0);
  r.admit(*zero->residency_key, zero);
  EXPECT_EQ(r.paragraph(*id, 0.0), zero);
  r.check_consistency();
}

// Many unique texts, each shaped, laid out, measured and released by the
// engine as it goes: the cold values stay within the soft target, and the
// tables within their limits, whatever the input.
TEST(TextResidency, StaysWithinItsBudgetUnderManyUniqueTexts) {
  constexpr std::int64_t kTarget = 2 << 20;
  TextResidency r(kTarget);
  std::string filler(300, 'w');
  for (int i = 0; i < 30000; ++i) {
    int runs = 1 + i % 7;
    auto id = r.identity(spec_of(filler + std::to_string(i), runs));
    auto shape = shape_of(id, i % 3);
    std::int64_t reserve = 656 * runs + id->utf8_bytes + 8 * runs + 32 * id->utf16_count;
    r.trim(reserve);
    r.admit(shape->key, shape);
    TextEntryKey shape_key = shape->key;
    r.trim(0, &shape_key);
    r.cap_entries();
    auto paragraph = paragraph_of(shape, 100 + i % 50, 1 + static_cast<std::size_t>(i % 400));
    r.keep_only(*paragraph->residency_key);
    r.trim(64 * id->utf16_count);
    TextEntryKey key = *paragraph->residency_key;
    r.admit(key, paragraph);
    r.trim(0, &key);
    r.admit_scalar(id, {TextScalarCase::max_content, 0}, LoramMetrics{1, 1, 1});
    ASSERT_LE(r.owned_budget() + r.opaque_budget(), kTarget) << i;
    ASSERT_LE(r.entry_count(), TextResidency::kEntryLimit);
    ASSERT_LE(r.identity_count(), TextResidency::kIdentityLimit);
    ASSERT_LE(r.cold_count(), TextResidency::kColdLimit);
    ASSERT_LE(r.key_bytes(), std::max(kTarget, TextResidency::kKeyBytesFloor));
  }
  r.check_consistency();
  r.shed();
  r.check_consistency();
}

}  // namespace
}  // namespace front::inline_text

namespace front::inline_text {
namespace {

TEST(TextPaint, EqualityHashAndOwnedBytes) {
  TextResidency r(1 << 20);
  auto id = r.identity(spec_of("p"));
  TextPaint a = paint_of(0), b = paint_of(-0.0);
  EXPECT_EQ(a, b);
  EXPECT_EQ(TextShapeKey::make(*id, a), TextShapeKey::make(*id, b));
  EXPECT_EQ(TextShapeKey::make(*id, a).cached_hash, TextShapeKey::make(*id, b).cached_hash);

  TextPaintInline run;
  run.color = std::vector<double>{1, 2, 3, 4};
  run.decoration = "underline";
  run.href = "x";
  run.decoration_spec.underline = platform::text::DecorationStroke{};
  run.decoration_spec.underline->color = std::vector<double>{1, 2, 3, 4};
  EXPECT_EQ(run.owned_bytes(), 392 + 32 + 32 + 10);

  // Every paint field tells shapes apart; the identity stays shared.
  TextPaint c = a;
  c.runs[0].clone_reaches = {InlineCloneReach{3, 1, 0, 0, 0}};
  TextPaint d = a;
  d.runs[0].decoration_spec.own.style = platform::text::TextDecorationStyle::wavy;
  EXPECT_NE(TextShapeKey::make(*id, a), TextShapeKey::make(*id, c));
  EXPECT_NE(TextShapeKey::make(*id, a), TextShapeKey::make(*id, d));
}

}  // namespace
}  // namespace front::inline_text
