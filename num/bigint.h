#pragma once
// A small unsigned big integer for the exact slow paths of the number
// routines (long digit strings, huge and tiny magnitudes). Little-endian
// 32-bit limbs, always normalized (no high zero limbs).

#include <cstdint>
#include <vector>

namespace num {

// 5^0 .. 5^27 (5^27 < 2^63), for the exact 128-bit fast paths.
struct Pow5Table128 {
  unsigned __int128 v[28];
  constexpr Pow5Table128() : v() {
    v[0] = 1;
    for (int i = 1; i < 28; ++i)
      v[i] = v[i - 1] * 5;
  }
};
inline constexpr Pow5Table128 kPow5_128;

class BigUint {
 public:
  BigUint() = default;
  explicit BigUint(std::uint64_t v) { assign(v); }

  void assign(std::uint64_t v);
  bool is_zero() const { return limbs_.empty(); }
  std::size_t bit_length() const;
  // The low 64 bits (the whole value when it fits), and bits 64 to 127.
  std::uint64_t low_u64() const;
  std::uint64_t high_u64() const;

  void mul_small(std::uint32_t m);
  void mul_u64(std::uint64_t m);
  void add_small(std::uint32_t a);
  void mul_pow5(std::uint32_t n);
  void mul_pow10(std::uint32_t n);
  void shl(std::size_t bits);
  void shr(std::size_t bits);
  // Divides in place by `d` (nonzero) and gives the remainder.
  std::uint32_t div_small(std::uint32_t d);
  // Divides in place by 10^n; reports whether anything nonzero was dropped.
  bool div_pow10(std::uint32_t n);
  // this -= other; requires this >= other.
  void sub(const BigUint& other);
  void add(const BigUint& other);
  // The low `bits` bits as a new number.
  BigUint low_bits(std::size_t bits) const;

  friend int compare(const BigUint& a, const BigUint& b);
  friend bool operator==(const BigUint& a, const BigUint& b) { return a.limbs_ == b.limbs_; }

 private:
  void trim();
  std::vector<std::uint32_t> limbs_;
};

int compare(const BigUint& a, const BigUint& b);

}  // namespace num
