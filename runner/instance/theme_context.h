#pragma once
// The theme variant of the thread: the variant that style resolution reads
// while it runs. It belongs to the style side's theme context (with the token
// mask, token table and theme colours, which come with the style side); the
// binding pass sets it for the length of a pass and puts the old one back on
// every path.

#include <cstdint>

namespace runner::theme {

inline thread_local std::uint32_t theme_variant = 0;

// Sets the thread's theme variant and restores the previous one on scope exit.
class [[nodiscard]] VariantScope {
 public:
  explicit VariantScope(std::uint32_t variant) : old_(theme_variant) { theme_variant = variant; }
  VariantScope(const VariantScope&) = delete;
  VariantScope& operator=(const VariantScope&) = delete;
  ~VariantScope() { theme_variant = old_; }
  void set(std::uint32_t variant) { theme_variant = variant; }

 private:
  std::uint32_t old_;
};

}  // namespace runner::theme
