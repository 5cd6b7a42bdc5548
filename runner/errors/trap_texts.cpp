#include "runner/errors/trap_texts.h"

namespace runner {

void write_place_suffix(std::string& out, const std::optional<ViewSite>& place) {
  if (!place) return;
  out += " in view " + std::to_string(place->first) + " (site " + std::to_string(place->second) + ")";
}

void write_place_prefix(std::string& out, const std::optional<ViewSite>& place, std::string_view text) {
  if (place) out += "view " + std::to_string(place->first) + " (site " + std::to_string(place->second) + ") ";
  out += text;
}

std::optional<std::string_view> limit_sentence(VmFaultKind kind) {
  switch (kind) {
    case VmFaultKind::StringTooLong: return ": past the 64 MiB a string may hold";
    case VmFaultKind::ValueTooLarge: return ": past the 16,777,216 nodes or 64 MiB a value may hold";
    case VmFaultKind::ValueTooDeep: return ": past 64 levels";
    case VmFaultKind::IterationLimit: return ": past the 65,536 list steps one evaluation may take";
    case VmFaultKind::CallLimit: return ": past the 65,536 derive calls one evaluation may take";
    case VmFaultKind::CallDepth: return ": past 64 derive call levels";
    default: return std::nullopt;
  }
}

std::optional<std::string> handler_argument_message(const VmFault& fault, std::uint32_t view, std::uint32_t site,
                                                    std::string_view name, std::uint64_t index,
                                                    std::string_view path_detail) {
  if (fault.kind == VmFaultKind::Pending) return std::nullopt;
  std::string out = "view " + std::to_string(view) + " (site " + std::to_string(site) + ") " + std::string(name) +
                    " argument " + std::to_string(index + 1);
  if (auto limit = limit_sentence(fault.kind)) out += *limit;
  if (fault.kind == VmFaultKind::PathParameter) out += path_detail;
  return out;
}

}  // namespace runner
