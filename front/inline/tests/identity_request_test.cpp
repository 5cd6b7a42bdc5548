#include <gtest/gtest.h>

#include <cstring>

#include "front/inline/residency.h"

namespace front::inline_text {
namespace {

template <typename T>
void put(std::vector<std::uint8_t>& b, std::size_t at, T value) {
  std::memcpy(b.data() + at, &value, sizeof value);
}

// A measurement request of one run as the runtime lays it out.
struct Request {
  std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(platform::text::kMeasureRequestBytes, 0);
  std::vector<std::uint8_t> run = std::vector<std::uint8_t>(platform::text::kRunRecordBytes, 0);
  std::string text;

  static void fill(std::vector<std::uint8_t>& r, std::size_t at, const char* text, std::size_t length) {
    std::vector<std::uint8_t> b(platform::text::kRunRecordBytes, 0);
    put(b, 0, text);
    put(b, 8, std::uint64_t(length));
    put(b, 16, 16.0f);
    put(b, 20, std::uint16_t(400));
    put(b, 40, 100.0f);
    std::memcpy(r.data() + at, b.data(), b.size());
  }
  explicit Request(std::string t) : text(std::move(t)) {
    fill(run, 0, text.data(), text.size());
    put(bytes, 24, run.data());
    put(bytes, 32, std::uint64_t(1));
    fill(bytes, 40, nullptr, 0);
    put(bytes, 328, -1.0f);
  }
};

TEST(IdentityMatching, FindsWithoutInterning) {
  TextResidency r(1 << 20);
  Request q("Hello");
  EXPECT_EQ(r.identity_matching(q.bytes.data()), nullptr);
  EXPECT_EQ(r.identity_count(), 0u);  // never interns

  auto spec = platform::text::spec_from_request(q.bytes.data(), false).spec;
  auto interned = r.identity(spec);
  EXPECT_EQ(r.identity_matching(q.bytes.data()), interned);
  EXPECT_EQ(r.identity_matching(Request("Hellp").bytes.data()), nullptr);

  // Markup never matches through a request.
  Request marked("Hello");
  marked.bytes[368] = 1;
  EXPECT_EQ(r.identity_matching(marked.bytes.data()), nullptr);
  EXPECT_EQ(r.identity_matching(nullptr), nullptr);
}

}  // namespace
}  // namespace front::inline_text
