#include "platform/text/fonts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "platform/text/tests/fixture.h"

namespace platform::text {
namespace {

using testing::kDejaVu;
using testing::test_config;

Face dejavu(const char* file = "DejaVuSans.ttf") {
  auto face = Face::load_file(kDejaVu / file);
  if (!face) throw std::runtime_error(face.error());
  return *face;
}

RegisteredFace face_of(std::string family, int lo, int hi, bool italic = false,
                       double s_lo = 100, double s_hi = 100) {
  return RegisteredFace{.family = std::move(family),
                        .generic = std::nullopt,
                        .weights = {lo, hi},
                        .stretches = {s_lo, s_hi},
                        .italic = italic,
                        .face = dejavu(),
                        .pinned_weight = std::nullopt,
                        .optical_size = false};
}

TEST(Generic, KeywordsInAnyCase) {
  EXPECT_EQ(generic_index("serif"), 4);
  EXPECT_EQ(generic_index("SeRiF"), 4);
  EXPECT_EQ(generic_index("system-ui"), 0);
  EXPECT_EQ(generic_index("ui-rounded"), 7);
  EXPECT_EQ(generic_index("monospace"), 6);
  EXPECT_EQ(generic_index("DejaVu Sans"), std::nullopt);
  EXPECT_EQ(generic_index(""), std::nullopt);
}

TEST(BestFace, WeightStretchAndStyleRules) {
  struct Case {
    std::vector<int> weights;
    int want_weight;
    int chosen;
  };
  const Case cases[] = {
      {{300, 600}, 450, 300},  {{300, 500, 600}, 450, 500}, {{400, 800}, 600, 800},
      {{200, 400}, 300, 200},  {{400}, 900, 400},           {{100, 900}, 400, 100},
  };
  for (const auto& c : cases) {
    std::vector<RegisteredFace> faces;
    for (int w : c.weights) faces.push_back(face_of("A", w, w));
    EXPECT_EQ(best_face(faces, c.want_weight, false, 100).weights.first, c.chosen)
        << "weight " << c.want_weight;
  }
  // Stretch: 100 prefers the narrower of 75 and 125; 110 the wider.
  std::vector<RegisteredFace> widths = {face_of("A", 400, 400, false, 75, 75),
                                        face_of("A", 400, 400, false, 125, 125)};
  EXPECT_EQ(best_face(widths, 400, false, 100).stretches.first, 75);
  EXPECT_EQ(best_face(widths, 400, false, 110).stretches.first, 125);
  // Italic asked in a stack without italic faces: the upright faces serve.
  std::vector<RegisteredFace> upright = {face_of("A", 400, 400), face_of("A", 700, 700)};
  EXPECT_EQ(best_face(upright, 700, true, 100).weights.first, 700);
  std::vector<RegisteredFace> styled = {face_of("A", 400, 400), face_of("A", 400, 400, true)};
  EXPECT_TRUE(best_face(styled, 400, true, 100).italic);
  // Ties: the earlier face wins. Later families never serve as primary.
  std::vector<RegisteredFace> ties = {face_of("A", 400, 400), face_of("A", 400, 400),
                                      face_of("B", 500, 500)};
  EXPECT_EQ(&best_face(ties, 500, false, 100), &ties[0]);
  // A variable face's range contains the weight.
  std::vector<RegisteredFace> ranges = {face_of("A", 100, 300), face_of("A", 300, 900)};
  EXPECT_EQ(&best_face(ranges, 650, false, 100), &ranges[1]);
}

TEST(Features, SettingsFromNumericLigaturesAndExplicit) {
  using F = std::vector<FontFeature>;
  EXPECT_EQ(feature_settings(0, 2, {}), (F{{"liga", 0}, {"clig", 0}}));
  EXPECT_EQ(feature_settings(0, 3, {}), (F{{"liga", 1}, {"clig", 1}}));
  EXPECT_EQ(feature_settings(0, 0, {}), F{});
  EXPECT_EQ(feature_settings(0, 64, {}), (F{{"calt", 1}}));
  const F tnum_off = {{"tnum", 0}};
  EXPECT_EQ(feature_settings(1, 0, tnum_off), tnum_off);
  const F explicit_ = {{"liga", 1}, {"kern", 0}, {"liga", 0}};
  EXPECT_EQ(feature_settings(0, 0, explicit_), (F{{"kern", 0}, {"liga", 0}}));
  EXPECT_EQ(feature_text(F{{"tnum", 1}, {"liga", 0}}), "tnum=1,liga=0");
}

TEST(Features, ReadFromTheRunRecordAtMostSixteen) {
  std::vector<std::uint8_t> record(244, 0);
  record[113] = 20;
  for (unsigned i = 0; i < 16; ++i) {
    const std::uint32_t tag = tag_of("liga");
    const std::uint32_t value = i;
    std::memcpy(&record[116 + 4 * i], &tag, 4);
    std::memcpy(&record[180 + 4 * i], &value, 4);
  }
  auto features = features_of_record(record);
  ASSERT_EQ(features.size(), 16u);
  EXPECT_EQ(features[0].tag, "liga");
  EXPECT_EQ(features[15].value, 15u);
  EXPECT_TRUE(features_of_record(std::span(record).first(100)).empty());
}

TEST(FontKey, ZeroSizesShareAKey) {
  EXPECT_EQ(FontKey::bits(0.0), FontKey::bits(-0.0));
  EXPECT_NE(FontKey::bits(12.0), FontKey::bits(12.000001));
}

// ---- Declarations ---------------------------------------------------------

struct Decl {
  std::string family{};
  std::string source{};
  std::uint16_t stack = 8;
  std::uint16_t weight = 400, weight_max = 400, stretch_min = 1000, stretch_max = 1000;
  bool italic = false;
  bool null_source = false;
  std::uint64_t source_length = 0;  // taken from `source` when 0
};

// Lays the declarations out as the runtime does and converts them.
std::optional<FontCatalog> declare(const std::vector<Decl>& decls) {
  std::vector<std::uint8_t> records(decls.size() * kDeclarationRecordBytes, 0);
  for (std::size_t i = 0; i < decls.size(); ++i) {
    std::uint8_t* r = records.data() + i * kDeclarationRecordBytes;
    const auto& d = decls[i];
    const char* fp = d.family.empty() ? nullptr : d.family.data();
    const std::uint64_t fl = d.family.size();
    const char* sp = d.null_source ? nullptr : d.source.data();
    const std::uint64_t sl = d.source_length != 0 ? d.source_length : d.source.size();
    std::memcpy(r, &fp, 8);
    std::memcpy(r + 8, &fl, 8);
    std::memcpy(r + 16, &sp, 8);
    std::memcpy(r + 24, &sl, 8);
    std::memcpy(r + 32, &d.stack, 2);
    std::memcpy(r + 34, &d.weight, 2);
    std::memcpy(r + 36, &d.weight_max, 2);
    std::memcpy(r + 38, &d.stretch_min, 2);
    std::memcpy(r + 40, &d.stretch_max, 2);
    r[42] = d.italic ? 1 : 0;
  }
  struct {
    const std::uint8_t* first;
    std::uint64_t count;
  } header{records.data(), decls.size()};
  return convert_declarations(&header);
}

class Registration : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() /
            ("orvanel-text-app-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "fonts");
    std::filesystem::copy_file(kDejaVu / "DejaVuSans.ttf", root_ / "fonts/Sans.ttf");
    std::filesystem::copy_file(kDejaVu / "DejaVuSerif.ttf", root_ / "fonts/Serif.ttf");
    std::ofstream(root_ / "fonts/broken.ttf") << "not a font";
    std::filesystem::copy_file(kDejaVu / "DejaVuSans.ttf", root_.string() + "-outside.ttf",
                               std::filesystem::copy_options::overwrite_existing);
    set_.emplace(test_config(), FontSet::Hooks{.resolve = folder_resolver(root_),
                                               .read = nullptr,
                                               .log = [this](std::string_view line) {
                                                 log_ += line;
                                               }});
  }
  void TearDown() override {
    std::filesystem::remove_all(root_);
    std::filesystem::remove(root_.string() + "-outside.ttf");
  }
  std::filesystem::path root_;
  std::optional<FontSet> set_;
  std::string log_;
};

TEST(Declarations, ConvertFieldByField) {
  EXPECT_FALSE(convert_declarations(nullptr).has_value());
  auto catalog = declare({{.family = "A\xff", .source = "x.ttf", .stack = 9, .weight = 300,
                           .weight_max = 700, .stretch_min = 750, .stretch_max = 1250,
                           .italic = true},
                          {.family = "", .source = "", .null_source = true, .source_length = 5}});
  ASSERT_TRUE(catalog.has_value());
  ASSERT_EQ(catalog->faces.size(), 2u);
  const auto& a = catalog->faces[0];
  EXPECT_EQ(a.family, "A\xEF\xBF\xBD");
  EXPECT_EQ(a.source, "x.ttf");
  EXPECT_EQ(a.stack, 9);
  EXPECT_EQ(a.weight_max, 700);
  EXPECT_EQ(a.stretch_max, 1250);
  EXPECT_TRUE(a.italic);
  EXPECT_FALSE(catalog->faces[1].family.has_value());
  EXPECT_FALSE(catalog->faces[1].source.has_value());
  EXPECT_EQ(catalog->faces[1].source_length, 5);
}

TEST_F(Registration, UnsafeAndBrokenSourcesFailTheirWholeStack) {
  const std::string outside = "../" + root_.filename().string() + "-outside.ttf";
  std::filesystem::create_symlink(root_.string() + "-outside.ttf", root_ / "fonts/link.ttf");
  set_->register_fonts(declare({
      {.family = "Link", .source = "fonts/link.ttf", .stack = 16},
      {.family = "Good", .source = "fonts/Sans.ttf", .stack = 8},
      {.family = "Web", .source = "https://example.com/a.ttf", .stack = 9},
      {.family = "FileUrl", .source = "file:///usr/share/fonts/a.ttf", .stack = 10},
      {.family = "Abs", .source = (kDejaVu / "DejaVuSans.ttf").string(), .stack = 11},
      {.family = "Mixed", .source = "fonts/Serif.ttf", .stack = 12},
      {.family = "Mixed", .source = "fonts/broken.ttf", .stack = 12},
      {.family = "Escape", .source = outside, .stack = 13},
      {.family = "Missing", .source = "fonts/none.ttf", .stack = 14},
      {.family = "NoText", .source = "", .stack = 15, .null_source = true, .source_length = 4},
  }));
  const auto& catalog = set_->catalog();
  ASSERT_EQ(catalog.size(), 1u);
  ASSERT_TRUE(catalog.contains(8));
  EXPECT_EQ(catalog.at(8)[0].face.info().family, "DejaVu Sans");
  for (int stack : {9, 10, 11, 12, 13, 14, 15, 16}) {
    const std::string line = "[Fonts] font.registration.failed: stack=" + std::to_string(stack) + "\n";
    const auto first = log_.find(line);
    EXPECT_NE(first, std::string::npos) << line;
    EXPECT_EQ(log_.find(line, first + 1), std::string::npos) << "named twice: " << line;
  }
  EXPECT_EQ(log_.find("stack=8\n"), std::string::npos);
}

TEST_F(Registration, FamiliesWeightsStretchesAndQueuedFiles) {
  set_->register_fonts(declare({
      {.family = "Brand", .source = "fonts/Sans.ttf", .stack = 9, .weight = 400,
       .weight_max = 300, .stretch_min = 750, .stretch_max = 1250},
      {.family = "Brand", .source = "fonts/Sans.ttf", .stack = 12, .weight = 300,
       .weight_max = 700, .stretch_min = 1250, .stretch_max = 750},
      {.family = "monospace", .stack = 8, .weight = 1},
      {.family = "monospace", .stack = 16, .weight = 0},
      {.family = "serif", .stack = 3, .weight = 1},
  }));
  EXPECT_EQ(set_->family_stacks().at("Brand"), 9);
  const auto& nine = set_->catalog().at(9).at(0);
  EXPECT_EQ(nine.weights, (std::pair{400, 400}));
  EXPECT_EQ(nine.stretches, (std::pair{75.0, 125.0}));
  const auto& twelve = set_->catalog().at(12).at(0);
  EXPECT_EQ(twelve.weights, (std::pair{300, 700}));
  EXPECT_EQ(twelve.stretches, (std::pair{125.0, 125.0}));
  // A generic keyword counts only when asked for.
  ASSERT_EQ(set_->catalog().at(8).size(), 1u);
  EXPECT_EQ(set_->catalog().at(8)[0].generic, 6);
  EXPECT_EQ(set_->catalog().at(8)[0].face.info().family, "DejaVu Sans Mono");
  EXPECT_TRUE(set_->catalog().at(16).empty());
  EXPECT_FALSE(set_->catalog().contains(3));
  // The same file declared twice is queued once; once registered, never again.
  ASSERT_EQ(set_->pending_fonts().size(), 1u);
  set_->register_pending();
  EXPECT_TRUE(set_->pending_fonts().empty());
  set_->register_fonts(declare({{.family = "Brand", .source = "fonts/Sans.ttf", .stack = 9}}));
  EXPECT_TRUE(set_->pending_fonts().empty());
  // An absent list clears everything.
  set_->register_fonts(std::nullopt);
  EXPECT_TRUE(set_->catalog().empty());
  EXPECT_TRUE(set_->family_stacks().empty());
}

TEST_F(Registration, ProcessRegistrationOfFiles) {
  const auto file = root_ / "fonts/Serif.ttf";
  EXPECT_FALSE(FontSet::is_registered(file));
  EXPECT_TRUE(FontSet::register_file(test_config(), file));
  EXPECT_TRUE(FontSet::is_registered(file));
  EXPECT_TRUE(FontSet::register_file(test_config(), file));
  EXPECT_FALSE(FontSet::register_file(test_config(), root_ / "fonts/none.ttf"));
  EXPECT_FALSE(FontSet::is_registered(root_ / "fonts/none.ttf"));
}

TEST_F(Registration, WoffRefusalIsLoggedOnce) {
  std::ofstream(root_ / "fonts/bad.woff2", std::ios::binary) << "wOF2 this is not compressed";
  set_->register_fonts(declare({{.family = "W", .source = "fonts/bad.woff2", .stack = 9}}));
  EXPECT_EQ(log_,
            "[Fonts] font source `fonts/bad.woff2` is refused: " +
                std::string(log_.substr(log_.find(": ") + 2, log_.find('\n') - log_.find(": ") - 2)) +
                "\n[Fonts] font.registration.failed: stack=9\n");
  EXPECT_TRUE(log_.starts_with("[Fonts] font source `fonts/bad.woff2` is refused: "));
}

#ifdef ORV_WOFF2_FONT_DIR
TEST_F(Registration, WoffFacesServeButAreNotRegisteredAsFiles) {
  std::filesystem::copy_file(std::filesystem::path(ORV_WOFF2_FONT_DIR) / "DejaVuSans.woff2",
                             root_ / "fonts/web.woff2");
  set_->register_fonts(declare({{.family = "Web", .source = "fonts/web.woff2", .stack = 9}}));
  ASSERT_EQ(set_->catalog().at(9).size(), 1u);
  EXPECT_TRUE(set_->catalog().at(9)[0].face.from_woff2());
  EXPECT_TRUE(set_->pending_fonts().empty());
  EXPECT_EQ(log_, "");
}
#endif

TEST_F(Registration, InstalledFamiliesKeepNormalWidthsAndStacksInstall) {
  auto faces = set_->installed_faces("DejaVu Sans");
  ASSERT_FALSE(faces.empty());
  EXPECT_EQ(faces[0].face.info().postscript_name, "DejaVuSans");
  std::set<std::string> names;
  for (const auto& f : faces) {
    EXPECT_EQ(f.family, "DejaVu Sans");
    EXPECT_TRUE(names.insert(f.face.info().postscript_name).second);
    EXPECT_EQ(f.face.info().width_class, 5) << f.face.info().postscript_name;
  }
  EXPECT_TRUE(set_->installed_faces("No Such Family").empty());
  // "SERIF" as a keyword keeps its capitals; as a literal it is looked up.
  set_->install_family_stacks({{{false, "SERIF"}}, {{true, "serif"}}, {{true, "DejaVu Serif"}}});
  ASSERT_EQ(set_->catalog().at(8).size(), 1u);
  EXPECT_EQ(set_->catalog().at(8)[0].family, "SERIF");
  EXPECT_EQ(set_->catalog().at(8)[0].generic, 4);
  EXPECT_TRUE(set_->catalog().at(9).empty());
  EXPECT_FALSE(set_->catalog().at(10).empty());
}

TEST_F(Registration, ResolvesGenericStacksAndCascades) {
  struct Case {
    int stack;
    int weight;
    bool italic;
    const char* postscript;
  };
  const Case cases[] = {
      {0, 400, false, "DejaVuSans"},      {2, 700, false, "DejaVuSans-Bold"},
      {4, 400, false, "DejaVuSerif"},     {3, 400, true, "DejaVuSerif-Italic"},
      {5, 400, false, "DejaVuSansMono"},  {12, 400, false, "DejaVuSans"},
  };
  for (const auto& c : cases) {
    const Font& font = set_->resolve_font(c.weight, c.stack, c.italic, 16, 100);
    EXPECT_EQ(font.face.info().postscript_name, c.postscript) << "stack " << c.stack;
    EXPECT_EQ(font.size, 16);
  }
  // Families A, B, A, D: primary from A, fallbacks B then D.
  set_->install_family_stacks({{{true, "DejaVu Serif"},
                                {true, "DejaVu Sans Mono"},
                                {true, "DejaVu Serif"},
                                {true, "DejaVu Sans"}}});
  const Font& stacked = set_->resolve_font(400, 8, false, 12, 100);
  EXPECT_EQ(stacked.face.info().family, "DejaVu Serif");
  ASSERT_EQ(stacked.cascade.size(), 2u);
  EXPECT_EQ(stacked.cascade[0].face.info().family, "DejaVu Sans Mono");
  EXPECT_EQ(stacked.cascade[1].face.info().family, "DejaVu Sans");
}

TEST_F(Registration, FontCacheIsEmptiedAtItsLimit) {
  for (int i = 0; i < 256; ++i) set_->resolve_font(400, 2, false, 10 + i, 100);
  EXPECT_EQ(set_->cached_fonts(), 256u);
  set_->resolve_font(400, 2, false, 300, 100);
  EXPECT_EQ(set_->cached_fonts(), 1u);
  const FontFeature tnum{"tnum", 1};
  const Font& featured = set_->font(16, 400, 2, false, 0, 0, 100, std::span(&tnum, 1));
  EXPECT_EQ(featured.features, std::vector<FontFeature>{tnum});
  EXPECT_EQ(set_->cached_fonts(), 3u);
  EXPECT_TRUE(set_->font(16, 400, 2, false, 0, 0, 100, {}).features.empty());
}

}  // namespace
}  // namespace platform::text
