#pragma once
// The runtime's one small formatting routine: fills "{}" placeholders of a
// fixed template with pieces, in order. "{{" writes "{", "}}" writes "}";
// every other character, a lone brace included, is copied. Placeholders left
// without a piece vanish; pieces left without a placeholder are not written.
//
// A piece is any value with two overloads found by argument-dependent lookup
// (or these in namespace num):
//   std::size_t template_estimate(const T&);   // bytes it will likely write
//   void template_write(std::string&, const T&);
// Provided here: texts, unsigned 16/32/64-bit integers (decimal digits) and
// doubles and singles (the plain float layout).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "num/float_text.h"

namespace num {

inline std::size_t template_estimate(std::string_view s) {
  return s.size();
}
inline void template_write(std::string& out, std::string_view s) {
  out.append(s);
}
inline std::size_t template_estimate(const char* s) {
  return std::string_view(s).size();
}
inline void template_write(std::string& out, const char* s) {
  out.append(s);
}
inline std::size_t template_estimate(const std::string& s) {
  return s.size();
}
inline void template_write(std::string& out, const std::string& s) {
  out.append(s);
}

inline std::size_t template_estimate(std::uint16_t) {
  return 8;
}
inline void template_write(std::string& out, std::uint16_t v) {
  append_u64(out, v);
}
inline std::size_t template_estimate(std::uint32_t) {
  return 8;
}
inline void template_write(std::string& out, std::uint32_t v) {
  append_u64(out, v);
}
inline std::size_t template_estimate(unsigned long) {
  return 8;
}
inline void template_write(std::string& out, unsigned long v) {
  append_u64(out, v);
}
inline std::size_t template_estimate(unsigned long long) {
  return 8;
}
inline void template_write(std::string& out, unsigned long long v) {
  append_u64(out, v);
}

inline std::size_t template_estimate(double) {
  return 8;
}
inline void template_write(std::string& out, double v) {
  fmt_f64_shortest(out, v);
}
inline std::size_t template_estimate(float) {
  return 8;
}
inline void template_write(std::string& out, float v) {
  fmt_f32_shortest(out, v);
}

// One type-erased piece, for the non-template scanner.
struct TemplatePiece {
  const void* object;
  void (*write)(std::string&, const void*);
};

// `reserve` is the room to reserve before writing.
void push_template_pieces(std::string& out, std::string_view tmpl, const TemplatePiece* pieces,
                          std::size_t count, std::size_t reserve);

template <typename... Pieces>
requires(sizeof...(Pieces) >= 1 &&
         sizeof...(Pieces) <= 5) void push_template(std::string& out, std::string_view tmpl,
                                                    const Pieces&... pieces) {
  const TemplatePiece erased[] = {TemplatePiece{&pieces, [](std::string& o, const void* p) {
                                                  template_write(o, *static_cast<const Pieces*>(p));
                                                }}...};
  const std::size_t estimates = (template_estimate(pieces) + ...);
  const std::size_t placeholders = 2 * sizeof...(Pieces);
  const std::size_t literal = tmpl.size() >= placeholders ? tmpl.size() - placeholders : 0;
  push_template_pieces(out, tmpl, erased, sizeof...(Pieces), estimates + literal);
}

}  // namespace num
