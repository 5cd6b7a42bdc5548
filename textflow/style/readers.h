#pragma once
// Text flow's reader of `shape-outside` values for the style parser.

#include "kernel/style/readers.h"
#include "textflow/shape.h"

namespace textflow::style {

class ShapeOutsideStyleValue final : public kernel::style::ExclusionShapeValue {
 public:
  explicit ShapeOutsideStyleValue(ShapeValue shape) : shape(std::move(shape)) {}
  ShapeValue shape;
};

// Installs the reader for the process; true when this call installed it.
bool install_shape_outside_reader();

}  // namespace textflow::style
