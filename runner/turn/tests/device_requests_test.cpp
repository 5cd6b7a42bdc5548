#include "runner/turn/device_requests.h"

#include <set>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "runner/json_text/value_json.h"

namespace runner {
namespace {

struct Host : DeviceAnswerHost {
  std::set<std::uint64_t> listed, live;
  std::vector<std::string> calls;
  bool pick_linked = true;
  bool reply_ticket_listed(std::uint64_t t) override { return listed.contains(t); }
  bool is_request_live(std::uint64_t t) override { return live.contains(t); }
  bool accepts_control_value(std::string_view cap, std::string_view text) override {
    return cap == "date" && text.size() == 10;
  }
  std::size_t typed_items(std::string_view text) override { return split_typed_lines(text).size(); }
  std::optional<std::optional<std::string>> pick(bool, std::uint32_t, std::string_view text) override {
    if (!pick_linked) return std::nullopt;
    if (text == "bad") return std::optional<std::string>("no such file");
    return std::optional<std::string>{};
  }
  std::optional<std::optional<std::string>> open_auth_session(std::uint64_t, std::string_view) override {
    return std::optional<std::string>{};
  }
  std::optional<std::optional<std::string>> module_typed_answer(std::uint64_t t, std::string_view) override {
    if (t == 40) return std::optional<std::string>("the module wants a number");
    return std::nullopt;
  }
  void finish_auth_session(std::uint64_t t, std::uint16_t status, std::string_view text) override {
    calls.push_back(fmt::format("auth {} {} {}", t, status, text));
  }
  void module_answered(std::uint64_t t, const DeviceAnswer& a) override {
    calls.push_back(fmt::format("module {} {}", t, a.text));
  }
  void device_answered(std::uint64_t t, const DeviceAnswer&) override { calls.push_back(fmt::format("device {}", t)); }
};

struct DeviceRequests : ::testing::Test {
  std::unique_ptr<Runtime> rt = std::move(*create_runtime(RunnerSetup{}, nullptr));
  Host host;
  // The record's held device requests.
  std::vector<HeldDeviceRequest>& held = rt->runner->shares.device_requests;
  void TearDown() override { drop_runtime(std::move(rt)); }
  void hold(std::string cap, std::uint64_t ticket, std::vector<std::string> choices = {}, std::string request = "{}") {
    HeldDeviceRequest r;
    r.capability = std::move(cap);
    r.ticket = ticket;
    r.choices = std::move(choices);
    r.request = std::move(request);
    held.push_back(std::move(r));
  }
  std::string answer(std::optional<std::string_view> op, std::string_view record) {
    return answer_device_request(*rt, host, op, record, std::nullopt, AutomationStart{true}).text;
  }
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < rt->runner->logs.timed.size(); ++i) out.push_back(rt->runner->logs.timed.line(i));
    return out;
  }
};

TEST_F(DeviceRequests, TicketsMustBePositiveWholeNumbers) {
  hold("date", 1);
  hold("date", 4294967295);
  for (std::string_view bad : {R"({"ticket":0})", R"({"ticket":-3})", R"({"ticket":2.5})", R"({"ticket":4294967296})",
                               R"({"ticket":"1"})", R"({})"})
    EXPECT_EQ(answer("type", bad), R"({"error":"ticket must be a positive whole number"})") << bad;
  EXPECT_EQ(answer(std::nullopt, R"({"ticket":1})"), R"({"error":"type @1 needs a value"})");
  EXPECT_EQ(answer("tap", R"({"ticket":4294967295})"), R"({"error":"tap @4294967295 needs a choice"})");
}

TEST_F(DeviceRequests, AnswersCheckedByCapability) {
  struct Case {
    std::string cap;
    std::optional<std::string_view> op;
    std::string record;
    std::string want;  // an error message, or the log line's answer text
  };
  std::vector<Case> cases{
      {"date", "tap", R"({"ticket":5,"choice":"later"})", "@5 (date): tap takes cancel | clear, not later"},
      {"date", "type", R"({"ticket":5,"text":""})", "@5 (date): type a value such as 2026-10-23, or tap clear or cancel"},
      {"time", "type", R"({"ticket":5,"text":"9"})", "@5 (time): type a value such as 09:30, or tap clear or cancel"},
      {"date", "type", R"({"ticket":5,"text":"  2026-10-23 "})", "answered: a value"},
      {"date", "tap", R"({"ticket":5,"choice":"clear"})", "answered: clear"},
      {"open-file", "type", R"({"ticket":5,"text":"/a\n/b"})", "@5 (open-file): one path, not 2"},
      {"open-file", "type", R"({"ticket":5,"text":"/a\nb"})", "@5 (open-file): type an absolute path"},
      {"open-file", "type", R"({"ticket":5,"text":"/a"})", "answered: 1 item"},
      {"export", "type", R"({"ticket":5,"text":"/tmp/"})", "@5 (export): type an absolute file path to save to"},
      {"pick", "type", R"({"ticket":5,"text":"bad"})", "@5 (pick): no such file"},
      {"pick", "type", R"({"ticket":5,"text":"/a\n/b"})", "answered: 2 items"},
      {"gyro", "type", R"({"ticket":5,"text":"x"})", "@5 (gyro): answered by tap, not type"},
      {"gyro", "tap", R"({"ticket":5,"choice":"cancel"})", "cancelled"},
  };
  for (const Case& c : cases) {
    held.clear();
    hold(c.cap, 5, {"clear"});
    std::string reply = answer(c.op, c.record);
    if (reply.starts_with(R"({"error")")) {
      EXPECT_EQ(reply, json_error_reply(c.want)) << c.cap << " " << c.record;
      EXPECT_EQ(held.size(), 1u);  // a refused answer leaves the request held
    } else {
      EXPECT_EQ(lines().back(), fmt::format("t=0 device {} 5 {}", c.cap, c.want)) << c.cap << " " << c.record;
      EXPECT_TRUE(held.empty());
    }
  }
  hold("open-file", 6, {}, R"({"multiple":true})");
  answer("type", R"({"ticket":6,"text":"/a\n/b"})");
  EXPECT_EQ(lines().back(), "t=0 device open-file 6 answered: 2 items");
  hold("thing", 40);
  EXPECT_EQ(answer("type", R"({"ticket":40,"text":"x"})"), R"({"error":"the module wants a number"})");
  host.pick_linked = false;
  hold("pick", 7);
  EXPECT_EQ(answer("type", R"({"ticket":7,"text":"/a"})"),
            R"({"error":"@7 (pick): the file picker is not linked into this artifact"})");
}

TEST_F(DeviceRequests, RepliesAndHandOn) {
  hold("pick", 7);
  held.back().has_node = true;
  held.back().node = 12;
  EXPECT_EQ(answer("type", R"({"ticket":7,"text":"/secret/path"})"),
            R"({"ticket":7,"capability":"pick","node":12,"answered":"value","delivery":"substituted"})");
  hold("export", 8, {}, R"({"name":"a.pdf"})");
  EXPECT_EQ(answer("type", R"({"ticket":8,"text":"/tmp/a.pdf"})"),
            R"({"ticket":8,"capability":"export","request":{"name":"a.pdf"},"answered":"value","delivery":"substituted"})");
  hold("auth", 9);
  EXPECT_EQ(answer("tap", R"({"ticket":9,"choice":"cancel"})"),
            R"({"ticket":9,"capability":"auth","answered":"cancel","delivery":"substituted"})");
  EXPECT_EQ(host.calls.back(), "device 9");
  EXPECT_EQ(host.calls[host.calls.size() - 3], "auth 9 499 cancelled");
}

TEST_F(DeviceRequests, ANormalStartTakesNoAnswerOnAPersonsBehalf) {
  hold("date", 5);
  auto reply = answer_device_request(*rt, host, "tap", R"({"ticket":5,"choice":"cancel"})", std::nullopt,
                                     AutomationStart{false});
  EXPECT_EQ(reply.text, json_error_reply(kDeviceAnswersNeedAutomation));
  EXPECT_EQ(held.size(), 1u);
  EXPECT_TRUE(host.calls.empty());
}

TEST_F(DeviceRequests, NetworkTicketsAndRetiredSessions) {
  host.live.insert(3);
  EXPECT_EQ(answer("type", R"({"ticket":3,"text":"x"})"),
            R"({"error":"@3 is a network request; only a held device request is answered"})");
  hold("auth", 11);
  held.back().tied = true;
  host.listed.insert(11);
  EXPECT_EQ(answer("type", R"({"ticket":12,"text":"x"})"), R"({"error":"not pending: @12"})");
  EXPECT_TRUE(held.empty());
  EXPECT_EQ(lines(), std::vector<std::string>{"t=0 device auth 11 retired"});
}

}  // namespace
}  // namespace runner
