#include "data/secrets/lease.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "vorn/tests/temp_dir.h"

namespace data::secrets {
namespace {

namespace fs = std::filesystem;
using vorn::testing::TempDir;

std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

void put(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

Marker read_path(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  auto m = read_lease_marker(fd);
  ::close(fd);
  EXPECT_TRUE(std::holds_alternative<Marker>(m)) << std::get<std::string>(m);
  return std::holds_alternative<Marker>(m) ? std::get<Marker>(m) : Marker{};
}

std::string read_error(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  auto m = read_lease_marker(fd);
  ::close(fd);
  return std::holds_alternative<std::string>(m) ? std::get<std::string>(m) : "(read)";
}

TEST(LeaseMarker, SlotsAndCorruption) {
  TempDir dir;
  std::string f = dir / "lease";
  put(f, "");
  EXPECT_EQ(read_path(f), Marker{});
  put(f, std::string(20, 'x'));
  EXPECT_EQ(read_error(f), "secret lease marker is corrupt");
  Marker six{6, 2, false, true}, five{5, 2, true, false};
  put(f, encode_marker_slot(six) + "12345678");  // 40 bytes: slot 0 alone
  EXPECT_EQ(read_path(f), six);
  put(f, encode_marker_slot(six) + encode_marker_slot(five));
  EXPECT_EQ(read_path(f), six);
  std::string flipped = encode_marker_slot(six);
  flipped[20] ^= 1;
  put(f, flipped + encode_marker_slot(five));
  EXPECT_EQ(read_path(f), five);
  std::string bad_flags = encode_marker_slot(six);
  bad_flags[16] = 4;
  put(f, bad_flags + flipped);
  EXPECT_EQ(read_error(f), "secret lease marker is corrupt");
  put(f, encode_marker_slot(five) + encode_marker_slot(Marker{5, 9, false, false}));
  EXPECT_EQ(read_path(f).epoch, 9u);  // equal revisions: slot 1 wins
}

TEST(Leases, DirectoryFormLocksWritesAlternatingSlots) {
  TempDir dir;
  auto store = LeaseStore::for_app(dir / "leases", "org.example.app");
  auto first = acquire_secret_lease(*store, "token");
  ASSERT_TRUE(std::holds_alternative<SecretLease>(first)) << std::get<std::string>(first);
  EXPECT_TRUE(std::holds_alternative<LeaseBusy>(acquire_secret_lease(*store, "token")));
  EXPECT_EQ((fs::status(store->directory()).permissions() & fs::perms::all), fs::perms::owner_all);
  std::string file = store->directory() + "/" + lease_file_name("token");
  EXPECT_EQ((fs::status(file).permissions() & fs::perms::all), fs::perms::owner_read | fs::perms::owner_write);
  auto& lease = std::get<SecretLease>(first);
  lease.epoch = 3;
  lease.open = true;
  ASSERT_EQ(write_lease_marker(lease), std::nullopt);  // revision 1 -> slot 1
  EXPECT_EQ(file_bytes(file).substr(0, 32), std::string(32, '\0'));
  EXPECT_EQ(file_bytes(file).substr(32), encode_marker_slot(Marker{1, 3, false, true}));
  EXPECT_EQ(std::get<SecretLeaseState>(*secret_state(store.get(), "token")), (SecretLeaseState{3, 1}));
  lease.write_pending = true;
  ASSERT_EQ(write_lease_marker(lease), std::nullopt);  // revision 2 -> slot 0
  EXPECT_EQ(file_bytes(file).substr(0, 32), encode_marker_slot(Marker{2, 3, true, true}));
  EXPECT_EQ(std::get<SecretLeaseState>(*secret_state(store.get(), "token")), (SecretLeaseState{3, 2}));
  lease.write_pending = false;
  lease.clear_open_on_release = true;
  close_secret_lease(lease);
  auto again = acquire_secret_lease(*store, "token");
  ASSERT_TRUE(std::holds_alternative<SecretLease>(again));
  EXPECT_FALSE(std::get<SecretLease>(again).open);
  EXPECT_EQ(std::get<SecretLease>(again).revision, 3u);
}

TEST(Leases, StateWithoutALease) {
  TempDir dir;
  auto store = LeaseStore::in_directory(dir / "leases");
  EXPECT_EQ(secret_state(store.get(), "loram.kept.x"), std::nullopt);
  EXPECT_EQ(secret_state(nullptr, "token"), std::nullopt);
  EXPECT_EQ(std::get<SecretLeaseState>(*secret_state(store.get(), "never")), SecretLeaseState{});
  EXPECT_FALSE(fs::exists(dir / "leases"));  // nothing is created by asking
}

TEST(Leases, RefusesALinkedDirectory) {
  TempDir dir;
  fs::create_directory(dir / "real");
  fs::create_directory_symlink(dir / "real", dir / "linked");
  auto store = LeaseStore::in_directory(dir / "linked");
  auto r = acquire_secret_lease(*store, "token");
  ASSERT_TRUE(std::holds_alternative<std::string>(r));
  EXPECT_EQ(std::get<std::string>(r), "secret lease directory is not a directory");
}

TEST(Leases, MemoryForm) {
  auto store = LeaseStore::in_memory();
  auto a = acquire_secret_lease(*store, "s");
  ASSERT_TRUE(std::holds_alternative<SecretLease>(a));
  EXPECT_TRUE(std::holds_alternative<LeaseBusy>(acquire_secret_lease(*store, "s")));
  auto& lease = std::get<SecretLease>(a);
  lease.epoch = 1;
  lease.open = true;
  ASSERT_EQ(write_lease_marker(lease), std::nullopt);
  EXPECT_EQ(std::get<SecretLeaseState>(*secret_state(store.get(), "s")), (SecretLeaseState{1, 1}));
  lease.revision = UINT64_MAX;
  EXPECT_EQ(write_lease_marker(lease), "secret lease revision overflow");
  close_secret_lease(lease);
  EXPECT_TRUE(std::holds_alternative<SecretLease>(acquire_secret_lease(*store, "s")));
}

}  // namespace
}  // namespace data::secrets
