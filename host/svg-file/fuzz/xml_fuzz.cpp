// Fuzz target for the SVG XML reader: any bytes give events or one error,
// never a crash; accepted text keeps its elements balanced.
//
// The entry point is libFuzzer's. Where the compiler has no libFuzzer (g++),
// fuzz_driver.cpp supplies a main that mutates sample files.

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <variant>

#include "host/svg-file/xml.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto events = svg_file::read_xml(text);
  if (!events) return 0;
  long depth = 0;
  for (const auto& e : *events) {
    if (const auto* s = std::get_if<svg_file::StartElement>(&e)) {
      if (!s->self_closing) ++depth;
    } else if (std::holds_alternative<svg_file::EndElement>(e)) {
      --depth;
    }
    if (depth < 0 || depth > static_cast<long>(svg_file::kMaxDepth)) std::abort();
  }
  if (depth != 0) std::abort();
  return 0;
}
