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

namespace orvanel::agents {
namespace {

TEST(MeetingUpdates, NotesOutcomes) {
  records::Meeting m;
  m.title = "Meeting 3";
  m.summary_error = "old failure";
  apply_notes_outcome(m, "Meeting 3", NotesOutcome("# Plan\n## Action items\n- [ ] Dana: ship\n- [ ] Unassigned: x"));
  EXPECT_EQ(m.title, "Plan");
  EXPECT_FALSE(m.summary_error);
  EXPECT_EQ(m.participants, (std::vector<std::string>{"Dana"}));

  // A failure keeps the earlier notes; a title the user changed stays.
  apply_notes_outcome(m, "Plan", std::unexpected(std::string("codex: exit 2")));
  EXPECT_EQ(m.summary_error, "codex: exit 2");
  EXPECT_TRUE(m.summary->starts_with("# Plan"));
  m.title = "My own title";
  apply_notes_outcome(m, "Plan", NotesOutcome("# Other"));
  EXPECT_EQ(m.title, "My own title");
  EXPECT_EQ(m.summary, "# Other");
  // Notes without a heading keep the title.
  m.title = "Plan";
  apply_notes_outcome(m, "Plan", NotesOutcome("just text"));
  EXPECT_EQ(m.title, "Plan");
}

}  // namespace
}  // namespace orvanel::agents
