#pragma once
// Shared helpers of the batch decoding tests.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "front/core/batch.h"
#include "front/core/batch_reader.h"

namespace front::core::test {

inline std::span<const std::uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

inline Batch decode_text(std::string_view s) { return Batch::decode(bytes_of(s)); }

inline bool unreadable(const Batch& b) { return b.error == kUnreadableBatch; }

// Runs `read` on a reader over `text` and requires the end after it.
template <typename Read>
auto read_all(std::string_view text, Read read) {
  BatchReader r(bytes_of(text));
  auto v = read(r);
  r.expect_end();
  return v;
}

template <typename Read>
bool refused(std::string_view text, Read read) {
  try {
    read_all(text, read);
    return false;
  } catch (const BatchReader::Invalid&) {
    return true;
  }
}

inline BatchValue value_of(std::string_view text) {
  return read_all(text, [](BatchReader& r) { return r.read_value(); });
}

}  // namespace front::core::test
