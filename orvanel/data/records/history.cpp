#include "orvanel/data/records/history.h"

#include <algorithm>
#include <system_error>

#include "orvanel/data/records/folding.h"

namespace orvanel::records {

std::filesystem::path history_file_path(const std::filesystem::path& data_dir) {
  return data_dir / kHistoryFile;
}

std::expected<std::vector<HistoryEntry>, DataFileError> read_history_file(
    const std::filesystem::path& path) {
  auto bytes = read_data_file(path);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  auto list = parse_history_json(*bytes);
  if (!list) return std::unexpected(DataFileError{false, {}, std::move(list.error())});
  return std::move(*list);
}

std::vector<HistoryEntry> load_history_for_app(const std::filesystem::path& data_dir) {
  std::filesystem::path path = history_file_path(data_dir);
  auto list = read_history_file(path);
  if (list) return std::move(*list);
  if (!list.error().not_found) {
    std::error_code ec;
    std::filesystem::path aside = path;
    aside += ".corrupt";
    std::filesystem::rename(path, aside, ec);
  }
  return {};
}

std::expected<void, std::string> write_history_file(const std::filesystem::path& data_dir,
                                                    const std::vector<HistoryEntry>& entries) {
  auto bytes = encode_history_json(entries);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return atomic_write(history_file_path(data_dir), *bytes);
}

void add_history_entry(std::vector<HistoryEntry>& entries, HistoryEntry entry) {
  entries.insert(entries.begin(), std::move(entry));
  if (entries.size() > kHistoryLimit) entries.resize(kHistoryLimit);
}

void delete_history_entries(std::vector<HistoryEntry>& entries, std::string_view id_text) {
  auto id = UpperUuid::parse(trim_unicode_space(id_text));
  if (!id) return;
  std::erase_if(entries, [&](const HistoryEntry& e) { return e.id == *id; });
}

}  // namespace orvanel::records
