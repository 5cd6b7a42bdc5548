#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "grants/grant_table.h"
#include "vorn/net/curl_transport.h"
#include "vorn/net/fetch.h"
#include "vorn/net/http_lane.h"
#include "vorn/net/worker_fetch.h"
#include "vorn/process.h"
#include "vorn/tests/temp_dir.h"

namespace vorn::net {
namespace {

// The loopback server of server.py, started once for the suite.
class LoopbackServer {
 public:
  LoopbackServer() {
    SpawnRequest r;
    r.program = "/usr/bin/python3";
    r.args = {std::string(ORV_TEST_DIR) + "/server.py"};
    r.env = {{"PYTHONDONTWRITEBYTECODE", "1"}};
    r.cwd = "/";
    r.stdout_spec = StdioSpec::pipe();
    auto child = spawn_process(std::move(r));
    if (!child) return;
    pid_ = child->pid;
    std::string line;
    char c;
    while (::read(child->stdout_fd.get(), &c, 1) == 1 && c != '\n') line += c;
    port_ = line.empty() ? 0 : std::stoi(line);
  }
  ~LoopbackServer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  int port() const { return port_; }
  std::string url(std::string_view path, std::string_view host = "127.0.0.1") const {
    return "http://" + std::string(host) + ":" + std::to_string(port_) + std::string(path);
  }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

LoopbackServer& server() {
  static LoopbackServer s;
  return s;
}

FetchContext context(std::string_view grant_text = "net.fetch loopback") {
  auto table = grants::parse_grants(grant_text);
  return FetchContext{std::make_shared<CurlTransport>(), std::make_shared<const grants::GrantTable>(*table), nullptr};
}

struct Answer {
  std::uint16_t status = 0;
  std::string body;
  bool redirected = false;
  HeaderList headers;
};

SysResult<Answer> run(const FetchContext& ctx, FetchRequest request) {
  AbortController controller;
  auto response = fetch_blocking(ctx, std::move(request), controller.signal());
  if (!response) return std::unexpected(response.error());
  auto body = response->body->read_all();
  if (!body) return std::unexpected(body.error());
  return Answer{response->status, *body, response->redirected, response->headers};
}

class Fetch : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(server().port(), 0) << "the loopback server did not start"; }
};

TEST_F(Fetch, GetsAndPosts) {
  auto ctx = context();
  auto got = run(ctx, new_request(server().url("/echo")));
  ASSERT_TRUE(got) << got.error().text();
  EXPECT_EQ(got->status, 200);
  EXPECT_TRUE(got->body.starts_with("GET\n/echo\n")) << got->body;
  EXPECT_FALSE(got->redirected);
  FetchRequest post = new_request(server().url("/echo"));
  post.method = "POST";
  post.body = "payload";
  post.headers.set("Content-Type", "text/plain");
  post.headers.set("Connection", "close");  // never sent by the library's own choice
  auto posted = run(ctx, post);
  ASSERT_TRUE(posted);
  EXPECT_NE(posted->body.find("body=payload"), std::string::npos);
  EXPECT_NE(posted->body.find("content-type: text/plain"), std::string::npos);
  EXPECT_EQ(posted->body.find("connection: close"), std::string::npos);
}

TEST_F(Fetch, FollowsRedirectsUpToTwenty) {
  auto ctx = context();
  auto twenty = run(ctx, new_request(server().url("/redirect?n=20")));
  ASSERT_TRUE(twenty) << twenty.error().text();
  EXPECT_EQ(twenty->body, "done");
  EXPECT_TRUE(twenty->redirected);
  auto too_many = run(ctx, new_request(server().url("/redirect?n=21")));
  ASSERT_FALSE(too_many);
  EXPECT_EQ(too_many.error().text(), "TypeError: Failed to fetch \xE2\x80\x94 too many redirects");
  FetchRequest manual = new_request(server().url("/redirect?n=1"));
  manual.redirect = RedirectMode::Manual;
  auto m = run(ctx, manual);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->status, 302);
  EXPECT_FALSE(m->redirected);
  EXPECT_TRUE(m->headers.lookup("location"));
  FetchRequest refused = new_request(server().url("/bytes?n=1"));
  refused.redirect = RedirectMode::Error;
  EXPECT_TRUE(run(ctx, refused));  // not a redirect
  refused.url = server().url("/to?status=301&location=/echo");
  EXPECT_EQ(run(ctx, refused).error().text(), "TypeError: Failed to fetch \xE2\x80\x94 redirect not allowed");
}

TEST_F(Fetch, RedirectsChangeMethodsAndDropHeadersAsTheRulesSay) {
  auto ctx = context();
  FetchRequest post = new_request(server().url("/to?status=302&location=/echo"));
  post.method = "POST";
  post.body = "data";
  post.headers.set("Content-Type", "text/plain");
  post.headers.set("Authorization", "Bearer t");
  auto after302 = run(ctx, post);
  ASSERT_TRUE(after302);
  EXPECT_TRUE(after302->body.starts_with("GET\n")) << after302->body;
  EXPECT_EQ(after302->body.find("content-type"), std::string::npos);
  EXPECT_NE(after302->body.find("authorization: Bearer t"), std::string::npos);  // same origin
  EXPECT_TRUE(after302->body.ends_with("body="));
  post.url = server().url("/to?status=307&location=/echo");
  auto after307 = run(ctx, post);
  ASSERT_TRUE(after307);
  EXPECT_TRUE(after307->body.starts_with("POST\n"));
  EXPECT_NE(after307->body.find("body=data"), std::string::npos);
  // To another host: credentials go, other headers stay.
  FetchRequest cross = new_request(server().url("/to?status=307&location=" + server().url("/echo", "localhost")));
  cross.headers.set("Authorization", "Bearer t");
  cross.headers.set("Cookie", "c=1");
  cross.headers.set("X-Keep", "kept");
  auto moved = run(ctx, cross);
  ASSERT_TRUE(moved) << moved.error().text();
  EXPECT_EQ(moved->body.find("authorization"), std::string::npos);
  EXPECT_EQ(moved->body.find("cookie"), std::string::npos);
  EXPECT_NE(moved->body.find("x-keep: kept"), std::string::npos);
}

TEST_F(Fetch, GrantsAreCheckedOnEveryHop) {
  auto only_ip = context("net.fetch http://127.0.0.1:" + std::to_string(server().port()));
  EXPECT_EQ(run(only_ip, new_request(server().url("/echo", "localhost"))).error().text(), "denied: net.fetch");
  auto redirected = run(only_ip, new_request(server().url("/to?location=" + server().url("/echo", "localhost"))));
  ASSERT_FALSE(redirected);
  EXPECT_EQ(redirected.error().text(),
            "denied: net.fetch, redirected to http://localhost:" + std::to_string(server().port()));
  auto ftp = run(context(), new_request(server().url("/to?location=ftp://127.0.0.1/x")));
  EXPECT_EQ(ftp.error().text(), "TypeError: invalid HTTP URL");
  EXPECT_EQ(run(context(), new_request("http://user@127.0.0.1/")).error().text(), "TypeError: invalid HTTP URL");
  EXPECT_EQ(run(context(), new_request("file:///etc/passwd")).error().text(), "TypeError: invalid HTTP URL");
}

TEST_F(Fetch, HeaderValuesThatWouldSplitTheRequestAreRefused) {
  auto ctx = context();
  for (const std::string& bad : std::vector<std::string>{"a\r\nX-Injected: 1", "a\nb", std::string("a\0b", 3)}) {
    FetchRequest r = new_request(server().url("/echo"));
    r.headers.set("X-Test", bad);  // the writer trims only the ends
    EXPECT_EQ(run(ctx, r).error().text(), "TypeError: invalid header value");
  }
  EXPECT_FALSE(is_valid_header_value("a\r\nb"));
  EXPECT_FALSE(is_valid_header_value("\xE2\x82\xAC"));
  EXPECT_TRUE(is_valid_header_value(" caf\xC3\xA9 "));
}

TEST_F(Fetch, BodyLimits) {
  auto ctx = context();
  FetchRequest exact = new_request(server().url("/chunked?n=100000"));
  exact.max_bytes = 100000;
  auto ok = run(ctx, exact);
  ASSERT_TRUE(ok) << ok.error().text();
  EXPECT_EQ(ok->body.size(), 100000u);
  exact.max_bytes = 99999;
  EXPECT_EQ(run(ctx, exact).error().text(),
            "TypeError: Failed to fetch \xE2\x80\x94 response exceeded the 99999-byte limit");
  FetchRequest declared = new_request(server().url("/declared?n=1000"));
  declared.max_bytes = 10;
  EXPECT_EQ(run(ctx, declared).error().text(),
            "TypeError: Failed to fetch \xE2\x80\x94 response exceeded the 10-byte limit");
  // A body larger than the read-ahead arrives whole.
  auto big = run(ctx, new_request(server().url("/bytes?n=1000000")));
  ASSERT_TRUE(big);
  EXPECT_EQ(big->body, std::string(1000000, 'x'));
}

TEST_F(Fetch, AbortsWhileTheBodyIsRead) {
  auto ctx = context();
  AbortController controller;
  auto response = fetch_blocking(ctx, new_request(server().url("/slow")), controller.signal());
  ASSERT_TRUE(response) << response.error().text();
  char buffer[64];
  ASSERT_TRUE(response->body->read(buffer, sizeof buffer));
  std::thread aborter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    controller.abort();
  });
  SysResult<std::size_t> n = 0;
  while ((n = response->body->read(buffer, sizeof buffer)) && *n > 0) {
  }
  aborter.join();
  ASSERT_FALSE(n);
  EXPECT_EQ(n.error().text(), "AbortError: The operation was aborted");
  EXPECT_EQ(response->body->read(buffer, sizeof buffer).error().text(), "AbortError: The operation was aborted");
  // A signal that fired before the call starts nothing.
  EXPECT_EQ(fetch_blocking(ctx, new_request(server().url("/echo")), controller.signal()).error().text(),
            "AbortError: The operation was aborted");
}

TEST_F(Fetch, ResponseHeads) {
  auto got = run(context(), new_request(server().url("/cookies")));
  ASSERT_TRUE(got);
  std::vector<std::string> cookies;
  for (const auto& [name, value] : got->headers.entries())
    if (name == "set-cookie") cookies.push_back(value);
  EXPECT_EQ(cookies, (std::vector<std::string>{"a=1; Expires=Wed, 21 Oct 2015 07:28:00 GMT", "b=2"}));
  EXPECT_EQ(got->headers.lookup("Content-Type"), "text/plain");
  int heads = 0;
  FetchRequest r = new_request(server().url("/redirect?n=2"));
  r.on_response_head = std::make_shared<const ResponseHeadObserver>(
      [&](std::string_view, std::string_view, std::uint16_t, const HeaderList&) { ++heads; });
  ASSERT_TRUE(run(context(), r));
  EXPECT_EQ(heads, 3);
}

TEST(FetchRules, UrlPreparation) {
  auto spaced = prepare_request(new_request("http://h/a b"));
  EXPECT_EQ(spaced->url, "http://h/a%20b");
  auto plain = prepare_request(new_request("http://H/./x"));
  EXPECT_EQ(plain->url, "http://H/./x");  // sent byte for byte
  auto table = grants::parse_grants("net.fetch loopback");
  EXPECT_EQ(check_request_url(*table, nullptr, "http://h /x", false).error().text(), "TypeError: invalid URL");
  EXPECT_EQ(check_request_url(*table, nullptr, "https://:pw@127.0.0.1/", false).error().text(),
            "TypeError: invalid HTTP URL");
}

TEST(FetchRules, RedirectDecisions) {
  FetchRequest r = new_request("https://a.example/dir/page?q");
  HeaderList loc;
  loc.set("Location", "../other?x#f");
  auto d = decide_redirect(r, 301, loc, 0);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->url, "https://a.example/other?x#f");
  EXPECT_FALSE(d->method_change);
  EXPECT_FALSE(d->cross_origin);
  loc.set("Location", "http://a.example/dir/page");
  EXPECT_TRUE(decide_redirect(r, 302, loc, 0)->cross_origin);  // the scheme differs
  r.method = "PUT";
  EXPECT_TRUE(decide_redirect(r, 303, loc, 0)->method_change);
  r.method = "HEAD";
  EXPECT_FALSE(decide_redirect(r, 303, loc, 0)->method_change);
  r.method = "post";
  EXPECT_FALSE(decide_redirect(r, 302, loc, 0)->method_change);
  EXPECT_EQ(decide_redirect(r, 302, HeaderList{}, 25)->kind, RedirectDecision::Kind::Final);
  EXPECT_EQ(decide_redirect(r, 200, loc, 0)->kind, RedirectDecision::Kind::Final);
}

TEST(Headers, ListOperations) {
  HeaderList h;
  h.append("X-A", "1");
  h.append("other", "o");
  h.append("x-a", "2");
  EXPECT_EQ(h.lookup("x-a"), "1, 2");
  HeaderList three;
  for (auto v : {"1", "2", "3"}) three.append("set-cookie", v);
  three.append("z", "z");
  three.set("Set-Cookie", " new ");
  EXPECT_EQ(three.entries(), (std::vector<HeaderList::Entry>{{"set-cookie", "new"}, {"z", "z"}}));
  EXPECT_EQ(split_set_cookie("a=1; Expires=Wed, 21 Oct 2015 07:28:00 GMT, b=2"),
            (std::vector<std::string>{"a=1; Expires=Wed, 21 Oct 2015 07:28:00 GMT", "b=2"}));
  EXPECT_EQ(split_set_cookie("  "), (std::vector<std::string>{""}));
  EXPECT_EQ(split_set_cookie("a=1, b"), (std::vector<std::string>{"a=1, b"}));
  HeaderList hop;
  for (auto n : {"Host", "Connection", "Content-Length", "Transfer-Encoding", "Accept"}) hop.set(n, "v");
  EXPECT_EQ(hop_headers(hop).entries(), (std::vector<HeaderList::Entry>{{"accept", "v"}}));
}

TEST(BufferedBodies, ReadWithinTheirLimit) {
  AbortController c;
  auto empty = buffered_fetch_response(BufferedResponse{200, {}, "u", "", false}, c.signal(), 0);
  char buffer[16];
  EXPECT_EQ(*empty.body->read(buffer, sizeof buffer), 0u);
  auto over = buffered_fetch_response(BufferedResponse{200, {}, "u", "0123456789", false}, c.signal(), 5);
  EXPECT_EQ(over.body->read(buffer, sizeof buffer).error().text(),
            "TypeError: Failed to fetch \xE2\x80\x94 response exceeded the 5-byte limit");
  auto exact = buffered_fetch_response(BufferedResponse{200, {}, "u", "0123456789", false}, c.signal(), 10);
  EXPECT_EQ(*exact.body->read(buffer, sizeof buffer), 10u);
  EXPECT_EQ(*exact.body->read(buffer, sizeof buffer), 0u);
  EXPECT_EQ(*exact.body->read(buffer, sizeof buffer), 0u);
}

// The worker pool over the libcurl transport, against the loopback server.
class CollectingSink final : public ExchangeSink {
 public:
  std::mutex lock;
  std::condition_variable cv;
  bool done = false;
  std::uint16_t status = 0;
  std::optional<std::uint64_t> length;
  std::string body;
  std::optional<SysError> failure;
  SinkAnswer on_head(std::uint16_t s, const HeaderList&, std::optional<std::uint64_t> l) override {
    status = s;
    length = l;
    return SinkAnswer::Continue;
  }
  SinkAnswer on_data(std::string_view chunk) override {
    body.append(chunk);
    return SinkAnswer::Continue;
  }
  void on_complete(std::optional<SysError> f) override {
    std::lock_guard g(lock);
    failure = std::move(f);
    done = true;
    cv.notify_all();
  }
  void forward_metrics(const std::string&) override {}
  void observe_head(std::uint16_t, const HeaderList&) override {}
  void wait() {
    std::unique_lock g(lock);
    cv.wait(g, [&] { return done; });
  }
};

TEST_F(Fetch, WorkerFetchesOverTheLibcurlTransport) {
  auto pool = std::make_shared<HttpWorkerPool>(8, 2);
  WorkerFetch fetch(std::make_shared<CurlTransport>(), pool);
  std::vector<std::shared_ptr<CollectingSink>> sinks;
  for (int n : {0, 1000, 200000}) {
    auto sink = std::make_shared<CollectingSink>();
    HopRequest request;
    request.method = "GET";
    request.url = server().url("/bytes?n=" + std::to_string(n));
    auto started = fetch.start_exchange(std::move(request), sink);
    ASSERT_TRUE(started);
    started->start();
    sinks.push_back(sink);
  }
  std::size_t sizes[] = {0, 1000, 200000};
  for (std::size_t i = 0; i < sinks.size(); ++i) {
    sinks[i]->wait();
    EXPECT_FALSE(sinks[i]->failure) << sinks[i]->failure->text();
    EXPECT_EQ(sinks[i]->status, 200);
    EXPECT_EQ(sinks[i]->body.size(), sizes[i]);
    EXPECT_EQ(sinks[i]->length, sizes[i]);
  }
  pool->retire();
}

TEST_F(Fetch, LaneExchangesOverTheLibcurlTransport) {
  HttpLane lane(std::make_shared<CurlTransport>(), 1);
  auto sink = std::make_shared<CollectingSink>();
  HopRequest request;
  request.method = "GET";
  request.url = server().url("/bytes?n=70000");
  auto started = lane.start_exchange(std::move(request), sink);
  ASSERT_TRUE(started);
  started->start();
  sink->wait();
  EXPECT_FALSE(sink->failure) << sink->failure->text();
  EXPECT_EQ(sink->status, 200);
  EXPECT_EQ(sink->body.size(), 70000u);
  auto refused = std::make_shared<CollectingSink>();
  HopRequest closed;
  closed.method = "GET";
  closed.url = "http://127.0.0.1:1/";
  auto failing = lane.start_exchange(std::move(closed), refused);
  failing->start();
  refused->wait();
  ASSERT_TRUE(refused->failure);
  EXPECT_TRUE(refused->failure->text().starts_with("TypeError: Failed to fetch \xE2\x80\x94 ")) << refused->failure->text();
}

std::string sha256_hex(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < length; ++i) out += {hex[digest[i] >> 4], hex[digest[i] & 15]};
  return out;
}

struct CountingGate final : UploadGate {
  bool answer = true;
  mutable int waits = 0;
  bool wait() const override {
    ++waits;
    return answer;
  }
};

TEST_F(Fetch, FileBodiesStreamWithProgressAfterTheGate) {
  vorn::testing::TempDir dir;
  std::string content(3 * 1024 * 1024 + 17, '\0');
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>((i * 2654435761u) >> 13);
  std::ofstream(dir / "upload.bin", std::ios::binary) << content;
  auto source = file_body_source(dir / "upload.bin");
  ASSERT_TRUE(source) << source.error().text();
  EXPECT_EQ((*source)->length(), content.size());
  const std::string expected = std::to_string(content.size()) + " " + sha256_hex(content);

  std::vector<std::uint64_t> steps;
  auto gate = std::make_shared<CountingGate>();
  FetchRequest put = new_request(server().url("/digest"));
  put.method = "PUT";
  put.body_source = *source;
  put.on_upload_progress = std::make_shared<const UploadProgress>([&](std::uint64_t sent) { steps.push_back(sent); });
  put.upload_gate = gate;
  auto answer = run(context(), put);
  ASSERT_TRUE(answer) << answer.error().text();
  EXPECT_EQ(answer->body, expected);
  EXPECT_EQ(gate->waits, 1);
  ASSERT_FALSE(steps.empty());
  EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end()));
  EXPECT_EQ(steps.back(), content.size());

  // A 307 sends the whole body again; a 303 turns the upload into a GET.
  FetchRequest again = new_request(server().url("/to?status=307&location=/digest"));
  again.method = "POST";
  again.body_source = *source;
  auto resent = run(context(), again);
  ASSERT_TRUE(resent) << resent.error().text();
  EXPECT_TRUE(resent->redirected);
  EXPECT_EQ(resent->body, expected);
  FetchRequest see_other = new_request(server().url("/to?status=303&location=/echo"));
  see_other.method = "POST";
  see_other.body_source = *source;
  auto got = run(context(), see_other);
  ASSERT_TRUE(got) << got.error().text();
  EXPECT_TRUE(got->body.starts_with("GET\n/echo\n")) << got->body.substr(0, 40);

  // A closed gate ends the fetch before anything is sent.
  gate->answer = false;
  auto refused = run(context(), put);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "AbortError: The operation was aborted");
}

TEST_F(Fetch, FileBodyRefusalsAndReadFailures) {
  vorn::testing::TempDir dir;
  std::ofstream(dir / "real.txt") << "abc";
  std::filesystem::create_symlink(dir / "real.txt", dir / "link.txt");
  EXPECT_FALSE(file_body_source(dir / "missing.txt"));
  EXPECT_FALSE(file_body_source(dir / "link.txt"));
  EXPECT_EQ(file_body_source(dir.path()).error().text(), dir.path() + ": not a regular file");

  FetchRequest both = new_request(server().url("/digest"));
  both.method = "POST";
  both.body = "bytes";
  both.body_source = *file_body_source(dir / "real.txt");
  EXPECT_EQ(run(context(), both).error().text(), "invalid argument: request has both a file body and another");

  struct FailingSource final : BodySource {
    std::uint64_t length() const override { return 100; }
    SysResult<std::unique_ptr<BodyReader>> open() const override {
      struct Failing final : BodyReader {
        SysResult<std::size_t> read(char*, std::size_t) override {
          return std::unexpected(SysError::failed("the disk went away"));
        }
      };
      return std::unique_ptr<BodyReader>(std::make_unique<Failing>());
    }
  };
  FetchRequest failing = new_request(server().url("/digest"));
  failing.method = "POST";
  failing.body_source = std::make_shared<FailingSource>();
  EXPECT_EQ(run(context(), failing).error().text(), "TypeError: Failed to fetch \xE2\x80\x94 the disk went away");
}

TEST_F(Fetch, ConnectionsAreReusedOnlyWhenTheRequestAllowsIt) {
  auto ctx = context();
  auto peer = [&](bool reuse, bool open_ended) {
    FetchRequest request = new_request(server().url("/peer"));
    request.reuse_connection = reuse;
    request.open_ended = open_ended;
    auto answer = run(ctx, request);
    EXPECT_TRUE(answer) << answer.error().text();
    return answer ? answer->body : std::string();
  };
  std::string first = peer(true, false);
  EXPECT_EQ(peer(true, false), first);    // the same connection again
  EXPECT_NE(peer(false, false), first);   // an exchange of its own
  EXPECT_NE(peer(true, true), first);     // open-ended: never shared
  EXPECT_EQ(peer(true, false), first);
}

}  // namespace
}  // namespace vorn::net
