#include "num/template.h"

namespace num {

void push_template_pieces(std::string& out, std::string_view tmpl, const TemplatePiece* pieces,
                          std::size_t count, std::size_t reserve) {
  out.reserve(out.size() + reserve);
  std::size_t next_piece = 0;
  std::size_t literal_start = 0;
  std::size_t i = 0;
  while (i + 1 < tmpl.size()) {
    const char a = tmpl[i];
    const char b = tmpl[i + 1];
    if ((a == '{' && b == '{') || (a == '}' && b == '}')) {
      out.append(tmpl.substr(literal_start, i + 1 - literal_start));
      i += 2;
      literal_start = i;
    } else if (a == '{' && b == '}') {
      out.append(tmpl.substr(literal_start, i - literal_start));
      if (next_piece < count) {
        pieces[next_piece].write(out, pieces[next_piece].object);
        ++next_piece;
      }
      i += 2;
      literal_start = i;
    } else {
      ++i;
    }
  }
  out.append(tmpl.substr(literal_start));
}

}  // namespace num
