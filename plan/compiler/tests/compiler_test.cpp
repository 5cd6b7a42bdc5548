#include "plan/compiler/compiler.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/attributes/attributes.h"
#include "kernel/style/schema.gen.h"
#include "plan/testing/assembler.h"
#include "plan/writer.h"

namespace plan::compiler {
namespace {

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::filesystem::path golden_dir() {
  return std::filesystem::path(ORV_TEST_DIR) / "golden";
}

std::vector<std::filesystem::path> golden_sources() {
  std::vector<std::filesystem::path> out;
  for (const auto& entry : std::filesystem::directory_iterator(golden_dir()))
    if (entry.path().extension() == ".orvplan") out.push_back(entry.path());
  std::sort(out.begin(), out.end());
  return out;
}

Plan compile_ok(const std::string& source) {
  auto plan = compile_plan(source);
  if (!plan) ADD_FAILURE() << format_error("source", plan.error());
  return plan ? std::move(*plan) : Plan{};
}

// Each source's listing (tables and disassembly) matches its golden file;
// golden/regenerate.sh rewrites them after a deliberate change.
TEST(PlanCompiler, ListingsMatchGoldenFiles) {
  const auto sources = golden_sources();
  ASSERT_FALSE(sources.empty()) << "no golden sources in " << golden_dir();
  for (const auto& source : sources) {
    SCOPED_TRACE(source.filename().string());
    auto expected_path = source;
    expected_path.replace_extension(".txt");
    ASSERT_TRUE(std::filesystem::exists(expected_path));
    EXPECT_EQ(describe_plan(compile_ok(read_file(source))), read_file(expected_path));
  }
}

// The written image passes read_plan's full validation in owned and borrowed
// mode under its app identity, and reads back to the same tables and code.
TEST(PlanCompiler, ImageReadsBackWithFullValidation) {
  for (const auto& source : golden_sources()) {
    SCOPED_TRACE(source.filename().string());
    const Plan compiled = compile_ok(read_file(source));
    const auto image = write_plan(compiled);
    auto owned = read_plan(Bytes(image), compiled.app_id);
    ASSERT_TRUE(owned.has_value()) << error_text(owned.error());
    EXPECT_EQ(describe_plan(*owned), describe_plan(compiled));
    auto shared = std::make_shared<const std::vector<std::uint8_t>>(image);
    auto borrowed = read_plan(PlanBacking::shared(shared), compiled.app_id);
    ASSERT_TRUE(borrowed.has_value()) << error_text(borrowed.error());
    EXPECT_EQ(describe_plan(*borrowed), describe_plan(compiled));
    // Another identity is refused.
    EXPECT_FALSE(read_plan(Bytes(image), std::string_view("someone-else")).has_value());
  }
}

// Prop keys and style ids are the kernel tables' own numbers for the names.
TEST(PlanCompiler, BindingsUseTheKernelTables) {
  const Plan p = compile_ok(R"(app "t"
view View
  prop accessibilityLabel = "a"
  prop disabled = true
  style opacity = 0.5
  style padding_top = 4
)");
  ASSERT_EQ(p.bindings.size(), 4u);
  EXPECT_EQ(p.bindings[0].kind, 0);
  EXPECT_EQ(p.bindings[0].property, kernel::attributes::key::accessibilityLabel);
  EXPECT_EQ(p.bindings[1].property, kernel::attributes::key::disabled);
  EXPECT_EQ(p.bindings[2].kind, 1);
  EXPECT_EQ(p.bindings[2].property, kernel::style::prop::opacity);
  EXPECT_EQ(p.bindings[3].property, kernel::style::prop::padding_top);
}

// The kernel schema word keeps all 64 bits, beyond a double's precision.
TEST(PlanCompiler, SchemaWordKeepsEveryBit) {
  const Plan p = compile_ok("schema 0xD21D6D4A47F74C01\nview View\n");
  EXPECT_EQ(p.kernel_schema, 0xD21D6D4A47F74C01ull);
  EXPECT_EQ(compile_ok("schema 18446744073709551615\nview View\n").kernel_schema, ~0ull);
}

// Sites under one parent are numbered in source order, nodes and regions
// together; nodes in an arm start again at 0 and keep the arm below them.
TEST(PlanCompiler, SitePositionsAndArms) {
  const Plan p = compile_ok(R"(app "t"
slot on: bool = true
view View
  Text
  when on
    View
      Text
  Text
)");
  ASSERT_EQ(p.nodes.size(), 5u);
  EXPECT_EQ(p.nodes[1].position, 0u);
  EXPECT_EQ(p.regions[0].position, 1u);
  EXPECT_EQ(p.nodes[2].arm, OptIndex{0});
  EXPECT_EQ(p.nodes[2].parent, std::nullopt);
  EXPECT_EQ(p.nodes[3].arm, OptIndex{0});  // the Text under the arm's View
  EXPECT_EQ(p.nodes[3].parent, OptIndex{2});
  EXPECT_EQ(p.nodes[3].position, 0u);
  EXPECT_EQ(p.nodes[4].position, 2u);  // after the Text and the region
}

// Code inside an arm counts that arm's scope entry: an item read under a
// when, a match or a nested each goes one level deeper for each of them.
TEST(PlanCompiler, ItemDepthsCountEveryEnclosingArm) {
  const Plan p = compile_ok(R"(app "t"
type M
  id: text
  tags: list text
slot ms: list M = []
slot pick: option text = none
view View
  each ms as m
    Text
      prop text = m.id
    when true
      match pick as chosen
        Text
          prop text = m.id ++ chosen
        each m.tags as tag
          Text
            prop text = m.id ++ chosen ++ tag
)");
  const std::string listing = describe_plan(p);
  auto code_of = [&](std::uint32_t node) {
    const CodeRange r = p.bindings[p.nodes[node].bindings.first].expr;
    return testing::disassemble(p.code.bytes().subspan(r.start, r.length));
  };
  ASSERT_EQ(p.nodes.size(), 4u);
  EXPECT_NE(code_of(1).find("LoadItem 0"), std::string::npos) << code_of(1);
  // Under the when's arm and the match's arm: the row is two entries out.
  EXPECT_NE(code_of(2).find("LoadItem 2"), std::string::npos) << code_of(2);
  EXPECT_NE(code_of(2).find("LoadBound 0"), std::string::npos) << code_of(2);
  // In the inner row: the outer row three out, the bound value one out.
  const std::string inner = code_of(3);
  EXPECT_NE(inner.find("LoadItem 3"), std::string::npos) << inner;
  EXPECT_NE(inner.find("LoadBound 1"), std::string::npos) << inner;
  EXPECT_NE(inner.find("LoadItem 0"), std::string::npos) << inner;
  // The inner each's subject reads the outer row through the two arms.
  EXPECT_NE(listing.find("LoadItem 2\n        Field 1"), std::string::npos) << listing;
}

// Rows are keyed by a text, a number or a bool: the written key, a record's
// "id" field, a plain item, or else the row's place.
TEST(PlanCompiler, RowKeys) {
  const Plan p = compile_ok(R"(app "t"
type WithId
  title: text
  id: text
type NoId
  title: text
slot a: list WithId = []
slot b: list NoId = []
slot c: list number = []
view View
  each a as x
    Text
  each b as x
    Text
  each c as x
    Text
  each b as x key x.title ++ "!"
    Text
)");
  ASSERT_EQ(p.regions.size(), 4u);
  auto key_of = [&](std::uint32_t r) {
    const CodeRange k = p.regions[r].key;
    return testing::disassemble(p.code.bytes().subspan(k.start, k.length));
  };
  EXPECT_EQ(key_of(0), "  LoadItem 0\n  Field 1\n  Return\n");
  EXPECT_EQ(key_of(1), "  LoadIndex 0\n  Return\n");
  EXPECT_EQ(key_of(2), "  LoadItem 0\n  Return\n");
  EXPECT_NE(key_of(3).find("Concat"), std::string::npos);
}

struct ErrorCase {
  const char* name;
  const char* source;
  std::uint32_t line;
  std::uint32_t column;
  const char* message;
};

// Every compiler error, with the line and column it names.
TEST(PlanCompiler, ErrorsNameLineAndColumn) {
  const ErrorCase cases[] = {
      {"no view", "app \"t\"\n", 1, 1, "the plan has no view"},
      {"two views", "view View\nview View\n", 2, 1, "the plan has one view"},
      {"unknown declaration", "app \"t\"\nwidget x\n", 2, 1, "unknown declaration \"widget\""},
      {"indented top level", "  app \"t\"\n", 1, 3, "unexpected indentation"},
      {"tab indent", "view View\n\tText\n", 2, 1, "indent with spaces, not tabs"},
      {"open text", "app \"t\n", 1, 5, "text not closed"},
      {"bad escape", "app \"a\\q\"\n", 1, 7, "unknown escape in text"},
      {"stray character", "app $\n", 1, 5, "unexpected character '$'"},
      {"bad number", "slot a: number = 1.2.3\n", 1, 18, "bad number \"1.2.3\""},
      {"missing text", "app t\n", 1, 5, "expected a text, found \"t\""},
      {"trailing text", "app \"t\" \"u\"\n", 1, 9, "unexpected text"},
      {"trailing token", "slot a: number = 1 2\n", 1, 20, "unexpected \"2\""},
      {"unknown type", "slot a: colour = 1\n", 1, 9, "unknown type \"colour\""},
      {"duplicate type", "type A\n  x: number\ntype A\n  x: number\n", 3, 6,
       "type \"A\" is declared twice"},
      {"empty record", "type A\nview View\n", 1, 6, "a record type needs at least one field"},
      {"duplicate field", "type A\n  x: number\n  x: text\n", 3, 3, "field \"x\" is declared twice"},
      {"duplicate slot", "slot a: number = 1\nderive a: number = 2\n", 2, 8,
       "\"a\" is declared twice"},
      {"type mismatch", "slot a: number = \"x\"\n", 1, 18, "expected a value of type number, found text"},
      {"none without option", "slot a: number = none\n", 1, 18, "\"none\" needs an option type here"},
      {"untyped empty list", "view View\n  each [] as x\n", 2, 8, "\"[]\" needs a list type here"},
      {"unknown name", "slot a: number = b\n", 1, 18, "unknown name \"b\""},
      {"field of number", "slot a: number = 1\nderive b: number = a.x\n", 2, 22,
       "a value of type number has no fields"},
      {"unknown field", "type A\n  x: number\nslot a: list A = []\nview View\n  each a as m\n    Text\n      prop text = m.y\n",
       7, 21, "type A has no field \"y\""},
      {"concat number", "slot a: text = \"x\" ++ 1\n", 1, 23, "expected a value of type text, found number"},
      {"add bool", "slot a: number = 1 + true\n", 1, 22, "expected a value of type number, found bool"},
      {"missing operand", "slot a: number = 1 +\n", 1, 21, "expected an expression, found end of line"},
      {"unclosed paren", "slot a: number = (1\n", 1, 20, "expected \")\", found end of line"},
      {"write a derive", "derive d: number = 1\naction x\n  d = 2\n", 3, 3,
       "\"d\" is not a slot an action can write"},
      {"duplicate action", "action a\naction a\n", 2, 8, "action \"a\" is declared twice"},
      {"duplicate param", "action a(x: number, x: text)\n", 1, 21, "parameter \"x\" is declared twice"},
      {"unknown action", "timer t every 10 -> go\n", 1, 21, "unknown action \"go\""},
      {"too few arguments", "action a(x: number)\ntimer t every 10 -> a\n", 2, 21,
       "action \"a\" takes 1 arguments"},
      {"too many arguments", "action a\ntimer t every 10 -> a(1)\n", 2, 23, "action \"a\" takes 0 arguments"},
      {"argument type", "action a(x: number)\ntimer t every 10 -> a(\"x\")\n", 2, 23,
       "expected a value of type number, found text"},
      {"zero interval", "action a\ntimer t every 0 -> a\n", 2, 15,
       "a timer's interval is a whole number of milliseconds above 0"},
      {"missing every", "action a\ntimer t 10 -> a\n", 2, 9,
       "expected \"every\", \"frame\", \"after\" or \"change\", found \"10\""},
      {"duplicate route", "route home \"/\"\nroute home \"/x\"\n", 2, 7, "route \"home\" is declared twice"},
      {"duplicate token", "theme a \"red\"\ntheme a \"blue\"\n", 2, 7,
       "theme token \"a\" is declared twice"},
      {"unknown node kind", "view Box\n", 1, 6, "unknown node kind \"Box\""},
      {"unknown attribute", "view View\n  prop colour = \"x\"\n", 2, 8, "unknown node attribute \"colour\""},
      {"attribute type", "view View\n  prop disabled = \"yes\"\n", 2, 19,
       "expected a value of type bool, found text"},
      {"unknown style", "view View\n  style colour = 1\n", 2, 9, "unknown style property \"colour\""},
      {"bound twice", "view View\n  style opacity = 1\n  style opacity = 0\n", 3, 9,
       "\"opacity\" is bound twice"},
      {"unknown event", "action a\nview View\n  on squeeze -> a\n", 3, 6, "unknown event \"squeeze\""},
      {"binding after child", "view View\n  Text\n  prop text = \"x\"\n", 3, 3,
       "bindings and handlers come before the node's children"},
      {"binding in arm", "view View\n  when true\n    prop text = \"x\"\n", 3, 5,
       "a region's arm holds nodes, not bindings"},
      {"else alone", "view View\n  else\n", 2, 3, "\"else\" without \"when\" or \"match\""},
      {"when not bool", "view View\n  when 1\n", 2, 8, "expected a value of type bool, found number"},
      {"each not list", "view View\n  each 1 as x\n", 2, 8, "\"each\" needs a list, found number"},
      {"each without as", "slot l: list number = []\nview View\n  each l x\n", 3, 10,
       "expected \"as\", found \"x\""},
      {"item out of scope",
       "slot l: list number = []\nview View\n  each l as x\n    Text\n  Text\n    prop text = x\n", 6, 17,
       "unknown name \"x\""},
      {"ragged block", "view View\n    Text\n  Text\n", 3, 3, "indentation does not match the block"},
      {"default in code", "slot a: number = default\n", 1, 18, "\"default\" is a constant for resources"},
      {"placeholder type", "source s(): number\nresource r: number from s placeholder \"x\"\n", 2, 39,
       "expected a constant of type number, found text"},
      {"duplicate keyframes", "keyframes k \"\"\nkeyframes k \"\"\n", 2, 11, "keyframes \"k\" are declared twice"},
      {"duplicate icon", "icon i \"a\" \"b\" \"c\"\nicon i \"a\" \"b\" \"c\"\n", 2, 6, "icon \"i\" is declared twice"},
      {"icon without path", "icon i \"a\" \"b\"\n", 1, 15, "expected the icon's path, found end of line"},
      {"text not UTF-8", "app \"a\xff\"\n", 1, 5, "text is not valid UTF-8"},
      {"theme token name", "theme 1 \"red\"\n", 1, 7, "expected a token name, found \"1\""},
      {"context beyond arguments", "source s(number): number\nresource r: number from s(1) context 2\n", 2, 38,
       "a resource's context counts at most its 1 arguments"},
      {"fractional schema", "schema 1.5\n", 1, 8, "the kernel schema word is a whole number"},
      {"block under slot", "slot a: number = 1\n  Text\n", 2, 3, "unexpected indentation"},
      {"duplicate source", "source s(): text\nsource s(): text\n", 2, 8, "source \"s\" is declared twice"},
      {"unknown source", "type A\n  x: text\nresource r: A from load\n", 3, 20, "unknown source \"load\""},
      {"resource type", "source s(): text\nresource r: number from s\n", 2, 25,
       "source \"s\" answers text, not number"},
      {"resource arguments", "source s(number): text\nresource r: text from s\n", 2, 23,
       "\"s\" takes 1 arguments"},
      {"initial not constant", "source s(): number\nresource r: number from s = 1 + 2\n", 2, 31,
       "expected a constant here"},
      {"initial type", "source s(): number\nresource r: number from s = \"x\"\n", 2, 29,
       "expected a constant of type number, found text"},
      {"initial arguments not constant", "slot n: number = 1\nsource s(number): number\nresource r: number from s(n) = 1\n",
       3, 27, "expected a constant here"},
      {"mutation on derive", "derive d: option text = none\nmutation m: text on d\n", 2, 21, "\"d\" is not a slot"},
      {"mutation type", "slot s: option text = none\nmutation m: number on s\n", 2, 13,
       "a mutation on \"s\" takes text"},
      {"mutation on plain slot", "slot s: text = \"\"\nmutation m: text on s\n", 2, 13,
       "a mutation on \"s\" takes an option slot"},
      {"duplicate mutation", "slot s: option text = none\nmutation m: text on s\nmutation m: text on s\n", 3, 10,
       "mutation \"m\" is declared twice"},
      {"refreshes unknown", "slot s: option text = none\nmutation m: text on s refreshes x\n", 2, 33,
       "unknown resource \"x\""},
      {"send unknown mutation", "action a\n  send m go\n", 2, 8, "unknown mutation \"m\""},
      {"send unknown source", "slot s: option text = none\nmutation m: text on s\naction a\n  send m go\n", 4, 10,
       "unknown source \"go\""},
      {"send arguments", "slot s: option text = none\nmutation m: text on s\nsource go(text): text\naction a\n  send m go\n",
       5, 10, "\"go\" takes 1 arguments"},
      {"send argument type", "slot s: option text = none\nmutation m: text on s\nsource go(text): text\naction a\n  send m go(1)\n",
       5, 13, "expected a value of type text, found number"},
      {"refresh unknown", "action a\n  refresh r\n", 2, 11, "unknown resource \"r\""},
      {"construct unknown type", "slot a: number = B(1)\n", 1, 18, "unknown type or function \"B\""},
      {"builtin arity", "slot a: text = trim(\"a\", \"b\")\n", 1, 16, "\"trim\" takes 1 arguments"},
      {"builtin argument", "slot a: number = length(1)\n", 1, 25, "\"length\" takes a text or a list here, found number"},
      {"builtin result", "slot a: number = toString(1)\n", 1, 18, "expected a value of type number, found text"},
      {"construct field count", "type A\n  x: number\nslot a: A = A(1, 2)\n", 3, 13, "type A has 1 fields, 2 given"},
      {"construct field type", "type A\n  x: number\nslot a: A = A(\"x\")\n", 3, 15,
       "expected a value of type number, found text"},
      {"if not bool", "slot a: number = if 1 then 2 else 3\n", 1, 21, "expected a value of type bool, found number"},
      {"if arms differ", "slot a: number = if true then 1 else \"x\"\n", 1, 38,
       "expected a value of type number, found text"},
      {"if without then", "slot a: number = if true 1 else 2\n", 1, 26, "expected \"then\", found \"1\""},
      {"if without else", "slot a: number = if true then 1\n", 1, 32, "expected \"else\", found end of line"},
      {"each key of a record", "type A\n  x: number\nslot l: list A = []\nview View\n  each l as a key a\n", 5, 19,
       "a row's key is a text, a number or a bool, not A"},
      {"each key out of scope", "slot l: list number = []\nview View\n  each l as a key b\n", 3, 19,
       "unknown name \"b\""},
      // Locales and the smaller tables.
      {"locale before its slot", "locale \"en\"\n", 1, 1,
       "a locale comes after the locale's slot (\"locale slot name\")"},
      {"locale slot not text", "slot n: number = 1\nlocale slot n\n", 2, 13, "the locale's slot holds a text"},
      {"locale slot unknown", "locale slot n\n", 1, 13, "\"n\" is not a slot"},
      {"locale twice", "slot l: text = \"\"\nlocale slot l\nlocale \"en\"\nlocale \"EN\"\n", 4, 8,
       "locale \"EN\" is declared twice"},
      {"message with a function", "slot l: text = \"\"\nlocale slot l\nlocale \"en\"\n  \"a\" = \"{n :number}\"\n", 4, 9,
       "not a valid message: placeholders are {name} or {$name}, and \\ escapes \\, { and }"},
      {"text given twice", "slot l: text = \"\"\nlocale slot l\nlocale \"en\"\n  \"a\" = \"x\"\n  \"a\" = \"y\"\n", 5, 3,
       "text \"a\" is given twice"},
      {"hatch number", "hatch \"w\" 70000\n", 1, 11, "a hatch's number is below 65536"},
      {"icon file outside the app", "icon i \"a\" \"b\" \"c\" \"../x.svg\"\n", 1, 20,
       "an icon's file is a relative path inside the app"},
      {"then arguments",
       "type R\n  ok: bool\nslot s: option R = none\naction a(x: text, y: R)\nmutation m: R on s then a reply\n", 5, 25,
       "action \"a\" takes 2 arguments, the reply last"},
      {"then reply type",
       "type R\n  ok: bool\nslot s: option R = none\naction a(x: text)\nmutation m: R on s then a() reply\n", 5, 25,
       "action \"a\" takes the reply (R) last"},
      {"then unknown action", "slot s: option text = none\nmutation m: text on s then go\n", 2, 28,
       "unknown action \"go\""},
      {"mutation mode", "slot s: option text = none\nmutation m: text on s mode 3\n", 2, 28, "a mutation's mode is 0 to 2"},
      {"mode 2 with then", "action a(r: text)\nslot s: option text = none\nmutation m: text on s mode 2 then a reply\n", 3,
       35, "a mutation of mode 2 runs no action after it"},
      {"route render", "route a \"/\" render 4\n", 1, 20, "a route's render is 0 to 3"},
      {"route fallback unknown", "route a \"/\" fallback b\n", 1, 22, "unknown route \"b\""},
      {"resource flag twice", "source s(): number\nresource r: number from s keep keep\n", 2, 32, "unexpected \"keep\""},
      {"unknown stack family", "stack \"Inter\"\n", 1, 7, "unknown font family \"Inter\""},
      {"family named generic", "family \"serif\"\n  face \"a.ttf\" weight 1 2\n", 1, 8,
       "\"serif\" is not a family's own name"},
      {"family without faces", "family \"A\"\n", 1, 8, "a font family needs at least one face"},
      {"face weights", "family \"A\"\n  face \"a.ttf\" weight 900 100\n", 2, 23,
       "a face's weight is a range from 1 to 1000"},
      {"face file", "family \"A\"\n  face \"/a.ttf\" weight 1 2\n", 2, 8,
       "a face's file is a relative path inside the app"},
      {"face twice", "family \"A\"\n  face \"a.ttf\" weight 1 2\n  face \"b.ttf\" weight 1 2\n", 3, 8,
       "the family has a face of these weights and stretches already"},
      {"fetch unknown source", "fetch s \"GET\" \"https://x.invalid\"\n", 1, 7, "unknown source \"s\""},
      {"fetch option twice", "source s(): text\nfetch s \"GET\" \"u\" body \"a\" body \"b\"\n", 2, 28, "unexpected \"body\""},
      {"module option unknown", "source s(): text\nmodule s \"e\" \"p\" \"d\" loud\n", 2, 22, "unexpected \"loud\""},
      {"module event action", "moduleevent \"e\" \"p\" \"d\" -> go\n", 1, 28, "unknown action \"go\""},
      {"tool returns slot", "slot n: number = 1\naction a\ntool t -> a \"d\" returns n\n", 3, 25,
       "\"n\" is not a derived value"},
      {"timer kind", "action a\ntimer t soon -> a\n", 2, 9,
       "expected \"every\", \"frame\", \"after\" or \"change\", found \"soon\""},
      {"change timer without key", "action a\ntimer t change -> a\n", 2, 9,
       "a change timer has a key and no other condition"},
      {"delay without condition", "action a\ntimer t after 10 -> a\n", 2, 9,
       "a timer after a computed delay has \"while\" or \"key\""},
      {"timer gate type", "action a\ntimer t every 10 while 1 -> a\n", 2, 24, "expected a value of type bool, found number"},
      {"locale without its format",
       "slot l: text = \"\"\nslot f: text = \"\"\nlocale slot l\nlocale format f\nlocale \"en\"\n", 5, 8,
       "with a format slot, every locale names its format"},
      {"format before its slot", "slot l: text = \"\"\nlocale slot l\nlocale \"en\" format \"x\"\n", 3, 20,
       "a locale's format needs the format's slot first"},
      {"format is the locale slot", "slot l: text = \"\"\nlocale slot l\nlocale format l\n", 3, 15,
       "the format's slot is not the locale's"},
      {"external fallback unknown", "external \"link\" fallback x\n", 1, 26, "unknown route \"x\""},
      {"placeholder of another type",
       "source s(): number\nsource t(): text\nresource a: number from s\nresource b: text from t placeholder a\n", 4,
       37, "\"a\" holds number, not text"},
      {"placeholder chain",
       "source s(): number\nresource a: number from s\nresource b: number from s placeholder a\nresource c: number from s placeholder b\n",
       4, 39, "\"b\" has a stand-in of its own"},
      {"arm slot out of its arm",
       "slot on: bool = true\nview View\n  when on\n    slot x: number = 1\n  Text\n    prop text = toString(x)\n", 6,
       26, "unknown name \"x\""},
      {"arm slot persisted", "slot on: bool = true\nview View\n  when on\n    slot x: number = 1 persist 1\n", 4, 10,
       "an arm's slot is neither late nor persisted"},
      // Match regions.
      {"match not option", "view View\n  match 1 as x\n", 2, 9, "\"match\" needs an option, found number"},
      {"match without as", "slot o: option number = none\nview View\n  match o x\n", 3, 11,
       "expected \"as\", found \"x\""},
      {"bound value in else",
       "slot o: option number = none\nview View\n  match o as x\n    Text\n  else\n    Text\n      prop text = toString(x)\n",
       7, 28, "unknown name \"x\""},
      // Functions.
      {"function never called", "fn f(): number = 1\nview View\n", 1, 4, "function \"f\" is never called"},
      {"function only called by an unused one", "fn f(): number = 1\nfn g(): number = f()\nview View\n", 1, 4,
       "function \"f\" is never called"},
      {"function calls itself", "fn f(n: number): number = f(n)\n", 1, 27,
       "a function calls only functions declared before it, not \"f\""},
      {"function arguments", "fn f(n: number): number = n\nslot a: number = f()\n", 2, 18, "\"f\" takes 1 arguments"},
      {"function argument type", "fn f(n: number): number = n\nslot a: number = f(\"x\")\n", 2, 20,
       "expected a value of type number, found text"},
      {"function result type", "fn f(): text = 1\n", 1, 16, "expected a value of type text, found number"},
      {"duplicate function", "fn f(): number = 1\nfn f(): number = 2\n", 2, 4, "function \"f\" is declared twice"},
      {"function named as a built-in", "fn trim(): number = 1\n", 1, 4, "function \"trim\" is declared twice"},
      {"function reads a slot's item", "slot l: list number = []\nfn f(): number = x\n", 2, 18,
       "unknown name \"x\""},
      // Slot and derive flags.
      {"persistence value", "slot a: number = 1 persist 3\n", 1, 28, "a slot's persistence is 1 or 2"},
      {"persisted record", "type A\n  x: number\nslot a: A = A(1) persist 1\n", 3, 18,
       "a persisted slot holds a number, bool or text, or an option or list of one"},
      {"late and persisted", "slot a: number = 1 late persist 1\n", 1, 6, "a late slot is not persisted"},
      {"cached but settled", "derive d: number = 1 cached\n", 1, 8, "only an unsettled derive is cached"},
      {"unknown slot flag", "slot a: number = 1 fast\n", 1, 20, "unexpected \"fast\""},
      {"flag given twice", "slot a: number = 1 late late\n", 1, 25, "unexpected \"late\""},
      // Routes.
      {"unknown parent route", "route a \"/a\" parent b\n", 1, 21, "unknown route \"b\""},
      {"parent declared later", "route a \"/a\" parent a\n", 1, 21, "unknown route \"a\""},
      {"two not-found routes", "route a \"/a\" notfound\nroute b \"/b\" notfound\n", 2, 14,
       "only one route is the route for unknown paths"},
      // Looks and media rows.
      {"look without styles", "view View\n  hover\n", 2, 3, "\"hover\" needs style lines under it"},
      {"look twice", "view View\n  hover\n    style opacity = 1\n  hover\n    style opacity = 1\n", 4, 3,
       "\"hover\" is given twice"},
      {"look with a prop", "view View\n  focus\n    prop text = \"x\"\n", 3, 5,
       "expected \"style\", found \"prop\""},
      {"look binds twice", "view View\n  hover\n    style opacity = 1\n    style opacity = 0\n", 4, 11,
       "\"opacity\" is bound twice"},
      {"media without bound", "view View\n  media\n    style opacity = 1\n", 2, 8, "expected a bound, found end of line"},
      {"media bound word", "view View\n  media == 3\n    style opacity = 1\n", 2, 9,
       "expected a bound (>, >=, < or <=), found \"==\""},
      {"media empty range", "view View\n  media > 10 < 10\n    style opacity = 1\n", 2, 9,
       "the media row's range is empty"},
      {"media below zero width", "view View\n  media < 0\n    style opacity = 1\n", 2, 9,
       "the media row's range is empty"},
      {"media two lower bounds", "view View\n  media > 10 >= 20\n", 2, 14, "a media row has one bound of each side"},
      {"look after a child", "view View\n  Text\n  hover\n    style opacity = 1\n", 3, 3,
       "bindings and handlers come before the node's children"},
      // Surfaces.
      {"surface arguments mixed", "view View\n  surface s(a = 1, 2)\n", 2, 20,
       "a surface's arguments are all named or none is"},
      {"surface arguments mixed the other way", "view View\n  surface s(1, a = 2)\n", 2, 16,
       "a surface's arguments are all named or none is"},
      {"surface argument twice", "view View\n  surface s(a = 1, a = 2)\n", 2, 20, "argument \"a\" is given twice"},
      {"surface unknown token", "view View\n  surface s(c = theme \"x\")\n", 2, 23, "unknown theme token \"x\""},
      {"two surfaces", "view View\n  surface s\n  surface t\n", 3, 3, "a node hosts one surface"},
      // The router.
      {"router built-in without Router", "slot a: text = \"\"\naction x\n  a = top(a).name\n", 3, 7,
       "\"top\" needs the record type Router"},
      {"router of a derive", "derive d: number = 1\nrouter d\n", 2, 8, "\"d\" is not a slot"},
      {"router slot type", "slot s: number = 1\nrouter s\n", 2, 8, "the router's slot holds a Router record"},
      {"router argument type",
       "type Router\n  tab: text\nslot r: Router = Router(\"\")\nderive d: number = depth(1)\n", 4, 26,
       "expected a value of type Router, found number"},
      {"two routers",
       "type Router\n  tab: text\nslot r: Router = Router(\"\")\nrouter r\nrouter r\n", 5, 1,
       "the plan has one router"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto plan = compile_plan(c.source);
    ASSERT_FALSE(plan.has_value());
    EXPECT_EQ(plan.error(), (CompileError{c.line, c.column, c.message, {}}))
        << format_error("source", plan.error());
  }
}

// Nesting beyond the limits is refused at its line instead of recursing on.
TEST(PlanCompiler, DeepNestingIsRefused) {
  std::string deep_expr = "slot a: number = " + std::string(1000, '(') + "1" + std::string(1000, ')') + "\n";
  auto e = compile_plan(deep_expr);
  ASSERT_FALSE(e.has_value());
  EXPECT_EQ(e.error().line, 1u);
  EXPECT_EQ(e.error().message, "expression nested too deeply");
  std::string negations = "slot a: bool = " + std::string(1000, '!') + "true\n";
  ASSERT_FALSE(compile_plan(negations).has_value());
  EXPECT_EQ(compile_plan(negations).error().message, "expression nested too deeply");

  std::string deep_view = "view View\n";
  for (int i = 1; i < 300; ++i)
    deep_view += std::string(static_cast<std::size_t>(i) * 2, ' ') + "View\n";
  auto v = compile_plan(deep_view);
  ASSERT_FALSE(v.has_value());
  EXPECT_EQ(v.error().line, 257u);
  EXPECT_EQ(v.error().message, "the view is nested too deeply (at most 256 levels)");
  // 256 levels are fine.
  std::string ok_view = "view View\n";
  for (int i = 1; i < 256; ++i)
    ok_view += std::string(static_cast<std::size_t>(i) * 2, ' ') + "View\n";
  auto ok = compile_plan(ok_view);
  EXPECT_TRUE(ok.has_value()) << format_error("source", ok.error());
}

// Several sources make one plan; an error names its own source and line.
TEST(PlanCompiler, SeveralSources) {
  const std::string records = "type A\n  x: number\n";
  const std::string screen = "slot a: list A = []\nview View\n  each a as m\n    Text\n";
  const SourceFile both[] = {{"records.orvplan", records}, {"screen.orvplan", screen}};
  auto p = compile_plan(both);
  ASSERT_TRUE(p.has_value()) << format_error("", p.error());
  EXPECT_EQ(p->regions.size(), 1u);

  const std::string broken = "slot a: list A = []\nview View\n  each a as m\n    Text\n      prop text = m.y\n";
  const SourceFile with_error[] = {{"records.orvplan", records}, {"screen.orvplan", broken}};
  auto e = compile_plan(with_error);
  ASSERT_FALSE(e.has_value());
  EXPECT_EQ(format_error("", e.error()), "screen.orvplan:5:21: type A has no field \"y\"");
  // A mistake found while reading the second source's characters.
  const SourceFile bad_text[] = {{"records.orvplan", records}, {"screen.orvplan", "app \"x\n"}};
  auto t = compile_plan(bad_text);
  ASSERT_FALSE(t.has_value());
  EXPECT_EQ(format_error("", t.error()), "screen.orvplan:1:5: text not closed");
  // A type used before the source that declares it is unknown.
  const SourceFile reversed[] = {{"screen.orvplan", screen}, {"records.orvplan", records}};
  auto r = compile_plan(reversed);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(format_error("", r.error()), "screen.orvplan:1:14: unknown type \"A\"");
}

TEST(PlanCompiler, FormatErrorNamesFileLineAndColumn) {
  EXPECT_EQ(format_error("home.orvplan", CompileError{3, 7, "unknown name \"x\"", {}}),
            "home.orvplan:3:7: unknown name \"x\"");
}

}  // namespace
}  // namespace plan::compiler
