#include "kernel/chrome/node/style_key.h"

#include <bit>
#include <cstring>

#include "kernel/arena/style_key.h"

namespace kernel::chrome {

namespace {

template <typename T>
void raw(std::string& out, T v) {
  char b[sizeof(T)];
  std::memcpy(b, &v, sizeof(T));
  out.append(b, sizeof(T));
}

}  // namespace

void write_property_set(std::string& out, const style::PropertySet& set) {
  for (std::uint64_t w : set.words) raw(out, w);
}

void write_style_key(const style::StyleRecord& base, const style::PropertySet& set,
                     const style::PropertySet& second, const style::StyleRecord& override_style,
                     std::string& out) {
  write_property_set(out, set);
  write_property_set(out, second);
  for (unsigned w = 0; w < 6; ++w)
    for (std::uint64_t bits = set.words[w]; bits; bits &= bits - 1) {
      auto p = static_cast<style::PropertyId>(w * 64 + static_cast<unsigned>(std::countr_zero(bits)));
      if (p >= style::kPropertyCount) continue;
      const style::StyleRecord& from = override_style.declared.has(p) ? override_style : base;
      arena::append_field_key_bytes(from.style, p, out);
    }
}

void write_relative_values(const style::DeclarationList& declarations, std::string& out) {
  for (const style::Declaration& d : declarations) {
    raw(out, static_cast<std::uint32_t>(d.property));
    raw(out, static_cast<std::uint8_t>(d.value.tag));
    switch (d.value.tag) {
      case style::DeclaredValue::Relative:
        raw(out, static_cast<std::uint8_t>(d.value.relative.kind));
        raw(out, d.value.relative.payload);
        raw(out, std::bit_cast<std::uint32_t>(d.value.relative.value));
        break;
      case style::DeclaredValue::Calc:
        // Shared values key by their identity.
        raw(out, reinterpret_cast<std::uintptr_t>(d.value.calc.get()));
        break;
      case style::DeclaredValue::Offset:
        for (const style::TranslateLength& t : d.value.offset) {
          raw(out, static_cast<std::uint8_t>(t.kind));
          raw(out, t.unit);
          raw(out, std::bit_cast<std::uint32_t>(t.amount));
          raw(out, std::bit_cast<std::uint64_t>(t.px));
          raw(out, std::bit_cast<std::uint64_t>(t.rem));
          raw(out, std::bit_cast<std::uint32_t>(t.percent));
        }
        break;
      default:
        break;
    }
  }
}

}  // namespace kernel::chrome
