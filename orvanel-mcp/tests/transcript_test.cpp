// Runs the real orvanel-mcp program: lines in, exact lines out.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {

struct Outcome {
  std::string out;
  std::string err;
  int status = -1;  // exit status, or -1 when killed by a signal
  int signal = 0;
};

// Starts the program with `args`, writes `input` to its standard input (then
// closes it) and collects both outputs. With `close_stdout`, its standard
// output is a pipe whose reading end is already closed; with `no_stdout`, it
// starts with no standard output at all.
Outcome run(const std::vector<std::string>& args, const std::string& input,
            bool close_stdout = false, bool no_stdout = false) {
  int in[2], out[2], err[2];
  EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
  EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
  EXPECT_EQ(::pipe2(err, O_CLOEXEC), 0);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    if (no_stdout) ::close(1);
    std::vector<char*> argv;
    std::string bin = ORVANEL_MCP_BIN;
    argv.push_back(bin.data());
    std::vector<std::string> copy = args;
    for (std::string& a : copy)
      argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(bin.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  if (close_stdout) ::close(out[0]);
  // Feed the input while draining the outputs, so that neither side blocks.
  std::size_t written = 0;
  Outcome o;
  bool in_open = true, out_open = !close_stdout, err_open = true;
  if (input.empty()) {
    ::close(in[1]);
    in_open = false;
  }
  while (in_open || out_open || err_open) {
    fd_set r, w;
    FD_ZERO(&r);
    FD_ZERO(&w);
    int top = 0;
    if (out_open) FD_SET(out[0], &r), top = std::max(top, out[0]);
    if (err_open) FD_SET(err[0], &r), top = std::max(top, err[0]);
    if (in_open) FD_SET(in[1], &w), top = std::max(top, in[1]);
    if (::select(top + 1, &r, &w, nullptr, nullptr) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // Appends what `fd` has to `into`; closes it at its end.
    auto drain = [&](int fd, bool& open, std::string& into) {
      if (!open || !FD_ISSET(fd, &r)) return;
      char buf[65536];
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n <= 0) {
        open = false;
        ::close(fd);
      } else {
        into.append(buf, static_cast<std::size_t>(n));
      }
    };
    drain(out[0], out_open, o.out);
    drain(err[0], err_open, o.err);
    if (in_open && FD_ISSET(in[1], &w)) {
      ssize_t n = ::write(in[1], input.data() + written, input.size() - written);
      if (n > 0) written += static_cast<std::size_t>(n);
      if (n < 0 || written == input.size()) {
        ::close(in[1]);
        in_open = false;
      }
    }
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFEXITED(status)) o.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) o.signal = WTERMSIG(status);
  return o;
}

const std::string kData = ORV_SOURCE_DIR "/examples/data";

TEST(Transcript, LinesInExactLinesOut) {
  std::string input =
      "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"initialize\",\"params\":{\"protocolVersion\":"
      "\"1999-01-01\"}}\n"
      "{\"jsonrpc\":\"2.0\",\"method\":\"notifications/initialized\"}\n"
      "\n"
      "   \t \n"
      "{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"ping\"}\r\n"
      "{\n"
      "[]\n"
      "[{\"jsonrpc\":\"2.0\",\"id\":3,\"method\":\"ping\"},{\"jsonrpc\":\"2.0\",\"method\":"
      "\"notifications/cancelled\"},{\"id\":\"x\"}]\n"
      "[{\"method\":\"notifications/initialized\"}]\n"
      "{\"id\":{\"b\":1,\"a\":2},\"method\":\"resources/subscribe\"}\n"
      "{\"id\":7,\"method\":\"notifications/cancelled\"}\n"
      "{\"id\":8,\"method\":5}\n"
      "42\n"
      "{\"id\":null,\"method\":\"ping\",\"params\":[1]}\n"
      "{\"id\":9,\"method\":\"tools/call\",\"params\":{\"name\":\"get_meeting\",\"arguments\":"
      "{\"id\":\"4f1a2b3\"}}}\n"
      "{\"id\":10,\"method\":\"tools/call\",\"params\":{\"name\":\"nope\",\"arguments\":null}}\n"
      "{\"id\":11,\"method\":\"resources/read\",\"params\":{\"uri\":\"file:///etc/passwd\"}}\n"
      "{\"id\":12,\"method\":\"prompts/get\",\"params\":{\"name\":\"meeting_brief\","
      "\"arguments\":{\"person\":\"  \"}}}\n"
      "{\"id\":13,\"method\":\"ping\"}";  // the last line has no line feed
  Outcome o = run({"--data-dir", kData}, input);
  std::string expected =
      R"({"id":1,"jsonrpc":"2.0","result":{"capabilities":{"prompts":{"listChanged":false},"resources":{"listChanged":false,"subscribe":false},"tools":{"listChanged":false}},"instructions":"Orvanel (TM Orvanel) records the user's calls and voice notes on their Mac, transcribes them, and writes markdown notes with action items (\"- [ ] Owner: task\"). Start with search_notes or list_meetings; then get_meeting for full notes, and its transcript only when you need exact wording (page it with transcript_offset). Dates are the user's local time. A meeting with status \"recording\" is still being recorded (or was interrupted): its transcript is partial and it has no notes yet.","protocolVersion":"2025-03-26","serverInfo":{"name":"orvanel","title":"TM Orvanel","version":"0.1.0"}}})"
      "\n"
      R"({"id":2,"jsonrpc":"2.0","result":{}})"
      "\n"
      R"({"error":{"code":-32700,"message":"Parse error: EOF while parsing an object at line 1 column 1"},"id":null,"jsonrpc":"2.0"})"
      "\n"
      R"({"error":{"code":-32600,"message":"Invalid Request: empty batch"},"id":null,"jsonrpc":"2.0"})"
      "\n"
      R"([{"id":3,"jsonrpc":"2.0","result":{}},{"error":{"code":-32600,"message":"Invalid Request: missing method"},"id":"x","jsonrpc":"2.0"}])"
      "\n"
      R"({"error":{"code":-32601,"message":"Method not found: resources/subscribe"},"id":{"a":2,"b":1},"jsonrpc":"2.0"})"
      "\n"
      R"({"error":{"code":-32600,"message":"Invalid Request: missing method"},"id":8,"jsonrpc":"2.0"})"
      "\n"
      R"({"id":null,"jsonrpc":"2.0","result":{}})"
      "\n"
      R"({"id":9,"jsonrpc":"2.0","result":{"content":[{"text":"Meeting id '4f1a2b3' is too short; use at least 8 characters.","type":"text"}],"isError":true}})"
      "\n"
      R"({"id":10,"jsonrpc":"2.0","result":{"content":[{"text":"Invalid arguments: wrong type (invalid type: null, expected struct ToolArguments).","type":"text"}],"isError":true}})"
      "\n"
      R"({"error":{"code":-32602,"message":"Unknown resource file:///etc/passwd"},"id":11,"jsonrpc":"2.0"})"
      "\n"
      R"({"error":{"code":-32602,"message":"`person` is required."},"id":12,"jsonrpc":"2.0"})"
      "\n"
      R"({"id":13,"jsonrpc":"2.0","result":{}})"
      "\n";
  EXPECT_EQ(o.out, expected);
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.status, 0);
}

TEST(Transcript, InvalidUtf8EndsTheRunWithStatusZero) {
  Outcome o = run({"--data-dir", kData},
                  "{\"id\":1,\"method\":\"ping\"}\n{\"id\":2,\"method\":\"p\xffng\"}\n"
                  "{\"id\":3,\"method\":\"ping\"}\n");
  EXPECT_EQ(o.out, "{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{}}\n");
  EXPECT_EQ(o.status, 0);
}

TEST(Transcript, ClosedStandardOutputEndsWithStatusZeroAndNoSignal) {
  std::string input;
  for (int i = 0; i < 100; ++i)
    input += "{\"id\":1,\"method\":\"ping\"}\n";
  Outcome o = run({"--data-dir", kData}, input, /*close_stdout=*/true);
  EXPECT_EQ(o.signal, 0);
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "");
}

TEST(Transcript, NoStandardOutputEndsWithStatusZero) {
  Outcome o = run({"--data-dir", kData}, "{\"id\":1,\"method\":\"ping\"}\n", false, true);
  EXPECT_EQ(o.signal, 0);
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "");
}

// Hostile lines neither crash nor stall the loop: deep nesting is a parse
// error, a line of megabytes is answered, and the run goes on.
TEST(Transcript, HostileLinesAreAnsweredInTurn) {
  std::string deep(1'000'000, '[');
  std::string huge_id(4'000'000, 'a');
  std::string nested_id = std::string(127, '[') + std::string(127, ']');
  std::string input = deep + "\n" + "{\"id\":\"" + huge_id + "\",\"method\":\"ping\"}\n" +
                      "{\"id\":" + nested_id + ",\"method\":\"ping\"}\n" +
                      "{\"id\":2,\"method\":\"ping\"}\n";
  Outcome o = run({"--data-dir", kData}, input);
  std::string expected =
      R"({"error":{"code":-32700,"message":"Parse error: recursion limit exceeded at line 1 column 129"},"id":null,"jsonrpc":"2.0"})"
      "\n"
      R"({"id":")" +
      huge_id + R"(","jsonrpc":"2.0","result":{}})" + "\n" + R"({"id":)" + nested_id +
      R"(,"jsonrpc":"2.0","result":{}})" + "\n" + R"({"id":2,"jsonrpc":"2.0","result":{}})" + "\n";
  EXPECT_TRUE(o.out == expected) << o.out.substr(0, 200);
  EXPECT_EQ(o.status, 0);
}

TEST(Transcript, BadCommandLineAndModeFailures) {
  const std::string usage =
      "usage: orvanel-mcp [--data-dir <dir>] [--http [127.0.0.1:8787] --public-url "
      "<https://...> --access-code <code>]\n"
      "A stdio or Streamable HTTP + OAuth 2.1 MCP server for TM Orvanel.\n";
  for (std::vector<std::string> args :
       {std::vector<std::string>{"--help"}, std::vector<std::string>{"--data-dir"},
        std::vector<std::string>{"--data-dir=/tmp"}}) {
    Outcome o = run(args, "");
    EXPECT_EQ(o.status, 64);
    EXPECT_EQ(o.err, usage);
    EXPECT_EQ(o.out, "");
  }
  // The HTTP mode fails with one line and status 1 when it cannot listen.
  Outcome http = run({"--data-dir", kData, "--http", "not-an-address"}, "");
  EXPECT_EQ(http.status, 1);
  EXPECT_TRUE(http.err.starts_with("orvanel-mcp: ")) << http.err;
  EXPECT_EQ(std::count(http.err.begin(), http.err.end(), '\n'), 1);
  Outcome tunnel = run({"--http", "--tunnel"}, "");
  EXPECT_EQ(tunnel.status, 1);
  EXPECT_TRUE(tunnel.err.starts_with("orvanel-mcp: ")) << tunnel.err;
}

}  // namespace
