// Fuzz target for the whole SVG import: any bytes give a picture or one
// error, never a crash; a picture's operations name only nodes it created,
// each node once, and hold at most 256 notices.

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <unordered_set>

#include "host/svg-file/import.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto svg = svg_file::import_svg(text);
  if (!svg) {
    if (svg.error().message.empty() || svg.error().line == 0) std::abort();
    return 0;
  }
  if (svg->notices.size() > svg_file::kMaxNotices) std::abort();
  std::unordered_set<std::uint32_t> created, parented;
  for (const svg_file::ImportOp& op : svg->ops) {
    if (op.kind == svg_file::ImportOpKind::CreateView) {
      if (!created.insert(op.id).second) std::abort();
      continue;
    }
    if (!created.contains(op.id)) std::abort();
    for (std::uint32_t child : op.children)
      if (!created.contains(child) || child == op.id || !parented.insert(child).second) std::abort();
  }
  if (!created.contains(svg->root) || !created.contains(svg->svg)) std::abort();
  return 0;
}
