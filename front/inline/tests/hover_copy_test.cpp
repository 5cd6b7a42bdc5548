#include "front/inline/hover_copy.h"

#include <gtest/gtest.h>

#include <set>

namespace front::inline_text {
namespace {

struct Log {
  std::vector<std::pair<std::uint32_t, bool>> calls;
  std::set<std::uint32_t> disabled;
  std::function<void(std::uint32_t, bool)> extra;
};

InlineHover tracker(Log& log) {
  return InlineHover({[&log](std::uint32_t id) { return !log.disabled.contains(id); },
                      [](std::uint32_t) { return true; },
                      [&log](std::uint32_t id, bool entered) {
                        log.calls.emplace_back(id, entered);
                        if (log.extra) log.extra(id, entered);
                      }});
}

using Calls = std::vector<std::pair<std::uint32_t, bool>>;

TEST(InlineHover, EnterLeaveAndStaying) {
  Log log;
  InlineHover h = tracker(log);
  h.hover(5);
  h.hover(7);
  h.hover(7);
  h.hover(std::nullopt);
  EXPECT_EQ(log.calls, (Calls{{5, true}, {5, false}, {7, true}, {7, false}}));
  EXPECT_FALSE(h.hovered().has_value());

  log.calls.clear();
  log.disabled = {9};
  h.hover(5);
  h.hover(9);  // disabled: the previous hover ends, nothing enters
  EXPECT_EQ(log.calls, (Calls{{5, true}, {5, false}}));
  EXPECT_FALSE(h.hovered().has_value());
}

TEST(InlineHover, AChangeDuringTheLeaveCancelsTheEnter) {
  Log log;
  InlineHover h = tracker(log);
  h.hover(5);
  bool once = true;
  log.extra = [&](std::uint32_t id, bool entered) {
    if (id == 5 && !entered && once) {
      once = false;
      h.hover(std::nullopt);
    }
  };
  h.hover(7);
  EXPECT_EQ(log.calls, (Calls{{5, true}, {5, false}}));
  EXPECT_FALSE(h.hovered().has_value());
}

TEST(CopiedText, BoxesAtomsAndInsertedCharacters) {
  // "ab" + box placeholder + "cd"
  std::vector<CopyRun> runs{{u"ab"}, {u"\uFFFC", true}, {u"cd"}};
  std::vector<CopyInline> labelled{{false, false, std::nullopt}, {true, true, u"chart"}};
  EXPECT_EQ(copied_text(u"ab\uFFFCcd", 0, runs, {}, labelled), u"abchartcd");
  EXPECT_EQ(copied_text(u"\uFFFCc", 2, runs, {}, labelled), u"chartc");
  EXPECT_EQ(copied_text(u"ab\uFFFCcd", 0, runs, {}, {{true, true, std::nullopt}}), u"abcd");
  EXPECT_EQ(copied_text(u"ab\uFFFCcd", 0, runs, {}, {{true, false, u"hidden"}}), u"abcd");
  EXPECT_EQ(copied_text(u"ab\uFFFCcd", 0, runs, {}, {}), u"abcd");  // no inline left

  // An atom icon takes the character before it and the two after its place.
  std::vector<CopyRun> atom{{u"x "}, {u"\uFFFC\u200B", true, true}, {u"yz"}};
  EXPECT_EQ(copied_text(u"x \uFFFC\u200Byz", 0, atom, {}, {}), u"xyz");
  EXPECT_EQ(copied_text(u"\uFFFC\u200Byz", 2, atom, {}, {}), u"yz");

  // Inserted characters are dropped; without boxes or insertions the copy is
  // unchanged.
  std::vector<CopyRun> plain{{u"hello-world"}};
  EXPECT_EQ(copied_text(u"llo-wo", 2, plain, {5}, {}), u"llowo");
  EXPECT_EQ(copied_text(u"llo-wo", 2, plain, {1, 8}, {}), u"llo-wo");
  EXPECT_EQ(copied_text(u"h\U0001F600", 0, {{u"h\U0001F600"}}, {}, {}), u"h\U0001F600");
}

}  // namespace
}  // namespace front::inline_text
