#include "orvanel/data/store/summarize.h"

#include <utility>

#include "orvanel/data/agents/meeting_updates.h"

namespace orvanel::store {

std::optional<TakenSummaryJob> take_summary_job(OrvanelStore& s) {
  if (!s.notes_job) return std::nullopt;
  NotesJob pending = std::move(*s.notes_job);
  s.notes_job.reset();
  TakenSummaryJob taken;
  const records::Meeting& m = pending.meeting;
  taken.meeting_id = m.id;
  taken.queued_title = m.title;
  agents::SummaryJob& job = taken.job;
  job.title = m.title;
  job.platform = m.platform;
  job.lines = m.lines;
  job.participants = m.participants;
  job.kind = m.kind.value_or(records::MeetingKind::Meeting);
  job.started_at = m.started_at;
  job.misheard = std::move(pending.corrections);
  job.summary_cli = std::move(pending.summary_cli);
  job.summary_model = std::move(pending.summary_model);
  job.summary_args = std::move(pending.summary_args);
  job.summary_prompt = std::move(pending.summary_prompt);
  return taken;
}

void apply_summary_outcome(OrvanelStore& s, const TakenSummaryJob& taken, const agents::NotesOutcome& outcome) {
  for (const records::Meeting& m : s.meetings) {
    if (m.id != taken.meeting_id) continue;
    records::Meeting copy = m;
    agents::apply_notes_outcome(copy, taken.queued_title, outcome);
    s.upsert_meeting(copy);
    break;
  }
  if (s.recording == RecordingState::Summarizing && s.live_meeting && s.live_meeting->id == taken.meeting_id) {
    s.recording = RecordingState::Idle;
    s.live_meeting.reset();
  }
}

void queue_model_refresh(OrvanelStore& s, std::string_view provider) {
  if (s.automation) return;
  for (SummaryProvider& p : s.providers) {
    if ((!provider.empty() && p.name != provider) || p.refreshing) continue;
    p.refreshing = true;
    p.status = "Checking models…";
    s.model_refreshes.push_back(p.name);
  }
}

void apply_model_refresh(OrvanelStore& s, std::string_view provider, const agents::ToolModelList& result) {
  for (SummaryProvider& p : s.providers) {
    if (p.name != provider) continue;
    p.models = result.models;
    p.status = result.message;
    p.available = result.found;
    p.refreshing = false;
  }
}

}  // namespace orvanel::store
