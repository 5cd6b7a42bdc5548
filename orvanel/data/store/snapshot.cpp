#include "orvanel/data/store/snapshot.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>
#include <unordered_map>
#include <mutex>

#include <fmt/format.h>

#include "base/utf.h"
#include "base/white_space.h"
#include "orvanel/data/agents/discovery.h"
#include "orvanel/data/agents/shortcuts.h"
#include "orvanel/data/records/voice_command_library.h"
#include "orvanel/data/remote/tokens_codes.h"
#include "orvanel/data/remote/tunnel_claim.h"
#include "orvanel/data/store/texts.h"

namespace orvanel::store {

using records::ActionItem;
using records::CfDate;
using records::Meeting;

CfDate clock_to_date(double clock_ms) {
  if (!(clock_ms > 0)) {
    clock_ms = static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                       std::chrono::system_clock::now().time_since_epoch())
                                       .count());
  }
  return CfDate{clock_ms / 1000.0 - records::kCfEpochOffset};
}

namespace {

int local_hour(CfDate t) {
  double ms = std::round((t.seconds + records::kCfEpochOffset) * 1000.0);
  std::int64_t millis = std::isfinite(ms) && std::fabs(ms) < 9.0e18 ? static_cast<std::int64_t>(ms) : 0;
  return records::local_datetime_from_millis(millis).wall().hour;
}

std::int64_t whole_seconds(double v) {
  return std::isfinite(v) && v > 0 ? static_cast<std::int64_t>(v) : 0;
}

struct HotkeyTexts {
  const char* key;
  const char* short_symbol;
  const char* label;
};
constexpr HotkeyTexts kHotkeys[] = {
    {"fn", "fn", "fn (Globe)"}, {"rightOption", "⌥", "Right Option"}, {"rightCommand", "⌘", "Right Command"}};

constexpr std::pair<const char*, const char*> kLocales[] = {
    {"en_US", "English (United States)"}, {"en_GB", "English (United Kingdom)"},
    {"de_DE", "German (Germany)"},        {"es_ES", "Spanish (Spain)"},
    {"fr_FR", "French (France)"},        {"ja_JP", "Japanese (Japan)"}};

constexpr std::pair<const char*, const char*> kAgentModeApps[] = {
    {"com.apple.finder", "Finder"},       {"com.apple.mail", "Mail"},
    {"com.apple.Notes", "Notes"},         {"com.apple.Safari", "Safari"},
    {"com.tinyspeck.slackmacgap", "Slack"}, {"us.zoom.xos", "Zoom"}};

std::string summary_cli_label(std::string_view cli) {
  if (cli == "codex") return "Codex";
  if (cli == "claude") return "Claude Code";
  if (cli == "gemini") return "Gemini CLI";
  if (cli == "ollama") return "Ollama";
  return "Custom CLI";
}

void bars(double level, double& b0, double& b1, double& b2, double& b3, double& b4) {
  double l = std::isfinite(level) ? std::clamp(level, 0.0, 1.0) : 0.0;
  double h = 16 * l;
  b0 = 0.4 * h + 4;
  b1 = 0.7 * h + 4;
  b2 = h + 4;
  b3 = 0.65 * h + 4;
  b4 = 0.35 * h + 4;
}

bool needs_notes_of(const Meeting& m) { return m.ended_at && (!m.summary || m.summary_error); }

std::size_t word_count(std::string_view text) { return base::split_white_space_words(text).size(); }

// What the item views of one meeting share, worked out once per meeting.
struct MeetingFacts {
  std::string id_text;
  std::string date_short;
  std::string date_relative;
  std::string date_label;
  std::vector<std::string> participants;
  std::vector<std::string> assignees;
};

// Inputs shared by the action item views.
struct ItemLookups {
  std::vector<MeetingFacts> meetings;      // by the meeting's place in the list
  std::vector<std::uint32_t> item_meeting;  // the meeting of each item
  // The view of every item, indexed like the item list; made once.
  const std::vector<ActionItem>* items = nullptr;
  mutable std::vector<std::shared_ptr<const ActionItemView>> views;
  CfDate now;
};

const MeetingFacts& facts_of(const ActionItem& item, const ItemLookups& lk) {
  return lk.meetings[lk.item_meeting[static_cast<std::size_t>(&item - lk.items->data())]];
}

ActionItemView make_item_view(const ActionItem& item, const ItemLookups& lk) {
  ActionItemView v;
  const MeetingFacts& f = facts_of(item, lk);
  v.meetingId = f.id_text;
  v.id = v.meetingId + '-' + std::to_string(item.line_index);
  v.meetingTitle = item.meeting_title;
  v.meetingDateShort = f.date_short;
  v.meetingDateRelative = f.date_relative;
  v.line = static_cast<double>(item.line_index);
  v.text = item.text;
  v.done = item.done;
  v.isMine = item.owner && *item.owner == "Me";
  if (!item.owner) {
    v.ownerLabel = "Assign";
    v.ownerColorSlot = "unknown";
  } else {
    v.owner = v.ownerLabel = *item.owner;
    v.ownerColorSlot = item.owner->empty() ? "unknown" : colour_slot(*item.owner, f.participants);
  }
  v.assignees = f.assignees;
  return v;
}

const std::shared_ptr<const ActionItemView>& action_item_view(const ActionItem& item, const ItemLookups& lk) {
  auto at = static_cast<std::size_t>(&item - lk.items->data());
  if (!lk.views[at]) lk.views[at] = std::make_shared<const ActionItemView>(make_item_view(item, lk));
  return lk.views[at];
}

struct Group {
  std::string id, title;
  std::optional<CfDate> date;
  std::optional<records::UpperUuid> meeting;
  std::vector<const ActionItem*> items;
};

ActionItemGroupView action_group_view(const Group& g, const ItemLookups& lk) {
  ActionItemGroupView v;
  v.id = g.id;
  v.title = g.title;
  if (g.date) {
    v.dateLabel = g.meeting && !g.items.empty() ? facts_of(*g.items.front(), lk).date_label
                                                : month_day_time_text(*g.date);
  }
  if (g.meeting) v.meetingId = g.id;
  if (g.meeting || g.id == "owner-") {
    v.colorSlot = "unknown";
  } else if (g.id == "owner-Me") {
    v.colorSlot = "me";
  } else {
    static const std::vector<std::string> kNone;
    const std::vector<std::string>* names = &kNone;
    if (!g.items.empty()) {
      names = &facts_of(*g.items.front(), lk).participants;
    }
    v.colorSlot = colour_slot(g.title, *names);
  }
  v.items.reserve(g.items.size());
  for (const ActionItem* item : g.items)
    v.items.push_back(action_item_view(*item, lk));
  return v;
}

std::vector<ActionItemGroupView> groups_by_meeting(const std::vector<const ActionItem*>& items,
                                                   const ItemLookups& lk) {
  // One group per meeting, found through the meeting's place in the list.
  std::vector<Group> groups;
  std::vector<std::uint32_t> group_of(lk.meetings.size(), UINT32_MAX);
  for (const ActionItem* item : items) {
    std::uint32_t& at = group_of[lk.item_meeting[static_cast<std::size_t>(item - lk.items->data())]];
    if (at == UINT32_MAX) {
      at = static_cast<std::uint32_t>(groups.size());
      Group& g = groups.emplace_back();
      g.id = facts_of(*item, lk).id_text;
      g.title = item->meeting_title;
      g.date = item->meeting_date;
      g.meeting = item->meeting_id;
    }
    groups[at].items.push_back(item);
  }
  // Groups are ordered through pointers: moving whole groups while sorting
  // costs more than building them. Newest first; equal dates in identifier
  // order.
  std::vector<Group*> order;
  order.reserve(groups.size());
  for (Group& g : groups) {
    std::stable_sort(g.items.begin(), g.items.end(),
                     [](const ActionItem* a, const ActionItem* b) { return a->line_index < b->line_index; });
    order.push_back(&g);
  }
  std::sort(order.begin(), order.end(), [](const Group* a, const Group* b) {
    CfDate da = a->date.value_or(CfDate{records::kDistantPast});
    CfDate db = b->date.value_or(CfDate{records::kDistantPast});
    auto c = da <=> db;
    if (c != 0) return c > 0;
    return *a->meeting < *b->meeting;
  });
  std::vector<ActionItemGroupView> out;
  out.reserve(order.size());
  for (const Group* g : order)
    out.push_back(action_group_view(*g, lk));
  return out;
}

std::vector<ActionItemGroupView> groups_by_owner(const std::vector<const ActionItem*>& items,
                                                 const ItemLookups& lk) {
  std::map<std::string, Group> by_owner;
  for (const ActionItem* item : items) {
    std::string owner = item->owner.value_or("");
    Group& g = by_owner[owner];
    if (g.items.empty()) {
      g.id = "owner-" + owner;
      g.title = owner.empty() ? "Unassigned" : owner;
    }
    g.items.push_back(item);
  }
  std::vector<Group*> order;
  for (auto& [owner, g] : by_owner) {
    std::stable_sort(g.items.begin(), g.items.end(), [](const ActionItem* a, const ActionItem* b) {
      if (a->meeting_date != b->meeting_date) return a->meeting_date > b->meeting_date;
      return a->line_index < b->line_index;
    });
    order.push_back(&g);
  }
  auto rank = [](const Group* g) { return g->id == "owner-Me" ? 0 : g->id == "owner-" ? 2 : 1; };
  std::stable_sort(order.begin(), order.end(), [&](const Group* a, const Group* b) {
    if (rank(a) != rank(b)) return rank(a) < rank(b);
    std::string la = lower_text(a->title), lb = lower_text(b->title);
    if (la != lb) return la < lb;
    return a->title < b->title;
  });
  std::vector<ActionItemGroupView> out;
  out.reserve(order.size());
  for (const Group* g : order)
    out.push_back(action_group_view(*g, lk));
  return out;
}

constexpr const char* kStepKinds[] = {"open_app", "open_url", "keystroke", "menu", "shortcut"};

std::string quoted_phrases(const records::VoiceAction& a) {
  std::string out;
  for (const std::string& p : a.phrases()) {
    if (!out.empty()) out += ", ";
    out += "“" + p + "”";
  }
  return out;
}

VoiceCommandView voice_command_view(const records::ActionEntry& e, bool proposal,
                                    std::vector<std::string> collisions,
                                    const std::map<std::string, std::string>& apps, CfDate now) {
  const records::VoiceAction& a = e.action;
  VoiceCommandView v;
  v.file = base::sanitize_utf8(e.path.string());
  std::string file = e.path.filename().string();
  v.fileName = !file.empty() && base::is_valid_utf8(file) ? file : "action.json";
  v.name = a.name;
  if (a.when && a.when->app && !a.when->app->empty()) {
    v.appBundleId = *a.when->app;
    auto it = apps.find(lower_text(*a.when->app));
    v.appName = it != apps.end() ? it->second : app_display_name(*a.when->app);
  } else {
    v.appName = "Everywhere";
  }
  if (a.when && a.when->url) v.urlGlob = *a.when->url;
  v.phrasesYours = a.say;
  v.phrasesLearned = a.learned;
  for (const std::string& p : a.say)
    v.phrases.push_back({p, false});
  for (const std::string& p : a.learned)
    v.phrases.push_back({p, true});
  v.phrasesSummary = quoted_phrases(a);
  for (const records::ActionStep& step : a.steps) {
    std::string desc = step_description(step);
    if (!v.stepsSummary.empty()) v.stepsSummary += ", then ";
    v.stepsSummary += desc;
    StepItemView sv;
    sv.kind = kStepKinds[step.index()];
    if (const auto* menu = std::get_if<records::MenuStep>(&step)) {
      for (std::size_t i = 0; i < menu->path.size(); ++i)
        sv.value += (i ? " › " : "") + menu->path[i];
    } else if (const auto* app = std::get_if<records::OpenAppStep>(&step)) {
      sv.value = app->app;
    } else if (const auto* url = std::get_if<records::OpenUrlStep>(&step)) {
      sv.value = url->url;
    } else if (const auto* keys = std::get_if<records::KeystrokeStep>(&step)) {
      sv.value = keys->keys;
    } else if (const auto* sc = std::get_if<records::ShortcutStep>(&step)) {
      sv.value = sc->name;
    }
    sv.displayValue = std::move(desc);
    v.steps.push_back(std::move(sv));
  }
  v.collisions = std::move(collisions);
  if (a.say.empty() && !a.learned.empty()) {
    CfDate modified{e.modified};
    v.caption = same_local_day(modified, now) ? "Learned today" : "Learned " + month_day_text(modified);
  } else {
    v.caption = "Yours";
  }
  v.isProposal = proposal;
  if (a.steps.size() == 1)
    if (const auto* menu = std::get_if<records::MenuStep>(&a.steps.front()); menu && !menu->path.empty())
      v.builtInPhrase = menu->path.back();
  std::string phrases;
  for (const std::string& p : a.phrases())
    phrases += (phrases.empty() ? "" : " ") + p;
  v.searchBlob = lower_text(fmt::format("{} {} {}", v.name, phrases, v.appName));
  return v;
}

void sort_command_groups(std::vector<VoiceCommandGroupView>& groups) {
  std::stable_sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) {
    if (a.isEverywhere != b.isEverywhere) return a.isEverywhere;
    return lower_text(a.appName) < lower_text(b.appName);
  });
}

std::string endpoint_of_origin(std::string_view url) {
  std::string origin = remote::normalize_public_origin(url);
  return origin.empty() ? std::string() : origin + "/mcp";
}

bool blank(std::string_view t) { return base::trim_white_space(t).empty(); }

std::string hotkey_short(const OrvanelStore& s) {
  return kHotkeys[static_cast<int>(s.settings.hotkey)].short_symbol;
}

}  // namespace

AppSnapshot build_ui_snapshot(const OrvanelStore& s, double clock_ms, const SnapshotEnv& env) {
  const CfDate now = clock_to_date(clock_ms);
  const LocalMoment now_at = local_moment(now);
  const records::AppSettingsState& st = s.settings;
  AppSnapshot a;
  const int dictation = static_cast<int>(s.hotkey_state);  // 0 idle, 1 listening, 2 hands-free, 3 processing
  const RecordingState rec = s.recording;
  const Meeting* recording_meeting = s.live_meeting ? &*s.live_meeting : nullptr;

  // Status line.
  a.menuBarIcon = rec == RecordingState::Recording ? "MenuBarRecording"
                  : dictation != 0                 ? "MenuBarDictating"
                                                   : "MenuBarIdle";
  if (rec == RecordingState::Recording) {
    a.trayStatusLabel = "Recording";
    a.trayStatusKind = "recording";
  } else if (dictation == 0) {
    a.trayStatusLabel = "Ready";
    a.trayStatusKind = "ready";
  } else {
    a.trayStatusLabel = dictation == 3 ? "Writing" : "Listening";
    a.trayStatusKind = "active";
  }
  a.dotKind = rec == RecordingState::Recording     ? "recording"
              : rec == RecordingState::Summarizing ? "summarizing"
              : s.detected_call                    ? "detected"
                                                   : "idle";
  const int hour = local_hour(now);
  a.greeting = hour >= 5 && hour <= 11 ? "Good morning" : hour >= 12 && hour <= 16 ? "Good afternoon" : "Good evening";
  a.todayLabel = weekday_date_text(now);
  a.speechReady = s.speech_ready;
  a.speechStatusText = s.speech_status;

  // Summary tool.
  const std::string label = summary_cli_label(st.summary_cli);
  a.summaryCliFound = s.automation || (env.summary_cli_found && env.summary_cli_found(st.summary_cli));
  a.summaryStatusText = label + (a.summaryCliFound ? " found" : " not found");
  a.summaryCli = st.summary_cli;
  a.summaryModel = st.summary_model;
  a.summaryArgs = st.summary_args;
  a.summaryPrompt = st.summary_prompt;
  for (const SummaryProvider& p : s.providers) {
    SummaryProviderView v{p.name, p.available, {}, p.status, p.refreshing};
    for (const auto& [id, model_label] : p.models)
      v.models.push_back({id, model_label});
    a.summaryProviders.push_back(std::move(v));
  }

  // Permissions.
  PermissionCache perms = s.permissions ? *s.permissions
                          : env.permissions ? env.permissions()
                                            : PermissionCache{};
  a.micGranted = perms.microphone;
  a.axGranted = perms.accessibility;
  a.inputGranted = perms.input_monitoring;
  a.allPermissionsGranted = a.micGranted && a.axGranted && a.inputGranted;

  // Settings.
  a.pendingUpdateVersion = s.pending_update_version;
  const HotkeyTexts& hk = kHotkeys[static_cast<int>(st.hotkey)];
  a.hotkey = hk.key;
  a.hotkeyShort = hk.short_symbol;
  a.hotkeyLabel = hk.label;
  if (s.globe_key_usage) {
    a.fnEmojiPicker = *s.globe_key_usage == 0 ? "off" : *s.globe_key_usage == 1 ? "on" : "other";
  } else {
    std::optional<int> usage = env.fn_usage ? env.fn_usage() : std::nullopt;
    a.fnEmojiPicker = !usage || *usage == 2 ? "on" : *usage == 0 ? "off" : "other";
  }
  a.localeIdentifier = st.locale_identifier;
  bool known_locale = st.locale_identifier.empty();
  for (auto [id, name] : kLocales)
    known_locale = known_locale || st.locale_identifier == id;
  if (!known_locale) a.locales.push_back({st.locale_identifier, st.locale_identifier});
  for (auto [id, name] : kLocales)
    a.locales.push_back({id, name});
  a.playSounds = st.play_sounds;
  a.meetingMode = std::string(records::meeting_mode_name(st.meeting_mode));
  a.noteIncludesComputerAudio = st.note_includes_computer_audio;
  a.autoCaptions = st.auto_captions;
  a.pillDock = std::string(records::pill_dock_name(st.pill_dock));
  a.version = s.automation ? "0.1.0" : env.version;
  a.updaterEnabled = env.updater_enabled;
  a.dictionaryText = st.dictionary_text;
  {
    std::string_view text = st.dictionary_text;
    std::size_t at = 0;
    while (at <= text.size()) {
      std::size_t lf = text.find('\n', at);
      if (lf == std::string_view::npos) lf = text.size();
      std::string_view term = text.substr(at, lf - at);
      while (!term.empty() && (term.front() == ' ' || term.front() == '\t')) term.remove_prefix(1);
      while (!term.empty() && (term.back() == ' ' || term.back() == '\t')) term.remove_suffix(1);
      if (!term.empty()) a.dictionaryTerms.emplace_back(term);
      at = lf + 1;
    }
  }

  // Recorder and record card.
  a.recorderState = rec == RecordingState::Idle ? "idle" : rec == RecordingState::Recording ? "recording" : "summarizing";
  a.currentRecordingId = recording_meeting ? recording_meeting->id.as_upper_string() : "";
  a.recorderLastError = s.recorder_last_error;
  if (recording_meeting)
    a.recordingElapsed = elapsed_clock(whole_seconds(now.seconds - recording_meeting->started_at.seconds));
  if (rec == RecordingState::Summarizing) {
    a.recordCardTitle = "Writing notes…";
    a.recordCardSubtitle = "Reading the transcript…";
    a.recordButtonTitle = "Writing notes…";
    a.recordButtonSymbol = "sparkles";
  } else if (rec == RecordingState::Recording) {
    a.recordCardTitle = recording_meeting ? recording_meeting->title : "Recording";
    a.recordCardSubtitle = "Recording " + a.recordingElapsed;
    a.recordButtonTitle = "Stop & Write Notes";
    a.recordButtonSymbol = "stop.fill";
  } else if (!s.detected_call) {
    a.recordCardTitle = "Record a note";
    a.recordCardSubtitle = "Your thoughts, summarized";
    a.recordButtonTitle = "Record Note";
    a.recordButtonSymbol = "mic.fill";
    a.showComputerAudioToggle = true;
  } else {
    a.recordCardTitle = s.detected_call->app_name + " call detected";
    a.recordCardSubtitle = s.detected_call->title.empty() ? "Your mic and the call audio" : s.detected_call->title;
    a.recordButtonTitle = "Record Meeting";
    a.recordButtonSymbol = "record.circle";
  }

  // The meeting list.
  std::vector<const Meeting*> list;
  list.reserve(s.meetings.size() + 1);
  for (const Meeting& m : s.meetings)
    list.push_back(&m);
  if (rec == RecordingState::Recording && recording_meeting) {
    auto it = std::find_if(list.begin(), list.end(), [&](const Meeting* m) { return m->id == recording_meeting->id; });
    if (it != list.end())
      *it = recording_meeting;
    else
      list.insert(list.begin(), recording_meeting);
  }
  std::stable_sort(list.begin(), list.end(),
                   [](const Meeting* x, const Meeting* y) { return x->started_at > y->started_at; });
  a.meetingsCount = static_cast<double>(list.size());
  a.meetings.reserve(list.size());
  for (const Meeting* m : list) {
    a.meetings.push_back(meeting_row(*m, s, now_at));
    if (a.meetings.back().isStarred) a.starredMeetings.push_back(a.meetings.back());
  }
  a.homeRecentMeetings = recent_meeting_rows(list, s, now_at, 3);

  // Folders.
  {
    std::vector<std::string> names = s.folders;
    for (const Meeting& m : s.meetings)
      if (m.folder && !m.folder->empty() && std::find(names.begin(), names.end(), *m.folder) == names.end())
        names.push_back(*m.folder);
    std::stable_sort(names.begin(), names.end(), [](const std::string& x, const std::string& y) {
      std::string lx = lower_text(x), ly = lower_text(y);
      return lx != ly ? lx < ly : x < y;
    });
    for (const std::string& n : names) {
      double count = 0;
      for (const Meeting* m : list)
        count += m->folder && *m->folder == n;
      a.folders.push_back({n, count});
    }
  }
  if (s.deleted_meeting)
    a.deletedBanner = DeletedBannerView{s.deleted_meeting->id.as_upper_string(), s.deleted_meeting->title};

  // Home figures.
  std::size_t words_today = 0;
  for (const records::HistoryEntry& h : s.history)
    if ((!h.error || h.error->empty()) && local_moment(h.date).day == now_at.day)
      words_today += word_count(h.text ? *h.text : h.raw);
  a.wordsDictatedToday = fmt::format("{} words", words_today);
  a.typingSavedDetail = fmt::format("About {} min of typing saved", std::llround(static_cast<double>(words_today) / 40.0));
  std::size_t today = 0, waiting = 0;
  long long minutes = 0;
  for (const Meeting* mp : list) {
    const Meeting& m = *mp;
    if (local_moment(m.started_at).day == now_at.day) {
      ++today;
      if (m.ended_at) minutes += std::max(std::llround((m.ended_at->seconds - m.started_at.seconds) / 60.0), 0LL);
    }
    if (needs_notes_of(m)) ++waiting;
  }
  if (minutes == 0) {
    a.meetingsTodayValue = fmt::format("{}", today);
  } else {
    std::string dur = minutes < 60        ? fmt::format("{}m", minutes)
                      : minutes % 60 == 0 ? fmt::format("{}h", minutes / 60)
                                          : fmt::format("{}h {}m", minutes / 60, minutes % 60);
    a.meetingsTodayValue = fmt::format("{} · {}", today, dur);
  }
  a.meetingsTodayDetail = waiting > 0 ? fmt::format("{} waiting for notes", waiting)
                          : today > 0 ? "None waiting for notes"
                                      : "No meetings yet";

  // Action items.
  std::vector<ActionItem> all_items;
  ItemLookups lk;
  lk.now = now;
  lk.meetings.reserve(list.size());
  for (const Meeting* m : list) {
    for (ActionItem& item : m->action_items()) {
      all_items.push_back(std::move(item));
      lk.item_meeting.push_back(static_cast<std::uint32_t>(lk.meetings.size()));
    }
    MeetingFacts& f = lk.meetings.emplace_back();
    f.id_text = m->id.as_upper_string();
    const LocalMoment start = local_moment(m->started_at);
    f.date_short = month_day_text(start);
    f.date_relative = relative_time_text(start, now_at);
    f.date_label = month_day_time_text(start);
    f.participants = m->participants.value_or(std::vector<std::string>{});
    f.assignees = owner_choices(*m);
  }
  lk.items = &all_items;
  lk.views.resize(all_items.size());
  std::vector<const ActionItem*> mine, everyone, done;
  for (const ActionItem& item : all_items) {
    bool is_mine = item.owner && *item.owner == "Me";
    if (item.done) {
      done.push_back(&item);
    } else {
      everyone.push_back(&item);
      if (is_mine) mine.push_back(&item);
    }
  }
  a.openActionsCount = static_cast<double>(everyone.size());
  a.openActionItemsValue = fmt::format("{}", everyone.size());
  a.myOpenActionItemsDetail = fmt::format("{} assigned to you", mine.size());
  {
    std::vector<const ActionItem*> home = everyone;
    std::stable_sort(home.begin(), home.end(), [](const ActionItem* x, const ActionItem* y) {
      bool mx = x->owner && *x->owner == "Me", my = y->owner && *y->owner == "Me";
      if (mx != my) return mx;
      if (x->meeting_date != y->meeting_date) return x->meeting_date > y->meeting_date;
      return x->line_index < y->line_index;
    });
    for (std::size_t i = 0; i < home.size() && i < 4; ++i)
      a.homeActionItems.push_back(*action_item_view(*home[i], lk));
  }
  for (const Meeting* m : list)
    if (needs_notes_of(*m)) {
      a.needsNotesId = m->id.as_upper_string();
      a.needsNotesTitle = m->title;
      a.needsNotesError = m->summary_error.value_or("");
      break;
    }
  a.groupsMineByMeeting = groups_by_meeting(mine, lk);
  a.groupsMineByOwner = groups_by_owner(mine, lk);
  a.groupsEveryoneByMeeting = groups_by_meeting(everyone, lk);
  a.groupsEveryoneByOwner = groups_by_owner(everyone, lk);
  a.groupsDoneByMeeting = groups_by_meeting(done, lk);
  a.groupsDoneByOwner = groups_by_owner(done, lk);

  // History.
  for (const records::HistoryEntry& h : s.history) {
    HistoryItemView v;
    v.id = h.id.as_upper_string();
    v.raw = h.raw;
    v.cleaned = h.text.value_or("");
    v.display = h.text ? *h.text : h.raw;
    v.hasDistinctRaw = h.text && *h.text != h.raw;
    v.relativeTime = relative_time_text(local_moment(h.date), now_at);
    v.app = h.app;
    v.notInserted = h.error && !h.error->empty();
    v.error = h.error.value_or("");
    v.searchBlob = lower_text(fmt::format("{} {} {}", v.cleaned, v.raw, v.app));
    a.history.push_back(std::move(v));
  }
  if (!a.history.empty()) a.lastDictation = a.history.front();
  a.isFirstRun = list.empty() && s.history.empty();

  // Suggestions.
  {
    std::vector<const Suggestion*> kept;
    for (const Suggestion& sg : s.suggestions)
      if (sg.count >= 2) kept.push_back(&sg);
    std::stable_sort(kept.begin(), kept.end(), [](const Suggestion* x, const Suggestion* y) {
      if (x->count != y->count) return x->count > y->count;
      return x->last_seen > y->last_seen;
    });
    for (const Suggestion* sg : kept)
      a.suggestions.push_back({lower_text(sg->word), sg->word, static_cast<double>(sg->count)});
  }

  // Voice commands.
  if (s.automation) {
    for (auto [id, name] : kAgentModeApps)
      a.installedApps.push_back({id, name});
  } else {
    for (const auto& [id, name] : env.installed_apps)
      a.installedApps.push_back({id, name});
  }
  std::map<std::string, std::string> apps;
  for (const InstalledAppView& app : a.installedApps)
    apps.emplace(lower_text(app.bundleId), app.name);
  {
    std::map<std::string, std::vector<const records::ActionEntry*>> groups;
    for (const records::ActionEntry& e : s.commands) {
      std::string key = e.action.when && e.action.when->app ? lower_text(*e.action.when->app) : "";
      groups[key].push_back(&e);
    }
    for (auto& [key, entries] : groups) {
      std::stable_sort(entries.begin(), entries.end(), [](const auto* x, const auto* y) {
        return lower_text(x->action.name) < lower_text(y->action.name);
      });
      VoiceCommandGroupView g;
      g.isEverywhere = key.empty();
      if (g.isEverywhere) {
        g.appName = "Everywhere";
      } else {
        const auto& first = entries.front()->action;
        g.appBundleId = first.when && first.when->app ? *first.when->app : key;
        auto it = apps.find(key);
        g.appName = it != apps.end() ? it->second : app_display_name(g.appBundleId);
      }
      for (const records::ActionEntry* e : entries)
        g.entries.push_back(voice_command_view(*e, false, {}, apps, now));
      a.commandGroups.push_back(std::move(g));
    }
    sort_command_groups(a.commandGroups);
  }
  for (const records::ActionEntry& p : s.proposals)
    a.proposals.push_back(voice_command_view(p, true, records::action_collisions(p.action, s.commands), apps, now));
  for (const records::InvalidActionFile& f : s.invalid_commands)
    a.invalidActionFiles.push_back({records::action_file_display_name(f.path), f.error});
  for (const records::ActionEntry& e : s.commands)
    if (!e.action.learned.empty() && CfDate{e.modified} > st.learned_seen) a.unseenLearnedCount += 1;
  a.shortcuts = s.automation       ? std::vector<std::string>{"Morning Standup", "Focus Mode"}
                : env.list_shortcuts ? env.list_shortcuts()
                                     : env.shortcuts;
  a.editRequestFile = s.edit_request_file;

  // Agents.
  if (s.automation || env.bundle_path.starts_with("/Applications/") ||
      (!env.home.empty() && env.bundle_path.starts_with(env.home + "/Applications/"))) {
    a.agentPlacement = "ok";
  } else if (env.bundle_path.find("/AppTranslocation/") != std::string::npos) {
    a.agentPlacement = "translocated";
  } else {
    a.agentPlacement = "outsideApplications";
  }
  for (std::size_t k = 0; k < kAgentKindCount; ++k) {
    int status = static_cast<int>(s.agent_statuses[k].value_or(AgentStatus::NotConnected));
    AgentRowView r;
    r.id = agents::kAgentKindNames[k].key;
    r.name = agents::kAgentKindNames[k].label;
    r.status = agents::kAgentStatusNames[status].key;
    r.statusLabel = agents::kAgentStatusNames[status].label;
    r.canInstall = status >= 1 && status <= 3;
    r.canRemove = k <= 1 && (status == 2 || status == 3);
    r.installLabel = status == 1 ? "Install" : "Reinstall";
    a.agents.push_back(std::move(r));
  }
  a.agentJsonConfig = mcp_config_snippet(env.mcp_helper_path);
  a.agentCliCommand = "\"" + base::sanitize_utf8(env.mcp_helper_path) + "\"";
  a.agentError = s.agent_error;
  a.agentFeedback = s.agent_feedback;
  a.agentBusy = s.agent_busy;
  a.cloudSetup = s.cloud_setup;

  // Remote access.
  const RemoteStatus& rs = s.remote_status;
  a.remoteMcpEnabled = st.remote_mcp_enabled || s.claiming_subdomain;
  a.remoteMcpRunning = rs.live;
  a.remoteMcpConnectedCount = static_cast<double>(rs.active_tokens);
  for (const RemoteClient& c : rs.clients)
    a.remoteClients.push_back({c.id, c.name, c.claude_web});
  const std::uint16_t port = st.remote_mcp_port == 0 ? 8787 : st.remote_mcp_port;
  a.remoteMcpPort = fmt::format("{}", port);
  a.remoteMcpPublicUrl = st.remote_mcp_public_url;
  a.remoteMcpAccessCode = st.remote_mcp_access_code;
  a.remoteMcpTunnelSlug = st.remote_mcp_tunnel_slug;
  if (s.automation && !st.remote_mcp_use_custom_url && st.remote_mcp_enabled)
    a.remoteMcpTunnelState = "connected";
  else if (s.claiming_subdomain)
    a.remoteMcpTunnelState = "claiming";
  else if (st.remote_mcp_enabled && !rs.tunnel_state.empty())
    a.remoteMcpTunnelState = rs.tunnel_state;
  else
    a.remoteMcpTunnelState = "stopped";
  a.remoteMcpError = !s.remote_error.empty() ? s.remote_error : rs.error;
  if (st.remote_mcp_use_custom_url) {
    a.remoteMcpEndpointUrl = !blank(st.remote_mcp_public_url) ? endpoint_of_origin(st.remote_mcp_public_url)
                                                               : fmt::format("http://127.0.0.1:{}/mcp", port);
  } else if (!blank(rs.public_url)) {
    a.remoteMcpEndpointUrl = endpoint_of_origin(rs.public_url);
  } else if (!blank(st.remote_mcp_tunnel_slug)) {
    std::string slug = remote::normalize_slug(st.remote_mcp_tunnel_slug);
    if (!slug.empty())
      a.remoteMcpEndpointUrl = endpoint_of_origin(fmt::format("https://{}.{}", slug, remote::kRelayPublicDomain));
  }
  a.remoteMcpUseCustomUrl = st.remote_mcp_use_custom_url;

  // Overlay.
  {
    OverlayStateView& o = a.overlay;
    const std::optional<OverlayNotice>& n = s.overlay_notice;
    o.visible = dictation != 0 || n.has_value() || s.greeting;
    o.interactive = dictation == 0 && n &&
                    (!n->offer_phrase.empty() || n->has_learned_undo || n->has_edit || !n->options.empty());
    o.isGreeting = s.greeting && dictation == 0 && !n;
    static constexpr const char* kPhases[] = {"idle", "listening", "handsfree", "processing"};
    o.phase = kPhases[dictation];
    o.isCommand = s.command_mode;
    o.askingClaude = s.asking_claude;
    bars(s.dictation_level, o.bar0, o.bar1, o.bar2, o.bar3, o.bar4);
    o.partial = s.live_caption;
    o.hotkeyShort = hotkey_short(s);
    if (n) {
      o.noticeKind = n->kind;
      o.noticeText = n->text;
      o.offerPhrase = n->offer_phrase;
      o.hasEdit = n->has_edit;
      o.hasLearnedUndo = n->has_learned_undo;
      o.options = n->options;
    }
  }

  // Pill.
  {
    PillStateView& p = a.pill;
    p.dock = std::string(records::pill_dock_name(st.pill_dock));
    p.isHorizontal = p.dock == "top" || p.dock == "bottom";
    p.previewDock = s.preview_dock;
    bars(s.recording_level, p.bar0, p.bar1, p.bar2, p.bar3, p.bar4);
    if (rec != RecordingState::Idle) {
      p.visible = true;
      p.mode = rec == RecordingState::Summarizing ? "summarizing" : "recording";
      if (recording_meeting) {
        p.meetingId = recording_meeting->id.as_upper_string();
        p.callPlatform = recording_meeting->platform;
        p.title = recording_meeting->title;
        p.isNote = recording_meeting->kind == records::MeetingKind::Note;
      }
      p.elapsed = a.recordingElapsed;
      if (rec == RecordingState::Summarizing)
        p.detailText = "Writing notes…";
      else if (!s.speaking_participant.empty())
        p.detailText = s.speaking_participant + " speaking";
      else
        p.detailText = p.isNote ? "Mic only" : "Your mic and the call audio";
    } else if (s.call_prompt) {
      p.visible = true;
      p.mode = "call_prompt";
      p.callPlatform = s.call_prompt->app_name;
      p.title = s.call_prompt->app_name + " call detected";
      p.detailText = p.isHorizontal ? "Record and summarize it? Let others know you're transcribing."
                                    : "Record and summarize it?";
    }
  }
  a.trayDismissNonce = static_cast<double>(s.tray_dismissals);
  return a;
}

SnapshotEnv machine_environment() {
  SnapshotEnv env;
  // A summary tool counts as installed when the agent tool search finds it;
  // the answer is kept for ten seconds per name.
  env.summary_cli_found = [](std::string_view cli) {
    static std::mutex lock;
    static std::string last;
    static std::chrono::steady_clock::time_point at;
    static bool found = false;
    std::lock_guard guard(lock);
    auto t = std::chrono::steady_clock::now();
    if (!last.empty() && last == cli && t - at < std::chrono::seconds(10)) return found;
    const char* home = std::getenv("HOME");
    found = !cli.empty() && agents::find_agent_executable(cli, home ? home : "").has_value();
    last = std::string(cli);
    at = t;
    return found;
  };
  env.permissions = [] { return PermissionCache{}; };
  env.list_shortcuts = agents::list_system_shortcuts;
  env.fn_usage = [] { return std::optional<int>(); };
  if (const char* home = std::getenv("HOME")) env.home = home;
  return env;
}

}  // namespace orvanel::store
