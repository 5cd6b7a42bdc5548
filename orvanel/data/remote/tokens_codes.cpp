#include "orvanel/data/remote/tokens_codes.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>

#include "base/fault.h"

namespace orvanel::remote {
namespace {

bool read_urandom(std::uint8_t* out, std::size_t n) {
  int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::size_t got = 0;
  while (got < n) {
    ssize_t r = ::read(fd, out + got, n - got);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += static_cast<std::size_t>(r);
  }
  ::close(fd);
  return got == n;
}

bool read_getrandom(std::uint8_t* out, std::size_t n) {
  std::size_t got = 0;
  while (got < n) {
    ssize_t r = ::getrandom(out + got, n - got, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    got += static_cast<std::size_t>(r);
  }
  return true;
}

}  // namespace

std::vector<std::uint8_t> random_bytes(std::size_t n) {
  std::vector<std::uint8_t> out(n);
  if (n == 0) return out;
  if (read_urandom(out.data(), n)) return out;
  if (read_getrandom(out.data(), n)) return out;
  base::check(RAND_bytes(out.data(), static_cast<int>(n)) == 1, "no source of random bytes");
  return out;
}

std::string base64_encode(std::string_view bytes, bool url_alphabet, bool pad) {
  static constexpr char kStd[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  static constexpr char kUrl[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  const char* alphabet = url_alphabet ? kUrl : kStd;
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  auto byte = [&](std::size_t k) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k]));
  };
  for (; i + 3 <= bytes.size(); i += 3) {
    std::uint32_t v = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    out += alphabet[(v >> 6) & 63];
    out += alphabet[v & 63];
  }
  std::size_t rest = bytes.size() - i;
  if (rest == 1) {
    std::uint32_t v = byte(i) << 16;
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    if (pad) out += "==";
  } else if (rest == 2) {
    std::uint32_t v = byte(i) << 16 | byte(i + 1) << 8;
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    out += alphabet[(v >> 6) & 63];
    if (pad) out += '=';
  }
  return out;
}

bool base64_decode_strict(std::string_view text, std::string& out) {
  out.clear();
  if (text.size() % 4 != 0) return false;
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    bool last = i + 4 == text.size();
    int pads = 0;
    if (last) {
      if (text[i + 3] == '=') pads = text[i + 2] == '=' ? 2 : 1;
    }
    int v[4];
    for (int k = 0; k < 4 - pads; ++k) {
      v[k] = value(text[i + k]);
      if (v[k] < 0) return false;
    }
    if (pads == 2) {
      if ((v[1] & 15) != 0) return false;  // non-canonical trailing bits
      out += static_cast<char>(v[0] << 2 | v[1] >> 4);
    } else if (pads == 1) {
      if ((v[2] & 3) != 0) return false;
      out += static_cast<char>(v[0] << 2 | v[1] >> 4);
      out += static_cast<char>((v[1] & 15) << 4 | v[2] >> 2);
    } else {
      out += static_cast<char>(v[0] << 2 | v[1] >> 4);
      out += static_cast<char>((v[1] & 15) << 4 | v[2] >> 2);
      out += static_cast<char>((v[2] & 3) << 6 | v[3]);
    }
  }
  return true;
}

std::string random_token(std::size_t n) {
  auto bytes = random_bytes(n);
  return base64_encode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                       /*url_alphabet=*/true, /*pad=*/false);
}

std::string generate_access_code() {
  static constexpr char kAlphabet[] = "23456789ABCDEFGHJKLMNPQRSTUVWXYZ";
  auto bytes = random_bytes(12);
  std::string out = "ORVANEL";
  for (std::size_t i = 0; i < 12; ++i) {
    if (i % 4 == 0) out += '-';
    out += kAlphabet[bytes[i] % 32];
  }
  return out;
}

std::vector<std::uint8_t> sha256_bytes(std::string_view data) {
  std::vector<std::uint8_t> out(SHA256_DIGEST_LENGTH);
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), out.data());
  return out;
}

std::string sha256_hex(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (std::uint8_t b : sha256_bytes(text)) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

std::string pkce_s256_challenge(std::string_view verifier) {
  auto digest = sha256_bytes(verifier);
  return base64_encode(
      std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()), true, false);
}

bool constant_time_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  if (a.empty()) return true;
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string normalize_public_origin(std::string_view text) {
  std::string_view s = records::trim_unicode_space(text);
  while (!s.empty() && s.back() == '/')
    s.remove_suffix(1);
  if (s.size() >= 4 && s.ends_with("/mcp")) {
    s.remove_suffix(4);
    while (!s.empty() && s.back() == '/')
      s.remove_suffix(1);
  }
  return std::string(s);
}

}  // namespace orvanel::remote
