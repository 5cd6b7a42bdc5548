// The plan image as the program carries it: in its own section, read in
// place, with the build manifest beside it naming the image's length and
// SHA-256.

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "orvanel/data/json/json.h"
#include "orvanel/ui/embedded.h"
#include "plan/facts.h"
#include "plan/plan.h"
#include "vorn/context/app_identity.h"

namespace {

constexpr std::string_view kAppIdentity = "studio.tallowmarrick.orvanel";

std::vector<std::uint8_t> read_bytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(OrvanelEmbedded, ImageReadsInPlaceFromItsSection) {
  auto backing = orvanel::ui::embedded_plan();
  ASSERT_TRUE(backing.has_value()) << "the program carries no plan section";
  const plan::Bytes section = backing->bytes();
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(section.data()) % 16, 0u);

  // The section holds the built image, byte for byte.
  const auto file = read_bytes(ORV_UI_IMAGE);
  ASSERT_FALSE(file.empty()) << "no image at " << ORV_UI_IMAGE;
  ASSERT_EQ(section.size(), file.size());
  EXPECT_TRUE(std::equal(section.begin(), section.end(), file.begin()));

  auto p = plan::read_plan(*backing, kAppIdentity);
  ASSERT_TRUE(p.has_value()) << plan::error_text(p.error());
  EXPECT_EQ(p->app_id, kAppIdentity);
  EXPECT_TRUE(p->strings.borrowed());
  EXPECT_TRUE(p->nodes.is_raw());
  EXPECT_TRUE(p->code.is_borrowed());
  // Its texts point into the section itself.
  const auto name = p->strings.get(p->types[0].name);
  ASSERT_TRUE(name.has_value());
  const auto* at = reinterpret_cast<const std::uint8_t*>(name->data());
  EXPECT_GE(at, section.data());
  EXPECT_LT(at, section.data() + section.size());
}

TEST(OrvanelEmbedded, ManifestNamesTheImagesLengthAndDigest) {
  auto backing = orvanel::ui::embedded_plan();
  ASSERT_TRUE(backing.has_value());
  const plan::Bytes section = backing->bytes();

  // The host reads the same text, and the build may launch.
  const std::string_view text = orvanel::ui::embedded_manifest();
  ASSERT_FALSE(text.empty()) << "the program carries no build manifest";
  EXPECT_EQ(vorn::build_manifest(), text);
  EXPECT_EQ(vorn::manifest_launch_refusal(text), "");

  auto manifest = orvanel::json::parse(text);
  ASSERT_TRUE(manifest.has_value());
  const orvanel::json::Value* embedded = manifest->find("embedded");
  ASSERT_NE(embedded, nullptr);
  const orvanel::json::Value* image = embedded->find("plan");
  ASSERT_NE(image, nullptr);
  const orvanel::json::Value* bytes = image->find("bytes");
  const orvanel::json::Value* sha256 = image->find("sha256");
  ASSERT_TRUE(bytes != nullptr && bytes->number().has_value());
  ASSERT_TRUE(sha256 != nullptr && sha256->is_string());
  EXPECT_EQ(*bytes->number(), static_cast<double>(section.size()));
  EXPECT_EQ(sha256->as_string(), plan::sha256_hex(section));
  EXPECT_EQ(sha256->as_string().size(), 64u);
}

}  // namespace
