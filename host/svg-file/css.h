#pragma once
// The style stage of the SVG import: `<style>` sheets read into rules with
// type, class and id selectors, and each element's entries resolved in
// cascade order (attributes, matching rules by specificity, the `style`
// attribute). Sheet bytes, rules, declarations and matching steps are
// bounded; passing a bound ends the import.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/svg-file/xml.h"

namespace svg_file {

inline constexpr std::uint64_t kMaxSheetBytes = 1048576;
inline constexpr std::size_t kMaxRules = 10000;
inline constexpr std::uint64_t kMaxDeclarations = 50000;
inline constexpr std::uint64_t kMatchBudget = 1000000;
inline constexpr std::size_t kMaxSelectorClasses = 64;

struct StyleRule {
  std::vector<std::string> classes;
  std::optional<std::string> type;
  std::optional<std::string> id;
  std::size_t block = 0;
  std::uint64_t order = 0;
};

// An element's entries: a later write of a name replaces its value and
// keeps its first position.
class AttributeMap {
 public:
  void set(std::string_view name, std::string value);
  const std::string* get(std::string_view name) const;
  const std::vector<std::pair<std::string, std::string>>& entries() const { return entries_; }

 private:
  std::vector<std::pair<std::string, std::string>> entries_;
};

struct StyleSheets {
  std::vector<std::vector<std::pair<std::string, std::string>>> blocks;
  std::vector<StyleRule> rules;
  std::unordered_map<std::string, std::vector<std::size_t>> by_id, by_class, by_type;
  std::uint64_t rule_order = 0;
  std::uint64_t sheet_bytes = 0;
  std::uint64_t declaration_count = 0;
  std::uint64_t match_budget = kMatchBudget;

  // Adds one sheet; answers the selectors and at-rule preludes not taken.
  std::expected<std::vector<std::string>, SvgImportError> add_style_sheet(std::string_view text, std::uint64_t line);
  std::expected<AttributeMap, SvgImportError> resolve_entries(const std::vector<std::pair<std::string, std::string>>& attributes,
                                                              std::string_view local_name, std::uint64_t line);
};

// Value normalisation before the lowering maps entries onto props; the
// inherited font weight serves bolder and lighter.
std::string normalise_entry(std::string_view name, std::string_view value, int inherited_weight);
int bolder_weight(int w);
int lighter_weight(int w);

}  // namespace svg_file
