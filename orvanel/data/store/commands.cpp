#include "orvanel/data/store/commands.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include <fmt/format.h>

#include "base/utf.h"
#include "base/white_space.h"
#include "orvanel/data/records/records_io.h"
#include "orvanel/data/records/voice_command_library.h"

namespace orvanel::store {

namespace fs = std::filesystem;
using records::ActionEntry;

namespace {

const ActionEntry* find_in(const std::vector<ActionEntry>& list, std::string_view ref) {
  for (const ActionEntry& e : list)
    if (entry_matches_ref(ref, e)) return &e;
  return nullptr;
}

// Writes one command file: the command is checked again, then written whole.
std::expected<void, std::string> write_action_file(const fs::path& path,
                                                   const records::VoiceAction& action) {
  if (auto problems = action.problems(); !problems.empty()) return std::unexpected(problems.front());
  auto text = records::encode_voice_action_pretty(action);
  if (!text) return std::unexpected(text.error());
  return records::atomic_write(path, *text);
}

// Whether `path` lies in `Actions` or `Actions/Proposed` of the data directory.
bool inside_actions(const fs::path& data_dir, const fs::path& path) {
  const fs::path actions = data_dir / records::kActionsFolder;
  const fs::path parent = path.parent_path();
  return parent == actions || parent == actions / records::kProposedFolder;
}

}  // namespace

bool is_safe_command_file_name(std::string_view name) {
  if (name.empty() || name == "." || name == ".." || name.front() == '.') return false;
  if (!base::is_valid_utf8(name)) return false;
  if (name.find('/') != std::string_view::npos || name.find('\0') != std::string_view::npos)
    return false;
  return name.size() > 5 && name.ends_with(".json");
}

bool entry_matches_ref(std::string_view reference, const ActionEntry& entry) {
  const std::string path_text = base::sanitize_utf8(entry.path.string());
  if (reference == path_text) return true;
  const std::string file = entry.path.filename().string();
  if (!file.empty() && base::is_valid_utf8(file) && reference == file) return true;
  return reference == entry.action.name;
}

std::optional<ActionEntry> find_command_entry(const OrvanelStore& s, std::string_view reference) {
  std::string_view ref = base::trim_white_space(reference);
  if (const ActionEntry* e = find_in(s.commands, ref)) return *e;
  if (const ActionEntry* e = find_in(s.proposals, ref)) return *e;
  return std::nullopt;
}

ActionReply op_save_command(OrvanelStore& s, std::string_view json, std::string_view reference,
                            records::CfDate now) {
  auto action = records::parse_voice_action_json(json);
  if (!action) return ActionReply::fail(fmt::format("Invalid command JSON: {}", action.error().text()));
  if (auto problems = action->problems(); !problems.empty()) return ActionReply::fail(problems.front());
  std::string_view ref = base::trim_white_space(reference);

  if (!s.data_dir) {
    if (!ref.empty()) {
      for (auto* list : {&s.commands, &s.proposals})
        for (ActionEntry& e : *list)
          if (ref == e.path.string() || ref == e.path.filename().string()) {
            e.action = std::move(*action);
            e.modified = now.seconds;
            return ActionReply::ok(e.path.string());
          }
    }
    std::string path = fmt::format("/mem/Actions/{}-{}.json",
                                   records::action_slug_for_name(action->name), s.memory_path_counter++);
    s.commands.push_back(ActionEntry{path, std::move(*action), now.seconds});
    return ActionReply::ok(std::move(path));
  }

  fs::path written;
  if (!ref.empty()) {
    std::optional<fs::path> target;
    if (const ActionEntry* e = find_in(s.commands, ref)) target = e->path;
    else if (const ActionEntry* p = find_in(s.proposals, ref)) target = p->path;
    if (!target) {
      // A reference that names no entry is a new file name in `Actions`;
      // never a path of the caller's choosing.
      if (!is_safe_command_file_name(ref)) return ActionReply::fail("Invalid command file name.");
      target = *s.data_dir / records::kActionsFolder / std::string(ref);
    }
    if (!inside_actions(*s.data_dir, *target)) return ActionReply::fail("Invalid command file name.");
    if (auto w = write_action_file(*target, *action); !w) return ActionReply::fail(w.error());
    written = *target;
  } else {
    auto created = records::create_action_in(*action, *s.data_dir / records::kActionsFolder);
    if (!created) return ActionReply::fail(created.error());
    written = *created;
  }
  s.reload_action_library();
  return ActionReply::ok(written.string());
}

ActionReply op_delete_command(OrvanelStore& s, std::string_view reference) {
  std::string_view ref = base::trim_white_space(reference);
  if (s.data_dir) {
    const ActionEntry* e = find_in(s.commands, ref);
    if (!e) e = find_in(s.proposals, ref);
    if (!e) return ActionReply::fail("Command not found.");
    if (inside_actions(*s.data_dir, e->path)) {
      std::error_code ec;
      fs::remove(e->path, ec);
    }
    s.reload_action_library();
    return ActionReply::ok();
  }
  std::size_t removed = 0;
  for (auto* list : {&s.commands, &s.proposals})
    removed += std::erase_if(*list, [&](const ActionEntry& e) { return entry_matches_ref(ref, e); });
  if (removed == 0) return ActionReply::fail("Command not found.");
  return ActionReply::ok();
}

ActionReply op_approve_proposal(OrvanelStore& s, std::string_view reference, records::CfDate now) {
  std::string_view ref = base::trim_white_space(reference);
  auto it = std::find_if(s.proposals.begin(), s.proposals.end(),
                         [&](const ActionEntry& e) { return entry_matches_ref(ref, e); });
  if (it == s.proposals.end()) return ActionReply::fail("Proposal not found.");
  std::string file = it->path.filename().string();

  if (!s.data_dir) {
    if (file.empty()) file = "approved.json";
    ActionEntry e{fmt::format("/mem/Actions/{}", file), it->action, now.seconds};
    s.proposals.erase(it);
    std::string path = e.path.string();
    s.commands.push_back(std::move(e));
    return ActionReply::ok(std::move(path));
  }

  const fs::path actions = *s.data_dir / records::kActionsFolder;
  std::error_code ec;
  fs::create_directories(actions, ec);
  if (ec) return ActionReply::fail(ec.message());
  if (!is_safe_command_file_name(file) || !inside_actions(*s.data_dir, it->path))
    return ActionReply::fail("Invalid proposal filename.");
  const std::string stem = fs::path(file).stem().string();
  fs::path target = actions / file;
  // Take the first free name; the link fails rather than replace a file that
  // appears meanwhile.
  for (int n = 2;; ++n) {
    if (::link(it->path.c_str(), target.c_str()) == 0) break;
    if (errno != EEXIST) return ActionReply::fail(std::strerror(errno));
    target = actions / fmt::format("{}-{}.json", stem.empty() ? "action" : stem, n);
  }
  fs::remove(it->path, ec);
  s.reload_action_library();
  return ActionReply::ok(target.string());
}

}  // namespace orvanel::store
