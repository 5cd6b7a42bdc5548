#include "orvanel/data/mcp/mcp_stdio.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <vector>

#include "base/fault.h"

namespace orvanel::mcp {
namespace {

struct LoopRun {
  std::vector<std::string> seen;
  std::string out;
};

// Feeds `input` through the loop with a handler that echoes each line in
// brackets, except lines starting with "n" (no answer).
LoopRun run(const std::string& input, const McpLineHandler& extra = {}) {
  LoopRun r;
  std::FILE* in = ::fmemopen(const_cast<char*>(input.data()), input.size(), "r");
  std::FILE* out = std::tmpfile();
  run_mcp_stdio_loop(in, out, [&](std::string_view line) -> std::optional<std::string> {
    r.seen.emplace_back(line);
    if (extra) return extra(line);
    if (line.starts_with("n")) return std::nullopt;
    return "[" + std::string(line) + "]";
  });
  std::rewind(out);
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, out)) > 0)
    r.out.append(buf, n);
  std::fclose(in);
  std::fclose(out);
  return r;
}

TEST(McpStdioLoop, TrimsSkipsBlankAndAnswersInOrder) {
  LoopRun r = run("a\r\n\n  \t \n  b  \nnote\nlast");
  EXPECT_EQ(r.seen, (std::vector<std::string>{"a", "b", "note", "last"}));
  EXPECT_EQ(r.out, "[a]\n[b]\n[last]\n");
}

TEST(McpStdioLoop, InvalidUtf8EndsTheLoop) {
  LoopRun r = run("a\nb\xff\nc\n");
  EXPECT_EQ(r.seen, (std::vector<std::string>{"a"}));
  EXPECT_EQ(r.out, "[a]\n");
}

TEST(McpStdioLoop, LongLines) {
  std::string big(100000, 'x');
  LoopRun r = run(big + "\n");
  EXPECT_EQ(r.out, "[" + big + "]\n");
}

// A line too big for the memory there is must not end the process.
TEST(McpStdioLoop, OutOfMemoryOnOneLineSkipsThatLine) {
  LoopRun r = run("big\nsmall\n", [](std::string_view line) -> std::optional<std::string> {
    if (line == "big") throw std::bad_alloc();
    return std::string(line);
  });
  EXPECT_EQ(r.seen, (std::vector<std::string>{"big", "small"}));
  EXPECT_EQ(r.out, "small\n");
}

// An internal fault while answering one line is answered as such, like the
// HTTP and tunnel modes answer 500, and the lines after it are still served.
TEST(McpStdioLoop, InternalFaultOnOneLineAnswersInternalErrorAndGoesOn) {
  LoopRun r = run("fault\nlogic\nsmall\n", [](std::string_view line) -> std::optional<std::string> {
    if (line == "fault") base::internal_fault("a broken invariant");
    if (line == "logic") throw std::out_of_range("map::at");
    return std::string(line);
  });
  EXPECT_EQ(r.seen, (std::vector<std::string>{"fault", "logic", "small"}));
  const std::string internal =
      R"({"error":{"code":-32603,"message":"Internal error"},"id":null,"jsonrpc":"2.0"})";
  EXPECT_EQ(r.out, internal + "\n" + internal + "\nsmall\n");
}

}  // namespace
}  // namespace orvanel::mcp
