#pragma once
// The window and screen facts handed to the runtime in one binary message:
// a presence mask, eight fixed floats, the region values, then the optional
// segments, keyboard height, aspect-fit rectangle, window mode and the block
// records. Little-endian; floats narrowed to 32 bits; rectangles normalised.

#include <cstdint>
#include <optional>
#include <vector>

namespace front::core {

struct ViewRect {
  double x = 0, y = 0, width = 0, height = 0;
};

struct ViewChange {
  struct Size {
    double width = 0, height = 0;
  };
  struct Insets {
    double top = 0, right = 0, bottom = 0, left = 0;
  };
  // A present field may hold no value: std::optional<std::optional<T>>.
  std::optional<std::optional<Size>> screen;
  std::optional<Insets> insets;
  std::optional<std::optional<std::vector<double>>> regions;
  std::optional<Size> size;
  std::optional<std::vector<ViewRect>> segments;
  std::optional<double> keyboard;
  std::optional<std::optional<ViewRect>> aspectFit;
  std::optional<std::uint32_t> windowMode;
  std::vector<std::uint8_t> blocks;

  std::uint32_t presence_mask() const;
  bool isEmpty() const { return presence_mask() == 0; }
  std::vector<std::uint8_t> message() const;
};

}  // namespace front::core
