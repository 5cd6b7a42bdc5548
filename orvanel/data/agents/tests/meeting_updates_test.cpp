// Titles from notes and owners added to the participants.

#include <gtest/gtest.h>

#include "orvanel/data/agents/meeting_updates.h"

namespace orvanel::agents {
namespace {

TEST(MeetingUpdates, TitleFromNotes) {
  const std::string a100(100, 'a'), a80(80, 'a'), a79(79, 'a');
  struct Case {
    std::string notes;
    std::optional<std::string> want;
  } cases[] = {
      {"Intro\n# \u201CWeekly sync.\u201D\nbody", "Weekly sync"},
      {"# **Launch plan!**", "Launch plan"},
      {"## Sub\n#Tag\n # indented", std::nullopt},
      {"# .!?.", std::nullopt},
      {"# ", std::nullopt},
      {"# Title\r\n", "Title"},
      {"# " + a100, a80 + "\u2026"},
      {"# " + a80, a80},
      {"# " + a79 + " more words", a79 + "\u2026"},
      {"# `code` title", "code` title"},
      {"no heading", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(title_from_notes(c.notes), c.want) << c.notes;
}

TEST(MeetingUpdates, OwnersBecomeParticipants) {
  records::Meeting m;
  m.summary = "## Action items\n- [ ] Dana: send notes\n- [ ]  Dana : again\n- [ ] Me: mine\n"
              "- [x] Unassigned: nobody\n- [ ] dana: lower case\n- [ ] no owner here\n";
  add_owners_to_participants(m);
  ASSERT_TRUE(m.participants);
  EXPECT_EQ(*m.participants, (std::vector<std::string>{"Dana", "dana"}));

  records::Meeting none;
  add_owners_to_participants(none);
  EXPECT_FALSE(none.participants);
}

}  // namespace
}  // namespace orvanel::agents
