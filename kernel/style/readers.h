#pragma once
// Readers that other subsystems install once for the property parser: clip
// paths and filters (the SVG scene), transition and animation lists (the
// motion engine) and exclusion shapes (the text-flow engine). Until one is
// installed, its properties are refused with their own error kind.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kernel::style {

enum class ExternalGrammar : std::uint8_t {
  ClipPath,
  Filter,
  Transitions,
  Animations,
  ShapeOutside
};

// The typed value an installed reader gives; the kernel keeps it as it is.
struct ExternalValue {
  std::shared_ptr<const void> value;
  std::string text;  // the value text as read
  friend bool operator==(const ExternalValue& a, const ExternalValue& b) {
    return a.value == b.value && a.text == b.text;
  }
};
using ExternalReader = std::function<std::optional<std::shared_ptr<const void>>(std::string_view)>;

// Once per grammar for the process; a second installation is refused (false).
bool install_external_reader(ExternalGrammar grammar, ExternalReader reader);
const ExternalReader* external_reader(ExternalGrammar grammar);

}  // namespace kernel::style
