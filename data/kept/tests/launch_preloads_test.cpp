#include "data/kept/launch_preloads.h"

#include <gtest/gtest.h>

#include <cstring>

namespace data::kept {
namespace {

TEST(LaunchPreloads, ReportsStampTheFirstItemOfTheirKindAndName) {
  auto record = std::make_shared<LaunchPreloads>();
  record->add_item("feed", 1);
  record->add_item("feed", 0);
  record->add_item("feed", 0);
  LaunchPreloadReporter declared(record, 0);
  LaunchPreloadReporter resources(record, 1);
  declared("feed", 1, 0);
  EXPECT_EQ(record->item(0)->complete, 0.0);
  EXPECT_GT(record->item(1)->complete, 0.0);
  EXPECT_EQ(record->item(2)->complete, 0.0);
  declared("feed", 0, 0);
  double handed = record->item(1)->handed;
  EXPECT_GT(handed, 0.0);
  declared("feed", 0, 0);  // a later report overwrites
  EXPECT_GE(record->item(1)->handed, handed);
  declared("unknown", 1, 0);  // ignored
  resources("feed", 0, 0);
  EXPECT_GT(record->item(0)->handed, 0.0);
}

TEST(LaunchPreloads, CommitBindings) {
  auto record = std::make_shared<LaunchPreloads>();
  record->add_item("a", 0);
  record->add_item("b", 0);
  LaunchPreloadReporter reporter(record, 0);
  reporter("a", 2, 9);
  reporter("b", 2, 9);  // the second binding of the sequence wins
  EXPECT_EQ(record->commit_item(9), 1u);
  EXPECT_EQ(record->item(1)->committed, 0.0);  // no time is written by the report
  record->mark_committed(9, 12.5);
  EXPECT_EQ(record->item(1)->committed, 12.5);
  EXPECT_EQ(record->item(1)->sequence, 9u);
}

TEST(LaunchPreloads, AReporterDoesNotKeepTheRecord) {
  auto record = std::make_shared<LaunchPreloads>();
  record->add_item("a", 0);
  LaunchPreloadReporter reporter(record, 0);
  std::weak_ptr<LaunchPreloads> weak = record;
  record.reset();
  EXPECT_TRUE(weak.expired());
  reporter("a", 0, 0);  // nothing to reach, nothing happens
}

TEST(LaunchPreloads, HostCallForms) {
  auto record = std::make_shared<LaunchPreloads>();
  record->add_item("preload-name", 0);
  LaunchPreloadReporter(record, 0)("preload-name", 2, 4);
  record->mark_committed(4, 1.5);
  auto bytes = launch_item_bytes(record.get(), 0);
  double committed = 0;
  std::uint64_t sequence = 0;
  std::memcpy(&committed, bytes.data() + 16, 8);
  std::memcpy(&sequence, bytes.data() + 24, 8);
  EXPECT_EQ(committed, 1.5);
  EXPECT_EQ(sequence, 4u);
  EXPECT_EQ(launch_item_bytes(record.get(), 1), (std::array<std::uint8_t, 32>{}));
  EXPECT_EQ(launch_item_bytes(nullptr, 0), (std::array<std::uint8_t, 32>{}));
  char name[4] = {};
  EXPECT_EQ(launch_item_name(record.get(), 0, name, sizeof name), 12u);
  EXPECT_EQ(std::string(name, 4), "prel");
  EXPECT_EQ(launch_item_name(record.get(), 1, name, sizeof name), 0u);
}

TEST(LaunchPreloads, SubmissionsGoToTheWorkerWithAReporter) {
  auto record = std::make_shared<LaunchPreloads>();
  record->add_item("a", 0);
  EXPECT_DEATH(record->submit(PreloadRequest{}, "a"), "before the preload worker");
  std::vector<std::string> seen;
  record->start_worker([&](std::vector<PreloadRequest> batch, const std::string& name, LaunchPreloadReporter reporter,
                           std::uint8_t kind) {
    seen.push_back(name + ":" + std::to_string(batch.size()) + ":" + std::to_string(kind) + ":" + batch[0].url);
    reporter(name, 0, 0);
    return name != "refused";
  });
  PreloadRequest request;
  request.url = "https://example.com/a";
  EXPECT_TRUE(record->submit(request, "a"));
  EXPECT_FALSE(record->submit(request, "refused"));
  EXPECT_EQ(seen, (std::vector<std::string>{"a:1:0:https://example.com/a", "refused:1:0:https://example.com/a"}));
  EXPECT_GT(record->item(0)->handed, 0.0);
}

TEST(LaunchPreloads, SecretWritesAreCounted) {
  auto record = std::make_shared<LaunchPreloads>();
  std::vector<std::string> notices;
  record->set_secret_changed_notice([&](const std::string& key) { notices.push_back(key); });
  record->count_secret_write("token");
  record->count_secret_write("token");
  record->close();
  record->count_secret_write("other");
  EXPECT_EQ(record->secret_writes("token"), 2u);
  EXPECT_EQ(record->secret_writes("other"), 1u);
  EXPECT_EQ(record->secret_writes("none"), 0u);
  EXPECT_EQ(notices, (std::vector<std::string>{"token", "token"}));
}

TEST(LaunchPreloads, OneRecordPerProcess) {
  EXPECT_EQ(launch_preloads(), launch_preloads());
  EXPECT_EQ(launch_preloads_if_created(), launch_preloads());
}

}  // namespace
}  // namespace data::kept
