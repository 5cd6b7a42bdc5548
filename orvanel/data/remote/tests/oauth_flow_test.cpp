// The authorization server through the route table, in memory: registration,
// the approval page, code exchange, refresh rotation and bearer checks.

#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "orvanel/data/json/json.h"
#include "orvanel/data/remote/oauth_authorize.h"
#include "orvanel/data/remote/oauth_state.h"
#include "orvanel/data/remote/oauth_token.h"
#include "orvanel/data/remote/remote_router.h"
#include "orvanel/data/remote/tests/remote_test_support.h"
#include "orvanel/data/remote/tokens_codes.h"

namespace orvanel::remote {
namespace {

struct Answer {
  int status = 0;
  std::string head;
  std::string body;
  json::Value json;
  std::string header(std::string_view name) const {
    std::string key = "\r\n" + std::string(name) + ": ";
    auto at = head.find(key);
    if (at == std::string::npos) return "";
    auto start = at + key.size();
    return head.substr(start, head.find("\r\n", start) - start);
  }
};

class OAuthFlow : public ::testing::Test {
 protected:
  void SetUp() override {
    state_ = std::make_shared<SharedServerState>();
    state_->state = ServerState::load(dir_.path(), "", kCode);
    state_->state.clock = [this] { return now_; };
  }

  Answer send(std::string method, std::string target, std::string body = "",
              std::map<std::string, std::string> headers = {}) {
    HttpRequest r;
    r.method = std::move(method);
    split_target(target, r.path, r.query);
    r.body = std::move(body);
    r.headers = std::move(headers);
    std::string out;
    route_request(OutputSink::into(out), r, state_);
    Answer a;
    a.status = testing::status_of(out);
    a.head = out.substr(0, out.find("\r\n\r\n") + 2);
    a.body = testing::body_of(out);
    if (auto v = json::parse(a.body)) a.json = *v;
    return a;
  }

  std::string register_client(std::string extra = "") {
    Answer a =
        send("POST", "/oauth/register",
             R"({"client_name":" Agent ","redirect_uris":["http://localhost:9/cb"])" + extra + "}");
    EXPECT_EQ(a.status, 201) << a.body;
    return a.json.find("client_id")->as_string();
  }

  std::string form(const std::string& client, const std::string& challenge) {
    return "client_id=" + client +
           "&redirect_uri=http%3A%2F%2Flocalhost%3A9%2Fcb&response_type=code&code_challenge=" +
           challenge + "&state=s%201";
  }

  // Approves and returns the code from the redirect.
  std::string approve(const std::string& client, const std::string& verifier) {
    Answer a = send("POST", "/oauth/authorize",
                    form(client, pkce_s256_challenge(verifier)) + "&access_code=+" + kCode + "%0A");
    EXPECT_EQ(a.status, 302) << a.body;
    std::string location = a.header("Location");
    auto start = location.find("code=") + 5;
    std::string code = location.substr(start, location.find('&', start) - start);
    // Percent-decoding of the code's "-" and "_".
    return parse_form_params("c=" + code).at("c");
  }

  Answer exchange(const std::string& client, const std::string& code, const std::string& verifier) {
    return send("POST", "/oauth/token",
                "grant_type=authorization_code&client_id=" + client + "&code=" + code +
                    "&redirect_uri=http://localhost:9/cb&code_verifier=" + verifier);
  }

  Answer mcp_delete(const std::string& token) {
    return send("DELETE", "/mcp", "", {{"authorization", "Bearer " + token}});
  }

  static constexpr const char* kCode = "ORVANEL-ABCD-EFGH-JKLM";
  testing::TempDir dir_;
  SharedState state_;
  std::int64_t now_ = 1'000'000;
};

TEST_F(OAuthFlow, WholeFlowWithRotation) {
  std::string client = register_client();
  std::string verifier = "verifier-0123456789-0123456789-0123456789";
  std::string code = approve(client, verifier);
  Answer tokens = exchange(client, code, verifier);
  ASSERT_EQ(tokens.status, 200) << tokens.body;
  EXPECT_EQ(tokens.header("Cache-Control"), "no-store");
  EXPECT_EQ(tokens.header("Pragma"), "no-cache");
  std::string access = tokens.json.find("access_token")->as_string();
  std::string refresh = tokens.json.find("refresh_token")->as_string();
  EXPECT_EQ(tokens.json.find("scope")->as_string(), "mcp:read mcp:write");
  EXPECT_EQ(tokens.json.find("expires_in")->number(), static_cast<double>(2592000));
  EXPECT_EQ(mcp_delete(access).status, 204);

  // The file holds digests only, never the tokens.
  std::string file = *base::read_file(dir_.path() / kOAuthFileName);
  EXPECT_EQ(file.find(access), std::string::npos);
  EXPECT_EQ(file.find(refresh), std::string::npos);
  EXPECT_NE(file.find(sha256_hex(access)), std::string::npos);

  // A code works once.
  EXPECT_EQ(exchange(client, code, verifier).json.find("error_description")->as_string(),
            "Invalid or expired authorization code");

  Answer rotated =
      send("POST", "/oauth/token",
           "grant_type=refresh_token&client_id=" + client + "&refresh_token=" + refresh);
  ASSERT_EQ(rotated.status, 200);
  EXPECT_EQ(mcp_delete(access).status, 401);
  EXPECT_EQ(mcp_delete(rotated.json.find("access_token")->as_string()).status, 204);
  Answer reused =
      send("POST", "/oauth/token",
           "grant_type=refresh_token&client_id=" + client + "&refresh_token=" + refresh);
  EXPECT_EQ(reused.json.find("error_description")->as_string(), "Invalid or expired refresh token");

  // Access expires after 30 days; refresh lives on until 180 days.
  std::string new_refresh = rotated.json.find("refresh_token")->as_string();
  now_ += 2592000;
  EXPECT_EQ(mcp_delete(rotated.json.find("access_token")->as_string()).status, 401);
  EXPECT_EQ(send("POST", "/oauth/token",
                 "grant_type=refresh_token&client_id=" + client + "&refresh_token=" + new_refresh)
                .status,
            200);
}

TEST_F(OAuthFlow, CodeExchangeFailures) {
  std::string client = register_client();
  std::string other = register_client();
  std::string verifier = "right-verifier";
  struct Case {
    std::string client;
    std::string verifier;
    std::int64_t delay;
    const char* description;
  };
  const Case cases[] = {
      {client, "wrong-verifier", 0, "PKCE verification failed"},
      {client, "", 0, "PKCE verification failed"},
      {other, verifier, 0, "Client or redirect_uri mismatch"},
      {client, verifier, 300, "Invalid or expired authorization code"},
  };
  for (const auto& c : cases) {
    std::string code = approve(client, verifier);
    now_ += c.delay;
    Answer a = exchange(c.client, code, c.verifier);
    EXPECT_EQ(a.status, 400);
    EXPECT_EQ(a.json.find("error_description")->as_string(), c.description);
    // Consumed whatever the outcome.
    EXPECT_EQ(exchange(client, code, verifier).status, 400);
  }
  EXPECT_EQ(send("POST", "/oauth/token", R"({"grant_type":1})",
                 {{"content-type", "Application/JSON; charset=utf-8"}})
                .body,
            R"({"error":"unsupported_grant_type"})");
}

TEST_F(OAuthFlow, ConfidentialClientsAuthenticate) {
  Answer reg = send(
      "POST", "/oauth/register",
      R"({"redirect_uris":["https://x/cb"],"token_endpoint_auth_method":"client_secret_basic"})");
  ASSERT_EQ(reg.status, 201);
  std::string id = reg.json.find("client_id")->as_string();
  std::string secret = reg.json.find("client_secret")->as_string();
  EXPECT_EQ(secret.size(), 32u);
  EXPECT_EQ(reg.json.find("client_secret_expires_at")->number(), static_cast<double>(0));
  std::string file = *base::read_file(dir_.path() / kOAuthFileName);
  EXPECT_EQ(file.find(secret), std::string::npos);
  EXPECT_NE(file.find(sha256_hex(secret)), std::string::npos);

  EXPECT_EQ(send("POST", "/oauth/token", "grant_type=nope&client_id=" + id).body,
            R"({"error":"invalid_client"})");
  std::string basic = base64_encode(id + ":" + secret, false, true);
  EXPECT_EQ(
      send("POST", "/oauth/token", "grant_type=nope", {{"authorization", "Basic " + basic}}).body,
      R"({"error":"unsupported_grant_type"})");
  // A wrong Basic secret is refused; the body's client_secret wins over it.
  std::string wrong = base64_encode(id + ":nope", false, true);
  EXPECT_EQ(
      send("POST", "/oauth/token", "grant_type=nope", {{"authorization", "Basic " + wrong}}).body,
      R"({"error":"invalid_client"})");
  EXPECT_EQ(send("POST", "/oauth/token", "grant_type=nope&client_secret=" + secret,
                 {{"authorization", "Basic " + wrong}})
                .body,
            R"({"error":"unsupported_grant_type"})");
}

TEST(OAuthHelpers, BasicCredentials) {
  auto parse = [](std::string value) {
    HttpRequest r;
    r.headers["authorization"] = value;
    return parse_basic_auth(r);
  };
  EXPECT_EQ(parse("Basic " + base64_encode("id:se:cret", false, true)),
            std::make_pair(std::string("id"), std::string("se:cret")));
  EXPECT_EQ(parse("basic  " + base64_encode("a:b", false, true) + " "),
            std::make_pair(std::string("a"), std::string("b")));
  EXPECT_FALSE(parse("Basic " + base64_encode("ab:c", false, false)));  // padding missing
  EXPECT_FALSE(parse("BASIC " + base64_encode("a:b", false, true)));
  EXPECT_FALSE(parse("Basic " + base64_encode("nocolon", false, true)));
}

TEST_F(OAuthFlow, RegistrationRules) {
  struct Case {
    const char* body;
    int status;
    const char* error;
  };
  const Case cases[] = {
      {"", 400, "invalid_client_metadata"},
      {"hello", 400, "invalid_client_metadata"},
      {"{} x", 400, "invalid_client_metadata"},
      {"[]", 400, "invalid_redirect_uri"},
      {"{}", 400, "invalid_redirect_uri"},
      {R"({"redirect_uris":"https://x"})", 400, "invalid_redirect_uri"},
      {R"({"redirect_uris":[]})", 400, "invalid_redirect_uri"},
      {R"({"redirect_uris":["https://x","http://evil.example/cb"]})", 400, "invalid_redirect_uri"},
  };
  for (const auto& c : cases) {
    Answer a = send("POST", "/oauth/register", c.body);
    EXPECT_EQ(a.status, c.status) << c.body;
    EXPECT_EQ(a.json.find("error")->as_string(), c.error) << c.body;
  }
  Answer a =
      send("POST", "/oauth/register", R"({"redirect_uris":[1,"https://x/cb"],"client_name":"  "})");
  ASSERT_EQ(a.status, 201);
  EXPECT_EQ(a.json.find("client_name")->as_string(), "MCP Client");
  EXPECT_EQ(a.json.find("redirect_uris")->as_array().size(), 1u);
  EXPECT_EQ(a.json.find("token_endpoint_auth_method")->as_string(), "none");
  EXPECT_EQ(a.json.find("client_secret"), nullptr);
  EXPECT_EQ(a.json.find("client_id_issued_at")->number(), static_cast<double>(now_));
  EXPECT_EQ(a.json.find("client_id")->as_string().size(), 30u);
}

TEST_F(OAuthFlow, RegistrationIsCapped) {
  // One client stores a bounded amount: a huge name or address list is
  // refused and nothing is written.
  std::string uris = "\"https://x/" + std::string(4000, 'u') + "\"";
  const std::string too_large[] = {
      R"({"redirect_uris":["https://x/cb"],"client_name":")" + std::string(9000, 'n') + "\"}",
      R"({"redirect_uris":[)" + uris + "," + uris + "," + uris + "]}",
  };
  for (const auto& body : too_large) {
    Answer big = send("POST", "/oauth/register", body);
    EXPECT_EQ(big.status, 400);
    EXPECT_EQ(
        big.body,
        R"({"error":"invalid_client_metadata","error_description":"Client metadata too large"})");
  }
  EXPECT_TRUE(state_->state.grants.clients.empty());
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / kOAuthFileName));

  for (std::size_t i = state_->state.grants.clients.size(); i < kMaxRegisteredClients; ++i) {
    RegisteredClient fresh;
    fresh.created_at = now_;
    state_->state.grants.clients["c" + std::to_string(i)] = fresh;
  }
  Answer a = send("POST", "/oauth/register", R"({"redirect_uris":["https://x/cb"]})");
  EXPECT_EQ(a.status, 400);
  EXPECT_EQ(state_->state.grants.clients.size(), kMaxRegisteredClients);
}

// A flood of registrations fills the cap with clients that never complete an
// authorization; once they have been idle for the stated time they make room
// (and leave the file), while a client holding tokens always stays.
TEST_F(OAuthFlow, UnusedClientsMakeRoomAtTheCap) {
  std::string real = register_client();
  std::string verifier(43, 'v');
  ASSERT_EQ(exchange(real, approve(real, verifier), verifier).status, 200);
  std::string idle = register_client();
  for (std::size_t i = state_->state.grants.clients.size(); i < kMaxRegisteredClients; ++i)
    register_client();
  EXPECT_EQ(send("POST", "/oauth/register", R"({"redirect_uris":["https://x/cb"]})").status, 400);

  // Not yet idle long enough: still full.
  now_ += kUnusedClientLifetime - 1;
  EXPECT_EQ(send("POST", "/oauth/register", R"({"redirect_uris":["https://x/cb"]})").status, 400);

  now_ += 1;
  std::string late = register_client();
  const auto& clients = state_->state.grants.clients;
  EXPECT_EQ(clients.size(), 2u);
  EXPECT_TRUE(clients.contains(real));
  EXPECT_TRUE(clients.contains(late));
  EXPECT_FALSE(clients.contains(idle));
  auto on_disk = parse_grants(*base::read_file(dir_.path() / kOAuthFileName));
  ASSERT_TRUE(on_disk);
  EXPECT_EQ(on_disk->clients.size(), 2u);
}

TEST_F(OAuthFlow, ApprovalPage) {
  std::string client = register_client();
  Answer bad = send("GET", "/oauth/authorize?response_type=token&client_id=nobody");
  EXPECT_EQ(bad.status, 400);
  EXPECT_EQ(bad.json.find("error_description")->as_string(),
            "Unsupported response_type (expected code).");
  EXPECT_EQ(send("GET", "/oauth/authorize?" + form(client, "c") + "&code_challenge_method=plain")
                .json.find("error_description")
                ->as_string(),
            "PKCE S256 code_challenge is required.");

  Answer page = send("GET", "/oauth/authorize?" + form(client, "%22%3Cx%3E"));
  ASSERT_EQ(page.status, 200);
  EXPECT_EQ(page.header("Cache-Control"), "no-store");
  EXPECT_EQ(page.header("X-Frame-Options"), "DENY");
  EXPECT_EQ(page.header("Content-Security-Policy"), "frame-ancestors 'none'");
  EXPECT_NE(page.body.find("value=\"&quot;&lt;x&gt;\""), std::string::npos);
  EXPECT_NE(page.body.find("<h1>Authorize Agent</h1>"), std::string::npos);
  EXPECT_NE(page.body.find("name=\"scope\" value=\"mcp:read mcp:write\""), std::string::npos);

  Answer deny = send("POST", "/oauth/authorize", form(client, "c") + "&decision=deny");
  EXPECT_EQ(deny.status, 302);
  EXPECT_EQ(deny.header("Location"), "http://localhost:9/cb?error=access%5Fdenied&state=s%201");

  Answer wrong = send("POST", "/oauth/authorize",
                      form(client, "c") + "&decision=Deny&access_code=orvanel-abcd-efgh-jklm");
  EXPECT_EQ(wrong.status, 403);
  EXPECT_EQ(wrong.header("X-Frame-Options"), "DENY");
  EXPECT_NE(wrong.body.find("Invalid Orvanel Access Code."), std::string::npos);
}

TEST_F(OAuthFlow, WrongCodesLockApprovalsForAGrowingTime) {
  std::string client = register_client();
  for (int i = 0; i < kAccessCodeFreeAttempts; ++i)
    EXPECT_EQ(send("POST", "/oauth/authorize", form(client, "c") + "&access_code=nope").status,
              403);
  // Even the right code waits out the lockout.
  Answer locked = send("POST", "/oauth/authorize", form(client, "c") + "&access_code=" + kCode);
  EXPECT_EQ(locked.status, 429);
  EXPECT_EQ(locked.header("Retry-After"), "1");
  now_ += 1;
  EXPECT_EQ(send("POST", "/oauth/authorize", form(client, "c") + "&access_code=nope").status, 403);
  EXPECT_EQ(send("POST", "/oauth/authorize", form(client, "c") + "&access_code=" + kCode).status,
            429);
  now_ += 2;
  EXPECT_EQ(send("POST", "/oauth/authorize", form(client, "c") + "&access_code=" + kCode).status,
            302);
  // Success resets the count.
  EXPECT_EQ(send("POST", "/oauth/authorize", form(client, "c") + "&access_code=nope").status, 403);
  EXPECT_EQ(send("POST", "/oauth/authorize", form(client, "c") + "&access_code=" + kCode).status,
            302);
}

TEST_F(OAuthFlow, EmptyAccessCodeApprovesNothing) {
  state_->state.access_code = "";
  std::string client = register_client();
  EXPECT_EQ(send("POST", "/oauth/authorize", form(client, "c") + "&access_code=").status, 403);
}

TEST_F(OAuthFlow, BearerForms) {
  std::string client = register_client();
  std::string code = approve(client, "v");
  std::string access = exchange(client, code, "v").json.find("access_token")->as_string();
  const std::pair<std::string, int> cases[] = {
      {"bearer   " + access + "  ", 204},
      {"Bearer    ", 401},
      {"BEARER " + access, 401},
      {"Token " + access, 401},
  };
  for (const auto& [value, status] : cases)
    EXPECT_EQ(send("DELETE", "/mcp", "", {{"authorization", value}}).status, status) << value;
  Answer refused = send("GET", "/mcp", "", {{"host", "h:1"}});
  EXPECT_EQ(refused.header("WWW-Authenticate"),
            "Bearer realm=\"orvanel\", resource_metadata=\"http://h:1/.well-known/"
            "oauth-protected-resource\", error=\"invalid_token\", error_description=\"Bearer "
            "token required\"");
  Answer not_sse = send("GET", "/mcp", "", {{"authorization", "Bearer " + access}});
  EXPECT_EQ(not_sse.status, 405);
  EXPECT_EQ(not_sse.header("Allow"), "POST, DELETE, OPTIONS");
}

TEST(OAuthHelpers, FormParamsAndRedirectRules) {
  FormParams p = parse_form_params("a=1&&b=2&x&q=a+b%2Bc&r=%zz&a=3");
  EXPECT_EQ(p, (FormParams{{"a", "3"}, {"b", "2"}, {"x", ""}, {"q", "a b+c"}, {"r", "%zz"}}));
  EXPECT_TRUE(parse_form_params("").empty());
  const std::pair<const char*, bool> uris[] = {
      {"http://localhost:3000/cb", true},
      {"http://[::1]/cb", true},
      {"http://localhost", true},
      {"http://localhostx/cb", false},
      {"http://localhost.evil/cb", false},
      {"http://localhost-x", false},
      {"myapp://cb/path", true},
      {"HTTPS://x", true},
      {"javascript://x", false},
      {"data://x", false},
      {"file:///etc", false},
      {"1app://x", false},
      {"https://x\n", false},
      {"http://example.com/cb", false},
  };
  for (const auto& [uri, ok] : uris)
    EXPECT_EQ(valid_redirect_uri(uri), ok) << uri;
  EXPECT_EQ(html_escape("&<>\"'"), "&amp;&lt;&gt;&quot;&#39;");
  EXPECT_EQ(append_query_param("https://x/cb?a=1", "code", "A-b_c"),
            "https://x/cb?a=1&code=A%2Db%5Fc");
}

}  // namespace
}  // namespace orvanel::remote
