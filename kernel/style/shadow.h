#pragma once
// Box and text shadows: px lengths (a bare number must be zero), at most one
// colour per shadow, the lengths written together, up to eight box shadows
// and one text shadow.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/style/computed.h"

namespace kernel::style {

// Failures carry one of the fixed messages.
std::expected<BoxShadowList, std::string_view> parse_box_shadow_list(std::string_view text);
std::expected<BoxShadow, std::string_view> parse_box_shadow(std::string_view piece);
std::expected<TextShadow, std::string_view> parse_text_shadow(std::string_view text);
std::expected<std::vector<std::string_view>, std::string_view> split_shadow_words(
    std::string_view text);

void write_box_shadows(std::string& out, const BoxShadowList& list);
void write_text_shadow(std::string& out, const TextShadow& shadow);

}  // namespace kernel::style
