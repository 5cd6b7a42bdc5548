#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "front/core/app_files.h"
#include "front/core/asset_resolver.h"
#include "front/core/object_fit.h"
#include "front/core/tests/test_support.h"

namespace front::core {
namespace {
namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() : path_(fs::temp_directory_path() / ("front-assets-" + random_uuid())) { fs::create_directories(path_); }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }
  void write(const std::string& rel, const std::string& text) const {
    fs::create_directories((path_ / rel).parent_path());
    std::ofstream(path_ / rel, std::ios::binary) << text;
  }

 private:
  fs::path path_;
};

using Bytes = AssetResolver::Bytes;
Bytes bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

TEST(AssetNames, Validity) {
  struct Case {
    std::string name;
    bool valid;
  } cases[] = {
      {"assets/icons/folder.svg", true}, {"icons/folder.svg", true}, {"assets/", false},
      {"assets/a//b", false},            {"assets/../x", false},     {"assets/a/./b", false},
      {"/a", false},                     {"a/", false},              {std::string(128, 'a'), true},
      {std::string(129, 'a'), false},    {"a\\b", false},            {"caf\xC3\xA9", false},
      {"a b", true},                     {"assets/assets/x", true},
  };
  for (const auto& c : cases) EXPECT_EQ(AssetResolver::is_valid_name(c.name), c.valid) << c.name;
}

TEST(AssetResolver, RootDirectory) {
  TempDir root, outside;
  root.write("assets/icon.svg", "<svg/>");
  root.write("assets/inner.txt", "inner");
  outside.write("secret.txt", "secret");
  fs::create_symlink(outside.path() / "secret.txt", root.path() / "assets/escape.txt");
  fs::create_symlink(root.path() / "assets/inner.txt", root.path() / "assets/link.txt");
  AssetResolver r(root.path());
  EXPECT_EQ(r.data("assets/icon.svg"), bytes("<svg/>"));
  EXPECT_FALSE(r.data("assets/escape.txt"));          // leaves the root
  EXPECT_EQ(r.data("assets/link.txt"), bytes("inner"));  // a link inside is followed
  EXPECT_FALSE(r.materialized_url("assets/link.txt", 100, false, true, true));  // except with keepName
  EXPECT_FALSE(r.data("assets/missing.svg"));
  EXPECT_FALSE(r.data("assets/../assets/icon.svg"));
  EXPECT_FALSE(r.last_refusal());  // missing files and bad names are silent
  auto url = r.materialized_url("assets/icon.svg", 0, true);
  ASSERT_TRUE(url);
  EXPECT_EQ(*url, fs::canonical(root.path() / "assets/icon.svg"));
  EXPECT_FALSE(r.generation_directory());  // root mode never writes
  EXPECT_TRUE(r.is_same_publication(AssetResolver(root.path())));
  EXPECT_TRUE(AssetResolver(root.path(), "g1").is_same_publication(AssetResolver(outside.path(), "g1")));
  EXPECT_FALSE(r.has_names());
}

TEST(AssetResolver, ListedProviderAndMaterialization) {
  TempDir root;
  int reads = 0;
  auto r = std::make_unique<AssetResolver>(
      root.path(), std::vector<std::string>{"assets/a.png", "assets/big.bin", "assets/empty", "assets/bad"}, "pub",
      [&](const std::string& name, bool) -> std::expected<std::optional<Bytes>, std::string> {
        ++reads;
        if (name == "assets/bad") return std::unexpected(std::string("cannot read bad"));
        if (name == "assets/empty") return Bytes{};
        if (name == "assets/big.bin") return Bytes(10, 1);
        return bytes("png");
      });
  EXPECT_EQ(r->data("assets/a.png"), bytes("png"));
  EXPECT_EQ(r->data("assets/a.png"), bytes("png"));
  EXPECT_EQ(reads, 1);  // verified reads are cached
  EXPECT_FALSE(r->data("assets/unlisted.png"));
  EXPECT_FALSE(r->data("assets/bad"));
  EXPECT_EQ(r->last_refusal(), "cannot read bad");
  EXPECT_FALSE(r->materialized_url("assets/big.bin", 9, false));
  EXPECT_TRUE(r->materialized_url("assets/big.bin", 10, false));
  EXPECT_TRUE(r->materialized_url("assets/empty", 0, false));
  auto a = r->materialized_url("assets/a.png", 100, false);
  auto again = r->materialized_url("assets/a.png", 100, false);
  auto kept = r->materialized_url("assets/a.png", 100, false, true, true);
  ASSERT_TRUE(a && kept);
  EXPECT_EQ(a, again);
  EXPECT_NE(*a, *kept);
  EXPECT_EQ(kept->filename(), "a.png");
  struct stat st;
  ASSERT_EQ(stat(a->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0400u);
  auto dir = r->generation_directory();
  ASSERT_TRUE(dir);
  EXPECT_TRUE(dir->filename().string().starts_with("loram-generation-"));
  ASSERT_EQ(stat(dir->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  r.reset();
  EXPECT_FALSE(fs::exists(*dir));  // removed with the resolver
}

TEST(AssetResolver, EmbeddedTables) {
  TempDir root;
  auto bad = AssetResolver::embedded(root.path(), {"assets/../x"}, {}, std::nullopt, nullptr, nullptr);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), AssetResolver::kInvalidFileName);
  auto made = AssetResolver::embedded(root.path(), {"assets/a.svg", "assets/t.tex"},
                                      {{"assets/a.svg", bytes("<svg/>")}, {"assets/t.tex", bytes("TEX")}},
                                      std::map<std::string, std::string>{{"assets/a.svg", "d1"}}, nullptr, nullptr);
  ASSERT_TRUE(made);
  auto& r = **made;
  EXPECT_EQ(r.data("assets/a.svg"), bytes("<svg/>"));
  EXPECT_EQ(r.data("assets/t.tex"), bytes("TEX"));  // read back from its file
  auto dir = r.generation_directory();
  ASSERT_TRUE(dir);
  EXPECT_TRUE(fs::exists(*dir / "YXNzZXRzL3QudGV4"));  // base64url of the name, unpadded
  auto other = AssetResolver::embedded(root.path(), {}, {}, std::map<std::string, std::string>{{"assets/a.svg", "d1"}},
                                       nullptr, nullptr);
  ASSERT_TRUE(other);
  EXPECT_NE(r.publication_id(), (*other)->publication_id());
  EXPECT_TRUE(r.is_same_publication(**other));
  EXPECT_TRUE(r.has_same_digest("assets/a.svg", **other));
  EXPECT_TRUE(r.has_same_digest("assets/none", **other));
  EXPECT_TRUE(r.is_unchanged("assets/a.svg", **other, std::nullopt));
}

TEST(AppFiles, WalkRefusesLinksAndClimbs) {
  TempDir root;
  root.write("img/a.png", "A");
  fs::create_symlink(root.path() / "img/a.png", root.path() / "img/link.png");
  fs::create_symlink(root.path() / "img", root.path() / "linkdir");
  ASSERT_EQ(mkfifo((root.path() / "img/pipe").c_str(), 0600), 0);
  app_file_walk::Roots roots{{"r", root.path()}};
  auto f = app_file_walk::open("app:/r/img/a.png", roots);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->read_all(), "A");
  for (const char* bad : {"app:/r", "app:/r/", "app:/r/img/", "app:/r/img//a.png", "app:/r/img/./a.png",
                          "app:/r/img/../img/a.png", "app:/x/img/a.png", "app:r/img/a.png", "app:/r/img/link.png",
                          "app:/r/linkdir/a.png", "app:/r/img/pipe", "app:/r/img"}) {
    EXPECT_FALSE(app_file_walk::open(bad, roots)) << bad;
    EXPECT_FALSE(app_file_walk::stamp(bad, roots)) << bad;
  }
  app_file_walk::Roots linked{{"r", root.path() / "linkdir"}};
  EXPECT_FALSE(app_file_walk::open("app:/r/a.png", linked));
  auto s1 = app_file_walk::stamp("app:/r/img/a.png", roots);
  auto s2 = app_file_walk::stamp("app:/r/img/a.png", roots);
  ASSERT_TRUE(s1);
  EXPECT_EQ(s1, s2);
  root.write("img/a.png", "AB");
  EXPECT_NE(app_file_walk::stamp("app:/r/img/a.png", roots), s1);
  EXPECT_EQ(std::hash<AppFileStamp>{}(*s1), std::hash<AppFileStamp>{}(*s2));
}

TEST(ObjectFit, Modes) {
  Rect box{0, 0, 50, 100};
  struct Case {
    const char* fit;
    double w, h;
    Rect want;
  } cases[] = {
      {"cover", 100, 50, {-75, 0, 200, 100}}, {"contain", 100, 50, {0, 37.5, 50, 25}},
      {"none", 100, 50, {-25, 25, 100, 50}},  {"fill", 100, 50, {0, 0, 50, 100}},
      {"scale-down", 10, 10, {20, 45, 10, 10}}, {"whatever", 100, 50, {0, 37.5, 50, 25}},
      {"contain", 0, 50, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(object_fit_rect(c.fit, nullptr, c.w, c.h, box), c.want) << c.fit;
  std::vector<BatchValue> pos{BatchValue(ValueMap{{"pct", BatchValue(100)}}), BatchValue(0.0)};
  EXPECT_EQ(object_fit_rect("none", &pos, 10, 10, box), (Rect{40, 0, 10, 10}));
  std::vector<BatchValue> one{BatchValue(0.0)};
  std::vector<BatchValue> text{BatchValue("left"), BatchValue(0.0)};
  EXPECT_EQ(object_fit_rect("none", &one, 10, 10, box), (Rect{20, 45, 10, 10}));
  EXPECT_EQ(object_fit_rect("none", &text, 10, 10, box), (Rect{20, 45, 10, 10}));
}

TEST(IconPaths, Parsing) {
  auto tri = icon_path::path("M 0 0 L 10 0 L 10 10 Z");
  ASSERT_TRUE(tri);
  EXPECT_EQ(tri->size(), 4u);
  EXPECT_EQ(tri->back().tag, SvgSegment::Tag::close);
  EXPECT_FALSE(icon_path::path("M 0 0 L 10"));
  EXPECT_FALSE(icon_path::path("M 0 0 Q 1 1 2 2"));
  EXPECT_FALSE(icon_path::path(""));
  EXPECT_EQ(icon_path::paths("M 0 0 L 1 1;L 1;M 2 2 Z").size(), 2u);
  EXPECT_EQ(icon_path::view_box("0 0 0 24"), (Rect{0, 0, 24, 24}));
  EXPECT_EQ(icon_path::view_box("0 0 24"), (Rect{0, 0, 24, 24}));
  EXPECT_EQ(icon_path::view_box("0 0 x 24"), (Rect{0, 0, 24, 24}));
  EXPECT_EQ(icon_path::view_box("1,2,30,40"), (Rect{1, 2, 30, 40}));
  EXPECT_EQ(icon_path::fitted_size({0, 0, 24, 12}, 18), (std::pair<double, double>{18, 9}));
  auto t = icon_path::aspect_fit_transform({0, 0, 24, 24}, {10, 0, 48, 24});
  EXPECT_EQ(t[0], 1);
  EXPECT_EQ(t[4], 22);
}

TEST(InlineRunQuestions, OpacityGroupsAndLinks) {
  InlineText root, child, grand;
  root.id = 1;
  root.opacity = 0.5;
  child.id = 2;
  child.parent = 1;
  child.opacity = 0.5;
  grand.id = 3;
  grand.parent = 2;
  grand.opacity = 0.25;
  std::map<std::uint32_t, InlineText> runs{{1, root}, {2, child}};
  EXPECT_EQ(opacity_groups(grand, runs), (std::vector<std::pair<std::uint32_t, double>>{{1, 0.5}, {3, 0.5}}));
  root.parent = 3;  // a cycle ends the chain
  runs[1] = root;
  EXPECT_NO_THROW(opacity_groups(grand, runs));
  grand.props["href"] = "";
  EXPECT_FALSE(inline_is_link(grand));
  grand.props["href"] = "https://example.org";
  EXPECT_TRUE(inline_is_link(grand));
  EXPECT_FALSE(inline_has_hit_slop(grand));
}

}  // namespace
}  // namespace front::core
