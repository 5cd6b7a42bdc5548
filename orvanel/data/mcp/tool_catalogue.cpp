#include "orvanel/data/mcp/tool_catalogue.h"

#include <fmt/format.h>

#include <array>
#include <set>
#include <span>
#include <utility>

#include "base/fault.h"

namespace orvanel::mcp {
namespace {

using json::Array;
using json::Object;
using json::Value;

constexpr std::array<std::string_view, 5> kPropertyTypes = {"string", "integer", "boolean", "array",
                                                            "object"};
constexpr std::array<std::string_view, 4> kHints = {"readOnlyHint", "destructiveHint",
                                                    "idempotentHint", "openWorldHint"};
constexpr std::array<std::string_view, 4> kToolKeys = {"name", "description", "inputSchema",
                                                       "annotations"};

bool is_one_of(std::string_view text, std::span<const std::string_view> words) {
  for (std::string_view w : words)
    if (text == w) return true;
  return false;
}

const Value* member(const Object& o, std::string_view key) {
  auto it = o.find(key);
  return it == o.end() ? nullptr : &it->second;
}

// A property's schema: an object with a known "type"; an array's items and an
// object's properties are checked the same way.
std::expected<void, std::string> check_property(const std::string& where, const Value& schema) {
  if (!schema.is_object()) return std::unexpected(where + " is not an object");
  const Object& o = schema.as_object();
  const Value* type = member(o, "type");
  if (!type || !type->is_string() || !is_one_of(type->as_string(), kPropertyTypes))
    return std::unexpected(where + " has no known \"type\"");
  if (const Value* d = member(o, "description"); d && (!d->is_string() || d->as_string().empty()))
    return std::unexpected(where + " has an empty or non-text description");
  if (const Value* items = member(o, "items")) {
    if (auto ok = check_property(where + ".items", *items); !ok) return ok;
  }
  if (const Value* props = member(o, "properties")) {
    if (!props->is_object()) return std::unexpected(where + ".properties is not an object");
    for (const auto& [name, sub] : props->as_object())
      if (auto ok = check_property(where + "." + name, sub); !ok) return ok;
  }
  return {};
}

std::expected<void, std::string> check_tool(const Value& tool, std::set<std::string>& names) {
  if (!tool.is_object()) return std::unexpected("a tool is not an object");
  const Object& o = tool.as_object();
  const Value* name = member(o, "name");
  if (!name || !name->is_string() || name->as_string().empty())
    return std::unexpected("a tool has no name");
  const std::string& n = name->as_string();
  if (!names.insert(n).second) return std::unexpected(fmt::format("tool {} is listed twice", n));
  for (const auto& [key, value] : o)
    if (!is_one_of(key, kToolKeys))
      return std::unexpected(fmt::format("tool {} has key {}", n, key));
  const Value* description = member(o, "description");
  if (!description || !description->is_string() || description->as_string().empty())
    return std::unexpected(fmt::format("tool {} has no description", n));

  const Value* schema = member(o, "inputSchema");
  if (!schema || !schema->is_object())
    return std::unexpected(fmt::format("tool {} has no input schema", n));
  const Object& s = schema->as_object();
  const Value* type = member(s, "type");
  const Value* props = member(s, "properties");
  const Value* required = member(s, "required");
  if (!type || !type->is_string() || type->as_string() != "object" || !props ||
      !props->is_object() || !required || !required->is_array())
    return std::unexpected(fmt::format(
        "tool {}'s input schema needs \"type\": \"object\", \"properties\" and \"required\"", n));
  for (const auto& [prop, sub] : props->as_object())
    if (auto ok = check_property(n + "." + prop, sub); !ok) return ok;
  for (const Value& r : required->as_array())
    if (!r.is_string() || !member(props->as_object(), r.as_string()))
      return std::unexpected(fmt::format("tool {} requires an argument it does not describe", n));

  const Value* hints = member(o, "annotations");
  if (!hints || !hints->is_object() || hints->as_object().size() != kHints.size())
    return std::unexpected(fmt::format("tool {} needs exactly the four behaviour hints", n));
  for (std::string_view hint : kHints) {
    const Value* h = member(hints->as_object(), hint);
    if (!h || !h->is_bool()) return std::unexpected(fmt::format("tool {} has no {}", n, hint));
  }
  return {};
}

}  // namespace

std::expected<json::Array, std::string> read_tool_catalogue(std::string_view text) {
  auto parsed = json::parse(text);
  if (!parsed) return std::unexpected("not JSON: " + parsed.error().text());
  if (!parsed->is_object() || parsed->as_object().size() != 1)
    return std::unexpected("the catalogue is not an object holding only \"tools\"");
  const Value* tools = parsed->find("tools");
  if (!tools || !tools->is_array() || tools->as_array().empty())
    return std::unexpected("\"tools\" is not a list of tools");
  std::set<std::string> names;
  for (const Value& tool : tools->as_array())
    if (auto ok = check_tool(tool, names); !ok) return std::unexpected(ok.error());
  return std::move(parsed->as_object().at("tools").as_array());
}

const json::Array& tool_catalogue() {
  static const json::Array tools = [] {
    auto read = read_tool_catalogue(kToolCatalogueJson);
    if (!read) base::internal_fault("the built-in tool catalogue is broken: " + read.error());
    return std::move(*read);
  }();
  return tools;
}

const std::string& tool_list_text() {
  static const std::string text = json::to_string(Object{{"tools", Value(tool_catalogue())}});
  return text;
}

}  // namespace orvanel::mcp
