#pragma once
// The texts that locate a trap of plan code: the place suffix and prefix of
// instance errors, the sentence naming the limit a limit fault passed, and
// the location of a handler argument that failed to build.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "runner/vm/fault.h"

namespace runner {

using ViewSite = std::pair<std::uint32_t, std::uint32_t>;  // view, site

// " in view {} (site {})" when a place is known, else nothing.
void write_place_suffix(std::string& out, const std::optional<ViewSite>& place);
// "view {} (site {}) " when a place is known, then the text.
void write_place_prefix(std::string& out, const std::optional<ViewSite>& place, std::string_view text);

// ": past ..." for the limit faults; none for the others.
std::optional<std::string_view> limit_sentence(VmFaultKind kind);

// "view {} (site {}) {} argument {}" (arguments counted from 1), the limit
// sentence and the path-parameter detail; none for a fault that is not
// wrapped (a value not computable yet).
std::optional<std::string> handler_argument_message(const VmFault& fault, std::uint32_t view, std::uint32_t site,
                                                    std::string_view name, std::uint64_t index,
                                                    std::string_view path_detail = {});

}  // namespace runner
