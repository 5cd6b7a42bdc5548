#include "orvanel/data/mcp/mcp_methods.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "base/fault.h"
#include "orvanel/data/mcp/mcp_rpc.h"
#include "orvanel/data/mcp/tool_execution.h"
#include "orvanel/data/notes/notes_library.h"
#include "orvanel/data/testing/notes_fixture.h"

namespace orvanel::mcp {
namespace {

using testing::DataDir;
using testing::meeting;
using testing::numbered_id;

json::Value params(std::string_view text) {
  return *json::parse(text);
}

class McpMethods : public ::testing::Test {
 protected:
  json::Value ok(std::string_view method, std::string_view p = "{}") {
    auto r = dispatch_method(method, params(p), lib, actions);
    EXPECT_TRUE(r) << method << " " << p << ": " << (r ? "" : r.error().message);
    return r.value_or(json::Value());
  }
  RpcFault fault(std::string_view method, std::string_view p = "{}") {
    auto r = dispatch_method(method, params(p), lib, actions);
    EXPECT_FALSE(r) << method << " " << p;
    return r ? RpcFault{} : r.error();
  }
  std::string tool_text(std::string_view name, std::string_view arguments, bool error) {
    json::Value r = call_tool(name, params(arguments), lib, actions);
    EXPECT_EQ(r.find("isError")->as_bool(), error) << name << " " << arguments;
    EXPECT_EQ(r.find("content")->as_array().size(), 1u);
    return r.find("content")->as_array()[0].find("text")->as_string();
  }
  DataDir dir;
  notes::NotesLibrary lib{dir.path()};
  std::filesystem::path actions = dir.path() / "Actions";
};

TEST_F(McpMethods, HandshakeVersionsAndUnknownMethods) {
  EXPECT_EQ(
      ok("initialize", R"({"protocolVersion":"2025-06-18"})").find("protocolVersion")->as_string(),
      "2025-06-18");
  EXPECT_EQ(
      ok("initialize", R"({"protocolVersion":"2024-11-05"})").find("protocolVersion")->as_string(),
      "2024-11-05");
  for (std::string_view p :
       {R"({"protocolVersion":"1999-01-01"})", R"({"protocolVersion":5})", "{}", "[]"}) {
    EXPECT_EQ(ok("initialize", p).find("protocolVersion")->as_string(), "2025-03-26") << p;
  }
  std::string instructions = ok("initialize").find("instructions")->as_string();
  EXPECT_EQ(instructions.size(), 485u);
  EXPECT_EQ(ok("ping", R"({"anything":[1]})"), json::Value(json::Object{}));
  for (std::string_view m : {"resources/subscribe", "logging/setLevel", "completion/complete"}) {
    RpcFault f = fault(m);
    EXPECT_EQ(f.code, -32601);
    EXPECT_EQ(f.message, "Method not found: " + std::string(m));
  }
  EXPECT_EQ(fault("tools/call", R"({"name":3})").message, "Missing tool `name`.");
  EXPECT_EQ(fault("tools/call").code, -32602);
}

TEST_F(McpMethods, ResourcesArePagedByCursor) {
  for (int i = 0; i < 250; ++i)
    dir.write(meeting(numbered_id(i), "M" + std::to_string(i), i));
  auto page = [&](std::string_view p) {
    json::Value r = ok("resources/list", p);
    const json::Value* next = r.find("nextCursor");
    return std::pair(r.find("resources")->as_array().size(),
                     next ? next->as_string() : std::string("-"));
  };
  EXPECT_EQ(page("{}"), std::pair(std::size_t{100}, std::string("100")));
  EXPECT_EQ(page(R"({"cursor":"100"})"), std::pair(std::size_t{100}, std::string("200")));
  EXPECT_EQ(page(R"({"cursor":"200"})"), std::pair(std::size_t{50}, std::string("-")));
  EXPECT_EQ(page(R"({"cursor":"+200"})"), std::pair(std::size_t{50}, std::string("-")));
  EXPECT_EQ(page(R"({"cursor":"999"})"), std::pair(std::size_t{0}, std::string("-")));
  for (std::string_view p :
       {R"({"cursor":"-5"})", R"({"cursor":"abc"})", R"({"cursor":" 7"})", R"({"cursor":"+"})",
        R"({"cursor":"99999999999999999999999"})", R"({"cursor":100})"}) {
    EXPECT_EQ(page(p), std::pair(std::size_t{100}, std::string("100"))) << p;
  }
  json::Value first = ok("resources/list").find("resources")->as_array()[0];
  EXPECT_EQ(first.find("name")->as_string(), "M249");
  EXPECT_EQ(first.find("uri")->as_string(),
            "orvanel://meeting/" + numbered_id(249).as_upper_string());
  EXPECT_TRUE(
      first.find("description")->as_string().ends_with(" \u00b7 meeting \u00b7 notes_pending"));

  std::string uri = "orvanel://meeting/" + numbered_id(249).as_upper_string();
  json::Value read = ok("resources/read", R"({"uri":")" + uri + R"("})");
  EXPECT_EQ(read.find("contents")->as_array()[0].find("text")->as_string(),
            "# M249\n\n## Transcript\n\n");
  EXPECT_EQ(fault("resources/read", R"({"uri":"file:///x"})").message,
            "Unknown resource file:///x");
  EXPECT_EQ(fault("resources/read", R"({"uri":"orvanel://meeting/"})").message,
            "Meeting id 'orvanel://meeting/' is too short; use at least 8 characters.");
  EXPECT_EQ(fault("resources/read").message, "`uri` is required.");
}

TEST_F(McpMethods, Prompts) {
  dir.write(meeting(numbered_id(1), "Sync with Anna", 1));
  json::Value got = ok("prompts/get",
                       R"({"name":"meeting_brief","arguments":{"person":"  Anna ","topic":"  "}})");
  EXPECT_EQ(got.find("description")->as_string(), "Brief for a meeting with Anna");
  std::string text = got.find("messages")->as_array()[0].find("content")->find("text")->as_string();
  EXPECT_TRUE(text.starts_with("I have a meeting with Anna coming up.")) << text;
  EXPECT_EQ(fault("prompts/get", R"({"name":"other"})").message, "Unknown prompt other");
  EXPECT_EQ(fault("prompts/get").message, "Unknown prompt ");
  EXPECT_EQ(fault("prompts/get", R"({"name":"meeting_brief","arguments":{"person":5}})").message,
            "`person` is required.");
  EXPECT_EQ(ok("prompts/list").find("prompts")->as_array().size(), 1u);
}

TEST_F(McpMethods, ToolsReportFailuresAsResults) {
  EXPECT_EQ(tool_text("nope", "{}", true), "Unknown tool 'nope'.");
  EXPECT_TRUE(tool_text("nope", "null", true).starts_with("Invalid arguments: wrong type ("));
  EXPECT_TRUE(tool_text("list_meetings", R"({"limit":"20"})", true)
                  .starts_with("Invalid arguments: wrong type ("));
  EXPECT_EQ(tool_text("search_notes", R"({"mode":"semantic","query":"x"})", true),
            "Invalid arguments: unknown variant `semantic`, expected `hybrid` or `lexical`.");
  EXPECT_EQ(tool_text("get_meeting", "{}", true), "`id` is required.");
  EXPECT_EQ(tool_text("list_meetings", "{}", false), R"({"items":[],"offset":0,"total":0})");
  EXPECT_EQ(tool_text("list_actions", "42", false), R"({"actions":[],"invalid":[],"proposed":[]})");
}

TEST_F(McpMethods, ProposalsAreSavedAndCollisionsNoted) {
  std::filesystem::create_directories(actions);
  ASSERT_TRUE(base::write_file_atomic(
      actions / "notes.json",
      R"({"name":"Open Notes","say":["open my notes"],"steps":[{"open_app":"Notes"}]})"));
  ASSERT_TRUE(base::write_file_atomic(actions / "broken.json", "{"));

  EXPECT_EQ(
      tool_text("propose_action", R"({"name":"N","say":[],"steps":[{"open_app":"A"}]})", true),
      "Invalid action: `say` needs at least one phrase.");
  EXPECT_EQ(tool_text("propose_action",
                      R"({"name":"N","say":["x"],"steps":[{"open_app":"A","menu":["F"]}]})", true),
            "Invalid action: A step has exactly one of: open_app, open_url, keystroke, menu, "
            "shortcut.");
  EXPECT_FALSE(std::filesystem::exists(actions / "Proposed"));

  std::string text = tool_text(
      "propose_action",
      R"({"name":"My Notes","say":["open my notes"],"steps":[{"open_app":"Notes"}]})", false);
  EXPECT_EQ(text,
            "Proposed \"My Notes\". The user approves it in TM Orvanel \u203a Settings \u203a "
            "Voice Commands before it can run. Note: these phrases are already used at the same "
            "scope: \"open my notes\" (Open Notes).");
  // A second proposal of the same name never replaces the first.
  tool_text("propose_action",
            R"({"name":"My Notes","say":["notes please"],"steps":[{"open_app":"Notes"}]})", false);
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(actions / "Proposed")) {
    ++files;
  }
  EXPECT_EQ(files, 2u);

  json::Value listed = *json::parse(tool_text("list_actions", "{}", false));
  EXPECT_EQ(listed.find("actions")->as_array().size(), 1u);
  EXPECT_EQ(listed.find("proposed")->as_array().size(), 2u);
  ASSERT_EQ(listed.find("invalid")->as_array().size(), 1u);
  EXPECT_TRUE(listed.find("invalid")->as_array()[0].as_string().starts_with("broken.json: "));
}

// A proposal's texts and lists are bounded: past them the tool answers with
// its error form and writes nothing.
TEST_F(McpMethods, ProposalsAreBounded) {
  const std::string long_text(4097, 'a');
  std::string many_steps;
  for (int i = 0; i < 65; ++i)
    many_steps += std::string(i ? "," : "") + R"({"open_app":"A"})";
  struct Case {
    std::string arguments;
    std::string error;
  };
  const Case cases[] = {
      {R"({"name":")" + long_text + R"(","say":["x"],"steps":[{"open_app":"A"}]})",
       "Invalid action: `name` is longer than 4096 bytes."},
      {R"({"name":"N","say":["go )" + long_text + R"("],"steps":[{"open_app":"A"}]})",
       "Invalid action: `say[0]` is longer than 4096 bytes."},
      {R"({"name":"N","say":["x"],"steps":[{"open_url":"https://)" + long_text + R"("}]})",
       "Invalid action: `steps[0].open_url` is longer than 4096 bytes."},
      {R"({"name":"N","say":["x"],"steps":[)" + many_steps + "]}",
       "Invalid action: `steps` holds more than 64 entries."},
  };
  for (const Case& c : cases)
    EXPECT_EQ(tool_text("propose_action", c.arguments, true), c.error);
  EXPECT_FALSE(std::filesystem::exists(actions / "Proposed"));
  // At the limits a proposal is taken.
  tool_text("propose_action",
            R"({"name":")" + std::string(4096, 'n') + R"(","say":["go )" + std::string(4093, 'a') +
                R"("],"steps":[{"open_app":"A"}]})",
            false);
}

// The text answers are the value answers written out, byte for byte, also
// where tools/list is answered from its text made once.
TEST(McpRpc, TextAnswersAreTheValueAnswersWritten) {
  DataDir dir;
  notes::NotesLibrary lib(dir.path());
  const std::filesystem::path actions = dir.path() / "Actions";
  for (
      std::string_view line : {
          R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})",
          R"({"id":"abc\u00e9","method":"tools/list","params":{"cursor":"x"},"jsonrpc":"2.0"})",
          R"({"jsonrpc":"2.0","id":{"b":[1,2.5,null]},"method":"tools/list"})",
          R"({"jsonrpc":"2.0","id":null,"method":"tools/list"})",
          R"({"jsonrpc":"2.0","method":"tools/list"})",
          R"([{"jsonrpc":"2.0","id":1,"method":"tools/list"},{"jsonrpc":"2.0","id":2,"method":"ping"}])",
          R"({"jsonrpc":"2.0","id":3,"method":"ping"})",
          R"({"jsonrpc":"2.0","id":3,"method":5})",
          "{nope",
      }) {
    auto value = handle_line(line, lib, actions);
    auto text = answer_line(line, lib, actions);
    ASSERT_EQ(value.has_value(), text.has_value()) << line;
    if (value) {
      EXPECT_EQ(*text, json::to_string(*value)) << line;
    }
  }
}

TEST(McpRpc, BatchesAndNotifications) {
  DataDir dir;
  notes::NotesLibrary lib(dir.path());
  auto answer = [&](std::string_view line) {
    auto a = handle_line(line, lib, dir.path() / "Actions");
    return a ? json::to_string(*a) : std::string("none");
  };
  EXPECT_EQ(answer(R"([{"method":"notifications/initialized"}])"), "none");
  EXPECT_EQ(answer(R"({"method":"ping"})"), "none");
  EXPECT_EQ(answer("[1,2]"), "none");
  EXPECT_EQ(answer("true"), "none");
  EXPECT_EQ(answer(R"([{"id":1,"method":"ping"},{"method":"ping"}])"),
            R"([{"id":1,"jsonrpc":"2.0","result":{}}])");
  EXPECT_EQ(
      answer(R"({"id":"s"})"),
      R"({"error":{"code":-32600,"message":"Invalid Request: missing method"},"id":"s","jsonrpc":"2.0"})");
  EXPECT_EQ(answer(R"({"id":1,"method":"ping"} x)").substr(0, 45),
            R"({"error":{"code":-32700,"message":"Parse erro)");
}

}  // namespace
}  // namespace orvanel::mcp

namespace orvanel::mcp {
namespace {

// The main program's endpoint answers each request from a library opened for
// it alone: a meeting written between two requests is seen by the second, and
// the core answers concurrent requests on several threads.
std::optional<json::Value> handle_remote_request(json::Value message,
                                                 const std::filesystem::path& data_dir) {
  notes::NotesLibrary library(data_dir);
  return handle_json_value(std::move(message), library, data_dir / "Actions");
}

TEST(InAppCore, EachRequestReadsTheDataDirectoryAfresh) {
  testing::DataDir dir;
  auto count = [&] {
    auto answer = handle_remote_request(
        *json::parse(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":)"
                     R"("list_meetings"}})"),
        dir.path());
    std::string text =
        answer->find("result")->find("content")->as_array()[0].find("text")->as_string();
    return json::parse(text)->find("total")->as_u64();
  };
  EXPECT_EQ(count(), 0u);
  dir.write(testing::meeting(testing::numbered_id(1), "New", 1));
  EXPECT_EQ(count(), 1u);

  std::vector<std::thread> threads;
  std::atomic<int> ok{0};
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&] {
      if (count() == 1u) ++ok;
    });
  }
  for (std::thread& t : threads)
    t.join();
  EXPECT_EQ(ok.load(), 4);
  EXPECT_FALSE(
      handle_remote_request(*json::parse(R"({"method":"notifications/initialized"})"), dir.path()));
}

// Language services whose sentence vectors break an invariant: a search
// that reaches them fails inside.
class FaultingServices : public testing::EnglishServices {
 public:
  std::optional<std::vector<double>> sentence_embedding_vector(std::string_view,
                                                               std::string_view) override {
    base::internal_fault("sentence vectors broke");
  }
  std::string describe() const override { return "faulting"; }
};

// A fault inside one request answers that request with -32603 and its id;
// the other requests of the batch are answered as usual.
TEST(McpRpc, InternalFaultAnswersThatRequestOnly) {
  DataDir dir;
  dir.write(meeting(numbered_id(1), "Budget review", 100));
  FaultingServices services;
  notes::NotesLibrary lib(dir.path(), services);
  auto answer = handle_line(
      R"([{"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"search_notes","arguments":{"query":"budget"}}},)"
      R"({"jsonrpc":"2.0","id":8,"method":"ping"}])",
      lib, dir.path() / "Actions");
  ASSERT_TRUE(answer);
  EXPECT_EQ(json::to_string(*answer),
            R"([{"error":{"code":-32603,"message":"Internal error"},"id":7,"jsonrpc":"2.0"},)"
            R"({"id":8,"jsonrpc":"2.0","result":{}}])");
}

}  // namespace
}  // namespace orvanel::mcp
