#pragma once
// The records of the data directory that both programs share: meetings (one
// file each in `Meetings`), their transcript lines and checklist items, and
// the dictation history entries of `history.json`. Reading is strict about
// required keys and JSON types and skips keys it does not know; writing puts
// the keys in the fixed order of each record and leaves out absent optional
// fields (never null).

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orvanel/data/json/json.h"
#include "orvanel/data/records/dates.h"
#include "orvanel/data/records/ids.h"

namespace orvanel::records {

enum class Speaker : std::uint8_t { Me, Others };
enum class MeetingKind : std::uint8_t { Meeting, Note };

// "me" / "others"; "meeting" / "note".
std::string_view speaker_name(Speaker s);
std::string_view meeting_kind_name(MeetingKind k);

// One transcript line.
struct Line {
  Speaker speaker = Speaker::Me;
  double start = 0;  // seconds from the start of the recording
  std::string text;
  std::optional<std::string> name;  // replaces the speaker's label when present

  // "[mm:ss] Label: text", hours added from one hour on ("[1:01:01] ...").
  std::string formatted() const;
  // Appends `formatted()` to `out`.
  void append_formatted(std::string& out) const;
  bool operator==(const Line&) const = default;
};

// A checklist item of a meeting's notes (never stored).
struct ActionItem {
  UpperUuid meeting_id;
  std::string meeting_title;
  CfDate meeting_date;
  std::uint64_t line_index = 0;  // zero-based line of the notes
  std::optional<std::string> owner;
  std::string text;
  bool done = false;
  bool operator==(const ActionItem&) const = default;
};

// One meeting or voice note. Field order is the file's key order.
struct Meeting {
  UpperUuid id;
  std::string title;
  std::string platform;
  CfDate started_at;
  std::optional<CfDate> ended_at;  // none while recording
  std::vector<Line> lines;
  std::optional<std::vector<std::string>> participants;
  std::optional<std::string> summary;        // the notes, markdown
  std::optional<std::string> summary_error;  // why writing the notes failed
  std::optional<MeetingKind> kind;           // none counts as a meeting
  std::optional<bool> starred;
  std::optional<std::string> folder;

  // All lines in their text form, joined by line feeds, no final one.
  std::string transcript_text() const;
  void append_transcript_text(std::string& out) const;
  // The notes (or "# " + title), then "## Transcript" and the transcript.
  std::string markdown() const;
  // The checklist items of the notes, in notes order.
  std::vector<ActionItem> action_items() const;
  // Open items ("- [ ] ...") in the notes, lines split at LF or CRLF.
  std::size_t open_task_count() const;
  // Owner and task of an item's text after its marker: the part before the
  // first ": " is the owner when it has at most 32 characters.
  static std::pair<std::optional<std::string>, std::string> split_owner(std::string_view text);

  bool operator==(const Meeting&) const = default;
};

// One dictation of `history.json`.
struct HistoryEntry {
  UpperUuid id;
  CfDate date;
  std::string app;                   // where the text went
  std::string raw;                   // as recognized
  std::optional<std::string> text;   // as delivered
  std::optional<std::string> error;  // why the dictation failed

  // What a reader shows of the entry: `text`, else `raw`.
  const std::string& shown_text() const { return text ? *text : raw; }

  // Copies of the entries whose text, raw text or app contains the trimmed,
  // lower-cased query (all entries for an empty query), in order.
  static std::vector<HistoryEntry> filter(const std::vector<HistoryEntry>& entries,
                                          std::string_view query);

  bool operator==(const HistoryEntry&) const = default;
};

// ---------------------------------------------------------------- JSON

// One whole meeting file; only white space may follow the value. A missing
// `id` becomes a fresh random UUID at every read.
std::expected<Meeting, json::Error> parse_meeting_json(std::string_view bytes);
// The whole of `history.json`, entries in file order; one bad entry fails all.
std::expected<std::vector<HistoryEntry>, json::Error> parse_history_json(std::string_view bytes);

// Decoding from nodes (positioned when the decoder knows the text).
std::expected<Meeting, json::Error> read_meeting(const json::Decoder& d, const json::Node& node);
std::expected<Line, json::Error> read_line(const json::Decoder& d, const json::Node& node);
std::expected<HistoryEntry, json::Error> read_history_entry(const json::Decoder& d,
                                                            const json::Node& node);
std::expected<MeetingKind, json::Error> read_meeting_kind(const json::Decoder& d,
                                                          const json::Node& node);
std::expected<Speaker, json::Error> read_speaker(const json::Decoder& d, const json::Node& node);

// Compact JSON in the records' key order. Refused (error text) when a date or
// a line's start is not a finite number, since readers would refuse the file.
std::expected<std::string, std::string> encode_meeting_json(const Meeting& m);
std::expected<std::string, std::string> encode_history_json(
    const std::vector<HistoryEntry>& entries);

}  // namespace orvanel::records
