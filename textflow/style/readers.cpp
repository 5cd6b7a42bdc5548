#include "textflow/style/readers.h"

namespace textflow::style {

bool install_shape_outside_reader() {
  return kernel::style::install_exclusion_shape_reader(
      [](std::string_view text) -> std::shared_ptr<const kernel::style::ExclusionShapeValue> {
        auto shape = parse_shape_value(text);
        if (!shape) return nullptr;
        return std::make_shared<const ShapeOutsideStyleValue>(std::move(*shape));
      });
}

}  // namespace textflow::style
