#pragma once
// How large an icon draws at a point size and weight: a platform symbol
// named by its system symbol name, or one of the application's icon assets
// named "icon-asset:" and the icon's name. The runtime asks through a C hook
// while it lays out (owner thread); controls ask directly. The system colour
// names the accessibility colour resolution accepts live here too.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace front::kit {

enum class SymbolWeight : std::uint8_t { ultraLight, thin, light, regular, medium, semibold, bold, heavy, black };

struct SymbolConfiguration {
  double pointSize = 1;
  SymbolWeight weight = SymbolWeight::regular;
  bool operator==(const SymbolConfiguration&) const = default;
};

struct SymbolSize {
  double width = 0, height = 0;
  bool operator==(const SymbolSize&) const = default;
};

// Where sizes come from: the application's icon assets (by resource name) and
// the platform's symbol images. Either may be missing; a missing source knows
// no names.
struct SymbolSources {
  std::function<std::optional<SymbolSize>(std::string_view resource)> iconAsset;
  std::function<std::optional<SymbolSize>(std::string_view name, const SymbolConfiguration&)> systemSymbol;
};

namespace symbol_measure {

// Point size (1 when not above 0) and the weight of index
// round(weight / 100) - 1, clamped to the table (weights on the 100..900 scale).
SymbolConfiguration configuration(double point_size, double weight);

// The resource name of an icon asset: "LoramIcon-" and the lowercase
// hexadecimal SHA-256 of the icon's name.
std::string icon_resource_name(std::string_view icon);

// None for a point size not above 0 and for an icon asset no source holds;
// a system symbol the platform does not know measures point size by point size.
std::optional<SymbolSize> size(std::string_view name, const SymbolSources& sources, double point_size,
                               double weight);

// The sources the hook uses (the application's own, installed at start-up).
void install_sources(SymbolSources sources);

// The hook handed to the runtime: context (ignored), the name's UTF-8 bytes
// (null for an empty name), their count, the weight, where to write width and
// height, the point size. False only when there is nowhere to write; an
// absent size is written as 0 by 0.
extern "C" bool hook(void* context, const std::uint8_t* name, std::size_t length, std::uint16_t weight,
                     float* answer, float point_size);

}  // namespace symbol_measure

namespace system_color_names {
// The platform colour names the application may use, matched whole and
// case-sensitively: the fifteen basic names, then the semantic ones. Answers
// the name as the table holds it, none for any other name.
std::optional<std::string_view> color_named(std::string_view name);
}  // namespace system_color_names

}  // namespace front::kit
