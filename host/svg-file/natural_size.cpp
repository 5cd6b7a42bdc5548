#include "host/svg-file/natural_size.h"

#include <variant>

#include "base/utf.h"
#include "host/svg-file/root.h"
#include "host/svg-file/xml.h"

namespace svg_file {

std::optional<NaturalSize> svg_natural_size(std::string_view bytes) {
  if (!looks_like_svg(bytes)) return std::nullopt;
  std::string_view text = bytes.substr(0, base::valid_utf8_prefix(bytes));
  while (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  XmlReader reader(text);
  const StartElement* root = nullptr;
  while (!root) {
    if (reader.done()) return std::nullopt;
    if (!read_xml_step(reader)) return std::nullopt;
    for (const XmlEvent& e : reader.events)
      if ((root = std::get_if<StartElement>(&e))) break;
  }
  if (root->name != "svg" && root->name != "svg:svg") return std::nullopt;
  const RootSize s = read_root_size(root->attributes);
  NaturalSize out;
  if (s.has_view_box) {
    const double vw = s.view_box_width, vh = s.view_box_height;
    if (!s.has_width) {
      out.width = s.has_height ? s.height * (vw / vh) : vw;
      out.height = s.has_height ? s.height : vh;
    } else {
      out.width = s.width;
      out.height = s.has_height ? static_cast<double>(s.height) : s.width / (vw / vh);
    }
  } else {
    out.width = s.has_width ? s.width : 300.0;
    out.height = s.has_height ? s.height : 150.0;
  }
  return out;
}

}  // namespace svg_file

extern "C" std::int32_t loram_svg_natural_size(const std::uint8_t* bytes, std::size_t length, double* out) {
  if (!bytes || !out) return 0;
  const auto size = svg_file::svg_natural_size(std::string_view(reinterpret_cast<const char*>(bytes), length));
  if (!size) return 0;
  out[0] = size->width;
  out[1] = size->height;
  return 1;
}
