#include "front/kit/fallbacks.h"

#include <gtest/gtest.h>

#include "front/core/batch_reader.h"

namespace front::kit {
namespace {

using core::BatchValue;

std::string text(const core::ValueMap& m) { return BatchValue(m).canonical_text(); }
BatchValue json(std::string_view s) {
  core::BatchReader r({reinterpret_cast<const std::uint8_t*>(s.data()), s.size()});
  return r.read_value();
}

TEST(PickerFallbacks, RequestObjects) {
  BatchValue none;
  EXPECT_EQ(text(fallbacks::save_file_request({BatchValue("i"), none, BatchValue("n"), BatchValue("t")})),
            R"({"agent":false,"command":"saveFile","id":"i","suggestedName":"n","text":"t"})");
  EXPECT_EQ(text(fallbacks::save_file_request({BatchValue("i"), BatchValue("f"), BatchValue("n")})),
            R"({"agent":false,"command":"saveFile","from":"f","id":"i","suggestedName":"n"})");
  EXPECT_EQ(text(fallbacks::save_file_request({BatchValue("i"), BatchValue("f"), BatchValue("n"), none,
                                               BatchValue("docs")})),
            R"({"agent":false,"command":"saveFile","from":"f","id":"i","startIn":"docs","suggestedName":"n"})");
  EXPECT_EQ(text(fallbacks::save_file_request({BatchValue("i")})), R"({"agent":false,"command":"saveFile"})");
  EXPECT_EQ(text(fallbacks::open_picker_request("showDirectoryPicker",
                                                {BatchValue("i"), BatchValue("s"), BatchValue("m")})),
            R"({"agent":false,"apple.message":"m","command":"showDirectoryPicker","id":"i","startIn":"s"})");
  EXPECT_EQ(text(fallbacks::open_picker_request("showOpenFilePicker", {BatchValue("i"), BatchValue(true)})),
            R"({"agent":false,"command":"showOpenFilePicker","id":"i","multiple":true})");
}

TEST(PickerFallbacks, Outcomes) {
  auto refused = fallbacks::picker_outcome("saveFile", json(R"({"view":7,"refused":true})"));
  EXPECT_EQ(refused.cancel_view, 7u);
  EXPECT_EQ(refused.log, std::vector<std::string>{"saveFile: cancel"});
  auto quiet = fallbacks::picker_outcome("saveFile", json(R"({"view":7,"present":false})"));
  EXPECT_FALSE(quiet.cancel_view);
  EXPECT_TRUE(quiet.log.empty());
  auto present = fallbacks::picker_outcome("showOpenFilePicker", json(R"({"view":3,"present":true})"));
  EXPECT_EQ(present.log, (std::vector<std::string>{"showOpenFilePicker: refused: this build links no document picker",
                                                   "showOpenFilePicker: cancel"}));
  EXPECT_FALSE(fallbacks::picker_outcome("saveFile", json(R"({"refused":true})")).cancel_view);
  EXPECT_EQ(fallbacks::answer_view(R"({"view":12})"), 12u);
  EXPECT_FALSE(fallbacks::answer_view("not json"));
  EXPECT_FALSE(fallbacks::answer_view(R"({"view":"12"})"));
  EXPECT_EQ(fallbacks::no_file_input("f1"), "picker: refused: no file input with id \"f1\"");
}

TEST(ShareFallbacks, Acknowledgement) {
  EXPECT_EQ(fallbacks::share_ack(18446744073709551615ull, "s\"1"),
            R"j({"op":"ack","ticket":18446744073709551615,"status":501,"message":)j"
            R"j("acknowledgeShare: this build links no durable share inbox (KDR 1133.024 D3)","id":"s\"1"})j");
}

}  // namespace
}  // namespace front::kit
