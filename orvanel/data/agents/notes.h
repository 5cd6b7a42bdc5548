#pragma once
// Writing meeting notes with the agent command-line tool the user chose:
// the tool is found, given the instructions and the transcript, run once
// with a five-minute limit, and its answer read as Markdown notes or turned
// into one message for the user.

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orvanel/data/records/records.h"

namespace orvanel::agents {

struct SummaryJob {
  std::string title;
  std::string platform;
  std::vector<records::Line> lines;
  std::optional<std::vector<std::string>> participants;
  records::MeetingKind kind = records::MeetingKind::Meeting;
  records::CfDate started_at;
  std::vector<std::string> vocabulary_terms;
  std::vector<std::pair<std::string, std::string>> misheard;  // heard, meant
  std::string summary_cli, summary_model, summary_args, summary_prompt;
};

// The notes (trimmed, never empty), or one line for the user.
using NotesOutcome = std::expected<std::string, std::string>;

// The largest single argument the system passes to a program; a prompt that
// would be longer as an argument is refused before the run.
inline constexpr std::size_t kMaxArgumentBytes = 128 * 1024 - 1;
inline constexpr std::chrono::seconds kNotesTimeLimit{300};

// The executable for the tool setting ("claude" also tries the Claude look-up).
std::optional<std::string> summary_cli_path(std::string_view setting);
// TMPDIR (or the system temporary folder) when it is a directory, else
// "/tmp" when that is one, else "/".
std::string scratch_directory();

// The instructions and the source text handed to the tool.
std::string notes_instructions(const SummaryJob& job);
std::string notes_source_text(const SummaryJob& job);

// Runs the tool for the job.
NotesOutcome generate_notes(const SummaryJob& job);

}  // namespace orvanel::agents
