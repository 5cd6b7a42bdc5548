#pragma once
// Database file paths: the checked platform path of a database file that
// application code names, so that a link or a replaced directory cannot
// redirect the database engine's own open.
#include <string>
#include <string_view>

#include "grants/grant_table.h"
#include "vorn/app_dirs.h"
#include "vorn/error.h"

namespace vorn {

SysResult<std::string> database_path(const grants::GrantTable& grants, const AppDirectories* dirs,
                                     std::string_view path);

}  // namespace vorn
