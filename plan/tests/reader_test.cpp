#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "base/fault.h"
#include "plan/plan.h"
#include "plan/testing/sample_plans.h"
#include "plan/writer.h"

namespace plan {
namespace {

using testing::PlanBuilder;
using testing::sample_plan;
using Image = std::vector<std::uint8_t>;

std::string read_error(const Image& image, std::optional<std::string_view> app = "sample") {
  auto plan = read_plan(image, app);
  if (plan) return "ok";
  return error_text(plan.error());
}

template <typename T>
void poke(Image& image, std::size_t at, T value) {
  std::memcpy(image.data() + at, &value, sizeof(T));
}

// Offset of a row of a table in the image of `plan`, counted back from the
// end: the tables are the image's last bytes.
std::size_t row_offset(const Plan& plan, const Image& image, TableId table, std::size_t row) {
  std::size_t tables = 0;
  for_each_table(plan, [&](TableId, const auto& t) {
    tables += 4 + t.size() * kWireSize<std::remove_cvref_t<decltype(t[0])>>;
  });
  std::size_t at = image.size() - tables;
  std::size_t result = 0;
  for_each_table(plan, [&](TableId id, const auto& t) {
    const std::size_t size = kWireSize<std::remove_cvref_t<decltype(t[0])>>;
    if (id == table) result = at + 4 + row * size;
    at += 4 + t.size() * size;
  });
  return result;
}

TEST(ReadPlan, SamplePlanReadsValidatesAndWritesBackTheSameBytes) {
  auto b = sample_plan();
  ASSERT_TRUE(b.validate()) << error_text(b.validate().error());
  const Image image = b.image();

  auto owned = read_plan(image, "sample");
  ASSERT_TRUE(owned) << error_text(owned.error());
  EXPECT_EQ(write_plan(*owned), image);

  auto shared = std::make_shared<const Image>(image);
  auto borrowed = read_plan(PlanBacking::shared(shared), "sample");
  ASSERT_TRUE(borrowed) << error_text(borrowed.error());
  EXPECT_EQ(write_plan(*borrowed), image);
  EXPECT_TRUE(borrowed->nodes.is_raw());
  EXPECT_TRUE(borrowed->bindings.is_raw());
  EXPECT_TRUE(borrowed->code.is_borrowed());
  EXPECT_FALSE(owned->nodes.is_raw());

  // Both modes answer the same header, strings and rows.
  EXPECT_EQ(owned->kernel_schema, 0x1122334455667788u);
  EXPECT_EQ(owned->plan_stamp, 42u);
  EXPECT_EQ(owned->lang, "en-GB");
  ASSERT_EQ(owned->strings.size(), borrowed->strings.size());
  for (std::size_t i = 0; i < owned->strings.size(); ++i) {
    EXPECT_EQ(plan_string(owned->strings, i), plan_string(borrowed->strings, i)) << i;
  }
  ASSERT_EQ(owned->nodes.size(), borrowed->nodes.size());
  for (std::size_t i = 0; i < owned->nodes.size(); ++i) {
    const NodeRow a = owned->nodes[i], c = borrowed->nodes[i];
    EXPECT_EQ(a.parent, c.parent);
    EXPECT_EQ(a.arm, c.arm);
    EXPECT_EQ(a.bindings, c.bindings);
    EXPECT_EQ(a.handlers, c.handlers);
    EXPECT_EQ(a.kind, c.kind);
  }
  ASSERT_EQ(owned->bindings.size(), 3u);
  ASSERT_EQ(borrowed->bindings.size(), 3u);
  const BindingRow written = borrowed->bindings[2];
  EXPECT_EQ(written.kind, 1);
  EXPECT_EQ(written.property, 51);
  EXPECT_TRUE(written.written);

  // Pooled names: two digests over three members.
  ASSERT_NE(owned->strings.pool(), nullptr);
  EXPECT_EQ(owned->strings.pool()->names().size(), 3u);
  EXPECT_EQ(owned->strings.pool()->digests().size(), 2u);
}

TEST(ReadPlan, BorrowedPlanKeepsItsBytesAlive) {
  auto shared = std::make_shared<const Image>(sample_plan().image());
  auto plan = read_plan(PlanBacking::shared(shared), "sample");
  ASSERT_TRUE(plan);
  const Image copy = *shared;
  shared.reset();  // the plan's backing is now the only owner
  EXPECT_EQ(expect_plan_string(*plan, plan->slots[0].name), "count");
  EXPECT_EQ(write_plan(*plan), copy);
}

TEST(ReadPlan, FramingErrorsComeInOrder) {
  const Image good = sample_plan().image();
  auto with = [&](std::function<void(Image&)> edit) {
    Image i = good;
    edit(i);
    return i;
  };
  auto prefix = [&](std::size_t n) { return Image(good.begin(), good.begin() + n); };
  struct Case {
    const char* name;
    Image image;
    const char* expected;
  };
  const Case cases[] = {
      {"empty", prefix(0), "Truncated { needed: 4, available: 0 }"},
      {"three bytes", prefix(3), "Truncated { needed: 4, available: 3 }"},
      {"magic alone", prefix(4), "Truncated { needed: 4, available: 0 }"},
      {"bad magic", with([](Image& i) { i[3] = 'X'; }), "BadMagic"},
      {"bad magic before length", Image{'L', 'R', 'P', 'X', 6}, "BadMagic"},
      {"short version", prefix(7), "Truncated { needed: 4, available: 3 }"},
      {"version 7", with([](Image& i) { poke<std::uint32_t>(i, 4, 7); }), "UnsupportedVersion(7)"},
      {"version 7 with high bit", with([](Image& i) { poke<std::uint32_t>(i, 4, 0x80000007); }),
       "UnsupportedVersion(2147483655)"},
      {"version before digest length", with([](Image& i) {
         i.resize(10);
         poke<std::uint32_t>(i, 4, 5);
       }),
       "UnsupportedVersion(5)"},
      {"short digest", prefix(12), "Truncated { needed: 8, available: 4 }"},
      {"wrong digest", with([](Image& i) { i[8] ^= 1; }),
       "FormatDigestMismatch { expected: 9160439858297449772, actual: 9160439858297449773 }"},
      {"header cut", prefix(30), "Truncated { needed: 8, available: 6 }"},
      {"app id longer than the rest", with([](Image& i) { poke<std::uint32_t>(i, 32, 1000000); }),
       "BadCount { table: \"header.app_id\", count: 1000000 }"},
      {"app id above the limit", with([](Image& i) { poke<std::uint32_t>(i, 32, 0x4000001); }),
       "BadCount { table: \"header.app_id\", count: 67108865 }"},
      {"trailing byte", with([](Image& i) { i.push_back(0); }), "TrailingBytes(1)"},
      {"extended flag without the record",
       with([](Image& i) { poke<std::uint32_t>(i, 4, 0x80000006); }), "EventRecordFieldsVersion"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(read_error(c.image), c.expected) << c.name;
}

TEST(ReadPlan, IdentityAndSurface) {
  const Image image = sample_plan().image();
  EXPECT_EQ(read_error(image, "other"), "WrongEntry");
  EXPECT_EQ(read_error(image, std::nullopt), "WrongEntry");
  EXPECT_EQ(read_error(sample_plan("").image(), std::nullopt), "ok");

  for (const char* surface : {"gui", "", "anything"}) {
    auto b = sample_plan();
    b.set_surface(surface);
    EXPECT_EQ(read_error(b.image()), "ok") << surface;
  }
  auto b = sample_plan();
  b.set_surface("terminal");
  EXPECT_EQ(read_error(b.image()), "WrongSurface { plan: \"terminal\", host: \"gui\" }");
  // The identity is checked before the surface.
  EXPECT_EQ(read_error(b.image(), "other"), "WrongEntry");
}

TEST(ReadPlan, ExtendedEventRecordsSetTheVersionBit) {
  for (int fields : {6, 7}) {
    PlanBuilder b("x");
    const auto num = b.number_type();
    std::vector<std::pair<std::string, std::uint32_t>> f;
    for (int i = 0; i < fields; ++i)
      f.emplace_back("f" + std::to_string(i), num);
    b.record_type("MouseEvent", f);
    Image image = b.image();
    const std::uint32_t word = load_le<std::uint32_t>(image.data() + 4);
    EXPECT_EQ(word, fields == 7 ? 0x80000006u : 6u);
    EXPECT_EQ(read_error(image, "x"), "ok");
    poke<std::uint32_t>(image, 4, word ^ 0x80000000);
    EXPECT_EQ(read_error(image, "x"), "EventRecordFieldsVersion") << fields;
  }
  PlanBuilder b("x");
  const auto num = b.number_type();
  std::vector<std::pair<std::string, std::uint32_t>> f(14, {"p", num});
  b.record_type("PointerEvent", f);
  EXPECT_TRUE(has_extended_event_records(b.plan()));
}

TEST(ReadPlan, TableCountsAndEnumBytes) {
  auto b = sample_plan();
  b.fn(1, b.code({3, 3, 40}));  // a second function row
  const Plan& plan = b.plan();
  const Image good = b.image();
  struct Case {
    const char* name;
    std::function<void(Image&)> edit;
    const char* expected;
  };
  const std::size_t fns_count = row_offset(plan, good, TableId::fns, 0) - 4;
  const Case cases[] = {
      {"count above the bytes left",
       [&](Image& i) {
         i.resize(fns_count + 8);
         poke<std::uint32_t>(i, fns_count, 5);
       },
       "BadCount { table: \"fns\", count: 5 }"},
      {"short last row", [&](Image& i) { i.pop_back(); }, "Truncated { needed: 4, available: 3 }"},
      {"flag of 2 in the second row",
       [&](Image& i) { i[row_offset(plan, good, TableId::fns, 1) + 2] = 2; },
       "UnknownEnum { table: \"fns\", field: \"value\", value: 2 }"},
      {"type kind 7", [&](Image& i) { i[row_offset(plan, good, TableId::types, 0)] = 7; },
       "UnknownEnum { table: \"types\", field: \"kind\", value: 7 }"},
      {"handler event 97", [&](Image& i) { i[row_offset(plan, good, TableId::handlers, 0)] = 97; },
       "UnknownEnum { table: \"handlers\", field: \"event\", value: 97 }"},
      {"handler event 96", [&](Image& i) { i[row_offset(plan, good, TableId::handlers, 0)] = 96; },
       "ok"},
      {"binding written 2",
       [&](Image& i) { i[row_offset(plan, good, TableId::bindings, 0) + 11] = 2; },
       "UnknownEnum { table: \"bindings\", field: \"written\", value: 2 }"},
      {"slot persist 3", [&](Image& i) { i[row_offset(plan, good, TableId::slots, 1) + 21] = 3; },
       "UnknownEnum { table: \"slots\", field: \"persist\", value: 3 }"},
      {"slot late 2", [&](Image& i) { i[row_offset(plan, good, TableId::slots, 0) + 20] = 2; },
       "UnknownEnum { table: \"slots\", field: \"late\", value: 2 }"},
      {"route render 4", [&](Image& i) { i[row_offset(plan, good, TableId::routes, 0) + 14] = 4; },
       "UnknownEnum { table: \"routes\", field: \"render\", value: 4 }"},
      {"region kind 3", [&](Image& i) { i[row_offset(plan, good, TableId::regions, 0) + 4] = 3; },
       "UnknownEnum { table: \"regions\", field: \"kind\", value: 3 }"},
      // Reading stops at the first fault: an enum fault in an early table wins
      // over a short image.
      {"first fault wins",
       [&](Image& i) {
         i[row_offset(plan, good, TableId::types, 0)] = 9;
         i.pop_back();
       },
       "UnknownEnum { table: \"types\", field: \"kind\", value: 9 }"},
  };
  for (const auto& c : cases) {
    Image image = good;
    c.edit(image);
    EXPECT_EQ(read_error(image), c.expected) << c.name;
  }
}

// Builds the string table bytes of an otherwise empty image.
Image image_with_strings(const Image& strings) {
  Plan empty;
  Image image = write_plan(empty);
  const std::size_t at = 72;  // 16 framing bytes, two words, five texts, five optionals
  EXPECT_EQ(load_le<std::uint32_t>(image.data() + at), 0u);
  image.erase(image.begin() + at, image.begin() + at + 4);
  image.insert(image.begin() + at, strings.begin(), strings.end());
  return image;
}

Image words(std::initializer_list<std::uint32_t> list) {
  Image out;
  for (auto w : list)
    append_le(out, w);
  return out;
}

TEST(ReadPlan, StringTableErrors) {
  const Image digest(32, 0xab);
  auto cat = [](std::initializer_list<Image> parts) {
    Image out;
    for (const auto& p : parts)
      out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  struct Case {
    const char* name;
    Image strings;
    const char* expected;
  };
  const Case cases[] = {
      {"count above the bytes", words({1000000}),
       "BadCount { table: \"strings\", count: 1000000 }"},
      {"string longer than the rest", cat({words({2, 1}), Image{'a'}, words({100000})}),
       "BadCount { table: \"string\", count: 100000 }"},
      {"invalid utf-8", cat({words({1, 1}), Image{0xff}}), "BadUtf8"},
      {"member index ahead", cat({words({1, 0x80000000, 1})}),
       "BadReference { table: \"strings\", row: 0, field: \"member\" }"},
      {"digest index ahead", cat({words({1, 0x80000001, 0}), words({1}), Image{'m'}}),
       "BadReference { table: \"strings\", row: 0, field: \"member\" }"},
      {"bad member name", cat({words({1, 0x80000000, 0, 1}), Image{0xc0}, digest}), "BadUtf8"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_error(image_with_strings(c.strings), std::nullopt), c.expected) << c.name;
  }
  // A digest cut short by the end of the image.
  Image cut = image_with_strings(cat({words({1, 0x80000000, 0, 1}), Image{'m'}}));
  cut.resize(72 + 17 + 31);
  EXPECT_EQ(read_error(cut, std::nullopt), "Truncated { needed: 32, available: 31 }");
}

TEST(StringTable, PooledEntriesShareNamesAndDigests) {
  const Image digest(32, 0xab);
  Image strings = words({4});
  // "m#abab…": new name, new digest.
  auto add = [&](const Image& part) { strings.insert(strings.end(), part.begin(), part.end()); };
  add(words({0x80000000, 0, 1}));
  add(Image{'m'});
  add(digest);
  add(words({0x80000000, 0}));  // the same key again: nothing follows
  add(words({3}));
  add(Image{'a', 'b', 'c'});
  add(words({0x80000001, 1, 0}));  // new name (empty), new digest
  add(Image(32, 0x01));
  const Image image = image_with_strings(strings);
  // Owned and borrowed forms answer the same texts (the empty plan fails the
  // later checks only in the stacks, which read_plan reaches after strings).
  for (bool borrowed : {false, true}) {
    ByteCursor c(image, 72);
    auto table = StringTable::read(c, borrowed);
    ASSERT_TRUE(table);
    const std::string hex_ab = [] {
      std::string s;
      for (int i = 0; i < 32; ++i)
        s += "ab";
      return s;
    }();
    EXPECT_EQ(plan_string(*table, 0), "m#" + hex_ab);
    EXPECT_EQ(plan_string(*table, 1), "m#" + hex_ab);
    EXPECT_EQ(plan_string(*table, 0)->data(), plan_string(*table, 1)->data()) << "built once";
    EXPECT_EQ(plan_string(*table, 2), "abc");
    EXPECT_EQ(plan_string(*table, 3)->size(), 65u);
    EXPECT_TRUE(plan_string(*table, 3)->starts_with("#0101"));
    EXPECT_EQ(plan_string(*table, 4), std::nullopt);
    EXPECT_EQ(table->pool()->names().size(), 2u);
  }
}

TEST(StringTable, PoolBudgetIsCountedPerEntry) {
  // 65 bytes per entry of the empty member name: the entry that passes 64 MiB
  // is refused with the total it would reach.
  const std::uint32_t entries = 67108864 / 65 + 1;
  Image strings = words({entries, 0x80000000, 0, 0});
  strings.insert(strings.end(), 32, 0x11);
  for (std::uint32_t i = 1; i < entries; ++i) {
    append_le(strings, 0x80000000u);
    append_le(strings, 0u);
  }
  EXPECT_EQ(read_error(image_with_strings(strings), std::nullopt),
            "BadCount { table: \"member_names\", count: 67108925 }");
}

TEST(StringTable, LookupsAppendedStringsAndStops) {
  StringTable table;
  EXPECT_EQ(table.append("a"), 0u);
  EXPECT_EQ(table.append(""), 1u);
  EXPECT_EQ(plan_string(table, 0), "a");
  EXPECT_EQ(plan_string(table, 1), "");
  EXPECT_EQ(plan_string(table, 2), std::nullopt);
  // Views stay valid while more strings are appended.
  const std::string_view first = *plan_string(table, 0);
  for (int i = 0; i < 100; ++i)
    table.append("s");
  EXPECT_EQ(first.data(), plan_string(table, 0)->data());

  Plan plan;
  plan.strings.append("x");
  EXPECT_EQ(expect_plan_string(plan, 0), "x");
  try {
    expect_plan_string(plan, 1);
    FAIL() << "no stop";
  } catch (const base::InternalFault& fault) {
    EXPECT_EQ(std::string(fault.what()).find("string id 1 of 1") != std::string::npos, true)
        << fault.what();
  }
}

TEST(StringTable, FrameworkModuleNames) {
  for (const char* name : {"loramPage", "loramTime", "loramMIDI", "endActivity", "loramSurface",
                           "loramDelivery", "loramViewport", "startActivity", "loramTransport",
                           "updateActivity", "loramActivities", "loramCanvasPerformance"}) {
    EXPECT_TRUE(is_framework_module_name(name)) << name;
  }
  for (const char* name : {"LoramPage", "loramPages", "", "loram", "loramPagE"}) {
    EXPECT_FALSE(is_framework_module_name(name)) << name;
  }
}

TEST(ValidatePlan, ReferenceErrorsNameTableRowAndField) {
  struct Case {
    const char* name;
    std::function<void(PlanBuilder&)> edit;
    const char* expected;
  };
  const Case cases[] = {
      {"router absent", [](PlanBuilder&) {}, "ok"},
      {"router at the slot count",
       [](PlanBuilder& b) { b.set_router(static_cast<std::uint32_t>(b.plan().slots.size())); },
       "BadReference { table: \"header\", row: 0, field: \"router\" }"},
      {"snapshot refresh past sources", [](PlanBuilder& b) { b.set_snapshot_refresh(99); },
       "BadReference { table: \"header\", row: 0, field: \"snapshot_refresh\" }"},
      {"fields range at the end, empty",
       [](PlanBuilder& b) {
         b.plan().types[0].fields = {static_cast<std::uint32_t>(b.plan().fields.size()), 0};
       },
       "ok"},
      {"fields range past the end",
       [](PlanBuilder& b) {
         b.plan().types[0].fields = {static_cast<std::uint32_t>(b.plan().fields.size()), 1};
       },
       "BadReference { table: \"types\", row: 0, field: \"fields\" }"},
      {"range sum overflows",
       [](PlanBuilder& b) {
         b.plan().types[1].fields = {0xFFFFFFFF, 2};
       },
       "BadReference { table: \"types\", row: 1, field: \"fields\" }"},
      {"string index at the count",
       [](PlanBuilder& b) { b.plan().types[2].name = static_cast<StrId>(b.plan().strings.size()); },
       "BadReference { table: \"types\", row: 2, field: \"name\" }"},
      {"init one byte past the code",
       [](PlanBuilder& b) {
         b.plan().slots[1].init = {static_cast<std::uint32_t>(b.plan().code.size() - 1), 2};
       },
       "BadReference { table: \"slots\", row: 1, field: \"init\" }"},
      {"refresh at the resource count",
       [](PlanBuilder& b) {
         b.add(MutationRefreshRow{static_cast<std::uint32_t>(b.plan().resources.size())});
       },
       "BadReference { table: \"mutation_refreshes\", row: 0, field: \"resource\" }"},
      {"module source at the source count",
       [](PlanBuilder& b) {
         b.add(ModuleRow{.source = static_cast<std::uint32_t>(b.plan().sources.size())});
       },
       "BadReference { table: \"modules\", row: 0, field: \"source\" }"},
      {"placeholder naming itself passes the reference check",
       [](PlanBuilder& b) { b.plan().resources[0].placeholder = 0; }, "semantic"},
      {"media min_px NaN",
       [](PlanBuilder& b) { b.add(MediaRow{.node = 0, .flags = 1, .min_px = std::nan("")}); },
       "BadReference { table: \"media\", row: 0, field: \"min_px\" }"},
      {"media max_px infinite",
       [](PlanBuilder& b) { b.add(MediaRow{.node = 0, .flags = 5, .max_px = INFINITY}); },
       "BadReference { table: \"media\", row: 0, field: \"max_px\" }"},
      {"fns body past the code",
       [](PlanBuilder& b) {
         b.plan().fns[1].body = {static_cast<std::uint32_t>(b.plan().code.size()), 1};
       },
       "BadReference { table: \"fns\", row: 1, field: \"body\" }"},
      {"data range past the data",
       [](PlanBuilder& b) {
         b.plan().routes[0].pages_args = {0, 1};
       },
       "BadReference { table: \"routes\", row: 0, field: \"pages_args\" }"},
      {"raw table target: binding range past the bindings",
       [](PlanBuilder& b) {
         b.add(LookRow{.node = 0, .state = 1, .bindings = {3, 1}});
       },
       "BadReference { table: \"looks\", row: 0, field: \"bindings\" }"},
  };
  for (const auto& c : cases) {
    auto b = sample_plan();
    c.edit(b);
    const Image image = b.image();
    auto direct = b.validate();
    auto read = read_plan(image, "sample");
    if (std::string(c.expected) == "semantic") {
      // Passes the reference checks; the cross-table rules judge it.
      if (!read) {
        EXPECT_EQ(read.error().get<PlanLoadError::BadReference>()->field, "placeholder");
      }
      continue;
    }
    EXPECT_EQ(direct ? "ok" : error_text(direct.error()), c.expected) << c.name;
    EXPECT_EQ(read ? "ok" : error_text(read.error()), c.expected) << c.name;
  }
}

TEST(ValidatePlan, SizesAreCheckedFirst) {
  auto b = sample_plan();
  b.plan().types[0].name = 999999;  // a bad reference that the size check precedes
  b.plan().lang = std::string(kMaxLength + 1, 'a');
  EXPECT_EQ(error_text(b.validate().error()),
            "BadCount { table: \"header.lang\", count: 67108865 }");
  b.plan().lang = std::string(kMaxLength, 'a');
  EXPECT_EQ(error_text(b.validate().error()),
            "BadReference { table: \"types\", row: 0, field: \"name\" }");
}

TEST(ValidatePlan, OversizedAppendedStringsAreLabelledByUse) {
  const std::string big(kMaxLength + 1, 'x');
  struct Case {
    std::string text;
    std::function<void(PlanBuilder&, StrId)> use;
    const char* label;
  };
  const Case cases[] = {
      {big, [](PlanBuilder&, StrId) {}, "string"},
      {big, [](PlanBuilder& b, StrId s) { b.plan().slots[0].name = s; }, "declaration_name"},
      {big, [](PlanBuilder& b, StrId s) { b.plan().resources[0].name = s; }, "declaration_name"},
      {big + "#else", [](PlanBuilder& b, StrId s) { b.plan().resources[0].name = s; },
       "member_name"},
      {big, [](PlanBuilder& b, StrId s) { b.add(HatchRow{.word = s}); }, "declaration_name"},
  };
  for (const auto& c : cases) {
    auto b = sample_plan();
    const StrId s = b.str(c.text);
    c.use(b, s);
    const auto error = b.validate();
    ASSERT_FALSE(error);
    const auto* count = error.error().get<PlanLoadError::BadCount>();
    ASSERT_NE(count, nullptr) << error_text(error.error());
    EXPECT_EQ(count->table, c.label);
    EXPECT_EQ(count->count, c.text.size());
  }
}

TEST(ReadPlan, EveryPrefixAndSingleByteChangeIsRefusedOrReadsBackExactly) {
  const Image good = sample_plan().image();
  for (std::size_t n = 0; n < good.size(); ++n) {
    Image prefix(good.begin(), good.begin() + n);
    EXPECT_FALSE(read_plan(prefix, "sample")) << n;
  }
  auto shared_check = [](const Image& image) {
    auto shared = std::make_shared<const Image>(image);
    auto borrowed = read_plan(PlanBacking::shared(shared), "sample");
    auto owned = read_plan(image, "sample");
    EXPECT_EQ(bool(borrowed), bool(owned));
    if (owned) {
      EXPECT_EQ(write_plan(*owned), image);
      EXPECT_EQ(write_plan(*borrowed), image);
    } else {
      EXPECT_EQ(error_text(owned.error()), error_text(borrowed.error()));
    }
  };
  for (std::size_t at = 0; at < good.size(); ++at) {
    for (std::uint8_t change : {0x01, 0x80, 0xff}) {
      Image image = good;
      image[at] ^= change;
      shared_check(image);
    }
  }
}

}  // namespace
}  // namespace plan
