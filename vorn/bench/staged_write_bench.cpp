#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "grants/grant_table.h"
#include "vorn/fs.h"

namespace {

struct Folder {
  std::string path;
  Folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vorn-bench-XXXXXX").string();
    path = ::mkdtemp(pattern.data());
    for (auto d : {"data", "cache", "tmp"}) std::filesystem::create_directory(path + "/" + d);
  }
  ~Folder() { std::filesystem::remove_all(path); }
};

const std::string kPayload(4096, 'w');

// The app file system's atomic write: a temporary file in the launch's
// staging directory, flushed and renamed into place.
void BM_StagedAtomicWrite4K(benchmark::State& state) {
  Folder folder;
  auto dirs = *vorn::open_app_root(folder.path + "/data", folder.path + "/cache", folder.path + "/tmp");
  auto table = *grants::parse_grants("fs.write app:/data");
  for (auto _ : state) {
    auto r = vorn::run_storage_fs_op(table, dirs.get(), vorn::FsOp::AtomicWriteFile, "app:/data/file", std::nullopt,
                                     kPayload);
    if (!r) state.SkipWithError(r.error().text().c_str());
  }
}
BENCHMARK(BM_StagedAtomicWrite4K);

// The plain form: write, fsync and rename by path.
void BM_PlainWriteFsyncRename4K(benchmark::State& state) {
  Folder folder;
  std::string tmp = folder.path + "/data/.tmp", target = folder.path + "/data/file";
  for (auto _ : state) {
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (::write(fd, kPayload.data(), kPayload.size()) != static_cast<ssize_t>(kPayload.size()))
      state.SkipWithError("write failed");
    ::fsync(fd);
    ::close(fd);
    ::rename(tmp.c_str(), target.c_str());
  }
}
BENCHMARK(BM_PlainWriteFsyncRename4K);

}  // namespace
