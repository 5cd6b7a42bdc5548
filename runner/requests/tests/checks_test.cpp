#include "runner/requests/checks.h"

#include <gtest/gtest.h>

#include <functional>

#include "runner/requests/constructors.h"

namespace runner {
namespace {

using Edit = std::function<void(Request&)>;
using Check = CheckResult (*)(const Request&);

struct Case {
  const char* what;
  Check check;
  Edit edit;
  std::optional<std::string> expected;
};

Request base_request() { return get_request("https://example.com/a"); }

class RequestChecks : public ::testing::TestWithParam<Case> {};

TEST_P(RequestChecks, GiveTheFirstBrokenRulesMessage) {
  const Case& c = GetParam();
  Request r = base_request();
  c.edit(r);
  EXPECT_EQ(c.check(r), c.expected) << c.what;
}

const std::string kIdleRange = "an idle timeout must be 1 to 3600000 ms";
const std::string kIdleKind = "only a WebSocket, event or byte stream takes an idle timeout";
const std::string kTimeoutRange = "a request timeout must be 1 to 3600000 ms";
const std::string kBodyToSegment = "loramBodyTo: an app:/ path has no . or .. segment";
const std::string kBodyFromSegment = "loramBodyFrom: an app:/ path has no . or .. segment";
const std::string kKeepHttp = "keepalive: only HTTP takes keepalive";

std::string of_size(std::size_t n, char c = 'a') { return std::string(n, c); }

INSTANTIATE_TEST_SUITE_P(
    Timeouts, RequestChecks,
    ::testing::Values(
        Case{"no time-outs", check_request_timeouts, [](Request&) {}, std::nullopt},
        Case{"timeout 0", check_request_timeouts, [](Request& r) { r.timeout_ms = 0; }, kTimeoutRange},
        Case{"timeout 3600001", check_request_timeouts, [](Request& r) { r.timeout_ms = 3600001; }, kTimeoutRange},
        Case{"timeout 1", check_request_timeouts, [](Request& r) { r.timeout_ms = 1; }, std::nullopt},
        Case{"timeout 3600000", check_request_timeouts, [](Request& r) { r.timeout_ms = 3600000; }, std::nullopt},
        Case{"idle 0 not a stream: range first", check_request_timeouts, [](Request& r) { r.idle_timeout_ms = 0; },
             kIdleRange},
        Case{"idle 5 not a stream", check_request_timeouts, [](Request& r) { r.idle_timeout_ms = 5; }, kIdleKind},
        Case{"idle on a long-poll stream", check_request_timeouts,
             [](Request& r) {
               r.stream = true;
               r.long_poll = std::make_shared<LongPollTerms>(LongPollTerms{"c", "f", false});
               r.idle_timeout_ms = 5;
             },
             kIdleKind},
        Case{"ftp stream idle", check_request_timeouts,
             [](Request& r) {
               r.url = "ftp://x/";
               r.stream = true;
               r.idle_timeout_ms = 5;
             },
             kIdleKind},
        Case{"schemeless stream idle", check_request_timeouts,
             [](Request& r) {
               r.url = "/events";
               r.stream = true;
               r.idle_timeout_ms = 5;
             },
             std::nullopt},
        Case{"wss stream idle out of range", check_request_timeouts,
             [](Request& r) {
               r.url = "WSS://x/";
               r.stream = true;
               r.idle_timeout_ms = 3600001;
             },
             kIdleRange},
        Case{"stream with timeout", check_request_timeouts,
             [](Request& r) {
               r.stream = true;
               r.timeout_ms = 10;
             },
             "a stream has no timeout"},
        Case{"upload-progress stream may time out", check_request_timeouts,
             [](Request& r) {
               r.stream = true;
               r.upload_progress = true;
               r.timeout_ms = 10;
             },
             std::nullopt},
        Case{"native call timeout", check_request_timeouts,
             [](Request& r) {
               r.url = "loram-native:";
               r.timeout_ms = 10;
             },
             "only HTTP takes a timeout"},
        Case{"storage timeout", check_request_timeouts,
             [](Request& r) {
               r.storage = "w";
               r.timeout_ms = 10;
             },
             "only HTTP takes a timeout"},
        Case{"process timeout", check_request_timeouts,
             [](Request& r) {
               r.url = "loram-process:";
               r.timeout_ms = 5000;
             },
             std::nullopt}));

INSTANTIATE_TEST_SUITE_P(
    Keepalive, RequestChecks,
    ::testing::Values(
        Case{"off", check_keepalive, [](Request& r) { r.url = "loram-native:"; }, std::nullopt},
        Case{"process", check_keepalive,
             [](Request& r) {
               r.url = "loram-process:";
               r.keepalive = true;
             },
             kKeepHttp},
        Case{"storage", check_keepalive,
             [](Request& r) {
               r.storage = "x";
               r.keepalive = true;
             },
             kKeepHttp},
        Case{"socket", check_keepalive,
             [](Request& r) {
               r.socket = true;
               r.keepalive = true;
             },
             "keepalive: a stream cannot use keepalive"},
        Case{"ftp", check_keepalive,
             [](Request& r) {
               r.url = "ftp://x/";
               r.keepalive = true;
             },
             kKeepHttp},
        Case{"body from", check_keepalive,
             [](Request& r) {
               r.body_from = "app:/data/x";
               r.keepalive = true;
             },
             "keepalive: cannot be combined with loramBodyFrom"},
        Case{"body to", check_keepalive,
             [](Request& r) {
               r.body_to = "app:/data/x";
               r.keepalive = true;
             },
             "keepalive: cannot be combined with loramBodyTo"},
        Case{"65536-byte body", check_keepalive,
             [](Request& r) {
               r.method = "POST";
               r.body = of_size(65536);
               r.keepalive = true;
             },
             std::nullopt},
        Case{"65537-byte body", check_keepalive,
             [](Request& r) {
               r.method = "POST";
               r.body = of_size(65537);
               r.keepalive = true;
             },
             "keepalive: request body exceeds 64 KiB"}));

Edit long_poll(std::string cursor, std::string from) {
  return [cursor, from](Request& r) {
    r.stream = true;
    r.long_poll = std::make_shared<LongPollTerms>(LongPollTerms{cursor, from, false});
  };
}

INSTANTIATE_TEST_SUITE_P(
    LongPoll, RequestChecks,
    ::testing::Values(
        Case{"fine", check_long_poll, long_poll("cursor", "next.cursor"), std::nullopt},
        Case{"not a stream", check_long_poll,
             [](Request& r) { r.long_poll = std::make_shared<LongPollTerms>(LongPollTerms{"c", "f", false}); },
             "loramLongPoll asks again for an answer that keeps coming: it is a stream's"},
        Case{"native work", check_long_poll,
             [](Request& r) {
               long_poll("c", "f")(r);
               r.url = "loram-native:";
             },
             "loramLongPoll: a long poll is an HTTP request's, not other host work's"},
        Case{"websocket", check_long_poll,
             [](Request& r) {
               long_poll("c", "f")(r);
               r.url = "wss://x/";
             },
             "loramLongPoll: a long poll is HTTP, not a WebSocket"},
        Case{"post", check_long_poll,
             [](Request& r) {
               long_poll("c", "f")(r);
               r.method = "POST";
             },
             "loramLongPoll: a long poll is a GET with no body"},
        Case{"empty cursor", check_long_poll, long_poll("", "f"),
             "loramLongPoll.cursor is the query parameter the cursor goes in, a name of 1 to 256 characters"},
        Case{"two dots", check_long_poll, long_poll("c", "a.b.c"),
             "loramLongPoll.from is the reply's field the cursor comes from: a name, or two joined by one `.`, "
             "of 1 to 256 characters"},
        Case{"empty part", check_long_poll, long_poll("c", "a."),
             "loramLongPoll.from is the reply's field the cursor comes from: a name, or two joined by one `.`, "
             "of 1 to 256 characters"}));

Edit body_to(std::string path) {
  return [path](Request& r) { r.body_to = path; };
}
Edit post_body_from(std::string path) {
  return [path](Request& r) {
    r.method = "POST";
    r.body_from = path;
  };
}

INSTANTIATE_TEST_SUITE_P(
    BodyFiles, RequestChecks,
    ::testing::Values(
        Case{"to a//b", check_body_to, body_to("app:/a//b"), std::nullopt},
        Case{"to app:/ alone", check_body_to, body_to("app:/"), std::nullopt},
        Case{"to app:", check_body_to, body_to("app:"), "loramBodyTo must be an app:/ path"},
        Case{"to /etc", check_body_to, body_to("/etc/passwd"), "loramBodyTo must be an app:/ path"},
        Case{"to a/./b", check_body_to, body_to("app:/a/./b"), kBodyToSegment},
        Case{"to ..", check_body_to, body_to("app:/.."), kBodyToSegment},
        Case{"to NUL", check_body_to, body_to(std::string("app:/a\0b", 9)), kBodyToSegment},
        Case{"to too long", check_body_to, body_to("app:/" + of_size(4092)), "loramBodyTo: a path is at most 4096 bytes"},
        Case{"to 4096 bytes", check_body_to, body_to("app:/" + of_size(4091)), std::nullopt},
        Case{"to on a HEAD", check_body_to,
             [](Request& r) {
               r.method = "head";
               r.body_to = "app:/data/x";
             },
             "loramBodyTo: a HEAD reply has no body to write"},
        Case{"to on a stream", check_body_to,
             [](Request& r) {
               r.stream = true;
               r.body_to = "app:/data/x";
             },
             "loramBodyTo: a stream's body is its messages, not a file"},
        Case{"to on native work", check_body_to,
             [](Request& r) {
               r.url = "loram-native:";
               r.body_to = "app:/data/x";
             },
             "only HTTP takes loramBodyTo"},
        Case{"to on a process", check_body_to,
             [](Request& r) {
               r.url = "loram-process:";
               r.body_to = "app:/data/x";
             },
             std::nullopt},
        Case{"from on a GET", check_body_from, [](Request& r) { r.body_from = "app:/x"; },
             "fetch: a GET or HEAD request cannot have a body"},
        Case{"from with a body", check_body_from,
             [](Request& r) {
               post_body_from("app:/x")(r);
               r.body = "b";
             },
             "fetch: a request has one body: body or loramBodyFrom"},
        Case{"from app:", check_body_from, post_body_from("app:"), "loramBodyFrom must be an app:/ path"},
        Case{"from app:/ alone passes the form rule", check_body_from, post_body_from("app:/"), std::nullopt},
        Case{"from ..", check_body_from, post_body_from("app:/data/../../etc/passwd"), kBodyFromSegment},
        Case{"from .", check_body_from, post_body_from("app:/data/./x"), kBodyFromSegment},
        Case{"from NUL", check_body_from, post_body_from(std::string("app:/data/x\0", 12)), kBodyFromSegment},
        Case{"from websocket", check_body_from,
             [](Request& r) {
               post_body_from("app:/data/x")(r);
               r.url = "wss://x/";
               r.stream = true;
             },
             "loramBodyFrom: a WebSocket sends no body"},
        Case{"from fine", check_body_from, post_body_from("app:/data/x"), std::nullopt}));

INSTANTIATE_TEST_SUITE_P(
    Independent, RequestChecks,
    ::testing::Values(
        Case{"without continuation", check_independent, [](Request& r) { r.independent_continuation = 5; },
             "Request::independent applies only to Request::continuation; use independent_http for HTTP"},
        Case{"local", check_independent,
             [](Request& r) {
               r.continuation = 1;
               r.local = true;
               r.independent_continuation = 5;
             },
             "local continuations (HostWork::LOCAL) must remain ordered on lane 0"},
        Case{"with a stream", check_independent,
             [](Request& r) {
               r.continuation = 1;
               r.stream = true;
               r.independent_continuation = 5;
             },
             "Request::independent cannot be combined with storage, surface, stream, or independent HTTP"},
        Case{"cap 0", check_independent,
             [](Request& r) {
               r.continuation = 1;
               r.independent_continuation = 0;
             },
             "Request::independent max_response_bytes must be between 1 byte and 64 MiB"},
        Case{"cap 64 MiB", check_independent,
             [](Request& r) {
               r.continuation = 1;
               r.independent_continuation = 67108864;
             },
             std::nullopt},
        Case{"independent storage", check_independent,
             [](Request& r) {
               r.storage = "x";
               r.http = HttpLane::independent_with(10);
             },
             "independent scheduling is HTTP-only"}));

TEST(RefusalPlaceholders, ReproduceTheirMessagesThroughTheChecksInCallerOrder) {
  const std::vector<std::string> expected{
      "an idle timeout must be 1 to 3600000 ms",
      "only a WebSocket, event or byte stream takes an idle timeout",
      "a request timeout must be 1 to 3600000 ms",
      "a stream has no timeout",
      "only HTTP takes a timeout",
      "keepalive: only HTTP takes keepalive",
      "keepalive: a stream cannot use keepalive",
      "keepalive: cannot be combined with loramBodyFrom",
      "keepalive: cannot be combined with loramBodyTo",
  };
  for (bool ordered : {true, false}) {
    for (std::uint32_t code = 0; code < expected.size(); ++code) {
      auto r = refusal_placeholder(code, ordered);
      ASSERT_TRUE(r) << code;
      EXPECT_EQ(r->http.independent, !ordered);
      auto message = check_request_timeouts(*r);
      if (!message) message = check_keepalive(*r);
      EXPECT_EQ(message, expected[code]) << code;
    }
    EXPECT_FALSE(refusal_placeholder(9, ordered));
  }
}

TEST(ListenAddress, ReadsAbsoluteUnixPathsOnly) {
  const std::string kSegment = "loramListen: a unix: path names a file, with no . or .. segment";
  struct Row {
    std::string address;
    std::optional<std::string> path;
    std::string message;
  };
  const std::vector<Row> rows{
      {"unix:/tmp/a.sock", "/tmp/a.sock", ""},
      {"unix:/tmp/", std::nullopt, kSegment},
      {"unix:/tmp/../a", std::nullopt, kSegment},
      {"unix:/" + of_size(103), std::nullopt, "loramListen: a unix: path is at most 103 bytes here"},
      {"unix:/" + of_size(102), "/" + of_size(102), ""},
      {"unix:tmp/a", std::nullopt, "loramListen: a unix: path is absolute"},
      {"unix:", std::nullopt, "loramListen: a unix: path is absolute"},
      {std::string("unix:/a\0b", 9), std::nullopt, "loramListen: a unix: path has no NUL byte"},
      {"tcp:1", std::nullopt, "loramListen: an address is unix:<absolute path>, not tcp:1"},
  };
  for (const Row& row : rows) {
    ListenPath got = parse_listen_unix_address(row.address);
    EXPECT_EQ(got.path, row.path) << row.address;
    if (!row.path) {
      EXPECT_EQ(got.message, row.message) << row.address;
    }
  }
}

TEST(PathWithin, ComparesWholeSegments) {
  EXPECT_TRUE(path_within("/a/b", "/a/"));
  EXPECT_TRUE(path_within("/a", "/a"));
  EXPECT_FALSE(path_within("/ab", "/a"));
  EXPECT_TRUE(path_within("/anything", "/"));
  EXPECT_FALSE(path_within("/a", "/a/b"));
}

TEST(PreloadNames, MatchLowerCaseNames) {
  for (const char* ok : {"a", "a-1", "preload-2"})
    EXPECT_EQ(check_preload_name(std::string(ok)), std::nullopt) << ok;
  for (const char* bad : {"", "1a", "A", "a_b", "-a"})
    EXPECT_EQ(check_preload_name(std::string(bad)), "loramPreload must match ^[a-z][a-z0-9-]*$") << bad;
  EXPECT_EQ(check_preload_name(std::nullopt), std::nullopt);
}

TEST(RequestPredicates, ClassifyLanes) {
  Request get = get_request("https://a.example/");
  EXPECT_TRUE(is_plain_http_request(get));
  Request with_body_file = get;
  with_body_file.body_to = "app:/data/x";
  EXPECT_FALSE(is_plain_http_request(with_body_file));
  EXPECT_FALSE(is_plain_http_request(get_request("loram-share-ack:")));
  // The scheme is not the plain-read test's business.
  EXPECT_TRUE(is_plain_http_request(get_request("ftp://x/")));

  Request storage = storage_request("read k");
  EXPECT_TRUE(is_local_host_work(storage));
  EXPECT_FALSE(is_plain_http_request(storage));

  Request cont;
  cont.continuation = 3;
  cont.independent_continuation = 100;
  EXPECT_TRUE(is_independent_continuation(cont));
  cont.local = true;
  EXPECT_FALSE(is_independent_continuation(cont));
  EXPECT_TRUE(is_local_host_work(cont));

  Request post = get_request("https://a.example/x?y=1");
  post.method = "post";
  EXPECT_TRUE(is_unsafe_http_request(post));
  post.method = "OPTIONS";
  EXPECT_FALSE(is_unsafe_http_request(post));
  post.method = "DELETE";
  post.url = "loram-native:";
  EXPECT_FALSE(is_unsafe_http_request(post));
  post.url = "not a url";
  EXPECT_FALSE(is_unsafe_http_request(post));
  post.url = "https://a.example/";
  post.continuation = 1;
  EXPECT_FALSE(is_unsafe_http_request(post));
}

TEST(RequestPredicates, HostWorkMarkersNeedNoOtherWork) {
  Request native = native_call_request("{}");
  EXPECT_TRUE(is_native_request(native));
  EXPECT_TRUE(is_not_http(native));
  native.storage = "s";
  EXPECT_FALSE(is_native_request(native));
  EXPECT_TRUE(is_not_http(native));
  Request activity = activity_request("{}");
  EXPECT_FALSE(is_native_request(activity) || is_auth_request(activity) || is_share_ack_request(activity));
  EXPECT_FALSE(is_not_http(activity));
}

TEST(UrlScheme, FollowsSchemeSyntax) {
  EXPECT_EQ(url_scheme("https://x"), "https");
  EXPECT_EQ(url_scheme("a+b-c.d:x"), "a+b-c.d");
  EXPECT_EQ(url_scheme(":x"), std::nullopt);
  EXPECT_EQ(url_scheme("1a:x"), std::nullopt);
  EXPECT_EQ(url_scheme("a b:x"), std::nullopt);
  EXPECT_EQ(url_scheme("/path"), std::nullopt);
}

}  // namespace
}  // namespace runner
