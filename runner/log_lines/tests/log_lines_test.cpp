#include "runner/log_lines/log_lines.h"

#include <gtest/gtest.h>

#include <cmath>

#include "runner/requests/constructors.h"

namespace runner {
namespace {

std::string number(double v) {
  std::string out;
  write_number_piece(v, out);
  return out;
}

TEST(LogNumbers, FollowTheLogNumberRule) {
  EXPECT_EQ(number(std::nan("")), "null");
  EXPECT_EQ(number(INFINITY), "null");
  EXPECT_EQ(number(12), "12");
  EXPECT_EQ(number(-0.0), "0");
  EXPECT_EQ(number(-3), "-3");
  EXPECT_EQ(number(1500.25), "1500.25");
  EXPECT_EQ(number(1e15), "1000000000000000");
  EXPECT_EQ(number(0.1), "0.1");
  EXPECT_EQ(number(999999999999999.5), "999999999999999.5");
  EXPECT_EQ(number(1e21), "1000000000000000000000");
}

TEST(LogLines, FillTheirTemplates) {
  EXPECT_EQ(boot_line(false, 12, 3), "boot: 12 nodes, epoch 3");
  EXPECT_EQ(boot_line(true, 12, 3), "boot (carried): 12 nodes, epoch 3");
  EXPECT_EQ(forgot_send_line(1, "save"), "forgot 1 waiting send (save)");
  EXPECT_EQ(forgot_send_line(2, "save"), "forgot 2 waiting sends (save)");
  EXPECT_EQ(send_failed_line("save", "refused"), "send save failed: refused; it ends unsent");
  EXPECT_EQ(keep_request_line(4, "feed"), "keep request 4 (feed): the same request for newer arguments");
  EXPECT_EQ(query_line("feed", "page 2"), "query feed: page 2");
  EXPECT_EQ(forget_request_line(4, "feed"), "forget request 4 (feed)");
  EXPECT_EQ(reply_dropped_line(9, "HTTP 200, 3 bytes"), "reply 9 dropped: no such request in flight [HTTP 200, 3 bytes]");
  EXPECT_EQ(one_more_request_line("feed"), "feed: the reply asks for one more request");
  EXPECT_EQ(changed_request_line("page", 4, "feed"), "changed page: request 4 (feed) lands first, then it is asked again");
  EXPECT_EQ(kept_answer_differs_line("feed"),
            "feed answered differently from its kept answer: the first frame showed the last session's value until "
            "its source answered");
}

TEST(RequestDescriptions, PickTheFirstFormThatApplies) {
  Request cont;
  cont.continuation = 77;
  EXPECT_EQ(request_description(1, "feed", cont), "continuation 1 (feed): executor token 77");
  EXPECT_EQ(request_description(2, "prefs", storage_request("get k")), "storage 2 (prefs)");

  Request process = get_request("loram-process:");
  process.method = "POST";
  EXPECT_EQ(request_description(3, "run", process), "process 3 (run): process");
  process.body = R"({"kind":"exec","program":"git"})";
  EXPECT_EQ(request_description(3, "run", process, 2), "process 3 (run): exec git (origin tool)");

  EXPECT_EQ(request_description(5, "feed", get_request("https://api.example.com/v1/items")),
            "request 5 (feed): GET https://api.example.com/v1/items");
}

TEST(RequestDescriptions, NeverShowCredentialsOrQueries) {
  struct Row {
    const char* url;
    const char* shown;
  };
  const Row rows[] = {
      {"https://user:secret@api.example.com:8443/v1?token=abc#frag", "https://api.example.com:8443/v1"},
      {"https://api.example.com?key=1", "https://api.example.com"},
      {"https://a@b@api.example.com/x", "https://api.example.com/x"},
      {"/relative/path?session=1", "/relative/path"},
      {"loram-native:", "loram-native:"},
      {"mailto:x@example.com?subject=s", "mailto:x@example.com"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(url_for_log(row.url), row.shown) << row.url;
    Request r = get_request(row.url);
    EXPECT_EQ(request_description(1, "n", r), std::string("request 1 (n): GET ") + row.shown);
  }
}

TEST(ReplyLines, AddTimingSuffixes) {
  RequestOutcome ok = ResponseOutcome{{}, "abc", 200};
  EXPECT_EQ(reply_outcome_line(ok, std::nullopt), "HTTP 200, 3 bytes");
  EXPECT_EQ(reply_outcome_line(ok, ReplyTiming{12, 0, false}), "HTTP 200, 3 bytes; wall 12 ms");
  EXPECT_EQ(reply_outcome_line(ok, ReplyTiming{12, 3, true}), "HTTP 200, 3 bytes; HTTP cache; wall 12 ms; delivery wait 3 ms");
}

}  // namespace
}  // namespace runner
