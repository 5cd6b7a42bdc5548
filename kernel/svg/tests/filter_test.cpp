#include "kernel/svg/filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "kernel/svg/tests/drawing.h"

namespace kernel::svg {
namespace {

using arena::NodeHandle;
using arena::NodeKind;
namespace key = kernel::attributes::key;
namespace prop = kernel::style::prop;
using kernel::chrome::FilterFunction;

// An `Svg` node of 800 × 600 user units holding one rectangle at (10, 20),
// 100 × 50 (id 2) whose `filter` is the given text, and a filter element
// "f" (id 3) whose primitive children the test adds.
struct FilteredRect {
  Drawing d;
  NodeHandle svg = d.node(NodeKind::Svg, 1);
  NodeHandle rect = d.node(NodeKind::SvgRect, 2);
  NodeHandle filter = d.node(NodeKind::SvgFilter, 3);
  std::vector<NodeHandle> primitives;
  std::uint32_t next_id = 10;

  explicit FilteredRect(std::string_view filter_text) {
    d.number(rect, prop::x, 10);
    d.number(rect, prop::y, 20);
    d.number(rect, prop::width, 100);
    d.number(rect, prop::height, 50);
    d.style(rect, prop::filter, filter_text);
    d.element_id(filter, "f");
    d.children(svg, {rect, filter});
  }
  using Attributes = std::vector<std::pair<arena::AttributeKey, std::string_view>>;
  NodeHandle fe(std::string_view name, Attributes attrs = {}) {
    NodeHandle h = fe_node(name, attrs);
    primitives.push_back(h);
    d.children(filter, primitives);
    return h;
  }
  // A child of a primitive (merge nodes, transfer functions, lights).
  NodeHandle sub(NodeHandle parent, std::string_view name, Attributes attrs = {}) {
    NodeHandle h = fe_node(name, attrs);
    d.append_child(parent, h);
    return h;
  }
  // A new `fe` node of the given name and attributes, not yet placed.
  NodeHandle fe_node(std::string_view name, const Attributes& attrs) {
    NodeHandle h = d.node(NodeKind::SvgFe, next_id++);
    d.attribute(h, key::fe, name);
    for (const auto& [k, v] : attrs) d.attribute(h, k, v);
    return h;
  }
  Scene scene() { return build_svg_scene(d.a, svg, {0, 0, 800, 600}, NoMotion{}, false); }
  // The filter part of the rectangle's line and its primitive lines.
  std::string filter_text() {
    const std::string all = describe_scene(scene());
    const auto at = all.find(" filter=");
    return at == std::string::npos ? all : all.substr(at + 1);
  }
};

TEST(SvgSceneFilter, CssFunctionsChainAndGrowTheRegion) {
  struct Case {
    std::string_view filter;
    std::string expected;
  };
  const Case cases[] = {
      // The blur reaches three deviations past the box; its subregion becomes the region.
      {"blur(2px)", "filter=[4 14 112 62]\n    fe0 blur in=source in2=none sub=[4 14 112 62] 2 2\n"},
      // The second function reads the first one's result; a colour function keeps the region.
      {"blur(0px) opacity(0.5)",
       "filter=[10 20 100 50]\n    fe0 blur in=source in2=none sub=[10 20 100 50] 0 0\n"
       "    fe1 transfer in=0 in2=none sub=[10 20 100 50] identity identity identity table[0 0.5]\n"},
      // Offsets widen the shadow's side only; the shadow takes the current colour.
      {"drop-shadow(4px -2px 3px)",
       "filter=[1 9 122 70]\n    fe0 shadow in=source in2=none sub=[1 9 122 70] 3 3 4 -2 colour 0 0 0 1\n"},
      {"drop-shadow(0px 0px 0px #ff000080)",
       "filter=[10 20 100 50]\n    fe0 shadow in=source in2=none sub=[10 20 100 50] 0 0 0 0 colour 1 0 0 0.501961\n"},
      {"brightness(2) contrast(0.5)",
       "filter=[10 20 100 50]\n"
       "    fe0 transfer in=source in2=none sub=[10 20 100 50] linear(2 0) linear(2 0) linear(2 0) identity\n"
       "    fe1 transfer in=0 in2=none sub=[10 20 100 50] linear(0.5 0.25) linear(0.5 0.25) linear(0.5 0.25) "
       "identity\n"},
      {"invert(1) grayscale(1)",
       "filter=[10 20 100 50]\n"
       "    fe0 transfer in=source in2=none sub=[10 20 100 50] table[1 0] table[1 0] table[1 0] identity\n"
       "    fe1 matrix in=0 in2=none sub=[10 20 100 50] [0.2126 0.7152 0.0722 0 0 0.2126 0.7152 0.0722 0 0 0.2126 "
       "0.7152 0.0722 0 0 0 0 0 1 0]\n"},
      {"sepia(0) saturate(1) hue-rotate(0deg)",
       "filter=[10 20 100 50]\n"
       "    fe0 matrix in=source in2=none sub=[10 20 100 50] [1 0 0 0 0 0 1 0 0 0 0 0 1 0 0 0 0 0 1 0]\n"
       "    fe1 matrix in=0 in2=none sub=[10 20 100 50] [1 0 0 0 0 0 1 0 0 0 0 0 1 0 0 0 0 0 1 0]\n"
       "    fe2 matrix in=1 in2=none sub=[10 20 100 50] [1 0 0 0 0 0 1 0 0 0 0 0 1 0 0 0 0 0 1 0]\n"},
      // A reference that names nothing: the empty filter, not none.
      {"url(#missing)", "filter=[0 0 0 0]\n"},
      {"blur(1px) url(#missing)", "filter=[0 0 0 0]\n"},
  };
  for (const Case& c : cases) {
    FilteredRect r(c.filter);
    EXPECT_EQ(r.filter_text(), c.expected) << c.filter;
  }
}

TEST(SvgSceneFilter, StrokedShapesWidenTheirBoundsByHalfTheStroke) {
  FilteredRect r("blur(0px)");
  r.d.style(r.rect, prop::stroke, "red");
  r.d.number(r.rect, prop::stroke_width, 4);
  EXPECT_EQ(r.filter_text(), "filter=[8 18 104 54]\n    fe0 blur in=source in2=none sub=[8 18 104 54] 0 0\n");
}

TEST(SvgSceneFilter, GroupsFilterOverTheirBoundingBox) {
  FilteredRect r("none");
  NodeHandle group = r.d.node(NodeKind::SvgGroup, 5);
  r.d.style(group, prop::filter, "blur(1px)");
  r.d.style(group, prop::transform, "scale(2)");
  r.d.children(group, {r.rect});
  NodeHandle empty = r.d.node(NodeKind::SvgGroup, 6);
  r.d.style(empty, prop::filter, "blur(1px)");
  r.d.children(r.svg, {group, empty});
  // The group's box is its child's, in the group's own user space; the
  // filter is charged under the group's scale. A group without a box gets
  // the empty filter.
  const std::string text = describe_scene(r.scene());
  EXPECT_EQ(text.substr(text.find('\n') + 1),
            "  group #5 key=5 world=[2 0 0 2 0 0] own=[2 0 0 2 0 0] filter=[7 17 106 56]\n"
            "    fe0 blur in=source in2=none sub=[7 17 106 56] 1 1\n"
            "    shape #2 key=2 world=[2 0 0 2 0 0] path=M10,20 L110,20 L110,70 L10,70 Z\n"
            "  group #6 key=6 world=[1 0 0 1 0 0] filter=[0 0 0 0]\n");
}

TEST(SvgSceneFilter, FilterRegionsFollowTheirUnits) {
  {
    // The default region of a bounding-box filter: -10% and 120% of the box.
    FilteredRect r("url(#f)");
    r.fe("feFlood");
    EXPECT_EQ(r.filter_text(), "filter=[0 15 120 60]\n    fe0 flood in=source in2=source sub=[0 15 120 60] linear 0 0 0 1\n");
  }
  {
    FilteredRect r("url(#f)");
    r.d.attribute(r.filter, key::filterUnits, "userSpaceOnUse");
    r.fe("feFlood");
    EXPECT_EQ(r.filter_text(),
              "filter=[-80 -60 960 720]\n    fe0 flood in=source in2=source sub=[-80 -60 960 720] linear 0 0 0 1\n");
  }
  {
    // Declared geometry in box units; a primitive's own subregion is
    // clipped to the region.
    FilteredRect r("url(#f)");
    r.d.number(r.filter, prop::x, 0);
    r.d.number(r.filter, prop::y, 0);
    r.d.style(r.filter, prop::width, "50%");
    r.d.number(r.filter, prop::height, 1);
    NodeHandle flood = r.fe("feFlood");
    r.d.number(flood, prop::x, -5);
    r.d.number(flood, prop::width, 30);
    EXPECT_EQ(r.filter_text(), "filter=[10 20 50 50]\n    fe0 flood in=source in2=source sub=[10 20 15 50] linear 0 0 0 1\n");
  }
  {
    // An empty region gives the empty filter.
    FilteredRect r("url(#f)");
    r.d.number(r.filter, prop::width, 0);
    r.fe("feFlood");
    EXPECT_EQ(r.filter_text(), "filter=[0 0 0 0]\n");
  }
  {
    // A filter element without primitive children yields none.
    FilteredRect r("url(#f)");
    NodeHandle group = r.d.node(NodeKind::SvgGroup, 50);
    r.d.children(r.filter, {group});
    EXPECT_EQ(r.filter_text(), "filter=[0 0 0 0]\n");
  }
}

TEST(SvgSceneFilter, InputsNameResultsSourcesAndThePreviousPrimitive) {
  FilteredRect r("url(#f)");
  r.d.attribute(r.filter, key::filterUnits, "userSpaceOnUse");
  r.d.style(r.filter, prop::color_interpolation_filters, "sRGB");
  r.fe("feGaussianBlur", {{key::in, "SourceAlpha"}, {key::stdDeviation, "3"}, {key::result, "a"}});
  r.fe("feOffset", {{key::feDx, "2"}, {key::feDy, "x"}, {key::result, "a"}});
  r.fe("feComposite", {{key::in, " a "}, {key::in2, "BackgroundImage"}, {key::operator_, "arithmetic"},
                       {key::k1, "1"}, {key::k4, "0.5 9"}});
  NodeHandle merge = r.fe("feMerge");
  r.sub(merge, "feMergeNode", {{key::in, "nothing"}});
  r.sub(merge, "feMergeNode", {{key::in, "SourceGraphic"}});
  r.sub(merge, "feBlend");  // not a merge node
  EXPECT_EQ(r.filter_text(),
            "filter=[-80 -60 960 720]\n"
            "    fe0 blur in=alpha in2=source sub=[-80 -60 960 720] 3 3\n"
            "    fe1 offset in=0 in2=0 sub=[-80 -60 960 720] 2 0\n"
            "    fe2 composite in=1 in2=none sub=[-80 -60 960 720] code=5,0 1 0 0 0.5\n"
            "    fe3 merge in=2 in2=2 sub=[-80 -60 960 720] [2 source]\n");
}

TEST(SvgSceneFilter, ALaterReferenceReadsTheEarlierResultAsItsSource) {
  FilteredRect r("blur(1px) url(#f) url(#g)");
  r.d.attribute(r.filter, key::filterUnits, "userSpaceOnUse");
  r.d.style(r.filter, prop::color_interpolation_filters, "sRGB");
  r.fe("feOffset", {{key::in, "SourceGraphic"}, {key::feDx, "1"}});
  NodeHandle g = r.d.node(NodeKind::SvgFilter, 4);
  r.d.element_id(g, "g");
  r.d.number(g, prop::x, 0);
  r.d.number(g, prop::y, 0);
  r.d.number(g, prop::width, 2000);
  r.d.number(g, prop::height, 10);
  r.d.attribute(g, key::filterUnits, "userSpaceOnUse");
  r.d.style(g, prop::color_interpolation_filters, "sRGB");
  NodeHandle a = r.d.node(NodeKind::SvgFe, 40);
  r.d.attribute(a, key::fe, "feOffset");
  r.d.attribute(a, key::in, "SourceAlpha");
  NodeHandle b = r.d.node(NodeKind::SvgFe, 41);
  r.d.attribute(b, key::fe, "feBlend");
  r.d.attribute(b, key::in, "SourceAlpha");
  r.d.attribute(b, key::in2, "SourceGraphic");
  r.d.attribute(b, key::mode, "luminosity");
  r.d.children(g, {a, b});
  r.d.children(r.svg, {r.rect, r.filter, g});
  // The region is the union of both; the second filter's source is the
  // first one's last primitive, and its alpha is extracted once.
  EXPECT_EQ(r.filter_text(),
            "filter=[-80 -60 2080 720]\n"
            "    fe0 blur in=source in2=none sub=[-80 -60 2080 720] 1 1\n"
            "    fe1 offset in=0 in2=0 sub=[-80 -60 960 720] 1 0\n"
            "    fe2 matrix in=1 in2=none sub=[0 0 2000 10] [0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1 0]\n"
            "    fe3 offset in=2 in2=2 sub=[0 0 2000 10] 0 0\n"
            "    fe4 blend in=2 in2=1 sub=[0 0 2000 10] mode=15\n");
}

TEST(SvgSceneFilter, PrimitiveUnitsInTheBoxScaleLengthsAndLights) {
  FilteredRect r("url(#f)");
  r.d.attribute(r.filter, key::primitiveUnits, "objectBoundingBox");
  r.d.style(r.filter, prop::color_interpolation_filters, "auto");
  r.fe("feGaussianBlur", {{key::stdDeviation, "0.02"}});
  NodeHandle lit = r.fe("feDiffuseLighting", {{key::diffuseConstant, "2"}});
  r.sub(lit, "fePointLight", {{key::lightX, "0.5"}, {key::lightY, "1"}, {key::lightZ, "2"}});
  r.sub(lit, "feDistantLight");  // only the first light counts
  EXPECT_EQ(r.filter_text(),
            "filter=[0 15 120 60]\n"
            "    fe0 blur in=source in2=source sub=[0 15 120 60] 2 1\n"
            "    fe1 lighting in=0 in2=0 sub=[0 15 120 60] diffuse scale=1 constant=2 exponent=1 colour 1 1 1 "
            "light=1(60 70 158.114)\n");
}

// One primitive child of a user-space filter, described.
std::string one_primitive(std::string_view fe, std::vector<std::pair<arena::AttributeKey, std::string_view>> attrs,
                          const std::function<void(FilteredRect&, NodeHandle)>& more = {}) {
  FilteredRect r("url(#f)");
  r.d.attribute(r.filter, key::filterUnits, "userSpaceOnUse");
  r.d.style(r.filter, prop::color_interpolation_filters, "sRGB");
  NodeHandle h = r.fe(fe, std::move(attrs));
  if (more) more(r, h);
  const std::string text = r.filter_text();
  const auto at = text.find("fe0 ");
  if (at == std::string::npos) return text;
  return text.substr(at + 4, text.size() - at - 5);
}

TEST(SvgSceneFilter, PrimitiveParameters) {
  constexpr std::string_view region = "in=source in2=source sub=[-80 -60 960 720]";
  struct Case {
    std::string_view name, fe;
    std::vector<std::pair<arena::AttributeKey, std::string_view>> attrs;
    std::string expected;  // after the kind, inputs and subregion
  };
  const Case cases[] = {
      {"deviation pair", "feGaussianBlur", {{key::stdDeviation, "3, 1 7"}}, "3 1"},
      {"deviation unreadable", "feGaussianBlur", {{key::stdDeviation, "wide"}}, "0 0"},
      {"matrix of 20", "feColorMatrix", {{key::values, "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20"}},
       "[1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20]"},
      {"matrix of 19", "feColorMatrix", {{key::values, "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19"}},
       "[1 0 0 0 0 0 1 0 0 0 0 0 1 0 0 0 0 0 1 0]"},
      {"luminance", "feColorMatrix", {{key::type, "luminanceToAlpha"}},
       "[0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0.2125 0.7154 0.0721 0 0]"},
      {"saturate 0", "feColorMatrix", {{key::type, "saturate"}, {key::values, "0"}},
       "[0.213 0.715 0.072 0 0 0.213 0.715 0.072 0 0 0.213 0.715 0.072 0 0 0 0 0 1 0]"},
      {"drop shadow defaults", "feDropShadow", {}, "2 2 2 2 colour 0 0 0 1"},
      {"morphology", "feMorphology", {{key::operator_, "dilate"}, {key::feRadius, "2"}}, "code=1,0 2 2 0 0"},
      {"displacement", "feDisplacementMap", {{key::feScale, "5"}, {key::xChannelSelector, "G"}, {key::yChannelSelector, "r"}},
       "code=1,3 5 0 0 0"},
      {"composite default", "feComposite", {{key::operator_, "plus"}}, "code=0,0 0 0 0 0"},
      {"blend unknown", "feBlend", {{key::mode, "Multiply"}}, "mode=0"},
      {"convolve short", "feConvolveMatrix", {{key::feOrder, "3"}, {key::kernelMatrix, "1 1 1 1 1 1 1 1"}}, "0 0 0 0"},
      {"convolve zero sum", "feConvolveMatrix", {{key::kernelMatrix, "1 -1 0 0 0 0 0 0 0"}},
       "3x3 [1 -1 0 0 0 0 0 0 0] divisor=1 bias=0 target=1,1 edge=0 preserve=0"},
      {"convolve options", "feConvolveMatrix",
       {{key::feOrder, "2 1"}, {key::kernelMatrix, "1 3"}, {key::targetX, "1"}, {key::edgeMode, "wrap"},
        {key::preserveAlpha, "true"}, {key::bias, "0.5"}},
       "2x1 [1 3] divisor=4 bias=0.5 target=1,0 edge=1 preserve=1"},
      {"convolve target outside", "feConvolveMatrix", {{key::kernelMatrix, "1 1 1 1 1 1 1 1 1"}, {key::targetX, "3"}},
       "0 0 0 0"},
      {"convolve order too large", "feConvolveMatrix", {{key::feOrder, "65"}}, "0 0 0 0"},
      {"unknown element", "feImage", {}, "0 0 0 0"},
      {"tile", "feTile", {}, ""},
  };
  for (const Case& c : cases) {
    std::string text = one_primitive(c.fe, c.attrs);
    const auto at = text.find(region);
    ASSERT_NE(at, std::string::npos) << c.name << ": " << text;
    text.erase(0, at + region.size());
    if (!text.empty() && text.front() == ' ') text.erase(0, 1);
    EXPECT_EQ(text, c.expected) << c.name;
  }
}

TEST(SvgSceneFilter, LightingAndTransferChildren) {
  // Without a light the element floods transparent black over the region.
  EXPECT_EQ(one_primitive("feSpecularLighting", {{key::specularExponent, "500"}}),
            "flood in=none in2=none sub=[-80 -60 960 720] 0 0 0 0");
  EXPECT_EQ(one_primitive("feSpecularLighting", {{key::specularExponent, "500"}},
                          [](FilteredRect& r, NodeHandle h) {
                            r.sub(h, "feSpotLight", {{key::lightX, "1"}, {key::limitingConeAngle, "30"}});
                          }),
            "lighting in=source in2=source sub=[-80 -60 960 720] specular scale=1 constant=1 exponent=128 colour 1 1 1 "
            "light=2(1 0 0) cone=30");
  // A later function of the same channel replaces an earlier one.
  EXPECT_EQ(one_primitive("feComponentTransfer", {},
                          [](FilteredRect& r, NodeHandle h) {
                            r.sub(h, "feFuncA", {{key::type, "table"}, {key::tableValues, "0 1"}});
                            r.sub(h, "feFuncR", {{key::type, "gamma"}, {key::amplitude, "2"}});
                            r.sub(h, "feFuncA", {{key::type, "linear"}, {key::intercept, "0.25"}});
                            r.sub(h, "feFuncG", {{key::type, "discrete"}});
                          }),
            "transfer in=source in2=source sub=[-80 -60 960 720] gamma(2 1 0) discrete[] identity linear(1 0.25)");
}

TEST(SvgSceneFilter, NoiseOctavesAreClamped) {
  const auto small_region = [](FilteredRect& r, NodeHandle) {
    r.d.number(r.filter, prop::width, 10);
    r.d.number(r.filter, prop::height, 10);
    r.d.number(r.filter, prop::x, 0);
    r.d.number(r.filter, prop::y, 0);
  };
  EXPECT_EQ(one_primitive("feTurbulence", {{key::numOctaves, "100"}, {key::baseFrequency, "0.1"}, {key::stitchTiles, "stitch"}},
                          small_region),
            "turbulence in=source in2=source sub=[0 0 10 10] 0.1 0.1 64 0 stitch=1 fractal=0");
  EXPECT_EQ(one_primitive("feTurbulence", {{key::numOctaves, "-2"}, {key::type, "fractalNoise"}, {key::seed, "4"}},
                          small_region),
            "turbulence in=source in2=source sub=[0 0 10 10] 0 0 0 4 stitch=0 fractal=1");
  // 64 octaves over the whole viewport pass the pixel steps: 2880 × 2160 pixels weighed 1024.
  EXPECT_NE(one_primitive("feTurbulence", {{key::numOctaves, "64"}}).find("error=3"), std::string::npos);
}

TEST(SvgSceneFilter, FloodColoursFollowTheColourScheme) {
  const auto flood = [](bool dark, std::string_view scheme) {
    FilteredRect r("url(#f)");
    r.d.attribute(r.filter, key::filterUnits, "userSpaceOnUse");
    r.d.style(r.filter, prop::color_interpolation_filters, "sRGB");
    NodeHandle h = r.fe("feFlood");
    r.d.style(h, prop::flood_color, "light-dark(#ff0000, #0000ff)");
    r.d.number(h, prop::flood_opacity, 2);
    if (!scheme.empty()) r.d.style(h, prop::color_scheme, scheme);
    const std::string text = describe_scene(build_svg_scene(r.d.a, r.svg, {0, 0, 800, 600}, NoMotion{}, dark));
    return text.substr(text.rfind("] ") + 2);
  };
  EXPECT_EQ(flood(false, ""), "1 0 0 1\n");
  EXPECT_EQ(flood(true, ""), "0 0 1 1\n");
  EXPECT_EQ(flood(true, "light"), "1 0 0 1\n");
  EXPECT_EQ(flood(false, "dark"), "0 0 1 1\n");
}

TEST(SvgSceneFilter, NumberLists) {
  SvgBudget budget;
  EXPECT_EQ(parse_number_list(" 1,2\t,, 3e1 x nan 1e39 -4 "), (std::vector<float>{1, 2, 30, -4}));
  EXPECT_EQ(parse_bounded_number_list("1 2 3 4", 2, budget), (std::vector<float>{1, 2}));
  EXPECT_EQ(budget.element_units, 2u);  // the dropped numbers are charged
  budget.element_units = kMaxElementUnits;
  EXPECT_FALSE(parse_bounded_number_list("1 2 3", 2, budget));
  EXPECT_EQ(budget.error, SvgBudgetError::TooManyElements);
  EXPECT_EQ(first_number_or(std::nullopt, 7), 7);
  EXPECT_EQ(first_number_or("word", 7), 7);
  EXPECT_EQ(first_number_or("word 5 6", 7), 5);
  EXPECT_EQ(convolve_order("4"), (std::pair<float, float>{4, 4}));
  EXPECT_EQ(convolve_order(std::nullopt), (std::pair<float, float>{3, 3}));
  EXPECT_EQ(channel_selector("A"), 3);
  EXPECT_EQ(channel_selector("B"), 2);
  EXPECT_EQ(channel_selector("RG"), 3);
}

TEST(SvgSceneFilter, CssFunctionRegionEdges) {
  FilterFunction blur;
  blur.kind = FilterFunction::Blur;
  FilterFunction gray;
  gray.kind = FilterFunction::Grayscale;
  gray.value = 1;
  {
    // Without bounds and without a region a colour function leaves it unset.
    FilterBuild build;
    lower_filter_function(build, gray, std::nullopt, 0, false);
    EXPECT_FALSE(build.region);
    EXPECT_EQ(build.primitives.size(), 1u);
  }
  {
    // A zero blur still appends its primitive; a set region stays.
    FilterBuild build;
    build.region = SceneRect{1, 2, 3, 4};
    lower_filter_function(build, blur, SceneRect{0, 0, 100, 100}, 0, false);
    EXPECT_EQ(build.region, (SceneRect{1, 2, 3, 4}));
    ASSERT_EQ(build.primitives.size(), 1u);
    EXPECT_EQ(build.primitives[0].kind, svg_filter::PrimitiveKind::GaussianBlur);
  }
  {
    // The 4097th primitive is refused; the region still grows.
    FilterBuild build;
    for (int i = 0; i < 4096; ++i) lower_filter_function(build, gray, SceneRect{0, 0, 1, 1}, 0, false);
    EXPECT_FALSE(build.overflowed);
    EXPECT_EQ(build.primitives.back().in.index, 4094);
    blur.value = 1;
    lower_filter_function(build, blur, std::nullopt, 0, false);
    EXPECT_TRUE(build.overflowed);
    EXPECT_EQ(build.primitives.size(), 4096u);
    EXPECT_EQ(build.region, (SceneRect{-3, -3, 7, 7}));
  }
}

TEST(SvgSceneFilter, AnOverflowedChainIsEmptyButChargedInFull) {
  FilteredRect r("url(#f) url(#f)");
  for (int i = 0; i < 4097; ++i) r.primitives.push_back(r.d.node(NodeKind::SvgFe, 100 + i));
  for (NodeHandle h : r.primitives) r.d.attribute(h, key::fe, "feFlood");
  r.d.attribute(r.primitives.back(), key::fe, "feColorMatrix");
  r.d.attribute(r.primitives.back(), key::values, "1 2 3");
  r.d.children(r.filter, r.primitives);
  const NoMotion none;
  SceneBuilder b(r.d.a, none, false);
  const auto filter = build_filter_chain(b, r.rect.slot, r.d.a.style_of(r.rect.slot), SceneRect{10, 20, 100, 50}, 800,
                                         600, 0);
  ASSERT_TRUE(filter);
  EXPECT_TRUE(filter->primitives.empty());
  EXPECT_EQ(filter->region, SceneRect{});
  // 4096 lowered, then the 4097th with its three values, then the second
  // entry's 4097 children all over again.
  EXPECT_EQ(b.limits.element_units, 4096u * 8 + (8 + 3) + 4096 * 8 + (8 + 3));
  EXPECT_FALSE(b.failed());
}

TEST(SvgSceneFilter, LimitsChargeSurfacesAndPixelSteps) {
  SceneFilter f;
  f.region = SceneRect{0, 0, 100, 100};
  f.primitives.resize(1);
  f.primitives[0].kind = svg_filter::PrimitiveKind::GaussianBlur;
  {
    SvgBudget budget;
    EXPECT_TRUE(check_filter_limits(budget, f, 1, 0, 0, 1));
    EXPECT_EQ(budget.surface_bytes, 90000.0 * 52);
    EXPECT_EQ(budget.pixel_steps, 90000.0);
  }
  {
    // A transform that flattens everything still counts its spread.
    SceneFilter small = f;
    small.region = SceneRect{0, 0, 10, 10};
    SvgBudget budget;
    EXPECT_TRUE(check_filter_limits(budget, small, 1, 1, 1, 1));
    EXPECT_EQ(budget.pixel_steps, 3600.0);
  }
  {
    // Extra surfaces by the widest primitive; morphology radii weigh in at the device scale.
    SceneFilter m = f;
    m.primitives.resize(2);
    m.primitives[1].kind = svg_filter::PrimitiveKind::Morphology;
    m.primitives[1].numbers = {2, -1, 0, 0};
    SvgBudget budget;
    EXPECT_TRUE(check_filter_limits(budget, m, 1, 0, 0, 1));
    EXPECT_EQ(budget.surface_bytes, 90000.0 * ((2 + 2 + 1) * 16 + 4));
    EXPECT_EQ(budget.pixel_steps, 90000.0 * (1 + 2 + 2 * 6));
  }
  {
    // 16,777,216 pixels at most, weighed 1024 for 64 octaves of noise.
    SceneFilter noise = f;
    noise.region = SceneRect{0, 0, 100000, 100000};
    noise.primitives[0].kind = svg_filter::PrimitiveKind::Turbulence;
    noise.primitives[0].numbers = {0, 0, 64, 0};
    SvgBudget budget;
    EXPECT_FALSE(check_filter_limits(budget, noise, 1, 0, 0, 1));
    EXPECT_EQ(budget.surface_bytes, 16777216.0 * 52);
    EXPECT_EQ(budget.pixel_steps, 16777216.0 * 1024);
    EXPECT_EQ(budget.error, SvgBudgetError::TooManyPixelSteps);
    EXPECT_FALSE(check_filter_limits(budget, f, 1, 0, 0, 1));
  }
  {
    SceneFilter wide = f;
    wide.region = SceneRect{0, 0, 100000, 100000};
    wide.primitives.resize(4000);
    SvgBudget budget;
    EXPECT_FALSE(check_filter_limits(budget, wide, 1, 0, 0, 1));
    EXPECT_EQ(budget.error, SvgBudgetError::SurfacesTooLarge);
  }
}

TEST(SvgSceneFilter, APassedLimitGivesUpTheScene) {
  FilteredRect r("blur(1px)");
  r.d.number(r.rect, prop::width, 200000);
  r.d.number(r.rect, prop::height, 200000);
  std::vector<NodeHandle> kids = {r.rect, r.filter};
  for (int i = 0; i < 3; ++i) {
    NodeHandle copy = r.d.node(NodeKind::SvgRect, 1000 + i);
    r.d.number(copy, prop::width, 200000);
    r.d.number(copy, prop::height, 200000);
    r.d.style(copy, prop::filter, "blur(1px)");
    kids.push_back(copy);
  }
  r.d.children(r.svg, kids);
  const Scene scene = r.scene();
  // Each filter needs 16,777,216 pixels × 52 bytes: the fourth passes 2.5 GiB.
  EXPECT_EQ(scene.error, SvgBudgetError::SurfacesTooLarge);
  EXPECT_TRUE(scene.items.empty());
}

}  // namespace
}  // namespace kernel::svg
