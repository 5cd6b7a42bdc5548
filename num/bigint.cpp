#include "num/bigint.h"

#include <algorithm>

#include "base/fault.h"

namespace num {

namespace {
constexpr std::uint32_t kPow5[14] = {1,       5,        25,        125,       625,
                                     3125,    15625,    78125,     390625,    1953125,
                                     9765625, 48828125, 244140625, 1220703125};
}  // namespace

void BigUint::assign(std::uint64_t v) {
  limbs_.clear();
  while (v != 0) {
    limbs_.push_back(static_cast<std::uint32_t>(v));
    v >>= 32;
  }
}

void BigUint::trim() {
  while (!limbs_.empty() && limbs_.back() == 0)
    limbs_.pop_back();
}

std::size_t BigUint::bit_length() const {
  if (limbs_.empty()) return 0;
  return (limbs_.size() - 1) * 32 + (32 - static_cast<std::size_t>(__builtin_clz(limbs_.back())));
}

std::uint64_t BigUint::low_u64() const {
  std::uint64_t v = 0;
  if (!limbs_.empty()) v = limbs_[0];
  if (limbs_.size() > 1) v |= static_cast<std::uint64_t>(limbs_[1]) << 32;
  return v;
}

std::uint64_t BigUint::high_u64() const {
  std::uint64_t v = 0;
  if (limbs_.size() > 2) v = limbs_[2];
  if (limbs_.size() > 3) v |= static_cast<std::uint64_t>(limbs_[3]) << 32;
  return v;
}

void BigUint::mul_u64(std::uint64_t m) {
  unsigned __int128 carry = 0;
  for (auto& limb : limbs_) {
    const unsigned __int128 p = static_cast<unsigned __int128>(limb) * m + carry;
    limb = static_cast<std::uint32_t>(p);
    carry = p >> 32;
  }
  while (carry != 0) {
    limbs_.push_back(static_cast<std::uint32_t>(carry));
    carry >>= 32;
  }
  trim();
}

void BigUint::mul_small(std::uint32_t m) {
  std::uint64_t carry = 0;
  for (auto& limb : limbs_) {
    std::uint64_t p = static_cast<std::uint64_t>(limb) * m + carry;
    limb = static_cast<std::uint32_t>(p);
    carry = p >> 32;
  }
  if (carry != 0) limbs_.push_back(static_cast<std::uint32_t>(carry));
  trim();
}

void BigUint::add_small(std::uint32_t a) {
  std::uint64_t carry = a;
  for (std::size_t i = 0; carry != 0; ++i) {
    if (i == limbs_.size()) {
      limbs_.push_back(static_cast<std::uint32_t>(carry));
      return;
    }
    std::uint64_t s = static_cast<std::uint64_t>(limbs_[i]) + carry;
    limbs_[i] = static_cast<std::uint32_t>(s);
    carry = s >> 32;
  }
}

void BigUint::mul_pow5(std::uint32_t n) {
  while (n >= 27) {
    mul_u64(static_cast<std::uint64_t>(kPow5_128.v[27]));
    n -= 27;
  }
  if (n != 0) mul_u64(static_cast<std::uint64_t>(kPow5_128.v[n]));
}

void BigUint::mul_pow10(std::uint32_t n) {
  mul_pow5(n);
  shl(n);
}

void BigUint::shl(std::size_t bits) {
  if (limbs_.empty() || bits == 0) return;
  std::size_t whole = bits / 32;
  unsigned part = static_cast<unsigned>(bits % 32);
  if (part != 0) {
    std::uint32_t carry = 0;
    for (auto& limb : limbs_) {
      std::uint32_t next = limb >> (32 - part);
      limb = (limb << part) | carry;
      carry = next;
    }
    if (carry != 0) limbs_.push_back(carry);
  }
  limbs_.insert(limbs_.begin(), whole, 0);
}

void BigUint::shr(std::size_t bits) {
  std::size_t whole = bits / 32;
  if (whole >= limbs_.size()) {
    limbs_.clear();
    return;
  }
  limbs_.erase(limbs_.begin(), limbs_.begin() + static_cast<std::ptrdiff_t>(whole));
  unsigned part = static_cast<unsigned>(bits % 32);
  if (part != 0) {
    for (std::size_t i = 0; i < limbs_.size(); ++i) {
      std::uint32_t hi = i + 1 < limbs_.size() ? limbs_[i + 1] << (32 - part) : 0;
      limbs_[i] = (limbs_[i] >> part) | hi;
    }
  }
  trim();
}

std::uint32_t BigUint::div_small(std::uint32_t d) {
  base::check(d != 0, "BigUint::div_small by zero");
  std::uint64_t rem = 0;
  for (std::size_t i = limbs_.size(); i-- > 0;) {
    std::uint64_t cur = (rem << 32) | limbs_[i];
    limbs_[i] = static_cast<std::uint32_t>(cur / d);
    rem = cur % d;
  }
  trim();
  return static_cast<std::uint32_t>(rem);
}

bool BigUint::div_pow10(std::uint32_t n) {
  bool dropped = false;
  // Powers of two first: they are plain shifts.
  std::size_t zeros = 0;
  while (zeros < n && zeros / 32 < limbs_.size() && ((limbs_[zeros / 32] >> (zeros % 32)) & 1) == 0)
    ++zeros;
  if (zeros < n) dropped = true;
  shr(n);
  while (n >= 13) {
    if (div_small(kPow5[13]) != 0) dropped = true;
    n -= 13;
  }
  if (n != 0 && div_small(kPow5[n]) != 0) dropped = true;
  return dropped;
}

void BigUint::sub(const BigUint& other) {
  base::check(compare(*this, other) >= 0, "BigUint::sub would go negative");
  std::int64_t borrow = 0;
  for (std::size_t i = 0; i < limbs_.size(); ++i) {
    std::int64_t d = static_cast<std::int64_t>(limbs_[i]) - borrow -
                     (i < other.limbs_.size() ? static_cast<std::int64_t>(other.limbs_[i]) : 0);
    borrow = d < 0 ? 1 : 0;
    limbs_[i] = static_cast<std::uint32_t>(d + (borrow << 32));
  }
  trim();
}

void BigUint::add(const BigUint& other) {
  if (limbs_.size() < other.limbs_.size()) limbs_.resize(other.limbs_.size(), 0);
  std::uint64_t carry = 0;
  for (std::size_t i = 0; i < limbs_.size(); ++i) {
    std::uint64_t s = static_cast<std::uint64_t>(limbs_[i]) + carry +
                      (i < other.limbs_.size() ? other.limbs_[i] : 0);
    limbs_[i] = static_cast<std::uint32_t>(s);
    carry = s >> 32;
  }
  if (carry != 0) limbs_.push_back(static_cast<std::uint32_t>(carry));
}

BigUint BigUint::low_bits(std::size_t bits) const {
  BigUint r;
  std::size_t whole = bits / 32;
  unsigned part = static_cast<unsigned>(bits % 32);
  std::size_t n = std::min(limbs_.size(), whole + (part != 0 ? 1 : 0));
  r.limbs_.assign(limbs_.begin(), limbs_.begin() + static_cast<std::ptrdiff_t>(n));
  if (part != 0 && whole < r.limbs_.size()) r.limbs_[whole] &= (std::uint32_t{1} << part) - 1;
  r.trim();
  return r;
}

int compare(const BigUint& a, const BigUint& b) {
  if (a.limbs_.size() != b.limbs_.size()) return a.limbs_.size() < b.limbs_.size() ? -1 : 1;
  for (std::size_t i = a.limbs_.size(); i-- > 0;) {
    if (a.limbs_[i] != b.limbs_[i]) return a.limbs_[i] < b.limbs_[i] ? -1 : 1;
  }
  return 0;
}

}  // namespace num
