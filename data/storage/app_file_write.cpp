#include "data/storage/app_file_write.h"

#include <filesystem>
#include <system_error>

#include "grants/checks.h"
#include "grants/grant_table.h"
#include "vorn/app_dirs.h"
#include "vorn/fs.h"

namespace data::storage {

AppFileError app_file_error(const vorn::SysError& error, std::string_view target) {
  if (error.kind() == vorn::SysError::Kind::Denied)
    return {"NotAllowedError", "no grant covers it; grant `" + error.name() + " " + std::string(target) + "`"};
  return {"EncodingError", error.text()};
}

std::optional<AppFileError> write_app_file(const AppStorageDirs& dirs, std::string_view grant_text,
                                           std::optional<std::string_view> source_scope, std::string_view path,
                                           std::string_view bytes) {
  auto scoped = grants::check_source_scope(grant_text, source_scope);
  if (!scoped) return AppFileError{"NotAllowedError", scoped.error()};
  auto table = grants::parse_grants(grants::grant_lines_for_parse(grant_text));
  if (!table) return AppFileError{"NotAllowedError", "the app's grants did not parse: " + table.error()};
  for (const std::string* dir : {&dirs.data, &dirs.cache, &dirs.temporary}) {
    std::error_code ec;
    std::filesystem::create_directories(*dir, ec);
    if (ec) return AppFileError{"EncodingError", *dir + ": " + ec.message()};
  }
  auto root = vorn::open_app_root(dirs.data, dirs.cache, dirs.temporary);
  if (!root) return app_file_error(root.error(), path);
  auto staging = vorn::app_staging_dir(**root);
  if (!staging) return app_file_error(staging.error(), path);
  auto staged = vorn::begin_staged_write(**root, *table, path, staging->get());
  if (!staged) return app_file_error(staged.error(), path);
  if (auto written = vorn::write_staged(*staged, bytes); !written) return app_file_error(written.error(), path);
  if (auto published = vorn::publish_staged(*staged); !published) return app_file_error(published.error(), path);
  return std::nullopt;
}

}  // namespace data::storage
