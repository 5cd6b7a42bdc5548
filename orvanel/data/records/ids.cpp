#include "orvanel/data/records/ids.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <fmt/format.h>

#include "base/ascii.h"
#include "base/fault.h"

namespace orvanel::records {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

UpperUuid UpperUuid::random_v4() {
  UpperUuid id;
  std::size_t got = 0;
  while (got < id.bytes.size()) {
    ssize_t n = getrandom(id.bytes.data() + got, id.bytes.size() - got, 0);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // No entropy call: fall back to the random device.
    int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    base::check(fd >= 0, "no source of random bytes");
    while (got < id.bytes.size()) {
      ssize_t r = ::read(fd, id.bytes.data() + got, id.bytes.size() - got);
      if (r < 0 && errno == EINTR) continue;
      base::check(r > 0, "reading /dev/urandom failed");
      got += static_cast<std::size_t>(r);
    }
    ::close(fd);
  }
  id.bytes[6] = static_cast<std::uint8_t>((id.bytes[6] & 0x0F) | 0x40);
  id.bytes[8] = static_cast<std::uint8_t>((id.bytes[8] & 0x3F) | 0x80);
  return id;
}

std::expected<UpperUuid, std::string> UpperUuid::parse(std::string_view text) {
  std::string_view s = text;
  std::size_t base_at = 0;  // offset of s within text, for positions
  if (s.size() == 45 && base::ascii_iequals(s.substr(0, 9), "urn:uuid:")) {
    s.remove_prefix(9);
    base_at = 9;
  } else if (s.size() == 38 && s.front() == '{' && s.back() == '}') {
    s = s.substr(1, 36);
    base_at = 1;
  }
  UpperUuid id;
  auto bad_char = [&](std::size_t at) {
    // Report the whole character, which may be more than one byte.
    std::size_t len = 1;
    unsigned char c = static_cast<unsigned char>(s[at]);
    if (c >= 0xF0)
      len = 4;
    else if (c >= 0xE0)
      len = 3;
    else if (c >= 0xC0)
      len = 2;
    return std::unexpected(
        fmt::format("invalid character: expected an optional prefix of `urn:uuid:` followed by "
                    "[0-9a-fA-F-], found `{}` at {}",
                    s.substr(at, std::min(len, s.size() - at)), base_at + at + 1));
  };
  if (s.size() == 32) {
    for (std::size_t i = 0; i < 32; ++i)
      if (hex_value(s[i]) < 0) return bad_char(i);
    for (std::size_t i = 0; i < 16; ++i)
      id.bytes[i] = static_cast<std::uint8_t>(hex_value(s[2 * i]) * 16 + hex_value(s[2 * i + 1]));
    return id;
  }
  if (s.size() != 36) {
    for (std::size_t i = 0; i < s.size(); ++i)
      if (hex_value(s[i]) < 0 && s[i] != '-') return bad_char(i);
    return std::unexpected(
        fmt::format("invalid length: expected length 32 for simple format, found {}", text.size()));
  }
  static constexpr std::size_t kGroups[] = {8, 4, 4, 4, 12};
  std::size_t pos = 0, byte = 0;
  for (std::size_t g = 0; g < 5; ++g) {
    std::size_t start = pos;
    while (pos < s.size() && s[pos] != '-') {
      if (hex_value(s[pos]) < 0) return bad_char(pos);
      ++pos;
    }
    std::size_t len = pos - start;
    if (len != kGroups[g]) {
      if (g == 4 && pos < s.size())
        return std::unexpected(std::string("invalid group count: expected 5, found 6"));
      return std::unexpected(fmt::format("invalid group length in group {}: expected {}, found {}",
                                         g, kGroups[g], len));
    }
    for (std::size_t k = start; k < pos; k += 2)
      id.bytes[byte++] = static_cast<std::uint8_t>(hex_value(s[k]) * 16 + hex_value(s[k + 1]));
    if (g < 4) {
      if (pos >= s.size())
        return std::unexpected(fmt::format("invalid group count: expected 5, found {}", g + 1));
      ++pos;  // the hyphen
    }
  }
  return id;
}

std::string UpperUuid::as_upper_string() const {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(kHex[bytes[i] >> 4]);
    out.push_back(kHex[bytes[i] & 0xF]);
  }
  return out;
}

std::expected<UpperUuid, json::Error> read_uuid(const json::Decoder& d, const json::Node& node) {
  if (node.kind != json::Node::Kind::String)
    return std::unexpected(d.invalid_type(node, "a string"));
  auto id = UpperUuid::parse(node.string);
  if (!id)
    return std::unexpected(
        d.error(fmt::format("invalid UUID '{}': {}", node.string, id.error()), node.end));
  return *id;
}

}  // namespace orvanel::records
