// Writes the image of the sample plan (app id "embedded") to the file named by
// its argument; the tests carry it in their own plan section.

#include <cstdio>
#include <string>

#include "base/atomic_file.h"
#include "plan/testing/sample_plans.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output file>\n", argv[0]);
    return 2;
  }
  const auto image = plan::testing::sample_plan("embedded").image();
  const std::string bytes(image.begin(), image.end());
  if (!base::write_file_atomic(argv[1], bytes)) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
