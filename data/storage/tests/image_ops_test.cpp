#include "data/storage/image_ops.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "data/image/codec.h"
#include "data/storage/storage.h"
#include "vorn/tests/temp_dir.h"

namespace data::storage {
namespace {

namespace fs = std::filesystem;

struct ImageStorage : ::testing::Test {
  vorn::testing::TempDir root;
  std::optional<StorageConfig> config;
  std::string grants = "fs.read app:/\nfs.write app:/data";
  void SetUp() override {
    config = StorageConfig{root / "app/data", root / "app/cache", root / "app/tmp"};
    fs::create_directories(root / "app/data");
    image::Bitmap b{64, 48, std::vector<std::uint8_t>(64 * 48 * 4, 200)};
    std::ofstream(root / "app/data/photo.jpg", std::ios::binary) << *image::encode_jpeg(b, 0.9, 1 << 20);
  }
  std::string run(const std::string& request) {
    auto a = run_storage_request(grants, config, nullptr, request, nullptr);
    return a.reply ? *a.reply : "(failed)";
  }
};

TEST_F(ImageStorage, CompressesAndPublishes) {
  std::string reply = run(
      R"({"version":1,"op":"fs.compressImage","args":{"path":"app:/data/photo.jpg","destination":"app:/data/small.png","maxDimension":32,"quality":0.8,"type":"image/png","rotate":null}})");
  EXPECT_TRUE(reply.starts_with(R"({"height":24,"path":"app:/data/small.png","size":)")) << reply;
  EXPECT_TRUE(reply.ends_with(R"(,"type":"image/png","width":32})")) << reply;
  std::ifstream in(root / "app/data/small.png", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  auto info = image::probe_image(bytes);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->type, image::ImageType::Png);
  EXPECT_EQ(info->width, 32u);
}

TEST_F(ImageStorage, TransformsAndNamesTheOutput) {
  std::string reply = run(
      R"({"version":1,"op":"fs.transformImage","args":{"path":"app:/data/photo.jpg","destination":"app:/data/out","type":"image/png","resizeWidth":16}})");
  EXPECT_TRUE(reply.starts_with(R"({"colorSpace":"srgb","hdr":false,"height":12,"metadata":"keep","path":"app:/data/out.png","size":)"))
      << reply;
  EXPECT_TRUE(reply.ends_with(R"(,"type":"image/png","width":16})")) << reply;
  EXPECT_TRUE(fs::exists(root / "app/data/out.png"));
  std::string named = run(
      R"({"version":1,"op":"fs.transformImage","args":{"path":"app:/data/photo.jpg","destination":"app:/data/keep.jpg","type":"image/png"}})");
  EXPECT_NE(named.find(R"("path":"app:/data/keep.jpg")"), std::string::npos) << named;
}

TEST_F(ImageStorage, ChecksBeforeTheWork) {
  EXPECT_EQ(run(R"({"version":1,"op":"fs.compressImage","args":{"path":"app:/data/photo.jpg","destination":"app:/data/o.jpg","quality":0.5}})"),
            R"({"error":"storage: maxDimension must be a number"})");
  EXPECT_EQ(run(R"({"version":1,"op":"fs.compressImage","args":{"path":"app:/data/photo.jpg","destination":"app:/data/o.jpg","maxDimension":512}})"),
            R"({"error":"compressImage: invalid: needs maxBytes, quality or both"})");
  EXPECT_EQ(run(R"({"version":1,"op":"fs.compressImage","args":{"path":"app:/data/photo.jpg","destination":"app:/data/o.jpg","maxDimension":512,"quality":1,"type":"image/webp"}})"),
            R"({"error":"compressImage: invalid: type must be image/jpeg or image/png"})");
  EXPECT_EQ(run(R"({"version":1,"op":"fs.compressImage","args":{"path":"app:/data/photo.jpg","destination":"app:/data/o.jpg","maxDimension":512,"quality":1,"type":5}})"),
            R"({"error":"storage: type must be a string"})");
  EXPECT_EQ(run(R"({"version":1,"op":"fs.compressImage","args":{"path":"app:/data/photo.jpg","destination":"doc:/1/x.jpg","maxDimension":512,"quality":1}})"),
            R"({"error":"denied: fs.write"})");
  grants = "fs.read app:/\nfs.write app:/data\nfs.write doc:/";
  EXPECT_EQ(run(R"({"version":1,"op":"fs.compressImage","args":{"path":"app:/data/photo.jpg","destination":"doc:/1/x.jpg","maxDimension":512,"quality":1}})"),
            R"({"error":"compressImage: needs an app:/ destination and an app:/ or doc: source"})");
  EXPECT_FALSE(fs::exists(root / "app/data/o.jpg"));
}

}  // namespace
}  // namespace data::storage
