#pragma once
// The application file system: the one entry through which every file
// operation passes. Paths name files under roots ("app:/", "home:/",
// "bundle:/", native absolute paths a grant line covers); every operation
// opens each component relative to the handle of the one before, never
// following a symbolic link and never leaving its root.
#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "grants/grant_table.h"
#include "vorn/app_dirs.h"
#include "vorn/error.h"
#include "vorn/fd.h"

namespace vorn {

enum class FsOp : std::uint8_t {
  ReadFile = 0,
  ReadRange = 1,
  WriteFile = 2,
  AppendFile = 3,
  AtomicWriteFile = 4,
  Readdir = 5,
  Mkdir = 6,
  Rm = 7,
  Stat = 8,
  Rename = 9,
  CopyFile = 10,
  Realpath = 11,
  Lstat = 12,
  Readlink = 13,
  Access = 14,
  Chmod = 15,
  Symlink = 16,
  Digest = 17,
  Flock = 18,
  Unlock = 19,
};

enum class FsFamily : std::uint8_t { Read, Write, TwoPath, Unlock };

struct FsOpInfo {
  FsOp op;
  std::string_view name;
  FsFamily family;
};

// One row per operation, in code order.
inline constexpr FsOpInfo kFsOps[] = {
    {FsOp::ReadFile, "readFile", FsFamily::Read},       {FsOp::ReadRange, "readRange", FsFamily::Read},
    {FsOp::WriteFile, "writeFile", FsFamily::Write},    {FsOp::AppendFile, "appendFile", FsFamily::Write},
    {FsOp::AtomicWriteFile, "atomicWriteFile", FsFamily::Write},
    {FsOp::Readdir, "readdir", FsFamily::Read},         {FsOp::Mkdir, "mkdir", FsFamily::Write},
    {FsOp::Rm, "rm", FsFamily::Write},                  {FsOp::Stat, "stat", FsFamily::Read},
    {FsOp::Rename, "rename", FsFamily::TwoPath},        {FsOp::CopyFile, "copyFile", FsFamily::TwoPath},
    {FsOp::Realpath, "realpath", FsFamily::Read},       {FsOp::Lstat, "lstat", FsFamily::Read},
    {FsOp::Readlink, "readlink", FsFamily::Read},       {FsOp::Access, "access", FsFamily::Read},
    {FsOp::Chmod, "chmod", FsFamily::Write},            {FsOp::Symlink, "symlink", FsFamily::Write},
    {FsOp::Digest, "digest", FsFamily::Read},           {FsOp::Flock, "flock", FsFamily::Write},
    {FsOp::Unlock, "unlock", FsFamily::Unlock},
};

constexpr const FsOpInfo& fs_op_info(FsOp op) { return kFsOps[static_cast<std::size_t>(op)]; }
std::optional<FsOp> fs_op_named(std::string_view name);

struct FileFacts {
  std::uint64_t size = 0;
  bool is_file = false;
  bool is_directory = false;
  std::int64_t modified_ms = 0;
  std::uint32_t mode = 0;
  bool is_symbolic_link = false;
  bool operator==(const FileFacts&) const = default;
};

struct FsBytes {
  std::string bytes;
};
struct FsText {
  std::string text;
};
using FsNames = std::vector<std::string>;
using FsResult = std::variant<std::monostate, FsBytes, FsText, FsNames, FileFacts>;

class FolderService;

// The host's home and bundle directories and its folder service; written
// once by the host at launch, read under a shared lock.
struct HostFolderConfig {
  std::optional<std::string> home;
  std::optional<std::string> bundle;
  std::shared_ptr<FolderService> folders;  // absent: well-known folders are unavailable
};
void install_host_folders(HostFolderConfig config);
HostFolderConfig host_folders();

struct RootedPath {
  UniqueFd root;
  std::string root_name;
  std::vector<std::string> components;
};

// The parent of the leaf and the leaf's name.
SysResult<std::pair<UniqueFd, std::string>> walk_to_parent(const RootedPath& path);
SysResult<UniqueFd> open_leaf(const RootedPath& path);

FileFacts file_facts(const struct stat& st);

// The entry of the storage layer (documents aside): sets the thread's result
// budget to 16 MiB for the call and measures the result against it.
SysResult<FsResult> run_storage_fs_op(const grants::GrantTable& grants, const AppDirectories* dirs, FsOp op,
                                      std::string_view path, std::optional<std::string_view> second,
                                      std::optional<std::string_view> data);

// The same operation for every scheme but "doc:/".
SysResult<FsResult> app_fs_op(const grants::GrantTable& grants, const AppDirectories* dirs, FsOp op,
                              std::string_view path, std::optional<std::string_view> second,
                              std::optional<std::string_view> data);

// One regular file opened read-only in any scheme but "doc:/"; reading grants
// apply, well-known folders refuse.
SysResult<UniqueFd> open_for_read(const grants::GrantTable& grants, const AppDirectories* dirs, std::string_view path);

// The operations on resolved paths.
SysResult<FsResult> run_rooted_op(FsOp op, const RootedPath& path, const RootedPath* second,
                                  std::optional<std::string_view> data, int staging_dir);

// The JSON size of a result as the storage layer would write it.
std::uint64_t fs_result_json_size(const FsResult& result);

// This launch's staging directory for the app's folder (the folder that
// holds the data directory).
SysResult<UniqueFd> app_staging_dir(const AppDirectories& dirs);

// Staged writes: a whole file written later (a downloaded body) and moved
// into place.
struct StagedWrite {
  UniqueFd parent;
  std::string leaf;
  std::string temp_name;
  UniqueFd staging;
  UniqueFd file;  // invalid once published
};
SysResult<StagedWrite> begin_staged_write(const AppDirectories& dirs, const grants::GrantTable& grants,
                                          std::string_view path, int staging_dir);
SysResult<void> write_staged(StagedWrite& staged, std::string_view bytes);
SysResult<void> publish_staged(StagedWrite& staged);

}  // namespace vorn
