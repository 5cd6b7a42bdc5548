#include "host/svg-file/import.h"
#include "host/svg-file/lower.h"

#include <gtest/gtest.h>

#include <string>

#include "kernel/attributes/attributes.h"
#include "kernel/style/parser.h"

namespace svg_file {
namespace {

namespace key = kernel::attributes::key;

ImportedSvg ok(std::string_view text) {
  auto r = import_svg(text);
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().message);
  return r ? std::move(*r) : ImportedSvg{};
}

std::vector<const ImportOp*> ops_of(const ImportedSvg& svg, ImportOpKind kind) {
  std::vector<const ImportOp*> out;
  for (const ImportOp& op : svg.ops)
    if (op.kind == kind) out.push_back(&op);
  return out;
}

std::vector<NodeKind> created(const ImportedSvg& svg) {
  std::vector<NodeKind> out;
  for (const ImportOp* op : ops_of(svg, ImportOpKind::CreateView)) out.push_back(op->node_kind);
  return out;
}

const ImportOp* prop_of(const ImportedSvg& svg, std::uint32_t id, std::uint16_t prop) {
  for (const ImportOp* op : ops_of(svg, ImportOpKind::SetProp))
    if (op->id == id && op->prop == prop) return op;
  return nullptr;
}

std::vector<std::uint32_t> children_of(const ImportedSvg& svg, std::uint32_t id) {
  for (const ImportOp* op : ops_of(svg, ImportOpKind::SetChildren))
    if (op->id == id) return op->children;
  return {};
}

TEST(SvgImport, RefusesFilesWithoutOneSvgRoot) {
  struct Case {
    std::string_view text;
    std::string_view message;
    std::uint64_t line;
  };
  const Case cases[] = {
      {"", "no `<svg>` element", 1},
      {"  <!-- c --> <?pi x?>\n", "no `<svg>` element", 1},
      {"\n<x:svg/>", "the root element is `<x:svg>`, not `<svg>`", 2},
      {"<html></html>", "the root element is `<html>`, not `<svg>`", 1},
      {"<svg>\n<g>", "`<g>` is never closed", 2},
  };
  for (const Case& c : cases) {
    auto r = import_svg(c.text);
    ASSERT_FALSE(r.has_value()) << c.text;
    EXPECT_EQ(r.error(), (SvgImportError{std::string(c.message), c.line})) << c.text;
  }
}

TEST(SvgImport, BuildsTheSvgInsideAPlainViewAndSkipsByteOrderMarks) {
  const ImportedSvg svg = ok("\xEF\xBB\xBF\xEF\xBB\xBF<svg:svg width=\"10mm\" viewBox=\"0,0,4,3\"><rect/></svg:svg>");
  EXPECT_EQ(created(svg), (std::vector<NodeKind>{NodeKind::Svg, NodeKind::SvgRect, NodeKind::View}));
  EXPECT_EQ(svg.svg, 1u);
  EXPECT_EQ(svg.root, 3u);
  EXPECT_EQ(children_of(svg, 1), (std::vector<std::uint32_t>{2}));
  EXPECT_EQ(children_of(svg, 3), (std::vector<std::uint32_t>{1}));
  ASSERT_EQ(svg.ops.back().kind, ImportOpKind::AttachRoot);
  EXPECT_EQ(svg.ops.back().id, 3u);
  EXPECT_EQ(svg.size.has_width, 1u);
  EXPECT_FLOAT_EQ(svg.size.width, 37.795277f);
  EXPECT_EQ(svg.size.has_view_box, 1u);
  EXPECT_TRUE(svg.notices.empty());
  EXPECT_FALSE(svg.has_text);
}

TEST(SvgImport, RootAndSymbolsAlwaysClipTheirOverflow) {
  const ImportedSvg svg = ok("<svg style=\"overflow: visible\"><symbol overflow=\"visible\"/><g/></svg>");
  const auto styles = ops_of(svg, ImportOpKind::SetStyle);
  ASSERT_EQ(styles.size(), 2u);  // the g has nothing to style
  for (const ImportOp* op : styles) {
    const auto& style = op->style->style;
    for (auto property : {kernel::style::prop::overflow_x, kernel::style::prop::overflow_y}) {
      std::string text;
      kernel::style::write_style_value(kernel::style::computed_property_value(style, property), text);
      EXPECT_EQ(text, "hidden") << op->id;
    }
  }
}

TEST(SvgImport, DropsElementsWithTheirNotices) {
  const ImportedSvg svg = ok(
      "<svg>\n<rect><title/></rect>\n<rect><linearGradient/></rect>\n<image href='a.png'/>\n<editor:foo/>\n"
      "<script/><animate/><blink/><desc>x</desc></svg>");
  EXPECT_EQ(svg.notices, (std::vector<std::string>{
                             "line 3: `<linearGradient>` inside `<rect>` is not read, so a reference to it finds nothing: "
                             "move it out of `<rect>`",
                             "line 4: `<image>` is dropped from an SVG image (an external reference): the file still draws",
                             "line 6: `<script>` does not run in an image",
                             "line 6: `<animate>` animation inside an image is ignored (KDR 1011.001 \xC2\xA7"
                             "3): the still values draw",
                             "line 6: `<blink>` is not an SVG element this host draws",
                         }));
  EXPECT_EQ(created(svg), (std::vector<NodeKind>{NodeKind::Svg, NodeKind::SvgRect, NodeKind::SvgRect, NodeKind::View}));
}

TEST(SvgImport, KeepsAtMost256Notices) {
  std::string text = "<svg>";
  for (int i = 0; i < 300; ++i) text += "<blink/>";
  text += "</svg>";
  EXPECT_EQ(ok(text).notices.size(), 256u);
}

TEST(SvgImport, TextBecomesTextPropsAndAnonymousSpans) {
  const ImportedSvg hello = ok("<svg><text>Hello</text></svg>");
  ASSERT_NE(prop_of(hello, 2, key::text), nullptr);
  EXPECT_EQ(std::get<std::string>(prop_of(hello, 2, key::text)->value), "Hello");
  EXPECT_TRUE(children_of(hello, 2).empty());
  EXPECT_TRUE(hello.has_text);

  const ImportedSvg mixed = ok("<svg><text>a<tspan>b</tspan>c<!-- x -->d</text></svg>");
  EXPECT_EQ(created(mixed), (std::vector<NodeKind>{NodeKind::Svg, NodeKind::SvgText, NodeKind::SvgTSpan, NodeKind::SvgTSpan,
                                                    NodeKind::SvgTSpan, NodeKind::View}));
  EXPECT_EQ(children_of(mixed, 2), (std::vector<std::uint32_t>{3, 4, 5}));
  EXPECT_EQ(std::get<std::string>(prop_of(mixed, 3, key::text)->value), "a");
  EXPECT_EQ(std::get<std::string>(prop_of(mixed, 4, key::text)->value), "b");
  EXPECT_EQ(std::get<std::string>(prop_of(mixed, 5, key::text)->value), "cd");
}

TEST(SvgImport, TextCarriesItsLengthPastANulReference) {
  const ImportedSvg svg = ok("<svg><text>a&#0;b</text></svg>");
  const ImportOp* text = prop_of(svg, 2, key::text);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::get<std::string>(text->value), std::string("a\0b", 3));
}

TEST(SvgImport, SwitchDrawsTheFirstDrawnChildAndKeepsReferencedOnes) {
  const ImportedSvg svg = ok(
      "<svg><switch><rect systemLanguage='fr'/><circle/><g id=' keep '><rect/></g><ellipse/></switch></svg>");
  // svg, switch group, the conditional rect as defs, the circle, the wrapper,
  // the kept group and its rect; the ellipse is left out.
  EXPECT_EQ(created(svg), (std::vector<NodeKind>{NodeKind::Svg, NodeKind::SvgGroup, NodeKind::SvgDefs, NodeKind::SvgCircle,
                                                  NodeKind::SvgDefs, NodeKind::SvgGroup, NodeKind::SvgRect, NodeKind::View}));
  EXPECT_EQ(children_of(svg, 2), (std::vector<std::uint32_t>{3, 4, 5}));
  EXPECT_EQ(children_of(svg, 5), (std::vector<std::uint32_t>{6}));

  const ImportedSvg features = ok("<svg><switch><rect requiredFeatures='x'/><circle/></switch></svg>");
  EXPECT_EQ(created(features), (std::vector<NodeKind>{NodeKind::Svg, NodeKind::SvgGroup, NodeKind::SvgCircle, NodeKind::View}));
}

TEST(SvgImport, ConditionalRootStaysEmpty) {
  const ImportedSvg svg = ok("<svg systemLanguage='en'><rect/></svg>");
  EXPECT_EQ(created(svg), (std::vector<NodeKind>{NodeKind::Svg, NodeKind::View}));
}

TEST(SvgImport, MapsEntriesOntoPropsAndStyle) {
  const ImportedSvg svg = ok(
      "<svg><filter><feOffset dx='2' in='SourceGraphic'/></filter>"
      "<path d='M0 0' pathLength='10' fill='red' stroke='#zz' bogus='1' xlink:href='http://x' />"
      "<path pathLength='ten'/><use href='#a'/><text font-weight='bolder' font-family='\"A B\", serif'>t</text>"
      "<tspan font-family='1px'/></svg>");
  // ids: svg 1, filter 2, feOffset 3, path 4, path 5, use 6, text 7, tspan 8
  EXPECT_EQ(std::get<std::string>(prop_of(svg, 3, key::fe)->value), "feOffset");
  EXPECT_EQ(std::get<std::string>(prop_of(svg, 3, key::feDx)->value), "2");
  EXPECT_EQ(std::get<std::string>(prop_of(svg, 3, key::in)->value), "SourceGraphic");
  EXPECT_EQ(std::get<double>(prop_of(svg, 4, key::pathLength)->value), 10.0);
  EXPECT_EQ(std::get<std::string>(prop_of(svg, 6, key::href)->value), "#a");
  EXPECT_EQ(std::get<std::string>(prop_of(svg, 7, key::svgRelativeFontWeight)->value), "bolder");
  ASSERT_EQ(svg.families.size(), 1u);
  EXPECT_EQ(svg.families[0], (std::vector<kernel::style::TypefaceEntry>{{true, "A B"}, {false, "serif"}}));
  EXPECT_EQ(svg.notices, (std::vector<std::string>{
                             "`stroke=\"#zz\"` on `<path>` is not a value the row takes",
                             "`bogus` on `<path>` is not an attribute this host draws",
                             "`href` on `<path>` is an external reference and is dropped from an SVG image",
                             "`pathLength` on `<path>` is not an attribute this host draws",
                             "`font-family=\"1px\"` on `<tspan>` is not a font family list",
                         }));
}

TEST(SvgImport, StyleSheetsApplyAndUnreadSelectorsBecomeNotices) {
  const ImportedSvg svg = ok("<svg><style>rect { opacity: 0.5 } g rect { opacity: 1 }</style><rect/></svg>");
  EXPECT_EQ(svg.notices, (std::vector<std::string>{"the stylesheet's `g rect` is not read: an SVG image takes type, class "
                                                   "and id selectors with no combinators"}));
  const auto styles = ops_of(svg, ImportOpKind::SetStyle);
  ASSERT_EQ(styles.size(), 2u);
  std::string text;
  kernel::style::write_style_value(
      kernel::style::computed_property_value(styles[1]->style->style, kernel::style::prop::opacity), text);
  EXPECT_EQ(text, "0.5");
}

TEST(SvgImport, ReadsFilterAndClipPathTexts) {
  const ImportedSvg svg = ok("<svg><rect filter='url(#f) blur(2px)' clip-path='url(#c)'/><rect filter='blur(2em)'/></svg>");
  EXPECT_EQ(svg.notices, (std::vector<std::string>{"`filter=\"blur(2em)\"` on `<rect>` is not a value the row takes"}));
}

TEST(SvgImport, BoundsNestingDepth) {
  auto nested = [](int groups) {
    std::string text = "<svg>";
    for (int i = 0; i < groups; ++i) text += "<g>";
    for (int i = 0; i < groups; ++i) text += "</g>";
    return text + "</svg>";
  };
  EXPECT_TRUE(import_svg(nested(127)).has_value());  // 128 levels with the root
  auto too_deep = import_svg(nested(128));
  ASSERT_FALSE(too_deep.has_value());
  EXPECT_EQ(too_deep.error().message, "elements nested deeper than 128");
}

TEST(SvgImport, FamilyListsReadKeywordsAsNoList) {
  EXPECT_FALSE(read_family_list("inherit").has_value());
  EXPECT_FALSE(read_family_list("12px").has_value());
  EXPECT_FALSE(read_family_list("a,,b").has_value());
  const auto list = read_family_list("-apple-system, Helvetica  Neue, 'Menlo'");
  ASSERT_TRUE(list.has_value());
  EXPECT_EQ(*list, (std::vector<kernel::style::TypefaceEntry>{{false, "system-ui"}, {true, "Helvetica Neue"}, {true, "Menlo"}}));
}

}  // namespace
}  // namespace svg_file
