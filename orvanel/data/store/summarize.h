#pragma once
// Turning the store's pending notes run into a summary job and writing the
// job's outcome back onto its meeting. The run itself happens on its own
// thread without the store lock (see `OrvanelData::drain_summarize_job`).

#include <optional>
#include <string>
#include <string_view>

#include "orvanel/data/agents/models.h"
#include "orvanel/data/agents/notes.h"
#include "orvanel/data/store/store.h"

namespace orvanel::store {

// The job handed to the notes-writing tool, with what is needed to find its
// meeting again.
struct TakenSummaryJob {
  agents::SummaryJob job;
  records::UpperUuid meeting_id;  // the meeting to update
  std::string queued_title;       // the title when the job was taken
};

// Empties the pending slot; nothing when no job is pending.
std::optional<TakenSummaryJob> take_summary_job(OrvanelStore& s);

// Writes the outcome onto the meeting (dropped when the meeting is gone) and
// ends the "writing notes" phase when it belongs to this meeting.
void apply_summary_outcome(OrvanelStore& s, const TakenSummaryJob& taken, const agents::NotesOutcome& outcome);

// Marks the provider (every provider for an empty name) as checking its
// models and queues its refresh, unless one is already running. Nothing in
// automation runs.
void queue_model_refresh(OrvanelStore& s, std::string_view provider);

// Replaces the provider's models and status with a refresh result; a name
// without an entry is not added.
void apply_model_refresh(OrvanelStore& s, std::string_view provider, const agents::ToolModelList& result);

}  // namespace orvanel::store
