#include "runner/turn/node_maps.h"

namespace runner {

void remember_drag_declaration(std::map<std::uint32_t, DragDeclaration>& table, std::uint32_t node,
                               std::string value, bool flag, std::string_view declaration) {
  DragDeclaration& d = table[node];
  d.value = std::move(value);
  d.flag = flag;
  d.lines.clear();
  std::size_t start = 0;
  while (start <= declaration.size()) {
    std::size_t end = declaration.find('\n', start);
    if (end == std::string_view::npos) end = declaration.size();
    d.lines.emplace_back(declaration.substr(start, end - start));
    start = end + 1;
  }
}

}  // namespace runner
