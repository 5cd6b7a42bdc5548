// The MCP endpoint and the tunnelled dispatcher, in memory.

#include <gtest/gtest.h>

#include "orvanel/data/json/json.h"
#include "orvanel/data/mcp/mcp_rpc.h"
#include "orvanel/data/notes/notes_library.h"
#include "orvanel/data/records/meeting_file.h"
#include "orvanel/data/remote/http_request.h"
#include "orvanel/data/remote/oauth_state.h"
#include "orvanel/data/remote/remote_dispatch.h"
#include "orvanel/data/remote/tests/remote_test_support.h"
#include "orvanel/data/remote/tokens_codes.h"
#include "orvanel/data/testing/notes_fixture.h"

namespace orvanel::remote {
namespace {

std::string header_of(const TunnelDispatchResponse& r, std::string_view name) {
  for (const auto& [n, v] : r.headers)
    if (n == name) return v;
  return "<none>";
}

class RemoteMcp : public ::testing::Test {
 protected:
  void SetUp() override {
    state_ = std::make_shared<SharedServerState>();
    state_->state = ServerState::load(dir_.path(), "", "CODE");
    token_ = "test-access-token";
    std::int64_t now = unix_now();
    state_->state.grants.tokens.push_back({sha256_hex(token_), sha256_hex("r"), "c", "C",
                                           "mcp:read", std::nullopt, now, now + 100, now + 200});
  }
  TunnelDispatchResponse call(std::string method, std::string path, std::string body = "",
                              HeaderList headers = {}, bool auth = true) {
    if (auth) headers.emplace_back("Authorization", "Bearer " + token_);
    return dispatch_tunnel_request(
        state_, {std::move(method), std::move(path), std::move(headers), std::move(body)});
  }

  testing::TempDir dir_;
  SharedState state_;
  std::string token_;
};

TEST_F(RemoteMcp, PostAnswersThroughTheCore) {
  auto r = call("POST", "/mcp?x=1", R"({"jsonrpc":"2.0","id":7,"method":"ping"})");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, R"({"id":7,"jsonrpc":"2.0","result":{}})");
  EXPECT_EQ(header_of(r, "Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(header_of(r, "Cache-Control"), "no-store");
  EXPECT_EQ(header_of(r, "Mcp-Session-Id").size(), 36u);
  EXPECT_EQ(header_of(r, "Content-Length"), "<none>");
  EXPECT_EQ(header_of(r, "Connection"), "<none>");
  EXPECT_FALSE(r.streaming);

  auto tools = call("POST", "/", R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})",
                    {{"MCP-SESSION-ID", "first"}, {"mcp-session-id", "kept"}});
  EXPECT_EQ(header_of(tools, "Mcp-Session-Id"), "kept");
  EXPECT_NE(tools.body.find("search_notes"), std::string::npos);

  auto note = call("POST", "/mcp", R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
  EXPECT_EQ(note.status, 202);
  EXPECT_EQ(note.body, "");

  auto batch = call("POST", "/mcp", "[]");
  EXPECT_EQ(batch.status, 200);
  EXPECT_NE(batch.body.find("Invalid Request: empty batch"), std::string::npos);

  auto bad = call("POST", "/mcp", "{nope");
  EXPECT_EQ(bad.status, 400);
  auto parsed = json::parse(bad.body);
  ASSERT_TRUE(parsed);
  EXPECT_TRUE(parsed->find("id")->is_null());
  EXPECT_EQ(*parsed->find("error")->find("code")->number(), -32700);
  EXPECT_TRUE(parsed->find("error")->find("message")->as_string().starts_with("Parse error: "));
  EXPECT_EQ(header_of(bad, "Mcp-Session-Id"), "<none>");

  auto refused = call("POST", "/mcp", "{}", {}, false);
  EXPECT_EQ(refused.status, 401);
}

// Tunnelled requests get the direct ones' body caps, and a session id the
// client sent is echoed only when it is visible ASCII.
TEST_F(RemoteMcp, TunnelledBodiesAreCappedAndSessionIdsChecked) {
  auto big = call("POST", "/mcp", std::string(kHttpBodyLimit + 1, ' '));
  EXPECT_EQ(big.status, 400);
  EXPECT_NE(big.body.find("Body too large"), std::string::npos);
  auto reg = call("POST", "/oauth/register", std::string(kOAuthBodyLimit + 1, ' '), {}, false);
  EXPECT_EQ(reg.status, 400);
  EXPECT_NE(reg.body.find("Body too large"), std::string::npos);

  const std::string ping = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
  for (std::string id : {std::string("abc\r\nSet-Cookie: x=1"), std::string("with space"),
                         std::string(129, 'a'), std::string("caf\xc3\xa9")}) {
    auto r = call("POST", "/mcp", ping, {{"Mcp-Session-Id", id}});
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(header_of(r, "Mcp-Session-Id").size(), 36u) << id;  // a new one
    EXPECT_EQ(header_of(r, "Set-Cookie"), "<none>");
  }
  EXPECT_EQ(header_of(call("POST", "/mcp", ping, {{"Mcp-Session-Id", std::string(128, 'a')}}),
                      "Mcp-Session-Id"),
            std::string(128, 'a'));
}

// A message of more values than the budget is refused before it is built.
TEST_F(RemoteMcp, MessagesHaveAValueBudget) {
  std::string many = "[";
  for (std::size_t i = 0; i < mcp::kMessageValueLimit; ++i)
    many += "0,";
  many += "0]";
  auto r = call("POST", "/mcp", many);
  EXPECT_EQ(r.status, 400);
  EXPECT_NE(r.body.find("Parse error: too many values in one text"), std::string::npos) << r.body;
}

// Every request is answered from one kept library that refreshes, not from a
// library read whole for each request.
TEST_F(RemoteMcp, RequestsShareOneKeptLibrary) {
  for (int i = 1; i <= 3; ++i)
    ASSERT_TRUE(records::save_meeting_file(
        dir_.path(), orvanel::testing::meeting(orvanel::testing::numbered_id(i),
                                               "Budget " + std::to_string(i), i)));
  const std::string search =
      R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"search_notes","arguments":{"query":"budget","mode":"lexical"}}})";
  for (int i = 0; i < 3; ++i) {
    auto r = call("POST", "/mcp", search);
    ASSERT_EQ(r.status, 200);
    EXPECT_NE(r.body.find("Budget 3"), std::string::npos);
  }
  ASSERT_TRUE(state_->library);
  EXPECT_EQ(state_->library->files_read(), 3u);  // each file once
  ASSERT_TRUE(records::save_meeting_file(
      dir_.path(), orvanel::testing::meeting(orvanel::testing::numbered_id(4), "Budget 4", 4)));
  auto r = call("POST", "/mcp", search);
  EXPECT_NE(r.body.find("Budget 4"), std::string::npos);
  EXPECT_EQ(state_->library->files_read(), 4u);
}

TEST_F(RemoteMcp, TunnelledRoutingDiffers) {
  auto options = call("OPTIONS", "/anything");
  EXPECT_EQ(options.status, 204);
  EXPECT_EQ(options.headers.size(), 4u);
  EXPECT_EQ(call("get", "/health").status, 404);
  EXPECT_EQ(call("GET", "/health").status, 200);

  auto stream = call("GET", "/mcp", "", {{"Accept", "application/json, TEXT/EVENT-STREAM"}});
  EXPECT_TRUE(stream.streaming);
  EXPECT_EQ(stream.status, 200);
  EXPECT_EQ(stream.body, "");
  ASSERT_EQ(stream.headers.size(), 4u);
  EXPECT_EQ(stream.headers[0],
            (std::pair<std::string, std::string>{"Content-Type", "text/event-stream"}));

  // Forwarded scheme and host count for tunnelled requests.
  auto doc = call("GET", "/.well-known/oauth-authorization-server", "",
                  {{"X-Forwarded-Proto", "https"}, {"X-Forwarded-Host", "slug.relay.example"}});
  EXPECT_NE(doc.body.find(R"("issuer":"https://slug.relay.example")"), std::string::npos)
      << doc.body;
  state_->state.public_origin = "https://configured.example";
  doc = call("GET", "/.well-known/oauth-protected-resource", "",
             {{"X-Forwarded-Host", "slug.relay.example"}});
  EXPECT_NE(doc.body.find(R"("resource":"https://configured.example/mcp")"), std::string::npos);
}

TEST(RemoteDispatch, UnparsableHandlerOutput) {
  for (std::string_view bytes : {"", "HTTP", "HTTP/1.1 200 OK\r\n"}) {
    auto r = parse_handler_output(bytes);
    EXPECT_EQ(r.status, 500);
    EXPECT_EQ(r.body, R"({"error":"internal_error"})");
  }
  auto r = parse_handler_output("HTTP/1.1 abc\r\nX: 1\r\nbad\r\n\r\nbody");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.headers.size(), 1u);
  EXPECT_EQ(r.body, "body");
}

}  // namespace
}  // namespace orvanel::remote
