#pragma once
// Texts that node attributes carry and the kernel reads later: SVG length texts and
// icon references.

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace kernel::chrome {

// True when `text`, trimmed, is one of `keywords`; else, without `list`, when
// the whole text is one SVG length; with `list`, when the text cut at blanks
// and commas has at least one non-empty piece and every one is an SVG length.
bool svg_length_text_ok(std::initializer_list<std::string_view> keywords, bool list,
                        std::string_view text);

struct IconReference {
  std::string symbol;
  std::string view_box;
  bool even_odd = false;
  std::string path;
  std::string asset;
};

// Builds an icon reference; the path may begin with "evenodd:". Refused when
// the rest of the path is blank or holds another colon.
std::optional<IconReference> icon_reference_from_parts(std::string_view symbol,
                                                       std::string_view view_box,
                                                       std::string_view path,
                                                       std::string_view asset);
// "icon|" symbol "|" view box "|" ["evenodd:"] path "|" asset.
void write_icon_reference(std::string& out, const IconReference& icon);
// The reference written by `write_icon_reference` (without the "symbol:"
// prefix of an image source): none unless it begins "icon|" and has three
// more separators; everything after the third is the asset. The path may be
// empty; after "evenodd:" it must not be blank or hold another colon.
std::optional<IconReference> parse_icon_reference(std::string_view text);

}  // namespace kernel::chrome
