#include <gtest/gtest.h>

#include <string>

#include "kernel/style/parser.h"
#include "kernel/style/schema.gen.h"
#include "kernel/style_readers.h"

namespace kernel {
namespace {

namespace prop = kernel::style::prop;

struct Case {
  style::PropertyId property;
  const char* text;
};

// One value of each grammar the engines above the style parser supply.
constexpr Case kCases[] = {
    {prop::transition, "opacity 200ms ease-in"},
    {prop::animation, "spin 1s linear infinite"},
    {prop::scale, "1.5"},
    {prop::rotate, "45deg"},
    {prop::clip_path, "circle(50%)"},
    {prop::filter, "blur(4px)"},
    {prop::shape_outside, "circle(50%)"},
    {prop::grid_template_columns, "1fr 200px"},
};

bool parses(const Case& c) {
  style::StyleRecord r;
  return style::parse_style_value(r, c.property, style::StyleInput::text(c.text)).has_value();
}

TEST(StyleReaders, EveryEngineGrammarIsReadOnceInstalled) {
  // Before: the parser has none of them (each test binary is its own
  // process, and nothing here installs readers before this point).
  for (const Case& c : kCases) EXPECT_FALSE(parses(c)) << c.text;
  install_style_readers();
  install_style_readers();  // a second call changes nothing
  for (const Case& c : kCases) EXPECT_TRUE(parses(c)) << c.text;
}

}  // namespace
}  // namespace kernel
