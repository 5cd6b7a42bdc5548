#include "runner/driver/answers.h"

#include <gtest/gtest.h>

namespace runner {
namespace {

js_value::JsonValue json(std::string_view text) {
  auto v = js_value::parse_json_text(text);
  EXPECT_TRUE(v.has_value()) << text;
  return v ? *v : js_value::JsonValue();
}

const std::string kFetchShape =
    "answer fetch needs a status (200\u2013599, excluding redirects), string headers and a text body "
    "of at most 64 KiB";

TEST(FetchResponse, ChecksInOrder) {
  struct Case {
    const char* json;
    std::string message;  // empty: accepted
  };
  const Case cases[] = {
      {R"({"status":300,"body":"","headers":{}})", ""},
      {R"({"status":301,"body":"","headers":{}})", kFetchShape},
      {R"({"status":308,"body":"","headers":{}})", kFetchShape},
      {R"({"status":200,"headers":{}})", kFetchShape},
      {R"({"status":200,"body":3,"headers":{}})", kFetchShape},
      {R"({"status":204,"body":"x","headers":{}})", kFetchShape},
      {R"({"status":200.0,"body":"","headers":{}})", kFetchShape},
      {R"({"status":200,"body":""})", "answer fetch: headers must be an object of strings or [name, value] pairs"},
      {R"({"status":200,"body":"","headers":{},"afterMs":null})", "answer fetch: invalid delay in milliseconds"},
      {R"({"status":200,"body":"","headers":{},"afterMs":-1})", "answer fetch: invalid delay in milliseconds"},
      {R"({"status":200,"body":"","headers":{},"afterMs":4294967296})", "answer fetch: invalid delay in milliseconds"},
      {R"({"status":200,"body":"","headers":{"a b":"x"}})", "answer fetch: invalid header name or value"},
      {R"({"status":200,"body":"","headers":{"a":"\u0100"}})", "answer fetch: invalid header name or value"},
      {R"({"status":200,"body":"","headers":{"a":"x\ny"}})", "answer fetch: invalid header name or value"},
      {R"({"status":200,"body":"","headers":[["a"]]})", "answer fetch: headers must be an object of strings or [name, value] pairs"},
      {R"({"status":200,"body":"","headers":[[1,"x"]]})", "answer fetch: header names must be strings"},
      {R"({"status":200,"body":"","headers":{"a":1}})", "answer fetch: header values must be strings"},
  };
  for (const auto& c : cases) {
    auto r = parse_fetch_response(json(c.json));
    if (c.message.empty())
      EXPECT_TRUE(r.has_value()) << c.json;
    else
      EXPECT_EQ(r.error(), c.message) << c.json;
  }
}

TEST(FetchResponse, HeadersKeepOrderLowerNamesTrimValuesAndWriteBack) {
  auto pairs = parse_fetch_response(json(R"({"status":200,"body":"hi","headers":[["X-A","1"],["x-a"," 2\t"]],"afterMs":5})"));
  ASSERT_TRUE(pairs);
  EXPECT_EQ(pairs->first.headers, (HeaderList{{"x-a", "1"}, {"x-a", "2"}}));
  EXPECT_EQ(compact_json(fetch_response_json(pairs->first, pairs->second)),
            R"({"afterMs":5,"body":"hi","headers":[["x-a","1"],["x-a","2"]],"status":200})");
  auto object = parse_fetch_response(json(R"({"status":200,"body":"","headers":{"B":"2","A":"1"}})"));
  ASSERT_TRUE(object);
  EXPECT_EQ(compact_json(headers_json(object->first.headers)), R"({"a":"1","b":"2"})");
}

TEST(StreamAnswer, ChecksAndMessages) {
  struct Case {
    const char* json;
    std::string message;
  };
  const Case cases[] = {
      {R"({"status":204,"headers":{},"mode":"events"})", "answer stream: buffered status cannot declare a streaming schedule"},
      {R"({"status":200,"headers":{},"body":""})", "answer stream: streaming 2xx schedule takes steps, not inline body or afterMs"},
      {R"({"status":302,"headers":{}})", "answer stream: redirect and 3xx statuses other than 304 are refused"},
      {R"({"status":600,"headers":{}})", "answer stream: status must be 200-299 (except 204, 205) or 204, 205, 304, 400-599"},
      {R"({"status":500,"headers":{}})", "answer stream: buffered reply requires a string body"},
      {R"({"status":204,"headers":{},"body":"x"})", "answer stream: invalid buffered body for status"},
      {R"({"status":500,"headers":{},"body":"x","afterMs":null})", ""},
      {R"({"status":200,"headers":{},"mode":"lines","steps":[]})", "answer stream: mode must be \"events\" or \"bytes\""},
      {R"({"status":200,"headers":{},"mode":"events"})", "answer stream: streaming 2xx fixture requires a steps array"},
      {R"({"status":200,"headers":{},"mode":"events","steps":[]})", ""},
      {R"({"status":200,"headers":{},"mode":"events","steps":[{"kind":"event","data":"a"},{"kind":"event","data":"b","afterMs":0},{"kind":"end","afterMs":5}]})", ""},
      {R"({"status":200,"headers":{},"mode":"events","steps":[{"kind":"event","data":"a","afterMs":5},{"kind":"end","afterMs":3}]})", "answer stream: step afterMs values must be monotonically non-decreasing"},
      {R"({"status":200,"headers":{},"mode":"events","steps":[{"kind":"end"},{"kind":"end","afterMs":9}]})", "answer stream: no step may follow end or fail"},
      {R"({"status":200,"headers":{},"mode":"events","steps":[{"data":"a"}]})", "answer stream: each step requires a kind"},
      {R"({"status":200,"headers":{},"mode":"events","steps":[{"kind":"bytes","base64":"QQ=="}]})", "answer stream: bytes steps require mode \"bytes\" and cannot mix with events"},
      {R"({"status":200,"headers":{},"mode":"bytes","steps":[{"kind":"bytes","base64":"QR=="}]})", "answer stream: invalid base64: non-zero trailing bits"},
      {R"({"status":200,"headers":{},"mode":"events","steps":[{"kind":"event","data":"a","name":3}]})", "answer stream: event name must be a string"},
      {R"({"status":200,"headers":{},"mode":"events","steps":[{"kind":"fail"}]})", "answer stream: fail step requires a string message"},
      {R"({"status":200,"headers":{},"mode":"events","steps":[{"kind":"wait"}]})", "answer stream: step kind must be event, bytes, end, or fail"},
      {R"({"status":200,"headers":{"Content-Type":"TEXT/EVENT-STREAM; charset=utf-8"},"mode":"events","steps":[]})", ""},
      {R"({"status":200,"headers":{"content-type":"text/plain"},"mode":"events","steps":[]})", "answer stream: event schedule requires content-type text/event-stream"},
      {R"({"status":200,"headers":{"content-type":"text/event-stream"},"mode":"bytes","steps":[]})", "answer stream: bytes schedule cannot use content-type text/event-stream"},
  };
  for (const auto& c : cases) {
    auto v = json(c.json);
    auto r = parse_stream_answer(&v);
    if (c.message.empty())
      EXPECT_TRUE(r.has_value()) << c.json << " " << (r ? "" : r.error());
    else
      EXPECT_EQ(r ? std::string("accepted") : r.error(), c.message) << c.json;
  }
}

TEST(StreamAnswer, BytesModeGetsOctetStreamAndReadsBackEqual) {
  auto v = json(R"({"status":200,"headers":{},"mode":"bytes","steps":[{"kind":"bytes","base64":"QUJD","afterMs":2},{"kind":"fail","message":"cut","afterMs":4}]})");
  auto r = parse_stream_answer(&v);
  ASSERT_TRUE(r);
  const auto& s = std::get<StreamAnswer::Streaming>(r->answer);
  EXPECT_EQ(s.headers, (HeaderList{{"content-type", "application/octet-stream"}}));
  auto written = stream_answer_json(*r);
  auto again = parse_stream_answer(&written);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *r);
}

TEST(Base64, StrictDecoding) {
  struct Case {
    const char* text;
    const char* bytes;  // null: refused
    const char* reason;
  };
  const Case cases[] = {
      {"QQ==", "A", nullptr},
      {"", "", nullptr},
      {"QUJD", "ABC", nullptr},
      {"QR==", nullptr, "non-zero trailing bits"},
      {"QQ=A", nullptr, "misplaced padding"},
      {"QQ==QQ==", nullptr, "misplaced padding"},
      {"QQ", nullptr, "length must be a multiple of 4"},
      {"=QQQ", nullptr, "unexpected character"},
      {"Q$==", nullptr, "unexpected character"},
      {"QUI=", "AB", nullptr},
      {"QUJ=", nullptr, "non-zero trailing bits"},
  };
  for (const auto& c : cases) {
    auto r = decode_base64_strict(c.text);
    if (c.bytes) {
      ASSERT_TRUE(r) << c.text;
      EXPECT_EQ(*r, c.bytes);
      EXPECT_EQ(encode_base64(*r), c.text);
    } else {
      EXPECT_EQ(r ? std::string("decoded") : r.error(), c.reason) << c.text;
    }
  }
}

}  // namespace
}  // namespace runner
