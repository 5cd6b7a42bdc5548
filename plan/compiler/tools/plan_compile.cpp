// plan-compile: compiles a plan source into a plan image.
//
//   plan-compile <source> <image>           writes the image
//   plan-compile --describe <source>        prints the tables and the code
//
// Errors go to stderr as "<source>:<line>:<column>: <message>"; the exit
// status is 1 then, 2 for wrong usage.

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "base/atomic_file.h"
#include "plan/compiler/compiler.h"
#include "plan/writer.h"

namespace {

bool read_source(const char* path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  out = s.str();
  return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
  const bool describe = argc == 3 && std::string_view(argv[1]) == "--describe";
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <source> <image> | --describe <source>\n", argv[0]);
    return 2;
  }
  const char* source_path = describe ? argv[2] : argv[1];
  std::string source;
  if (!read_source(source_path, source)) {
    std::fprintf(stderr, "cannot read %s\n", source_path);
    return 1;
  }
  auto plan = plan::compiler::compile_plan(source);
  if (!plan) {
    std::fprintf(stderr, "%s\n", plan::compiler::format_error(source_path, plan.error()).c_str());
    return 1;
  }
  if (describe) {
    std::fputs(plan::compiler::describe_plan(*plan).c_str(), stdout);
    return 0;
  }
  const auto image = plan::write_plan(*plan);
  if (!base::write_file_atomic(argv[2], std::string(image.begin(), image.end()))) {
    std::fprintf(stderr, "cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
