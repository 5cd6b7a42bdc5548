#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>

#include "runner/requests/app_paths.h"
#include "runner/requests/causes.h"
#include "runner/requests/checks.h"
#include "runner/requests/constructors.h"
#include "runner/requests/outcome.h"
#include "runner/requests/sends.h"

namespace runner {
namespace {

TEST(Constructors, FillTheirFieldsAndLeaveTheRestAtDefaults) {
  Request get = get_request("https://x/");
  EXPECT_EQ(get.method, "GET");
  EXPECT_EQ(get.url, "https://x/");
  EXPECT_FALSE(get.http.independent);
  EXPECT_EQ(get.cache, RequestCache::Unset);

  Request native = native_call_request("abc");
  EXPECT_EQ(native.method, "POST");
  EXPECT_EQ(native.http, HttpLane::independent_with(1048576));
  EXPECT_EQ(native.body, "abc");

  Request activity = activity_request("{\"a\":1}");
  ASSERT_EQ(activity.headers.size(), 1u);
  EXPECT_EQ(activity.headers[0].first, "content-type");
  EXPECT_EQ(activity.headers[0].second, "application/json");
  EXPECT_EQ(activity.url, "loram-activity:");
}

TEST(CacheMode, ReadsTheSixNamesCaseSensitively) {
  EXPECT_EQ(read_cache_mode("default"), RequestCache::Default);
  EXPECT_EQ(read_cache_mode("no-cache"), RequestCache::NoCache);
  EXPECT_EQ(read_cache_mode("only-if-cached"), RequestCache::OnlyIfCached);
  EXPECT_EQ(read_cache_mode("No-Cache").error(), "invalid cache mode: No-Cache");
  EXPECT_EQ(read_cache_mode("").error(), "invalid cache mode: ");
}

TEST(OutcomeSummary, WritesOneLinePerVariant) {
  struct Row {
    RequestOutcome outcome;
    std::string line;
  };
  MessageOutcome bytes_message{"\x01\x02", false, 7, std::nullopt, 0};
  MessageOutcome coalesced{"abc", true, 9, std::nullopt, 2};
  MessageOutcome opened{"", true, 0, StreamOpenHead{200}, 0};
  const std::vector<Row> rows{
      {StorageOutcome{"abcd"}, "storage, 4 bytes"},
      {SurfaceOutcome{std::nullopt}, "surface restored"},
      {SurfaceOutcome{std::string("xy")}, "surface captured, 2 bytes"},
      {ResponseOutcome{{}, "hello", 404}, "HTTP 404, 5 bytes"},
      {FetchBodyOutcome{12, 0}, "body read, 12 bytes"},
      {FetchBodyOutcome{std::nullopt, 206}, "HTTP 206, streaming"},
      {opened, "stream open, HTTP 200"},
      {MessageOutcome{"hé", true, 99, std::nullopt, 0}, "message, 3 bytes"},
      {bytes_message, "message, 7 bytes"},
      {coalesced, "message, 9 bytes, 2 coalesced"},
      {MessagesOutcome{{bytes_message, coalesced}}, "2 messages, 16 bytes"},
      {ClosedOutcome{1000, "bye", true}, "socket closed (1000: bye)"},
      {ClosedOutcome{1000, "", true}, "socket closed (1000)"},
      {FailedOutcome{RequestFailureKind::Timeout, "x"}, "timeout: x"},
      {FailedOutcome{RequestFailureKind::NotFound, "gone"}, "notfound: gone"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(outcome_summary(row.outcome), row.line);
}

TEST(OutcomeSummary, CutsLongFailuresAtTwoHundredCharacters) {
  std::string exact;
  for (int i = 0; i < 200; ++i)
    exact += "é";
  EXPECT_EQ(outcome_summary(FailedOutcome{RequestFailureKind::Network, exact}), "network: " + exact);
  EXPECT_EQ(outcome_summary(FailedOutcome{RequestFailureKind::Network, exact + "z"}), "network: " + exact + "\u2026");
}

TEST(OutcomeSummary, JsonErrorResponse) {
  RequestOutcome o = json_error_response("x");
  const auto& r = std::get<ResponseOutcome>(o);
  EXPECT_EQ(r.status, 500);
  ASSERT_EQ(r.headers.size(), 1u);
  EXPECT_EQ(r.headers[0].second, "application/json");
  EXPECT_EQ(r.body, "{\"error\":\"x\"}");
  EXPECT_EQ(outcome_summary(o), "HTTP 500, 13 bytes");
  EXPECT_EQ(std::get<ResponseOutcome>(json_error_response("a\"b")).body, "{\"error\":\"a\\\"b\"}");
}

TEST(CompletionSlots, AnswerEachWaiterExactlyOnce) {
  int calls = 0;
  std::string last;
  auto waiter = [&](RequestOutcome o) {
    ++calls;
    last = outcome_summary(o);
  };
  {
    CompletionSlot slot = CompletionSlot::once(waiter);
    fire_once_callback(slot, StorageOutcome{"ab"});
    EXPECT_EQ(slot.mode(), CompletionSlot::Mode::Spent);
    fire_once_callback(slot, StorageOutcome{"abc"});  // spent: dropped
    end_unanswered(slot);
  }
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(last, "storage, 2 bytes");

  calls = 0;
  { CompletionSlot slot = CompletionSlot::repeatable(waiter); }  // released unfired
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(last, "aborted: the owner ended without a reply");

  calls = 0;
  {
    CompletionSlot a = CompletionSlot::once(waiter);
    CompletionSlot b = std::move(a);  // the waiter moves, it is not answered twice
  }
  EXPECT_EQ(calls, 1);
}

TEST(Causes, AdmitWithinFiveSecondsOfTheInput) {
  Cause cause;
  Cause heard = hear(cause, 2, 1000);
  EXPECT_TRUE(admits(heard, 2, false, 5999.9));
  EXPECT_FALSE(admits(heard, 2, false, 6000));
  EXPECT_FALSE(admits(heard, 2, false, 999));  // the clock went backwards
  EXPECT_FALSE(admits(heard, 0, false, 1000));
  EXPECT_FALSE(admits(cause, 2, false, 1000));

  Cause kinds4 = hear(cause, 4, 1000);
  EXPECT_FALSE(admits(kinds4, 2, false, 1000));
  EXPECT_TRUE(admits(kinds4, 6, true, 1000));

  Cause timeless = cause;
  timeless.input = Evidence{2, std::nullopt};
  EXPECT_TRUE(admits(timeless, 2, false, 1e12));
  timeless.causes.bits = 0x02;
  EXPECT_FALSE(admits(timeless, 2, false, 0));
  timeless.causes.bits = 0x01;
  EXPECT_TRUE(admits(timeless, 2, false, 0));
}

TEST(Causes, BrokenPreconditionsAreInternalFaults) {
  Cause cause;
  EXPECT_THROW(hear(cause, 1, 0), base::InternalFault);
  EXPECT_THROW(hear(cause, 2, std::numeric_limits<double>::infinity()), base::InternalFault);
  EXPECT_THROW(hear(hear(cause, 2, 0), 2, 1), base::InternalFault);
  cause.causes.bits = 0x80;
  EXPECT_THROW(hear(cause, 2, 0), base::InternalFault);
}

TEST(Causes, RenderInTheDebugForm) {
  Cause cause;
  cause.origin = CauseOrigin::Tool;
  cause.id = 7;
  cause.causes.bits = 1;
  EXPECT_EQ(debug_text(cause),
            "Cause { origin: Tool, id: 7, causes: Causes(1), call: false, background_action: false, owner: 0, "
            "data: false, input: None, independent: false }");
  cause = hear(cause, 2, 1500);
  EXPECT_EQ(debug_text(cause),
            "Cause { origin: Tool, id: 7, causes: Causes(1), call: false, background_action: false, owner: 0, "
            "data: false, input: Some(Evidence { kinds: 2, at_ms: Some(1500.0) }), independent: false }");
}

TEST(AppPaths, SurfaceFiles) {
  EXPECT_EQ(check_surface_file_path("app:/data/shot.png"), std::nullopt);
  EXPECT_EQ(check_surface_file_path("app:/tmp/a/b.png"), std::nullopt);
  for (const char* bad : {"app:/data", "app:/data/", "app:/docs/x", "app:/data/./x", "app:/data/../x",
                          "app:/data//x", "/data/x", "app:/"})
    EXPECT_EQ(check_surface_file_path(bad), std::string(bad) + " is not an app:/ file") << bad;
  std::string long_path = "app:/data/" + std::string(4087, 'a');
  EXPECT_EQ(long_path.size(), 4097u);
  EXPECT_EQ(check_surface_file_path(long_path), "the path is longer than 4096 bytes");
  EXPECT_EQ(check_surface_file_path("x" + std::string(4096, '/')), "the path is longer than 4096 bytes");
  EXPECT_EQ(check_surface_file_path(long_path.substr(0, 4096)), std::nullopt);
}

TEST(AppPaths, Segments) {
  EXPECT_EQ(app_path_segments("a/b"), (std::vector<std::string>{"a", "b"}));
  for (const char* bad : {"a//b", "/a", "a/", "", "a/../b", ".", ".LORAM-STAGING/x", ".loram-staging"})
    EXPECT_EQ(app_path_segments(bad), std::nullopt) << bad;
  EXPECT_EQ(app_path_segments("a/.loram-staging"), (std::vector<std::string>{"a", ".loram-staging"}));
  EXPECT_EQ(app_path_segments(std::string("a\0b", 3)), std::nullopt);
}

TEST(AppPaths, GrantLineScope) {
  std::vector<std::string> app{"surface.read app:/data/a", "net.fetch https://x.example"};
  EXPECT_EQ(scope_lines(std::nullopt, app), app);
  auto own = scope_lines(std::string("  surface.read app:/data/a\r\n\n"), app);
  EXPECT_EQ(own, (std::vector<std::string>{"surface.read app:/data/a"}));
  EXPECT_FALSE(lines_exceed(own, app));
  EXPECT_TRUE(lines_exceed({"x"}, {}));
  EXPECT_FALSE(lines_exceed({}, {}));
  EXPECT_TRUE(has_line(app, "net.fetch https://x.example"));
  EXPECT_FALSE(has_line(app, "net.fetch"));
}

TEST(AppUrls, NameFilesInTheWritableRoots) {
  for (const char* ok : {"app:/data/notes.json", "app:/cache/a/b", "app:/tmp/x"})
    EXPECT_TRUE(is_valid_app_url(ok)) << ok;
  for (const char* bad : {"app:/data/", "app:/data", "app:/docs/x", "app:/data//x", "app:/data/../x",
                          "app:/data/.loram-staging/x", "app://etc/passwd"})
    EXPECT_FALSE(is_valid_app_url(bad)) << bad;
  EXPECT_FALSE(is_valid_app_url("app:/data/" + std::string(4087, 'a')));
}

class BodyFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    namespace fs = std::filesystem;
    top_ = fs::temp_directory_path() / ("orvanel-body-files-" + std::to_string(::getpid()));
    fs::remove_all(top_);
    fs::create_directories(top_ / "data" / "in");
    fs::create_directories(top_ / "cache");
    fs::create_directories(top_ / "tmp");
    fs::create_directories(top_ / "outside");
    std::ofstream(top_ / "outside" / "secret") << "s";
    fs::create_directory_symlink(top_ / "outside", top_ / "data" / "escape");
    fs::create_symlink(top_ / "outside" / "secret", top_ / "data" / "link");
    fs::create_directory_symlink(top_ / "data" / "in", top_ / "data" / "inner");
    folders_ = {top_ / "tmp", top_ / "cache", top_ / "data"};
  }
  void TearDown() override { std::filesystem::remove_all(top_); }

  std::filesystem::path top_;
  AppFolders folders_;
};

TEST_F(BodyFiles, ResolveOnlyUnderTheirRootFolder) {
  auto inside = resolve_app_file("app:/data/in/file.bin", folders_);
  ASSERT_TRUE(inside) << inside.error();
  EXPECT_EQ(*inside, std::filesystem::canonical(top_ / "data") / "in" / "file.bin");
  // A link that stays inside the root is followed.
  auto via_inner = resolve_app_file("app:/data/inner/f", folders_);
  ASSERT_TRUE(via_inner);
  EXPECT_EQ(*via_inner, std::filesystem::canonical(top_ / "data") / "in" / "f");

  for (const char* bad : {"app:/data/escape/secret", "app:/data/link", "app:/data/../outside/secret",
                          "app://etc/passwd", "app:/data//etc/passwd", "/etc/passwd"}) {
    auto got = resolve_app_file(bad, folders_);
    ASSERT_FALSE(got) << bad;
    EXPECT_EQ(got.error(), std::string(bad) + " is not an app:/ file");
  }
  AppFolders relative{"tmp", "cache", "data"};
  EXPECT_FALSE(resolve_app_file("app:/data/x", relative));
}

TEST(Base64, EncodesAndDecodesLeniently) {
  EXPECT_EQ(base64_encode(""), "");
  EXPECT_EQ(base64_encode("f"), "Zg==");
  EXPECT_EQ(base64_encode("fo"), "Zm8=");
  EXPECT_EQ(base64_encode("foo"), "Zm9v");
  EXPECT_EQ(base64_encode("foobar"), "Zm9vYmFy");
  EXPECT_EQ(base64_encode(std::string("\xff\xfe\x00", 3)), "//4A");
  for (const char* text : {"Zm8", "Zm8=", "Zm8=="})
    EXPECT_EQ(base64_decode(text), "fo") << text;
  EXPECT_EQ(base64_decode("Zm 8="), std::nullopt);
  EXPECT_EQ(base64_decode("Z=m8"), std::nullopt);
  EXPECT_EQ(base64_decode("//4A"), std::string("\xff\xfe\x00", 3));
}

TEST(ShortcutCodes, RefuseSingleSideModifiers) {
  const std::string kRefused = "the single-side modifier codes are `MetaRight` and `AltRight`, each used alone on macOS";
  EXPECT_EQ(check_shortcut_code("AltRight"), true);
  EXPECT_EQ(check_shortcut_code("MetaRight"), true);
  EXPECT_EQ(check_shortcut_code("Alt+KeyK"), false);
  EXPECT_EQ(check_shortcut_code("KeyL"), false);
  EXPECT_EQ(check_shortcut_code("ArrowRight"), false);
  for (const char* bad : {"ShiftLeft", "Control+AltRight", "MetaRight+KeyK", "LeftControl+KeyA"})
    EXPECT_EQ(check_shortcut_code(bad), std::unexpected(kRefused)) << bad;
}

TEST(Sends, StripFragments) {
  EXPECT_EQ(strip_fragment("notes#2"), "notes");
  EXPECT_EQ(strip_fragment("#x"), "");
  EXPECT_EQ(strip_fragment("notes"), "notes");
}

TEST(Sends, TagPostedMessagesWithTheirOrigin) {
  std::vector<QueuedCall> calls;
  calls.push_back({"postMessage", {plan::text_value("hello"), plan::Value::number(1)}});
  calls.push_back({"postMessage", {plan::text_value("one")}});
  calls.push_back({"postMessage", {plan::Value::number(1), plan::Value::number(2)}});
  calls.push_back({"send", {plan::text_value("x"), plan::Value::number(2)}});
  tag_post_messages(2, kOriginTool | kOriginAction, calls);
  EXPECT_EQ(calls[0].arguments[0].as_text(), "\x01origin:tool,action\x01hello");
  EXPECT_EQ(calls[1].arguments[0].as_text(), "one");
  EXPECT_TRUE(calls[2].arguments[0].is_number());
  EXPECT_EQ(calls[3].arguments[0].as_text(), "x");

  std::vector<QueuedCall> untouched{{"postMessage", {plan::text_value("a"), plan::Value::number(1)}}};
  tag_post_messages(kNoOriginKind, kOriginDevice, untouched);
  EXPECT_EQ(untouched[0].arguments[0].as_text(), "a");
  tag_post_messages(0, kOriginDevice | kOriginWake, untouched);
  EXPECT_EQ(untouched[0].arguments[0].as_text(), "\x01origin:device,wake\x01" "a");
}

TEST(Sends, RefuseNonFiniteArguments) {
  const double nan = std::nan("");
  std::vector<plan::Value> args{plan::Value::number(1), plan::text_value("a"),
                                plan::list_value({plan::Value::number(1), plan::Value::number(nan)}),
                                plan::Value::number(INFINITY)};
  auto error = check_send_arguments("save#1", args);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->name, "save#1");
  EXPECT_EQ(error->message, "argument 3 contains a non-finite number");
  std::vector<plan::Value> nested{plan::some_value(plan::record_value({plan::Value::number(-INFINITY)}))};
  EXPECT_EQ(check_send_arguments("s", nested)->message, "argument 1 contains a non-finite number");
  EXPECT_FALSE(check_send_arguments("s", std::vector<plan::Value>{plan::Value::number(0)}));
}

TEST(UrlText, PercentEncodesComponents) {
  EXPECT_EQ(percent_encode_component("a b/c"), "a%20b%2Fc");
  EXPECT_EQ(percent_encode_component("é"), "%C3%A9");
  EXPECT_EQ(percent_encode_component("-._~"), "-._~");
  EXPECT_EQ(percent_encode_component("?&=#%+"), "%3F%26%3D%23%25%2B");
}

TEST(UrlText, NamedValueText) {
  std::vector<std::string> names{"a", "b", "c", "a", "d"};
  std::vector<plan::Value> values{plan::Value::number(0.5), plan::Value::boolean(true), plan::Value::none(),
                                  plan::Value::number(2)};
  EXPECT_EQ(named_value_text(names, values, "a"), "0.5");
  EXPECT_EQ(named_value_text(names, values, "b"), "true");
  EXPECT_EQ(named_value_text(names, values, "c"), std::nullopt);
  EXPECT_EQ(named_value_text(names, values, "d"), std::nullopt);  // no value at that index
  EXPECT_EQ(named_value_text(names, values, "z"), std::nullopt);
  std::vector<plan::Value> numbers{plan::Value::number(1e21), plan::Value::number(std::nan(""))};
  EXPECT_EQ(named_value_text(names, numbers, "a"), "1e+21");
  EXPECT_EQ(named_value_text(names, numbers, "b"), "NaN");
}

}  // namespace
}  // namespace runner
