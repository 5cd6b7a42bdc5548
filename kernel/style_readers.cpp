#include "kernel/style_readers.h"

#include <mutex>

#include "kernel/chrome/grid_template.h"
#include "kernel/svg/style_text.h"
#include "motion/style/readers.h"
#include "textflow/style/readers.h"

namespace kernel {

void install_style_readers() {
  static std::once_flag once;
  std::call_once(once, [] {
    (void)::motion::style::install_motion_style_readers();
    kernel::svg::install_svg_style_readers();
    (void)::textflow::style::install_shape_outside_reader();
    (void)kernel::chrome::install_grid_template_reader();
  });
}

}  // namespace kernel
