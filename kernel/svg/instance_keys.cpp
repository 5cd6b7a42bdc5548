#include "kernel/svg/instance_keys.h"


#include <cmath>
#include <memory>

#include "base/fault.h"
#include "base/siphash.h"

namespace kernel::svg {
namespace {

void put_le(unsigned char* out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out[i] = static_cast<unsigned char>(v >> (8 * i));
}

}  // namespace

std::uint64_t instance_pair_hash(std::uint64_t parent, std::uint64_t id) {
  unsigned char message[16];
  put_le(message, parent);
  put_le(message + 8, id);
  return base::siphash13({}, std::string_view(reinterpret_cast<const char*>(message), sizeof message));
}

std::uint64_t InstanceKeys::instance_key(std::uint32_t external_id) {
  if (instance_stack.empty()) return external_id;
  std::uint64_t k = 0;
  for (std::uint64_t id : instance_stack) k = key_pair(k, id);
  return key_pair(k, external_id);
}

std::uint64_t InstanceKeys::key_pair(std::uint64_t parent, std::uint64_t id) {
  if (auto it = pairs_.find({parent, id}); it != pairs_.end()) return it->second;
  return key_pair_with_hash(parent, id, instance_pair_hash(parent, id));
}

std::uint64_t InstanceKeys::key_pair_with_hash(std::uint64_t parent, std::uint64_t id, std::uint64_t hash) {
  if (auto it = pairs_.find({parent, id}); it != pairs_.end()) return it->second;
  std::uint64_t candidate = (hash % kCopyKeyBit) + kCopyKeyBit;
  while (issued_.contains(candidate)) candidate = ((candidate + 1) % kCopyKeyBit) + kCopyKeyBit;
  issued_.insert(candidate);
  pairs_.emplace(std::pair{parent, id}, candidate);
  return candidate;
}

SceneRect transformed_bounds(const SceneRect& r, const kernel::chrome::Transform2D& m) {
  const float xs[2] = {r.x, r.x + r.width};
  const float ys[2] = {r.y, r.y + r.height};
  float min_x = NAN, min_y = NAN, max_x = NAN, max_y = NAN;
  for (float x : xs)
    for (float y : ys) {
      const float tx = m.a * x + m.c * y + m.e;
      const float ty = m.b * x + m.d * y + m.f;
      min_x = std::fmin(min_x, tx);
      max_x = std::fmax(max_x, tx);
      min_y = std::fmin(min_y, ty);
      max_y = std::fmax(max_y, ty);
    }
  return {min_x, min_y, max_x - min_x, max_y - min_y};
}

}  // namespace kernel::svg
