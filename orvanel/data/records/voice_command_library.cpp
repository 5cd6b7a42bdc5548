#include "orvanel/data/records/voice_command_library.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "base/atomic_file.h"
#include "base/scope.h"
#include "base/utf.h"
#include "orvanel/data/records/dates.h"
#include "orvanel/data/records/records_io.h"

namespace orvanel::records {

namespace {

double modified_time(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || st.st_mtim.tv_sec < 0) return kDistantPast;
  return static_cast<double>(st.st_mtim.tv_nsec) / 1e9 + static_cast<double>(st.st_mtim.tv_sec) -
         kCfEpochOffset;
}

std::string errno_text(int err) {
  return std::strerror(err);
}

// Writes `bytes` into a new hidden temporary file in `folder` and returns its
// path; the caller links it into place.
std::expected<std::filesystem::path, std::string> write_temporary(
    const std::filesystem::path& folder, std::string_view stem, std::string_view bytes) {
  std::string name = (folder / fmt::format(".{}.json.tmp-XXXXXX", stem)).string();
  int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return std::unexpected(errno_text(errno));
  base::ScopeExit closer([fd] { ::close(fd); });
  std::filesystem::path temp(name);
  // mkostemp creates the file for its owner only; a command file gets the
  // permissions any new file gets.
  if (::fchmod(fd, default_file_mode()) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    return std::unexpected(errno_text(err));
  }
  if (auto w = base::write_all(fd, bytes); !w) {
    ::unlink(temp.c_str());
    return std::unexpected(w.error().message);
  }
  return temp;
}

}  // namespace

std::string action_slug_for_name(std::string_view name) {
  std::string norm = Phrase::normalize(name);
  std::string out;
  std::size_t chars = 0;
  for (std::size_t i = 0; i < norm.size() && chars < 48;) {
    std::size_t start = i;
    base::decode_utf8(norm, i);
    if (norm[start] == ' ')
      out.push_back('-');
    else
      out.append(norm, start, i - start);
    ++chars;
  }
  return out.empty() ? "action" : out;
}

std::string action_file_display_name(const std::filesystem::path& path) {
  std::string name = path.filename().string();
  if (name.empty() || !base::is_valid_utf8(name)) return "invalid.json";
  return name;
}

LoadedActions load_actions(const std::filesystem::path& folder, bool proposed) {
  LoadedActions out;
  std::filesystem::path dir = proposed ? folder / kProposedFolder : folder;
  std::error_code ec;
  std::filesystem::directory_iterator it(dir, ec), end;
  if (ec) return out;
  std::vector<std::filesystem::path> paths;
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    std::string name = it->path().filename().string();
    if (!base::is_valid_utf8(name) || name.starts_with(".") || !name.ends_with(".json")) continue;
    std::error_code dir_ec;
    if (it->is_directory(dir_ec)) continue;
    paths.push_back(it->path());
  }
  std::stable_sort(paths.begin(), paths.end(), [](const auto& a, const auto& b) {
    return a.filename().string() < b.filename().string();
  });
  for (const auto& path : paths) {
    auto bytes = read_data_file(path);
    if (!bytes) {
      out.invalid.push_back(InvalidActionFile{path, bytes.error().io_message});
      continue;
    }
    auto action = parse_voice_action_json(*bytes);
    if (!action) {
      out.invalid.push_back(InvalidActionFile{path, describe_action_json_error(action.error())});
      continue;
    }
    auto problems = action->problems();
    if (!problems.empty()) {
      out.invalid.push_back(InvalidActionFile{path, std::move(problems.front())});
      continue;
    }
    out.entries.push_back(ActionEntry{path, std::move(*action), modified_time(path)});
  }
  return out;
}

std::expected<std::filesystem::path, std::string> create_action_in(
    const VoiceAction& action, const std::filesystem::path& folder) {
  auto problems = action.problems();
  if (!problems.empty()) return std::unexpected(std::move(problems.front()));
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return std::unexpected(ec.message());
  auto bytes = encode_voice_action_pretty(action);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  std::string stem = action_slug_for_name(action.name);
  auto temp = write_temporary(folder, stem, *bytes);
  if (!temp) return std::unexpected(std::move(temp.error()));
  base::ScopeExit remove_temp([&] { ::unlink(temp->c_str()); });
  // The finished file moves under its name only if that name is free, in
  // one step (a rename that does not replace, or a hard link where the file
  // system has no such rename): a concurrent writer that took the name first
  // makes us try the next number instead of losing its file.
  for (unsigned n = 1;; ++n) {
    std::filesystem::path candidate =
        folder / (n == 1 ? stem + ".json" : fmt::format("{}-{}.json", stem, n));
    struct stat st {};
    if (::lstat(candidate.c_str(), &st) == 0) continue;
    if (::renameat2(AT_FDCWD, temp->c_str(), AT_FDCWD, candidate.c_str(), RENAME_NOREPLACE) == 0) {
      remove_temp.release();
      return candidate;
    }
    if (errno == EEXIST) continue;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
      return std::unexpected(errno_text(errno));
    if (::link(temp->c_str(), candidate.c_str()) == 0) return candidate;
    if (errno == EEXIST) continue;
    return std::unexpected(errno_text(errno));
  }
}

}  // namespace orvanel::records
