#include "orvanel/data/records/meeting_file.h"

#include <algorithm>
#include <system_error>

#include "base/utf.h"
#include "orvanel/data/records/folding.h"

namespace orvanel::records {

std::filesystem::path meeting_file_path(const std::filesystem::path& data_dir,
                                        const UpperUuid& id) {
  return data_dir / kMeetingsFolder / (id.as_upper_string() + ".json");
}

std::expected<void, std::string> save_meeting_file(const std::filesystem::path& data_dir,
                                                   const Meeting& m) {
  auto bytes = encode_meeting_json(m);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return atomic_write(meeting_file_path(data_dir, m.id), *bytes);
}

std::expected<Meeting, DataFileError> read_meeting_file(const std::filesystem::path& path) {
  auto bytes = read_data_file(path);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  auto m = parse_meeting_json(*bytes);
  if (!m) return std::unexpected(DataFileError{false, {}, std::move(m.error())});
  return std::move(*m);
}

bool is_meeting_file_name(std::string_view name) {
  return base::is_valid_utf8(name) && name.ends_with(".json") && name != "folders.json" &&
         !name.starts_with(".");
}

std::vector<Meeting> load_meeting_files(const std::filesystem::path& data_dir) {
  std::vector<std::filesystem::path> paths;
  std::error_code ec;
  std::filesystem::directory_iterator it(data_dir / kMeetingsFolder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (is_meeting_file_name(name)) paths.push_back(it->path());
  }
  std::sort(paths.begin(), paths.end());
  std::vector<Meeting> out;
  for (const auto& p : paths)
    if (auto m = read_meeting_file(p)) out.push_back(std::move(*m));
  return out;
}

void add_participant(Meeting& m, std::string_view name) {
  std::string_view n = trim_unicode_space(name);
  if (n.empty() || n == "Me") return;
  if (!m.participants) m.participants.emplace();
  for (const std::string& p : *m.participants)
    if (p == n) return;
  m.participants->emplace_back(n);
}

}  // namespace orvanel::records
