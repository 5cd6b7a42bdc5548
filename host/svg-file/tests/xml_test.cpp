#include "host/svg-file/xml.h"

#include <gtest/gtest.h>

#include <string>

namespace svg_file {
namespace {

SvgImportError error(std::string_view text) {
  auto r = read_xml(text);
  EXPECT_FALSE(r) << text;
  return r ? SvgImportError{} : r.error();
}

TEST(SvgXml, EventsAndSkippedConstructs) {
  auto r = read_xml("<?xml version=\"1.0\"?>\n<!DOCTYPE svg [ <!ELEMENT a ANY> ]>\n<!-- c -->"
                    "<svg:svg a='1' b=\"x &lt; &#x41;\"><g/>text<![CDATA[<raw>]]></svg:svg>\n  ");
  ASSERT_TRUE(r) << r.error().message;
  ASSERT_EQ(r->size(), 5u);
  const auto& root = std::get<StartElement>((*r)[0]);
  EXPECT_EQ(root.name, "svg:svg");
  EXPECT_EQ(root.line, 3u);
  ASSERT_EQ(root.attributes.size(), 2u);
  EXPECT_EQ(root.attributes[1].second, "x < A");
  EXPECT_TRUE(std::get<StartElement>((*r)[1]).self_closing);
  EXPECT_EQ(std::get<CharacterData>((*r)[2]).text, "text");
  EXPECT_EQ(std::get<CharacterData>((*r)[3]).text, "<raw>");
  EXPECT_TRUE(read_xml("<!--><a/>"));  // the terminator is sought from the <
  EXPECT_TRUE(read_xml("<?><a/>"));
  EXPECT_TRUE(read_xml("<svg></svg >"));
}

TEST(SvgXml, References) {
  auto t = decode_references("&#x41;&#65;&#+65;", 1);
  ASSERT_TRUE(t);
  EXPECT_EQ(*t, "AAA");
  EXPECT_EQ(decode_references("&#xD800;", 4).error(), (SvgImportError{"the reference `&#xD800;` names no predefined entity or character", 4}));
  EXPECT_FALSE(decode_references("&#-65;", 1));
  EXPECT_FALSE(decode_references("&nbsp;", 1));
  EXPECT_FALSE(decode_references("&#x110000;", 1));
  EXPECT_FALSE(decode_references("&#99999999999;", 1));
  EXPECT_EQ(decode_references("a & b", 2).error().message, "a `&` that starts no reference");
  // A NUL reference stays inside the text: nothing after it is cut.
  auto nul = decode_references("a&#0;b", 1);
  ASSERT_TRUE(nul);
  EXPECT_EQ(nul->size(), 3u);
  EXPECT_EQ((*nul)[2], 'b');
}

TEST(SvgXml, StructuralErrors) {
  EXPECT_EQ(error("<svg></SVG>"), (SvgImportError{"`</SVG>` closes `<svg>` from line 1", 1}));
  // The line is the one where the step began: the run starts on line 1.
  EXPECT_EQ(error("<svg/>\nx"), (SvgImportError{"text outside the root element", 1}));
  EXPECT_TRUE(read_xml("<svg/>\n  \n"));
  EXPECT_EQ(error("<a/><b/>").message, "a second root element");
  EXPECT_EQ(error("</a>").message, "`</a>` closes nothing");
  EXPECT_EQ(error("<a><!-- x").message, "a comment is never closed");
  EXPECT_EQ(error("<a><?x").message, "a processing instruction is never closed");
  EXPECT_EQ(error("<a><![CDATA[x").message, "a CDATA section is never closed");
  EXPECT_EQ(error("<!DOCTYPE x [ <!ENTITY e \"v\"> ]><a/>").message,
            "an entity declaration in the DOCTYPE is refused: only the predefined entities and numeric references are read");
  EXPECT_EQ(error("<!ELEMENT a><a/>").message, "a declaration other than DOCTYPE is refused");
  EXPECT_EQ(error("<1a/>").message, "a tag name is malformed");
  EXPECT_EQ(error("<a x=1/>").message, "`<a>`: attribute `x` is not quoted");
  EXPECT_EQ(error("<a x/>").message, "`<a>`: attribute `x` has no value");
  EXPECT_EQ(error("<a x='1'y='2'/>").message, "`<a>`'s attributes are not apart");
  EXPECT_EQ(error("<a x='1").message, "`<a>`: attribute `x` is never closed");
  EXPECT_EQ(error("<a /x>").message, "`<a>`: `/` is not followed by `>`");
  EXPECT_EQ(error("<a").message, "`<a>` is never closed");
  EXPECT_EQ(error("<a>\n<b>").message, "`<b>` is never closed");
  EXPECT_EQ(error("<a>\n<b>").line, 2u);
  EXPECT_EQ(error("<a>\xff</a>").message, "the file is not UTF-8");
  XmlReader stepwise(std::string_view("<a>x\xC3</a>"));
  ASSERT_TRUE(read_xml_step(stepwise));
  EXPECT_EQ(read_xml_step(stepwise).error().message, "the file is not UTF-8");
}

TEST(SvgXml, LimitsWhileReading) {
  std::string deep;
  for (std::size_t i = 0; i < kMaxDepth; ++i) deep += "<g>";
  for (std::size_t i = 0; i < kMaxDepth; ++i) deep += "</g>";
  EXPECT_TRUE(read_xml(deep));
  std::string deeper = "<g>" + deep + "</g>";
  EXPECT_EQ(error(deeper).message, "elements nested deeper than 128");
  std::string many = "<svg>";
  for (std::uint64_t i = 0; i < kMaxElements; ++i) many += "<g/>";
  many += "</svg>";
  EXPECT_EQ(error(many).message, "more than 50000 elements");
}

}  // namespace
}  // namespace svg_file
