#include "plan/bytes.h"

#include <string>

#include "base/utf.h"

namespace plan {

LoadResult<std::uint8_t> ByteCursor::byte() {
  if (remaining() < 1) return std::unexpected(PlanLoadError::Truncated{1, 0});
  return bytes_[pos_++];
}

LoadResult<std::uint32_t> ByteCursor::count(std::string_view label) {
  const std::size_t start = pos_;
  auto n = u32();
  if (!n) return n;
  if (*n > kMaxLength || *n > remaining()) {
    pos_ = start;
    return std::unexpected(PlanLoadError::BadCount{std::string(label), *n});
  }
  return n;
}

LoadResult<Bytes> ByteCursor::blob(std::string_view label) {
  auto n = count(label);
  if (!n) return std::unexpected(std::move(n.error()));
  Bytes out = bytes_.subspan(pos_, *n);
  pos_ += *n;
  return out;
}

LoadResult<std::string_view> ByteCursor::text(std::string_view label) {
  const std::size_t start = pos_;
  auto b = blob(label);
  if (!b) return std::unexpected(std::move(b.error()));
  std::string_view s(reinterpret_cast<const char*>(b->data()), b->size());
  if (!base::is_valid_utf8(s)) {
    pos_ = start;
    return std::unexpected(PlanLoadError::BadUtf8{});
  }
  return s;
}

LoadResult<Bytes> ByteCursor::raw(std::size_t n) {
  if (remaining() < n) return std::unexpected(PlanLoadError::Truncated{n, remaining()});
  Bytes out = bytes_.subspan(pos_, n);
  pos_ += n;
  return out;
}

}  // namespace plan
