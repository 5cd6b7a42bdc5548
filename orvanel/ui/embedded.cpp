#include "orvanel/ui/embedded.h"

#include <cstdint>

#include "plan/embedded.h"

// The image and the manifest, written by the build next to each other and
// placed in their sections by the assembler. Both sections hold exactly one
// file each; the start is aligned so the image's tables can be read in place.
asm(".pushsection __loram_plan,\"a\",@progbits\n"
    ".balign 16\n"
    ".incbin \"" ORV_UI_IMAGE
    "\"\n"
    ".popsection\n"
    ".pushsection __loram_compat,\"a\",@progbits\n"
    ".incbin \"" ORV_UI_MANIFEST
    "\"\n"
    ".popsection\n");

extern "C" {
extern const char __start___loram_compat[] __attribute__((weak));
extern const char __stop___loram_compat[] __attribute__((weak));

// The build manifest as the host reads it: the section's text and length.
const char* loram_compat_manifest(unsigned long* size) {
  const char* start = __start___loram_compat;
  const char* stop = __stop___loram_compat;
  if (start == nullptr || stop == nullptr || stop <= start) {
    if (size != nullptr) *size = 0;
    return nullptr;
  }
  if (size != nullptr) *size = static_cast<unsigned long>(stop - start);
  return start;
}
}

namespace orvanel::ui {

std::optional<plan::PlanBacking> embedded_plan() { return plan::embedded_plan_section(); }

std::string_view embedded_manifest() {
  unsigned long size = 0;
  const char* text = loram_compat_manifest(&size);
  return text == nullptr ? std::string_view() : std::string_view(text, size);
}

}  // namespace orvanel::ui
