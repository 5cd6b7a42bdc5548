#include "orvanel/data/notes/notes_document.h"

#include <gtest/gtest.h>

#include <cmath>

#include "orvanel/data/testing/notes_fixture.h"

namespace orvanel::notes {
namespace {

using testing::line;
using testing::meeting;
using testing::numbered_id;

TEST(NotesDocument, EmptyMeetingHasOnlyATitleChunk) {
  NotesDocument doc(meeting(numbered_id(1), "", 0));
  ASSERT_EQ(doc.chunks.size(), 1u);
  EXPECT_EQ(doc.chunks[0].field, ChunkField::title);
  EXPECT_EQ(doc.chunks[0].length, 0u);
  EXPECT_TRUE(doc.people.empty());
  EXPECT_EQ(doc.preview, ". ");
}

TEST(NotesDocument, PeopleNotesAndTranscriptChunks) {
  records::Meeting m = meeting(numbered_id(1), "Sync", 0);
  m.participants = std::vector<std::string>{"Bob", "anna", "Bob"};
  m.lines = {line(std::string(150, 'a'), "Anna"), line(std::string(150, 'b')),
             line(std::string(150, 'c')), line(std::string(10, 'd'))};
  m.summary = "  ## Agenda\n- [x] Send the box\n* Budget**\n\n- [ ] Ana: call back\r\nplain";
  NotesDocument doc(m);
  EXPECT_EQ(doc.people, (std::vector<std::string>{"Anna", "Bob", "anna"}));
  std::vector<std::pair<ChunkField, std::string>> chunks;
  for (const Chunk& c : doc.chunks)
    chunks.emplace_back(c.field, c.text().substr(0, 20));
  std::vector<std::pair<ChunkField, std::string>> expected = {
      {ChunkField::title, "Sync"},
      {ChunkField::people, "Anna, Bob, anna"},
      {ChunkField::action_item, "- [x] Send the box"},
      {ChunkField::notes, "* Budget**"},
      {ChunkField::action_item, "- [ ] Ana: call back"},
      {ChunkField::notes, "plain"},
      {ChunkField::transcript, std::string(20, 'a')},
      {ChunkField::transcript, std::string(10, 'd')},
  };
  EXPECT_EQ(chunks, expected);
  EXPECT_EQ(doc.chunks[4].text(), "- [ ] Ana: call back\r");
  EXPECT_EQ(doc.chunks[6].line_start, 0u);
  EXPECT_EQ(doc.chunks[6].line_end, 3u);
  EXPECT_EQ(doc.chunks[7].line_start, 3u);
  EXPECT_EQ(doc.chunks[7].line_end, 4u);
  EXPECT_EQ(doc.preview, "Sync. Send the box Budget Ana: call back\r plain");
}

// The transcript is kept in one buffer; every line comes back as it was:
// empty texts, repeated and distinct names, both speakers, text with spaces.
TEST(NotesDocument, TranscriptLinesComeBackWhole) {
  records::Meeting m = meeting(numbered_id(1), "Lines", 0);
  m.lines = {line("", "Anna", 0.5),
             line(" two  spaces ", std::nullopt, 2, records::Speaker::Me),
             line("ünï", "Bob", 3),
             line("", std::nullopt, 4),
             line("again", "Anna", 3725.9, records::Speaker::Me),
             line("last", "", 7)};
  NotesDocument doc(m);
  EXPECT_TRUE(doc.meeting.lines.empty());
  ASSERT_EQ(doc.lines.size(), m.lines.size());
  EXPECT_EQ(doc.full_meeting(), m);
  EXPECT_EQ(doc.lines.joined(1, 3), " two  spaces  ünï");
  EXPECT_EQ(doc.lines.joined(2, 2), "");
  EXPECT_EQ(summary_of(doc).transcript_lines, 6u);
}

// A place of the folded text falls in the last chunk starting at or before
// it, whatever the guess it is searched from: chunks without text (an empty
// title, a transcript chunk of empty lines), one chunk, sizes far from equal.
TEST(NotesDocument, ChunkHoldingAPlace) {
  using Shape = NotesDocument::ChunkShape;
  // Where each chunk starts; the first at 0.
  const std::vector<std::vector<std::uint32_t>> cases = {
      {0},                            // one chunk
      {0, 0, 4, 400, 410, 900},       // an empty title
      {0, 3, 3, 3, 200, 200, 200},    // ends with empty chunks
      {0, 1, 2, 3, 4, 5, 6, 500},     // short chunks, then one long one
      {0, 0, 0, 7, 7, 7, 1000, 1001},
  };
  for (const std::vector<std::uint32_t>& starts : cases) {
    for (std::uint32_t first_transcript = 0; first_transcript <= starts.size();
         ++first_transcript) {
      std::vector<Shape> shapes;
      for (std::uint32_t s : starts)
        shapes.push_back({1, s, ChunkField::notes});
      const std::uint32_t size = starts.back() + 3;
      NotesDocument::ChunkLayout layout{
          shapes.data(), static_cast<std::uint32_t>(shapes.size()), size, first_transcript,
          first_transcript < starts.size() ? starts[first_transcript] : size};
      for (std::uint32_t place = 0; place < size; ++place) {
        std::uint32_t want = 0;
        while (want + 1 < starts.size() && starts[want + 1] <= place)
          ++want;
        for (std::uint32_t from = 0; from <= want; ++from)
          ASSERT_EQ(layout.chunk_holding(place, from), want) << place << " from " << from;
      }
    }
  }
}

TEST(NotesDocument, PreviewFallsBackToTranscriptAndIsCut) {
  records::Meeting m = meeting(numbered_id(1), "Talk", 0);
  m.lines = {line("héllo"), line(std::string(700, 'x'))};
  NotesDocument doc(m);
  EXPECT_TRUE(doc.preview.starts_with("Talk. héllo xxx"));
  std::size_t chars = 0;
  for (unsigned char c : doc.preview)
    chars += (c & 0xC0) != 0x80;
  EXPECT_EQ(chars, 600u);
}

TEST(NotesDocument, TranscriptSnippetsPickTheMatchingLine) {
  records::Meeting m = meeting(numbered_id(1), "Sync", 0);
  m.lines = {line("intro", "Host", 1), line("the Budget is tight", std::nullopt, 3725.9),
             line("me too", std::nullopt, 4, records::Speaker::Me)};
  NotesDocument doc(m);
  const Chunk& transcript = doc.chunks.back();
  Snippet s = doc.snippet(transcript, {"budget"});
  EXPECT_EQ(s.text, "Others: the Budget is tight");
  EXPECT_EQ(s.line, 1u);
  EXPECT_EQ(s.at, "1:02:05");
  Snippet first = doc.snippet(transcript, {"nothing"});
  EXPECT_EQ(first.text, "Host: intro");
  EXPECT_EQ(first.at, "00:01");
  Snippet title = doc.snippet(doc.chunks[0], {"sync"});
  EXPECT_EQ(title, (Snippet{ChunkField::title, "Sync", std::nullopt, std::nullopt}));
}

TEST(NotesDocument, TimeStamps) {
  EXPECT_EQ(time_stamp(0), "00:00");
  EXPECT_EQ(time_stamp(-3), "00:00");
  EXPECT_EQ(time_stamp(NAN), "00:00");
  EXPECT_EQ(time_stamp(247.9), "04:07");
  EXPECT_EQ(time_stamp(3599), "59:59");
  EXPECT_EQ(time_stamp(3723), "1:02:03");
}

TEST(MeetingSummary, DerivedFields) {
  records::Meeting m = meeting(numbered_id(1), "Sync", 1000);
  m.ended_at = records::CfDate{1089};
  m.platform = "";
  EXPECT_EQ(summary_of(NotesDocument(m)).duration_minutes, 1);
  m.ended_at = records::CfDate{1090};
  EXPECT_EQ(summary_of(NotesDocument(m)).duration_minutes, 2);
  m.ended_at = records::CfDate{1000};
  MeetingSummary s = summary_of(NotesDocument(m));
  EXPECT_EQ(s.duration_minutes, 0);
  EXPECT_EQ(s.status, MeetingStatus::notes_pending);
  EXPECT_EQ(s.kind, "meeting");
  EXPECT_FALSE(s.platform);
  auto text = json::to_string(to_json(s));
  EXPECT_EQ(text.find("starred"), std::string::npos);
  EXPECT_EQ(text.find("participants"), std::string::npos);
  EXPECT_NE(text.find("\"duration_minutes\":0"), std::string::npos);

  m.ended_at.reset();
  m.summary = "notes";
  EXPECT_EQ(status_of(m), MeetingStatus::recording);
  EXPECT_FALSE(summary_of(NotesDocument(m)).duration_minutes);
  m.ended_at = records::CfDate{2000};
  EXPECT_EQ(status_of(m), MeetingStatus::ready);
  m.summary_error = "failed";
  EXPECT_EQ(status_of(m), MeetingStatus::notes_failed);
}

}  // namespace
}  // namespace orvanel::notes
