// plan-compile: compiles a plan source into a plan image.
//
//   plan-compile <source>... <image>        writes the image
//   plan-compile --describe <source>...     prints the tables and the code
//
// Several sources make one plan, read one after the other.
//
// Errors go to stderr as "<source>:<line>:<column>: <message>"; the exit
// status is 1 then, 2 for wrong usage.

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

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
  const bool describe = argc >= 2 && std::string_view(argv[1]) == "--describe";
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <source>... <image> | --describe <source>...\n", argv[0]);
    return 2;
  }
  const int first = describe ? 2 : 1;
  const int end = describe ? argc : argc - 1;
  std::vector<std::string> texts(static_cast<std::size_t>(end - first));
  std::vector<plan::compiler::SourceFile> sources;
  for (int i = first; i < end; ++i) {
    std::string& text = texts[static_cast<std::size_t>(i - first)];
    if (!read_source(argv[i], text)) {
      std::fprintf(stderr, "cannot read %s\n", argv[i]);
      return 1;
    }
    sources.push_back({argv[i], text});
  }
  auto plan = plan::compiler::compile_plan(sources);
  if (!plan) {
    std::fprintf(stderr, "%s\n", plan::compiler::format_error(argv[first], plan.error()).c_str());
    return 1;
  }
  if (describe) {
    std::fputs(plan::compiler::describe_plan(*plan).c_str(), stdout);
    return 0;
  }
  const auto image = plan::write_plan(*plan);
  if (!base::write_file_atomic(argv[argc - 1], std::string(image.begin(), image.end()))) {
    std::fprintf(stderr, "cannot write %s\n", argv[argc - 1]);
    return 1;
  }
  return 0;
}
