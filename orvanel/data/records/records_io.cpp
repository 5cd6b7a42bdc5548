#include "orvanel/data/records/records_io.h"

#include <charconv>
#include <system_error>

#include "base/atomic_file.h"

namespace orvanel::records {

mode_t default_file_mode() {
  // The mask can only be read by setting it, which would race with files
  // created meanwhile on other threads; the kernel reports it here instead.
  mode_t mask = 022;
  if (auto status = base::read_file("/proc/self/status")) {
    std::string_view text = *status;
    constexpr std::string_view kField = "\nUmask:";
    if (std::size_t at = text.find(kField); at != std::string_view::npos) {
      std::string_view rest = text.substr(at + kField.size());
      while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t'))
        rest.remove_prefix(1);
      unsigned value = 0;
      auto r = std::from_chars(rest.data(), rest.data() + rest.size(), value, 8);
      if (r.ec == std::errc() && r.ptr != rest.data()) mask = static_cast<mode_t>(value & 0777);
    }
  }
  return 0666 & ~mask;
}

std::expected<void, std::string> atomic_write(const std::filesystem::path& path,
                                              std::string_view bytes) {
  return atomic_write(path, bytes, default_file_mode());
}

std::expected<void, std::string> atomic_write(const std::filesystem::path& path,
                                              std::string_view bytes, mode_t mode) {
  if (path.has_parent_path()) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) return std::unexpected(ec.message());
  }
  if (auto r = base::write_file_atomic(path, bytes, mode); !r)
    return std::unexpected(std::move(r.error().message));
  return {};
}

std::expected<std::string, DataFileError> read_data_file(const std::filesystem::path& path) {
  auto bytes = base::read_file(path);
  if (bytes) return std::move(*bytes);
  // The reader's message names the step and the path; callers show the
  // system's own text, so ask the system again what is wrong with the path.
  DataFileError e;
  std::error_code ec;
  (void)std::filesystem::status(path, ec);
  e.not_found = ec == std::errc::no_such_file_or_directory;
  if (ec) {
    e.io_message = ec.message();
  } else {
    const std::string& m = bytes.error().message;
    std::size_t at = m.rfind(": ");
    e.io_message = at == std::string::npos ? m : m.substr(at + 2);
  }
  return std::unexpected(std::move(e));
}

}  // namespace orvanel::records
