#pragma once
// The staging directory and launch locks. Files the application writes are
// first written into a private launch directory inside the shared
// ".loram-staging" directory of the application folder and then renamed into
// place. Each launch holds an advisory lock on its own directory's ".lock";
// the directories of launches that no longer run are swept away by the next
// launch that creates its own, under the lock on ".namespace.lock".
#include <string>
#include <string_view>
#include <vector>

#include "vorn/error.h"
#include "vorn/fd.h"

namespace vorn {

// A fresh handle of this process's launch directory for the folder.
SysResult<UniqueFd> acquire_launch_dir(int app_folder);

SysResult<void> make_dir_at(int dir, std::string_view name, unsigned mode);
// Removes the entry and everything under it without following links; an
// entry that does not exist is removed already.
SysResult<void> remove_tree_at(int dir, std::string_view name);
// The names of the directory's entries in byte order, within the thread's
// storage result budget.
SysResult<std::vector<std::string>> list_dir_sorted(int dir);

// 24 hexadecimal digits, either case, and nothing else.
bool is_launch_dir_name(std::string_view name);

}  // namespace vorn
