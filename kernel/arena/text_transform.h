#pragma once
// Text rewrites of runs and form controls: text_transform applied to a run
// (capitalize carries word state from the run before), and the value text a
// text input shows, normalised as form controls normalise values. Each
// answers the input itself when nothing changes.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "kernel/arena/node.h"

namespace kernel::arena {

// A text borrowed from the input, or an owned rewrite.
class MaybeOwned {
 public:
  explicit MaybeOwned(std::string_view borrowed) : v_(borrowed) {}
  explicit MaybeOwned(std::string owned) : v_(std::move(owned)) {}
  std::string_view view() const {
    return v_.index() == 0 ? std::get<0>(v_) : std::string_view(std::get<1>(v_));
  }
  bool borrowed() const { return v_.index() == 0; }

 private:
  std::variant<std::string_view, std::string> v_;
};

enum class TextTransform : std::uint8_t { None = 0, Uppercase = 1, Lowercase = 2, Capitalize = 3 };

// `previous` is the paragraph's character before this text, if any.
MaybeOwned apply_text_transform(TextTransform transform, std::string_view text,
                                std::optional<char32_t> previous);

std::string_view input_type_of(const AttributeList& attributes);
bool is_line_stripping_type(const AttributeList& attributes);
MaybeOwned strip_line_breaks(std::string_view text);
MaybeOwned trim_form_whitespace(std::string_view text);
MaybeOwned control_value_text(const AttributeList& attributes);

}  // namespace kernel::arena
