#include "orvanel/data/remote/tokens_codes.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace orvanel::remote {
namespace {

TEST(TokensCodes, Sha256KnownAnswers) {
  struct Case {
    std::string input;
    const char* hex;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
      {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
      {std::string(63, 'a'), "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
      {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
      {std::string(65, 'a'), "635361c48bb9eab14198e76ea8ab7f1a41685d6ad62aa9146d301d4f17eb0ae0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sha256_hex(c.input), c.hex) << c.input.size();
    EXPECT_EQ(sha256_bytes(c.input).size(), 32u);
  }
}

TEST(TokensCodes, PkceChallengeOfTheRfcExample) {
  EXPECT_EQ(pkce_s256_challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST(TokensCodes, RandomTokensAreUrlSafeAndDistinct) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    std::string t = random_token(32);
    EXPECT_EQ(t.size(), 43u);
    EXPECT_EQ(
        t.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
        std::string::npos);
    seen.insert(t);
  }
  EXPECT_EQ(seen.size(), 50u);
  EXPECT_EQ(random_token(16).size(), 22u);
  EXPECT_EQ(random_token(24).size(), 32u);
  EXPECT_TRUE(random_bytes(0).empty());
}

TEST(TokensCodes, AccessCodeShape) {
  for (int i = 0; i < 200; ++i) {
    std::string code = generate_access_code();
    ASSERT_EQ(code.size(), 22u);
    EXPECT_TRUE(code.starts_with("ORVANEL-"));
    EXPECT_EQ(code[7], '-');
    EXPECT_EQ(code[12], '-');
    EXPECT_EQ(code[17], '-');
    EXPECT_EQ(code.find_first_of("01IO", 8), std::string::npos) << code;
  }
}

TEST(TokensCodes, NormalizePublicOrigin) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://x.example/mcp/", "https://x.example"},
      {"https://x.example//mcp", "https://x.example"},
      {"https://x.example/mcp/mcp", "https://x.example/mcp"},
      {"https://x.example/MCP", "https://x.example/MCP"},
      {"/mcp", ""},
      {" \t//  ", ""},
      {"  https://x.example/  ", "https://x.example"},
      {"x.example", "x.example"},
  };
  for (const auto& [in, out] : cases)
    EXPECT_EQ(normalize_public_origin(in), out) << in;
}

TEST(TokensCodes, ConstantTimeEqual) {
  EXPECT_TRUE(constant_time_equal("abc", "abc"));
  EXPECT_FALSE(constant_time_equal("abc", "abd"));
  EXPECT_FALSE(constant_time_equal("abc", "abcd"));
  EXPECT_TRUE(constant_time_equal("", ""));
}

TEST(TokensCodes, Base64StrictDecoding) {
  std::string out;
  EXPECT_TRUE(base64_decode_strict("aGVsbG8=", out));
  EXPECT_EQ(out, "hello");
  EXPECT_TRUE(base64_decode_strict("", out));
  EXPECT_EQ(out, "");
  EXPECT_FALSE(base64_decode_strict("aGVsbG8", out));    // padding missing
  EXPECT_FALSE(base64_decode_strict("aGVsbG9=", out));   // non-canonical bits
  EXPECT_FALSE(base64_decode_strict("aGVs bG8=", out));  // white space
  EXPECT_FALSE(base64_decode_strict("aGVsbG8-", out));   // url alphabet
  EXPECT_EQ(base64_encode("hello", false, true), "aGVsbG8=");
}

}  // namespace
}  // namespace orvanel::remote
