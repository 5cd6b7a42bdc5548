#pragma once
// The node arena's one-byte numbering of node kinds, as plan `nodes` rows store
// it. The numbering goes on past `Head` with the SVG kinds; the plan reader
// keeps the byte as it is and does not judge it.

#include <cstdint>

namespace plan {

enum class NodeKind : std::uint8_t {
  View = 0,
  Text = 1,
  Image = 2,
  ScrollView = 3,
  List = 4,
  TextInput = 5,
  Pressable = 6,
  Svg = 7,
  Control = 8,
  NativeView = 9,
  Canvas = 10,
  WebView = 11,
  Video = 12,
  Head = 13,
};

}  // namespace plan
