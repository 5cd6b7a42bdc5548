#pragma once
// What the decoders need of the application's asset resolver: an asset's
// bytes by name. The shell's resolver implements it.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace front::core {

class AssetSource {
 public:
  virtual ~AssetSource() = default;
  // The asset's bytes (a leading "assets/" is removed), or none when the
  // name is refused or the asset cannot be read.
  virtual std::optional<std::vector<std::uint8_t>> asset_bytes(std::string_view name) = 0;
};

}  // namespace front::core
