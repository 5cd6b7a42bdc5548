// batch-dump: prints a runtime reply (a binary batch frame or a JSON
// envelope) as the front end decodes it.
//
//   batch-dump <reply-file>      (or "-" for standard input)

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

#include "front/core/batch.h"
#include "front/core/batch_text.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: batch-dump <reply-file | ->\n");
    return 64;
  }
  std::vector<char> bytes;
  std::string path = argv[1];
  if (path == "-") {
    bytes.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  } else {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "batch-dump: cannot read %s\n", path.c_str());
      return 66;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  auto batch = front::core::Batch::decode(
      {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  std::fputs(front::core::batch_text(batch).c_str(), stdout);
  return batch.error == front::core::kUnreadableBatch ? 65 : 0;
}
