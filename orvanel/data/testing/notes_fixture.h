#pragma once
// Meetings written into a temporary data directory for the notes tests.

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/atomic_file.h"
#include "orvanel/data/records/records.h"
#include "orvanel/data/testing/temp_dir.h"
#include "platform/language_services.h"

namespace orvanel::testing {

inline records::UpperUuid uuid(std::string_view text) {
  auto id = records::UpperUuid::parse(text);
  EXPECT_TRUE(id) << text;
  return id.value_or(records::UpperUuid{});
}

// "4F1A2B3C-0000-4000-8000-00000000000N"-style ids that differ in the tail.
inline records::UpperUuid numbered_id(int n, std::string_view head = "4F1A2B3C") {
  char tail[13];
  std::snprintf(tail, sizeof tail, "%012d", n);
  return uuid(std::string(head) + "-0000-4000-8000-" + tail);
}

inline records::Meeting meeting(records::UpperUuid id, std::string title, double started_at) {
  records::Meeting m;
  m.id = id;
  m.title = std::move(title);
  m.started_at = records::CfDate{started_at};
  m.ended_at = records::CfDate{started_at + 1800};
  return m;
}

inline records::Line line(std::string text, std::optional<std::string> name = std::nullopt,
                          double start = 0, records::Speaker speaker = records::Speaker::Others) {
  return records::Line{speaker, start, std::move(text), std::move(name)};
}

class DataDir {
 public:
  DataDir() { std::filesystem::create_directories(meetings()); }
  const std::filesystem::path& path() const { return dir_.path(); }
  std::filesystem::path meetings() const { return dir_.path() / "Meetings"; }

  std::filesystem::path write(const records::Meeting& m) {
    auto text = records::encode_meeting_json(m);
    EXPECT_TRUE(text);
    return write_raw(m.id.as_upper_string() + ".json", text.value_or(""));
  }
  std::filesystem::path write_raw(const std::string& name, std::string_view bytes) {
    std::filesystem::path p = meetings() / name;
    EXPECT_TRUE(base::write_file_atomic(p, bytes));
    return p;
  }
  // Sets a file's modification time (seconds since 1970).
  static void set_mtime(const std::filesystem::path& p, time_t seconds) {
    struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
  }

 private:
  TempDir dir_;
};

// Language services for which every text is English and every language has
// sentence vectors; what the vectors are is the subclass's.
class EnglishServices : public platform::LanguageServices {
 public:
  std::optional<std::string> dominant_language(std::string_view) override { return "en"; }
  std::optional<std::string> dominant_language_with_hints(
      std::string_view, const std::vector<platform::LanguageHint>&) override {
    return "en";
  }
  bool has_sentence_embedding(std::string_view) override { return true; }
};

}  // namespace orvanel::testing
