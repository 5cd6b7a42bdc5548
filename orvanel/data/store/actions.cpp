#include "orvanel/data/store/actions.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <filesystem>

#include <sys/stat.h>
#include <cmath>

#include <fmt/format.h>

#include "base/white_space.h"
#include "orvanel/data/records/meeting_file.h"
#include "orvanel/data/records/records_io.h"
#include "orvanel/data/remote/tokens_codes.h"
#include "orvanel/data/store/agent_change.h"
#include "orvanel/data/store/commands.h"
#include "orvanel/data/store/connection.h"
#include "orvanel/data/store/dictation.h"
#include "orvanel/data/store/library.h"
#include "orvanel/data/store/ops.h"
#include "orvanel/data/store/overlay.h"
#include "orvanel/data/store/transcript.h"
#include "orvanel/data/store/remote_access.h"
#include "orvanel/data/store/seed.h"
#include "orvanel/data/store/summarize.h"
#include "orvanel/data/store/system_ops.h"
#include "platform/dispatch/main_queue.h"

namespace orvanel::store {

using records::Meeting;

namespace {

constexpr std::string_view kNotFound = "Meeting not found.";

// The meeting a reference names in the list (the recording one is not in the
// list's copy but in the live slot).
Meeting* found_meeting(OrvanelStore& s, std::string_view ref, Resolve how = Resolve::FirstMatch) {
  auto id = find_meeting_id(s, ref, how);
  if (!id) return nullptr;
  for (Meeting& m : s.meetings)
    if (m.id == *id) return &m;
  return nullptr;
}

ActionReply saved(OrvanelStore& s, const Meeting& m) {
  s.save_meeting(m);
  return ActionReply::ok(m.id.as_upper_string());
}

ActionReply noop(OrvanelStore&, const ActionArgs&) { return ActionReply::ok(); }

ActionReply toggle_star(OrvanelStore& s, const ActionArgs& x) {
  Meeting* m = found_meeting(s, x.a);
  if (!m) return ActionReply::fail(std::string(kNotFound));
  m->starred = !m->starred.value_or(false);
  return saved(s, *m);
}

ActionReply rename_meeting(OrvanelStore& s, const ActionArgs& x) {
  std::string_view title = base::trim_white_space(x.b);
  if (title.empty()) return ActionReply::fail("Title cannot be empty.");
  Meeting* m = found_meeting(s, x.a);
  if (!m) return ActionReply::fail(std::string(kNotFound));
  m->title = std::string(title);
  return saved(s, *m);
}

ActionReply delete_meeting(OrvanelStore& s, const ActionArgs& x) {
  // Deleting takes the full id or a prefix that names one meeting only.
  auto id = find_meeting_id(s, x.a, Resolve::Unambiguous);
  if (!id) return ActionReply::fail(std::string(kNotFound));
  if (s.live_meeting && s.live_meeting->id == *id && s.recording == RecordingState::Recording)
    return ActionReply::fail("Cannot delete an active recording.");
  auto removed = remove_meeting(s, *id);
  if (!removed) return ActionReply::fail(std::string(kNotFound));
  s.deleted_meeting = std::move(*removed);
  return ActionReply::ok(id->as_upper_string());
}

ActionReply undo_delete(OrvanelStore& s, const ActionArgs&) {
  if (!s.deleted_meeting) return ActionReply::ok();
  Meeting m = std::move(*s.deleted_meeting);
  s.deleted_meeting.reset();
  s.upsert_meeting(m);
  return ActionReply::ok(m.id.as_upper_string());
}

ActionReply clear_deleted_banner(OrvanelStore& s, const ActionArgs&) {
  s.deleted_meeting.reset();
  return ActionReply::ok();
}

ActionReply move_to_folder(OrvanelStore& s, const ActionArgs& x) {
  Meeting* m = found_meeting(s, x.a);
  if (!m) return ActionReply::fail(std::string(kNotFound));
  std::string_view folder = base::trim_white_space(x.b);
  if (folder.empty()) {
    m->folder.reset();
  } else {
    add_folder(s, folder);
    m->folder = std::string(folder);
  }
  return saved(s, *m);
}

ActionReply combine_meetings(OrvanelStore& s, const ActionArgs& x) {
  return op_combine_meetings(s, x.a, x.b);
}

void copy_to_pasteboard(OrvanelStore& s, std::string_view text) {
  if (s.pasteboard) s.pasteboard->set_text(text);
}

// Shows a file's folder with the default application (nothing in
// automation runs).
void reveal_in_finder(OrvanelStore& s, const std::filesystem::path& file) {
  if (s.automation || !s.opener) return;
  s.opener->open(file.parent_path().string());
}

ActionReply copy_text(OrvanelStore& s, const ActionArgs& x) {
  copy_to_pasteboard(s, x.a);
  return ActionReply::ok({}, std::string(x.a));
}

ActionReply copy_notes(OrvanelStore& s, const ActionArgs& x) {
  auto id = find_meeting_id(s, x.a);
  std::optional<Meeting> m = id ? meeting_snapshot(s, *id) : std::nullopt;
  if (!m) return ActionReply::fail(std::string(kNotFound));
  std::string text = m->markdown();
  copy_to_pasteboard(s, text);
  return ActionReply::ok(export_file_name(*m), std::move(text));
}

ActionReply show_in_finder(OrvanelStore& s, const ActionArgs& x) {
  auto id = records::UpperUuid::parse(base::trim_white_space(x.a));
  if (s.data_dir && id) reveal_in_finder(s, records::meeting_file_path(*s.data_dir, *id));
  return ActionReply::ok();
}

ActionReply reveal_command_file(OrvanelStore& s, const ActionArgs& x) {
  if (auto e = find_command_entry(s, x.a); e && s.data_dir) reveal_in_finder(s, e->path);
  return ActionReply::ok();
}

ActionReply open_command_json(OrvanelStore& s, const ActionArgs& x) {
  if (auto e = find_command_entry(s, x.a); e && s.data_dir && !s.automation && s.opener)
    s.opener->open(e->path.string());
  return ActionReply::ok();
}

ActionReply export_markdown(OrvanelStore& s, const ActionArgs& x) {
  auto id = find_meeting_id(s, x.a);
  std::optional<Meeting> m = id ? meeting_snapshot(s, *id) : std::nullopt;
  if (!m) return ActionReply::fail(std::string(kNotFound));
  std::string text = m->markdown();
  copy_to_pasteboard(s, text);
  std::string_view path = base::trim_white_space(x.b);
  if (!path.empty()) (void)records::atomic_write(std::filesystem::path(path), text);
  return ActionReply::ok(export_file_name(*m), std::move(text));
}

ActionReply add_participant(OrvanelStore& s, const ActionArgs& x) {
  Meeting* m = found_meeting(s, x.a);
  if (!m) return ActionReply::fail(std::string(kNotFound));
  records::add_participant(*m, x.b);
  s.save_meeting(*m);
  return ActionReply::ok();
}

void save_meetings_in_folder(OrvanelStore& s, std::string_view from,
                             const std::optional<std::string>& to) {
  for (Meeting& m : s.meetings) {
    if (m.folder && *m.folder == from) {
      m.folder = to;
      s.save_meeting(m);
    }
  }
}

ActionReply create_folder(OrvanelStore& s, const ActionArgs& x) {
  std::string name(base::trim_white_space(x.a));
  if (name.empty()) return ActionReply::fail("Folder name cannot be empty.");
  add_folder(s, name);
  if (!base::trim_white_space(x.b).empty()) {
    if (Meeting* m = found_meeting(s, x.b)) {
      m->folder = name;
      s.save_meeting(*m);
    }
  }
  return ActionReply::ok(std::move(name));
}

ActionReply rename_folder(OrvanelStore& s, const ActionArgs& x) {
  std::string from(base::trim_white_space(x.a));
  std::string to(base::trim_white_space(x.b));
  if (from.empty() || to.empty()) return ActionReply::fail("Folder name cannot be empty.");
  for (std::string& f : s.folders)
    if (f == from) f = to;
  dedup_adjacent_folders(s);
  save_folders(s);
  save_meetings_in_folder(s, from, to);
  return ActionReply::ok(std::move(to));
}

ActionReply delete_folder(OrvanelStore& s, const ActionArgs& x) {
  std::string name(base::trim_white_space(x.a));
  remove_folder_name(s, name);
  save_folders(s);
  save_meetings_in_folder(s, name, std::nullopt);
  return ActionReply::ok();
}

ActionReply tray_dismiss(OrvanelStore& s, const ActionArgs&) {
  ++s.tray_dismissals;
  return ActionReply::ok();
}

ActionReply dictation_level(OrvanelStore& s, const ActionArgs& x) {
  std::string_view t = base::trim_white_space(x.a);
  double v = 0;
  auto r = std::from_chars(t.data(), t.data() + t.size(), v);
  if (r.ec != std::errc() || r.ptr != t.data() + t.size() || !(v >= 0)) v = 0;
  s.dictation_level = std::min(v, 1.0);
  return ActionReply::ok();
}

ActionReply record_start(OrvanelStore& s, const ActionArgs& x) { return op_record_start(s, x.a, x.now); }
ActionReply record_stop(OrvanelStore& s, const ActionArgs& x) { return op_record_stop(s, x.now); }
ActionReply resummarize(OrvanelStore& s, const ActionArgs& x) { return op_resummarize(s, x.a); }
ActionReply hotkey_event(OrvanelStore& s, const ActionArgs& x) {
  return op_hotkey_event(s, x.a, x.b, x.time_ms, x.now);
}
ActionReply toggle_task(OrvanelStore& s, const ActionArgs& x) { return op_toggle_task(s, x.a, x.b); }
ActionReply assign_task(OrvanelStore& s, const ActionArgs& x) { return op_assign_task(s, x.a, x.b, x.c); }

// A meeting edit of the list's meeting (not the live one), then saved.
template <typename Edit>
ActionReply edit_meeting(OrvanelStore& s, std::string_view ref, Edit edit) {
  Meeting* m = found_meeting(s, ref);
  if (!m) return ActionReply::fail(std::string(kNotFound));
  Meeting copy = *m;
  ActionReply r = edit(copy);
  if (!r.success) return r;
  *m = std::move(copy);
  s.save_meeting(*m);
  return r;
}

ActionReply name_unknown(OrvanelStore& s, const ActionArgs& x) {
  return edit_meeting(s, x.a, [&](Meeting& m) {
    name_unknown_speakers(m, x.b);
    return ActionReply::ok();
  });
}
ActionReply speaker_turn(OrvanelStore& s, const ActionArgs& x) {
  return edit_meeting(s, x.a, [&](Meeting& m) { return set_speaker_turn(m, x.b, x.c); });
}
ActionReply rename_person(OrvanelStore& s, const ActionArgs& x) {
  return edit_meeting(s, x.a, [&](Meeting& m) {
    rename_participant(m, x.b, x.c);
    return ActionReply::ok();
  });
}
ActionReply remove_person(OrvanelStore& s, const ActionArgs& x) {
  return edit_meeting(s, x.a, [&](Meeting& m) {
    remove_participant(m, x.b);
    return ActionReply::ok();
  });
}

ActionReply set_setting(OrvanelStore& s, const ActionArgs& x) { return op_set_setting(s, x.a, x.b); }
ActionReply add_term(OrvanelStore& s, const ActionArgs& x) {
  s.settings.dictionary_text = add_dictionary_term(x.a, s.settings.dictionary_text);
  s.save_settings();
  return ActionReply::ok();
}
ActionReply remove_term(OrvanelStore& s, const ActionArgs& x) {
  s.settings.dictionary_text = remove_dictionary_term(x.a, s.settings.dictionary_text);
  s.save_settings();
  return ActionReply::ok();
}
ActionReply splash_done(OrvanelStore& s, const ActionArgs&) {
  s.splash = false;
  return ActionReply::ok();
}
ActionReply dismiss_call_prompt(OrvanelStore& s, const ActionArgs&) {
  s.call_prompt.reset();
  return ActionReply::ok();
}

ActionReply save_command(OrvanelStore& s, const ActionArgs& x) { return op_save_command(s, x.a, x.b, x.now); }
ActionReply delete_command(OrvanelStore& s, const ActionArgs& x) { return op_delete_command(s, x.a); }
ActionReply approve_proposal(OrvanelStore& s, const ActionArgs& x) { return op_approve_proposal(s, x.a, x.now); }

ActionReply seed_scenario(OrvanelStore& s, const ActionArgs& x) { return op_seed_scenario(s, x.a, x.now); }

ActionReply delete_dictation_action(OrvanelStore& s, const ActionArgs& x) {
  delete_dictation(s, x.a);
  save_history(s);
  return ActionReply::ok();
}
ActionReply clear_dictations(OrvanelStore& s, const ActionArgs&) {
  s.history.clear();
  save_history(s);
  return ActionReply::ok();
}
ActionReply accept_suggestion_action(OrvanelStore& s, const ActionArgs& x) {
  accept_suggestion(s, x.a);
  s.save_settings();
  save_suggestions(s);
  return ActionReply::ok();
}
ActionReply dismiss_suggestion_action(OrvanelStore& s, const ActionArgs& x) {
  dismiss_suggestion(s, x.a);
  save_suggestions(s);
  return ActionReply::ok();
}

ActionReply settings_tab_changed(OrvanelStore& s, const ActionArgs& x) {
  if (x.a == "summaries") queue_model_refresh(s, "");
  return ActionReply::ok();
}
ActionReply check_updates(OrvanelStore& s, const ActionArgs&) {
  s.pending_update_version.clear();
  if (!s.automation && update_controller())
    platform::dispatch::post_main([] { check_for_updates_on_main(*window_system()); });
  return ActionReply::ok();
}
ActionReply request_permission(OrvanelStore& s, const ActionArgs& x) {
  if (!s.permissions) {
    request_system_permission(s, x.a);
    return ActionReply::ok();
  }
  if (x.a == "ax" || x.a == "accessibility")
    s.permissions->accessibility = true;
  else if (x.a == "mic" || x.a == "microphone")
    s.permissions->microphone = true;
  else if (x.a == "input" || x.a == "inputMonitoring" || x.a == "input_monitoring")
    s.permissions->input_monitoring = true;
  return ActionReply::ok();
}
ActionReply fn_emoji_picker(OrvanelStore& s, const ActionArgs& x) {
  if (s.settings.hotkey != records::Hotkey::Fn || (x.a != "true" && x.a != "false"))
    return ActionReply::fail("Select fn as the hotkey first.");
  const bool enable = x.a == "true";
  if (s.globe_key_usage) {
    s.globe_key_usage = enable ? 1 : 0;
    return ActionReply::ok();
  }
  if (s.keyboard_preferences && set_globe_key_emoji_picker(*s.keyboard_preferences, s.automation, enable))
    return ActionReply::ok();
  if (!s.automation && s.opener) s.opener->open(kKeyboardPane);
  return ActionReply::fail("Choose the Globe key action in Keyboard settings.");
}
ActionReply mark_learned_seen(OrvanelStore& s, const ActionArgs& x) {
  s.settings.learned_seen = x.now;
  s.save_settings();
  return ActionReply::ok();
}
ActionReply clear_edit_request(OrvanelStore& s, const ActionArgs&) {
  s.edit_request_file.clear();
  return ActionReply::ok();
}
ActionReply set_dictionary_text(OrvanelStore& s, const ActionArgs& x) {
  s.settings.dictionary_text = std::string(x.a);
  s.save_settings();
  return ActionReply::ok();
}
ActionReply refresh_summary_models(OrvanelStore& s, const ActionArgs& x) {
  if (!x.a.empty() && !is_known_summary_provider(x.a, s.providers))
    return ActionReply::fail("Unknown summary provider.");
  queue_model_refresh(s, x.a);
  return ActionReply::ok();
}
ActionReply regenerate_remote_mcp_code(OrvanelStore& s, const ActionArgs&) {
  s.settings.remote_mcp_access_code = remote::generate_access_code();
  s.save_settings();
  ++s.remote_restarts;
  return ActionReply::ok();
}
ActionReply open_actions_folder(OrvanelStore& s, const ActionArgs&) {
  if (s.data_dir) {
    // Private to the user like the rest of the data directory.
    const std::filesystem::path actions = *s.data_dir / records::kActionsFolder;
    ::mkdir(actions.c_str(), 0700);
    ::mkdir((actions / records::kProposedFolder).c_str(), 0700);
  }
  return ActionReply::ok();
}
// Plug-in changes: only Claude Code and Codex carry one, and the stored
// status must say the change makes sense. The command line runs after the
// lock is released; the client shows "updating" until it is done.
ActionReply change_plugin(OrvanelStore& s, const ActionArgs& x, bool install) {
  s.agent_feedback.clear();
  std::optional<AgentKind> kind = agent_kind_from_text(x.a);
  const AgentStatus want = install ? AgentStatus::NotConnected : AgentStatus::Plugin;
  if (!kind || (*kind != AgentKind::ClaudeCode && *kind != AgentKind::Codex) ||
      s.agent_statuses[static_cast<std::size_t>(*kind)] != want)
    return ActionReply::fail("Refresh agent connections before changing the plugin.");
  std::optional<AgentStatus>& status = s.agent_statuses[static_cast<std::size_t>(*kind)];
  if (s.automation) {
    status = install ? AgentStatus::Plugin : AgentStatus::NotConnected;
    return ActionReply::ok();
  }
  s.agent_error.clear();
  s.plugin_changes.push_back(AgentChange{*kind, install, status});
  status = AgentStatus::Updating;
  return ActionReply::ok();
}
ActionReply refresh_agents(OrvanelStore& s, const ActionArgs&) {
  s.agent_error.clear();
  s.agent_feedback.clear();
  if (s.automation) {
    // Every client reads as not connected; nothing is probed.
    for (auto& status : s.agent_statuses)
      status = AgentStatus::NotConnected;
    return ActionReply::ok();
  }
  s.agent_probe_wanted = true;
  return ActionReply::ok();
}
ActionReply transcript_chunk(OrvanelStore& s, const ActionArgs& x) { return append_transcript_line(s, x.a, x.b, x.c); }
ActionReply quit_app(OrvanelStore& s, const ActionArgs& x) {
  if (s.recording == RecordingState::Recording && s.live_meeting) {
    Meeting m = *s.live_meeting;
    if (!m.ended_at) m.ended_at = x.now;
    s.upsert_meeting(m);
  }
  // The process ends after the lock is released (not in automation runs).
  if (!s.automation) s.quit_requested = true;
  return ActionReply::ok();
}
ActionReply overlay_edit(OrvanelStore& s, const ActionArgs&) { return op_overlay_edit(s); }
ActionReply overlay_choose(OrvanelStore& s, const ActionArgs& x) { return op_overlay_choose(s, x.a, x.now); }
ActionReply overlay_remember(OrvanelStore& s, const ActionArgs& x) { return op_overlay_remember(s, x.now); }
ActionReply overlay_undo_learned(OrvanelStore& s, const ActionArgs&) { return op_overlay_undo_learned(s); }
ActionReply claim_subdomain(OrvanelStore& s, const ActionArgs& x) { return claim_remote_subdomain(s, x.a); }
ActionReply revoke_tokens(OrvanelStore& s, const ActionArgs&) { return revoke_remote_mcp_tokens(s); }
// Stops one remote client's access on the revocation thread.
ActionReply revoke_client(OrvanelStore& s, const ActionArgs& x) {
  s.agent_feedback.clear();
  if (s.automation) return ActionReply::ok();
  s.client_revocation = std::string(x.a);
  return ActionReply::ok();
}
ActionReply install_agent(OrvanelStore& s, const ActionArgs& x) { return op_install_agent(s, x.a); }
ActionReply remove_agent(OrvanelStore& s, const ActionArgs& x) { return op_remove_agent(s, x.a); }
ActionReply agent_connection(OrvanelStore& s, const ActionArgs& x) { return op_agent_connection(s, x.a, x.b); }
ActionReply install_plugin(OrvanelStore& s, const ActionArgs& x) { return change_plugin(s, x, true); }
ActionReply remove_plugin(OrvanelStore& s, const ActionArgs& x) { return change_plugin(s, x, false); }

bool flag_text(std::string_view a, std::string_view extra) { return a == "1" || a == "true" || a == extra; }

ActionReply overlay_hover(OrvanelStore& s, const ActionArgs& x) {
  s.overlay_hovered = flag_text(x.a, "in") || x.a == "enter";
  return ActionReply::ok();
}
ActionReply overlay_dismiss_question(OrvanelStore& s, const ActionArgs&) {
  s.overlay_notice.reset();
  return ActionReply::ok();
}
ActionReply tray_open_state(OrvanelStore& s, const ActionArgs& x) {
  s.tray_open = flag_text(x.a, "open");
  if (!s.automation) platform::dispatch::post_main([open = s.tray_open] { set_tray_dismiss_monitors(open); });
  return ActionReply::ok();
}

constexpr ActionRoute kRoutes[] = {
    {"overlay_hover", overlay_hover},
    {"overlay_dismiss_question", overlay_dismiss_question},
    {"tray_open_state", tray_open_state},
    {"copy_text", copy_text},
    {"copy_notes", copy_notes},
    {"show_in_finder", show_in_finder},
    {"reveal_command_file", reveal_command_file},
    {"open_command_json", open_command_json},
    {"settings_tab_changed", settings_tab_changed},
    {"check_updates", check_updates},
    {"request_permission", request_permission},
    {"fn_emoji_picker", fn_emoji_picker},
    {"mark_learned_seen", mark_learned_seen},
    {"clear_edit_request", clear_edit_request},
    {"set_dictionary_text", set_dictionary_text},
    {"refresh_summary_models", refresh_summary_models},
    {"install_agent", install_agent},
    {"agent_connection", agent_connection},
    {"remove_agent", remove_agent},
    {"regenerate_remote_mcp_code", regenerate_remote_mcp_code},
    {"open_actions_folder", open_actions_folder},
    {"install_plugin", install_plugin},
    {"remove_plugin", remove_plugin},
    {"refresh_agents", refresh_agents},
    {"transcript_chunk", transcript_chunk},
    {"quit_app", quit_app},
    {"overlay_edit", overlay_edit},
    {"overlay_choose", overlay_choose},
    {"overlay_remember", overlay_remember},
    {"overlay_undo_learned", overlay_undo_learned},
    {"claim_remote_mcp_subdomain", claim_subdomain},
    {"revoke_remote_mcp_tokens", revoke_tokens},
    {"revoke_remote_client", revoke_client},
    {"delete_dictation", delete_dictation_action},
    {"clear_dictations", clear_dictations},
    {"accept_suggestion", accept_suggestion_action},
    {"dismiss_suggestion", dismiss_suggestion_action},
    {"seed_scenario", seed_scenario},
    {"save_command", save_command},
    {"delete_command", delete_command},
    {"approve_proposal", approve_proposal},
    {"record_start", record_start},
    {"record_stop", record_stop},
    {"resummarize", resummarize},
    {"hotkey_event", hotkey_event},
    {"splash_done", splash_done},
    {"dismiss_call_prompt", dismiss_call_prompt},
    {"toggle_task", toggle_task},
    {"assign_task", assign_task},
    {"name_unknown_speakers", name_unknown},
    {"set_speaker_turn", speaker_turn},
    {"rename_participant", rename_person},
    {"remove_participant", remove_person},
    {"set_setting", set_setting},
    {"add_dictionary_term", add_term},
    {"remove_dictionary_term", remove_term},
    {"noop", noop},
    {"toggle_star", toggle_star},
    {"rename_meeting", rename_meeting},
    {"delete_meeting", delete_meeting},
    {"undo_delete", undo_delete},
    {"clear_deleted_banner", clear_deleted_banner},
    {"move_to_folder", move_to_folder},
    {"combine_meetings", combine_meetings},
    {"export_markdown", export_markdown},
    {"add_participant", add_participant},
    {"create_folder", create_folder},
    {"rename_folder", rename_folder},
    {"delete_folder", delete_folder},
    {"tray_dismiss", tray_dismiss},
    {"dictation_level", dictation_level},
};

}  // namespace

std::span<const ActionRoute> action_routes() { return kRoutes; }

ActionReply route_action(OrvanelStore& s, std::string_view name, std::string_view a,
                         std::string_view b, std::string_view c, double time_ms) {
  const double raw_ms = time_ms;
  if (!(time_ms > 0)) {
    time_ms = static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::chrono::system_clock::now().time_since_epoch())
                                      .count());
  }
  ActionArgs args{a, b, c, records::CfDate{time_ms / 1000.0 - records::kCfEpochOffset}, raw_ms};
  for (const ActionRoute& r : kRoutes)
    if (r.name == name) return r.run(s, args);
  return ActionReply::fail(fmt::format("Unknown action '{}'.", name));
}

}  // namespace orvanel::store
