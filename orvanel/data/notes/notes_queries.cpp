#include "orvanel/data/notes/notes_library.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

#include <fmt/format.h>

#include "orvanel/data/notes/notes_text.h"
#include "orvanel/data/records/folding.h"
#include "orvanel/data/records/records_io.h"

namespace orvanel::notes {
namespace {

constexpr std::size_t kBriefMeetings = 5;
constexpr std::size_t kBriefNotesChars = 2500;
constexpr std::size_t kBriefItems = 20;

bool contains(std::string_view haystack, std::string_view needle) {
  return haystack.find(needle) != std::string_view::npos;
}

McpActionItem to_mcp(const records::ActionItem& item) {
  return McpActionItem{item.text,          item.owner,
                       item.done,          item.meeting_id.as_upper_string(),
                       item.meeting_title, item.meeting_date.format_iso8601_local()};
}

struct DateBounds {
  std::optional<records::CfDate> after;
  std::optional<records::CfDate> before;
};

NotesResult<DateBounds> read_bounds(const ToolArguments& args) {
  DateBounds bounds;
  if (args.after) {
    auto d = records::parse_filter_date(*args.after, "after", false);
    if (!d) return std::unexpected(d.error());
    bounds.after = *d;
  }
  if (args.before) {
    auto d = records::parse_filter_date(*args.before, "before", true);
    if (!d) return std::unexpected(d.error());
    bounds.before = *d;
  }
  return bounds;
}

bool within(const DateBounds& bounds, records::CfDate date) {
  if (bounds.after && date < *bounds.after) return false;
  if (bounds.before && !(date < *bounds.before)) return false;
  return true;
}

}  // namespace

NotesResult<std::vector<DocumentRef>> NotesLibrary::filtered(const ToolArguments& args) {
  auto bounds = read_bounds(args);
  if (!bounds) return std::unexpected(bounds.error());
  std::optional<std::string> participant, platform_text, folder;
  if (args.participant) participant = records::fold_unicode(*args.participant);
  if (args.platform) platform_text = records::fold_unicode(*args.platform);
  if (args.folder) folder = records::fold_unicode(*args.folder);

  auto docs = refresh();
  if (!docs) return std::unexpected(docs.error());
  std::vector<DocumentRef> kept;
  kept.reserve(docs->size());
  for (DocumentRef& doc : *docs) {
    const records::Meeting& m = doc->meeting;
    if (args.kind && kind_word(m) != *args.kind) continue;
    if (args.status && status_of(m) != *args.status) continue;
    if (args.starred && m.starred.value_or(false) != *args.starred) continue;
    if (!within(*bounds, m.started_at)) continue;
    if (platform_text && !contains(records::fold_unicode(m.platform), *platform_text)) continue;
    if (folder && records::fold_unicode(m.folder.value_or("")) != *folder) continue;
    if (participant &&
        std::none_of(doc->people.begin(), doc->people.end(), [&](const std::string& name) {
          return contains(records::fold_unicode(name), *participant);
        })) {
      continue;
    }
    kept.push_back(std::move(doc));
  }
  return kept;
}

NotesResult<Page<MeetingSummary>> NotesLibrary::list(const ToolArguments& args) {
  auto docs = filtered(args);
  if (!docs) return std::unexpected(docs.error());
  // Page first; only the summaries shown are made.
  Page<DocumentRef> window = paginate(std::move(*docs), args, 20, 100);
  Page<MeetingSummary> page;
  page.total = window.total;
  page.offset = window.offset;
  page.next_offset = window.next_offset;
  page.unreadable_files = std::move(window.unreadable_files);
  for (const DocumentRef& doc : window.items)
    page.items.push_back(summary_of(*doc));
  return page;
}

NotesResult<MeetingDetail> NotesLibrary::meeting(const ToolArguments& args) {
  auto doc = document(args.id);
  if (!doc) return std::unexpected(doc.error());
  const records::Meeting& m = (*doc)->meeting;
  MeetingDetail detail;
  detail.meeting = summary_of(**doc);
  if (m.ended_at) detail.ended_at = m.ended_at->format_iso8601_local();
  detail.notes = m.summary;
  detail.notes_error = m.summary_error;
  if (args.include_transcript.value_or(false)) {
    const LineBuffer& lines = (*doc)->lines;
    std::uint64_t total = lines.size();
    std::uint64_t start = 0;
    if (args.transcript_offset) {
      start =
          *args.transcript_offset < 0 ? 0 : std::min<std::uint64_t>(*args.transcript_offset, total);
    }
    std::uint64_t count = 200;
    if (args.transcript_limit) {
      count =
          *args.transcript_limit < 1 ? 1 : std::min<std::uint64_t>(*args.transcript_limit, 1000);
    }
    std::uint64_t end = start + count;
    TranscriptPage page;
    page.offset = start;
    page.total = total;
    for (std::uint64_t i = start; i < std::min(end, total); ++i) {
      page.lines.push_back(lines.line(i).formatted());
    }
    if (end < total) page.next_offset = end;
    detail.transcript = std::move(page);
  }
  return detail;
}

NotesResult<Page<McpActionItem>> NotesLibrary::action_items(const ToolArguments& args) {
  std::vector<DocumentRef> docs;
  if (args.meeting_id) {
    auto doc = document(args.meeting_id);
    if (!doc) return std::unexpected(doc.error());
    docs.push_back(std::move(*doc));
  } else {
    auto all = filtered(args);
    if (!all) return std::unexpected(all.error());
    docs = std::move(*all);
  }
  std::optional<std::string> owner;
  if (args.owner) owner = records::fold_unicode(*args.owner);
  ActionItemState state = args.state.value_or(ActionItemState::open);

  std::vector<McpActionItem> items;
  for (const DocumentRef& doc : docs) {
    for (const records::ActionItem& item : doc->meeting.action_items()) {
      bool state_ok = state == ActionItemState::all ||
                      (state == ActionItemState::open && !item.done) ||
                      (state == ActionItemState::done && item.done);
      if (!state_ok) continue;
      if (owner && !contains(records::fold_unicode(item.owner.value_or("Unassigned")), *owner))
        continue;
      items.push_back(to_mcp(item));
    }
  }
  return paginate(std::move(items), args, 50, 200);
}

NotesResult<Page<McpDictation>> NotesLibrary::dictations(const ToolArguments& args) {
  auto bounds = read_bounds(args);
  if (!bounds) return std::unexpected(bounds.error());
  std::optional<std::string> app;
  if (args.app) app = records::fold_unicode(*args.app);

  std::vector<records::HistoryEntry> entries;
  struct stat st;
  if (::stat(history_path_.c_str(), &st) != 0) {
    if (errno != ENOENT) {
      return std::unexpected(std::string("Dictation history is unreadable: ") +
                             std::strerror(errno));
    }
    dictation_cache_.reset();
  } else {
    FileStamp stamp{static_cast<std::uint64_t>(st.st_size),
                    std::pair<std::int64_t, std::int64_t>(st.st_mtim.tv_sec, st.st_mtim.tv_nsec)};
    if (dictation_cache_ && dictation_cache_->first == stamp) {
      entries = dictation_cache_->second;
    } else {
      auto bytes = records::read_data_file(history_path_);
      if (!bytes)
        return std::unexpected("Dictation history is unreadable: " + bytes.error().text());
      auto parsed = records::parse_history_json(*bytes);
      if (!parsed) {
        return std::unexpected("Dictation history is unreadable: " +
                               describe_json_error(parsed.error()));
      }
      dictation_cache_.emplace(stamp, *parsed);
      entries = std::move(*parsed);
    }
  }

  std::vector<records::HistoryEntry> matching =
      records::HistoryEntry::filter(entries, args.query.value_or(""));
  std::erase_if(matching, [&](const records::HistoryEntry& e) {
    if (!within(*bounds, e.date)) return true;
    return app && !contains(records::fold_unicode(e.app), *app);
  });
  std::stable_sort(matching.begin(), matching.end(),
                   [](const records::HistoryEntry& a, const records::HistoryEntry& b) {
                     return b.date < a.date;
                   });
  std::vector<McpDictation> out;
  out.reserve(matching.size());
  for (const records::HistoryEntry& e : matching) {
    out.push_back(McpDictation{e.date.format_iso8601_local(), e.app, e.shown_text(), e.error});
  }
  Page<McpDictation> page = paginate(std::move(out), args, 20, 200);
  page.unreadable_files.reset();
  return page;
}

NotesResult<std::vector<MeetingSummary>> NotesLibrary::summaries() {
  auto docs = filtered(ToolArguments{});
  if (!docs) return std::unexpected(docs.error());
  std::vector<MeetingSummary> out;
  out.reserve(docs->size());
  for (const DocumentRef& doc : *docs)
    out.push_back(summary_of(*doc));
  return out;
}

NotesResult<std::string> NotesLibrary::markdown(std::string_view id) {
  auto doc = document(std::string(id));
  if (!doc) return std::unexpected(doc.error());
  return (*doc)->full_meeting().markdown();
}

NotesResult<std::string> NotesLibrary::brief(std::string_view person,
                                             std::optional<std::string_view> topic) {
  std::string folded_person = records::fold_unicode(person);
  auto docs = filtered(ToolArguments{});
  if (!docs) return std::unexpected(docs.error());

  std::vector<DocumentRef> matching;
  for (const DocumentRef& doc : *docs) {
    bool by_name =
        std::any_of(doc->people.begin(), doc->people.end(), [&](const std::string& name) {
          return contains(records::fold_unicode(name), folded_person);
        });
    if (by_name || contains(records::fold_unicode(doc->meeting.title), folded_person)) {
      matching.push_back(doc);
    }
  }

  std::string text = fmt::format(
      "I have a meeting with {}{} coming up. Brief me: who they are to me, what we discussed "
      "recently, decisions made, what I owe them and they owe me, open questions, and what to "
      "raise. Cite meetings by title and date. Use the Orvanel tools (search_notes, get_meeting) "
      "if you need more detail.\n\n",
      person, topic ? fmt::format(" about {}", *topic) : std::string());
  if (matching.empty()) {
    text += fmt::format(
        "Orvanel has no meetings with {} by name. Try search_notes with other spellings or "
        "topics.",
        person);
    return text;
  }

  // Open items: first those of the matching meetings, then those owned by
  // the person anywhere, each once.
  std::vector<records::ActionItem> items;
  std::set<std::string> keys;
  auto take = [&](const records::ActionItem& item) {
    if (items.size() >= kBriefItems) return;
    std::string key = item.meeting_id.as_upper_string() + "-" + std::to_string(item.line_index);
    if (keys.insert(key).second) items.push_back(item);
  };
  for (const DocumentRef& doc : matching) {
    for (const records::ActionItem& item : doc->meeting.action_items()) {
      if (!item.done) take(item);
    }
  }
  for (const DocumentRef& doc : *docs) {
    for (const records::ActionItem& item : doc->meeting.action_items()) {
      if (!item.done && item.owner && contains(records::fold_unicode(*item.owner), folded_person)) {
        take(item);
      }
    }
  }

  text += fmt::format("## Recent meetings with {} ({} total)\n\n", person, matching.size());
  for (std::size_t i = 0; i < matching.size() && i < kBriefMeetings; ++i) {
    const NotesDocument& doc = *matching[i];
    text += fmt::format("### {} \u2014 {} (id {})\n\n", doc.meeting.title,
                        doc.meeting.started_at.format_iso8601_local(), doc.id_text);
    text += doc.meeting.summary ? first_chars(*doc.meeting.summary, kBriefNotesChars)
                                : std::string("(no notes yet; see the transcript via get_meeting)");
    text += "\n\n";
  }
  if (!items.empty()) {
    text += "## Open action items\n\n";
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (i) text += '\n';
      const records::ActionItem& item = items[i];
      text += fmt::format("- {}: {} ({}, {})", item.owner.value_or("Unassigned"), item.text,
                          item.meeting_title, item.meeting_date.format_iso8601_local());
    }
  }
  return text;
}

}  // namespace orvanel::notes
