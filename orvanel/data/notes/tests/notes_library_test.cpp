#include "orvanel/data/notes/notes_library.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <set>

#include "orvanel/data/notes/notes_library_testing.h"
#include "orvanel/data/testing/notes_fixture.h"

namespace orvanel::notes {
namespace {

using testing::DataDir;
using testing::meeting;
using testing::numbered_id;

std::vector<std::string> titles(const std::vector<DocumentRef>& docs) {
  std::vector<std::string> out;
  for (const DocumentRef& d : docs)
    out.push_back(d->meeting.title);
  return out;
}

TEST(NotesRefresh, MissingFolderIsEmptyAndEmptiesTheCache) {
  DataDir dir;
  dir.write(meeting(numbered_id(1), "One", 100));
  NotesLibrary lib(dir.path());
  EXPECT_EQ(lib.refresh()->size(), 1u);
  std::filesystem::remove_all(dir.meetings());
  auto docs = lib.refresh();
  ASSERT_TRUE(docs);
  EXPECT_TRUE(docs->empty());
}

TEST(NotesRefresh, ReadsOnlyMeetingFileNames) {
  DataDir dir;
  std::string id = numbered_id(1).as_upper_string();
  auto text = records::encode_meeting_json(meeting(numbered_id(1), "Real", 1));
  dir.write_raw("ABC.json", *text);
  dir.write_raw("." + id + ".json", *text);
  dir.write_raw(id + ".JSON", *text);
  dir.write_raw("folders.json", "[\"Finance\"]");
  dir.write_raw(" " + numbered_id(2).as_upper_string() + " .json",
                *records::encode_meeting_json(meeting(numbered_id(2), "Spaced", 2)));
  dir.write_raw(std::string("4f1a2b3c000040008000000000000003") + ".json",
                *encode_meeting_json(meeting(numbered_id(3), "Lower", 3)));
  NotesLibrary lib(dir.path());
  auto docs = lib.refresh();
  ASSERT_TRUE(docs);
  EXPECT_EQ(titles(*docs), (std::vector<std::string>{"Lower", "Spaced"}));
  EXPECT_EQ(lib.files_read(), 2u);
}

TEST(NotesRefresh, RereadsOnlyWhenSizeOrTimeChanges) {
  DataDir dir;
  auto path = dir.write(meeting(numbered_id(1), "Alpha", 1));
  DataDir::set_mtime(path, 1'700'000'000);
  NotesLibrary lib(dir.path());
  ASSERT_EQ(titles(*lib.refresh()), (std::vector<std::string>{"Alpha"}));
  EXPECT_EQ(lib.files_read(), 1u);

  // Same size and time: the cached document stands.
  dir.write(meeting(numbered_id(1), "Bravo", 1));
  DataDir::set_mtime(path, 1'700'000'000);
  EXPECT_EQ(titles(*lib.refresh()), (std::vector<std::string>{"Alpha"}));
  EXPECT_EQ(lib.files_read(), 1u);

  DataDir::set_mtime(path, 1'700'000'001);
  EXPECT_EQ(titles(*lib.refresh()), (std::vector<std::string>{"Bravo"}));
  EXPECT_EQ(lib.files_read(), 2u);

  std::filesystem::remove(path);
  EXPECT_TRUE(lib.refresh()->empty());
}

// A library kept across changes of the folder (in any listing position)
// answers as a fresh library over the same folder does, and an unchanged
// folder costs no file read.
TEST(NotesRefresh, KeptLibraryFollowsEveryChangeOfTheFolder) {
  DataDir dir;
  std::vector<std::filesystem::path> paths;
  for (int i = 0; i < 8; ++i) {
    paths.push_back(dir.write(meeting(numbered_id(i), "M" + std::to_string(i), i)));
  }
  dir.write_raw("folders.json", "[]");
  NotesLibrary lib(dir.path());
  auto state = [](NotesLibrary& library) {
    auto docs = library.refresh();
    EXPECT_TRUE(docs);
    std::vector<std::string> out = titles(docs.value_or(std::vector<DocumentRef>{}));
    auto page = library.list(ToolArguments{});
    EXPECT_TRUE(page);
    if (page && page->unreadable_files) {
      for (const std::string& u : *page->unreadable_files)
        out.push_back(u);
    }
    return out;
  };
  auto same_as_fresh = [&](std::uint64_t reads) {
    std::uint64_t before = lib.files_read();
    NotesLibrary fresh(dir.path());
    EXPECT_EQ(state(lib), state(fresh));
    EXPECT_EQ(lib.files_read() - before, reads);
    // Unchanged now: nothing is read.
    EXPECT_EQ(state(lib), state(fresh));
    EXPECT_EQ(lib.files_read() - before, reads);
  };
  same_as_fresh(8);
  same_as_fresh(0);
  for (int i : {0, 4, 7}) {  // each listing position's neighbours differ
    dir.write(meeting(numbered_id(i), "Changed " + std::to_string(i), i));
    DataDir::set_mtime(paths[static_cast<std::size_t>(i)], 1'600'000'000 + i);
    same_as_fresh(1);
  }
  std::filesystem::remove(paths[3]);
  same_as_fresh(0);
  dir.write_raw(numbered_id(5).as_upper_string() + ".json", "{\"title\":");
  same_as_fresh(1);
  paths.push_back(dir.write(meeting(numbered_id(20), "New", 20)));
  same_as_fresh(1);
  dir.write(meeting(numbered_id(5), "Mended", 5));
  std::filesystem::remove(paths[0]);
  std::filesystem::remove(paths[7]);
  same_as_fresh(1);
  std::filesystem::remove(dir.meetings() / "folders.json");
  same_as_fresh(0);
}

// A kept library stops listing an unchanged folder; every kind of change
// must still reach it, also those that no rename in the folder announces.
TEST(NotesRefresh, KeptLibraryHearsChangesMadeInPlaceAndElsewhere) {
  testing::TempDir root;
  std::filesystem::path outside = root.path() / "outside";
  std::filesystem::create_directories(outside);
  std::filesystem::path data = root.path() / "data";
  std::filesystem::path meetings = data / "Meetings";
  std::filesystem::create_directories(meetings);
  auto name_of = [](int n) { return numbered_id(n).as_upper_string() + ".json"; };
  auto put = [](const std::filesystem::path& p, int n, const std::string& title) {
    // In place: same file, no rename.
    std::ofstream(p, std::ios::binary | std::ios::trunc)
        << *records::encode_meeting_json(meeting(numbered_id(n), title, n));
  };
  for (int i = 0; i < 3; ++i)
    put(meetings / name_of(i), i, "M" + std::to_string(i));
  put(outside / "target.json", 3, "Linked");
  std::filesystem::create_symlink(outside / "target.json", meetings / name_of(3));
  put(meetings / name_of(4), 4, "Twice named");
  std::filesystem::create_hard_link(meetings / name_of(4), outside / "second-name.json");
  // The library reaches the data directory through a link.
  std::filesystem::path link = root.path() / "link";
  std::filesystem::create_directory_symlink(data, link);

  NotesLibrary lib(link);
  auto same_as_fresh = [&](std::string_view step) {
    SCOPED_TRACE(step);
    for (int pass = 0; pass < 3; ++pass) {
      NotesLibrary fresh(link);
      auto kept = lib.refresh();
      auto expected = fresh.refresh();
      ASSERT_TRUE(kept && expected);
      EXPECT_EQ(titles(*kept), titles(*expected));
    }
  };
  same_as_fresh("start");

  // Only the folder's own plain files: the linked and the twice-named file
  // keep every refresh a full one, so they are taken out to test the rest.
  put(outside / "target.json", 3, "Linked, longer");
  same_as_fresh("link target changed");
  put(outside / "second-name.json", 4, "Twice named, longer");
  same_as_fresh("changed through the other name");
  std::filesystem::remove(meetings / name_of(3));
  std::filesystem::remove(outside / "second-name.json");
  same_as_fresh("only plain files left");

  std::uint64_t reads = lib.files_read();
  same_as_fresh("unchanged");
  EXPECT_EQ(lib.files_read(), reads);

  const std::pair<const char*, std::function<void()>> steps[] = {
      {"rewritten in place", [&] { put(meetings / name_of(0), 0, "Rewritten zero"); }},
      {"time only",
       [&] {
         put(meetings / name_of(1), 1, "Same len");
         DataDir::set_mtime(meetings / name_of(1), 1'600'000'000);
         same_as_fresh("before the time change");
         put(meetings / name_of(1), 1, "Same LEN");  // same size, other time
         DataDir::set_mtime(meetings / name_of(1), 1'600'000'001);
       }},
      {"added", [&] { put(meetings / name_of(5), 5, "Added"); }},
      {"removed", [&] { std::filesystem::remove(meetings / name_of(2)); }},
      {"renamed", [&] { std::filesystem::rename(meetings / name_of(5), meetings / name_of(6)); }},
      {"folder replaced",
       [&] {
         std::filesystem::rename(meetings, data / "Meetings-old");
         std::filesystem::create_directory(meetings);
         put(meetings / name_of(7), 7, "In the new folder");
       }},
      {"data directory link retargeted",
       [&] {
         std::filesystem::path other = root.path() / "other";
         std::filesystem::create_directories(other / "Meetings");
         put(other / "Meetings" / name_of(8), 8, "Elsewhere");
         std::filesystem::remove(link);
         std::filesystem::create_directory_symlink(other, link);
       }},
      {"folder removed", [&] { std::filesystem::remove_all(root.path() / "other"); }},
  };
  for (const auto& [step, change] : steps) {
    change();
    same_as_fresh(step);
  }
  EXPECT_TRUE(lib.refresh()->empty());
}

TEST(NotesRefresh, UnreadableFilesAreRememberedAndReported) {
  DataDir dir;
  std::string id = "4F1A2B3C-0000-4000-8000-000000000000";
  dir.write_raw(id + ".json", R"({"title":"Cut","platform":"Zoom","start)");
  dir.write_raw("5F1A2B3C-0000-4000-8000-000000000000.json",
                R"({"platform":"Zoom","startedAt":5})");
  NotesLibrary lib(dir.path());
  EXPECT_TRUE(lib.refresh()->empty());
  EXPECT_EQ(lib.document("4f1a2b3c").error(),
            "Meeting file " + id + ".json is unreadable: not valid JSON (truncated or corrupt)");
  EXPECT_EQ(lib.document("orvanel://meeting/5F1A2B3C").error(),
            "Meeting file 5F1A2B3C-0000-4000-8000-000000000000.json is unreadable: missing title");
  EXPECT_EQ(lib.files_read(), 2u);  // unreadable files are not read again
  auto page = lib.list({});
  ASSERT_TRUE(page);
  ASSERT_TRUE(page->unreadable_files);
  EXPECT_EQ(page->unreadable_files->size(), 2u);
}

// A folder listing may return one name twice (a directory changing while it
// is listed). The name is handled once, at its first reading, whatever the
// file holds by the second; the cache keeps no entry it no longer owns, which
// the refreshes after it would use.
TEST(NotesRefresh, ANameListedTwiceIsHandledOnce) {
  struct Case {
    const char* what;
    bool first_valid;  // the file at the first reading; the second is the other
  };
  const Case cases[] = {{"valid, then corrupt", true}, {"corrupt, then valid", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DataDir dir;
    const records::UpperUuid id = numbered_id(1);
    const std::string name = id.as_upper_string() + ".json";
    auto path = dir.write(meeting(id, "Old", 1));
    DataDir::set_mtime(path, 1'700'000'000);
    NotesLibrary lib(dir.path());
    ASSERT_EQ(lib.refresh()->size(), 1u);

    const std::string valid = *records::encode_meeting_json(meeting(id, "New title", 1));
    const std::string corrupt = R"({"title":"Cut)";
    auto write = [&](bool good, time_t mtime) {
      dir.write_raw(name, good ? valid : corrupt);
      DataDir::set_mtime(path, mtime);
    };
    write(c.first_valid, 1'700'000'100);
    int readings = 0;
    testing_hooks::set_refresh_listing(
        [&](std::vector<testing_hooks::ListedName>& names) {
          std::vector<testing_hooks::ListedName> twice;
          for (const auto& n : names) {
            twice.push_back(n);
            if (n.name == name) twice.push_back(n);
          }
          names = std::move(twice);
        },
        [&](std::size_t, std::string_view listed) {
          if (listed == name && ++readings == 2) write(!c.first_valid, 1'700'000'200);
        });
    auto docs = lib.refresh();
    testing_hooks::set_refresh_listing({}, {});
    ASSERT_EQ(readings, 2);
    ASSERT_TRUE(docs);
    EXPECT_EQ(titles(*docs),
              c.first_valid ? std::vector<std::string>{"New title"} : std::vector<std::string>{});
    // The next refreshes see the file as it is now, through the entries the
    // walk kept.
    for (int i = 0; i < 2; ++i) {
      docs = lib.refresh();
      ASSERT_TRUE(docs);
      EXPECT_EQ(titles(*docs),
                c.first_valid ? std::vector<std::string>{} : std::vector<std::string>{"New title"});
    }
    auto page = lib.list({});
    ASSERT_TRUE(page);
    EXPECT_EQ(page->unreadable_files.has_value(), c.first_valid);
  }
}

// A folder of many meetings, their documents made on several threads: the
// cache holds every readable meeting once, reports every unreadable one, and
// names listed twice are read once.
TEST(NotesRefresh, ManyMeetingsAreMadeInParallel) {
  DataDir dir;
  constexpr int kCount = 600;
  auto is_corrupt = [](int i) { return i % 37 == 5; };
  std::set<std::string> want_titles, want_unreadable;
  for (int i = 0; i < kCount; ++i) {
    const records::UpperUuid id = numbered_id(i + 1);
    if (is_corrupt(i)) {
      dir.write_raw(id.as_upper_string() + ".json", R"({"title":"Cut)");
      want_unreadable.insert(id.as_upper_string() + ".json");
    } else {
      dir.write(meeting(id, "Meeting " + std::to_string(i), i));
      want_titles.insert("Meeting " + std::to_string(i));
    }
  }
  testing_hooks::set_refresh_listing(
      [](std::vector<testing_hooks::ListedName>& names) {
        std::vector<testing_hooks::ListedName> repeated;
        for (std::size_t i = 0; i < names.size(); ++i) {
          repeated.push_back(names[i]);
          if (i % 97 == 3) repeated.push_back(names[i]);
        }
        names = std::move(repeated);
      },
      {});
  NotesLibrary lib(dir.path());
  auto docs = lib.refresh();
  testing_hooks::set_refresh_listing({}, {});
  ASSERT_TRUE(docs);
  std::vector<std::string> got = titles(*docs);
  EXPECT_EQ(got.size(), want_titles.size());
  EXPECT_EQ(std::set<std::string>(got.begin(), got.end()), want_titles);
  EXPECT_EQ(lib.files_read(), static_cast<std::uint64_t>(kCount));
  auto page = lib.list({});
  ASSERT_TRUE(page);
  ASSERT_TRUE(page->unreadable_files);
  // The first five by name, then how many more.
  const std::vector<std::string>& unreadable = *page->unreadable_files;
  ASSERT_EQ(unreadable.size(), 6u);
  auto want = want_unreadable.begin();
  for (std::size_t i = 0; i < 5; ++i, ++want)
    EXPECT_EQ(unreadable[i].substr(0, unreadable[i].find(':')), *want);
  EXPECT_EQ(unreadable[5], "\u2026and " + std::to_string(want_unreadable.size() - 5) + " more");
  // Mend one file and break another: the next refresh reads those two only.
  dir.write(meeting(numbered_id(6), "Mended", 5));
  DataDir::set_mtime(dir.meetings() / (numbered_id(6).as_upper_string() + ".json"), 1'800'000'000);
  auto broken = dir.write_raw(numbered_id(1).as_upper_string() + ".json", "{");
  DataDir::set_mtime(broken, 1'800'000'000);
  docs = lib.refresh();
  ASSERT_TRUE(docs);
  got = titles(*docs);
  want_titles.erase("Meeting 0");
  want_titles.insert("Mended");
  EXPECT_EQ(std::set<std::string>(got.begin(), got.end()), want_titles);
  EXPECT_EQ(lib.files_read(), static_cast<std::uint64_t>(kCount) + 2);
}

// A FIFO named like a meeting is reported, not waited on; a link to a
// device is not read without end.
TEST(NotesRefresh, SpecialFilesAreUnreadableNotWaitedOn) {
  DataDir dir;
  dir.write(meeting(numbered_id(1), "Real", 1));
  const std::string fifo = numbered_id(2).as_upper_string() + ".json";
  ASSERT_EQ(::mkfifo((dir.meetings() / fifo).c_str(), 0600), 0);
  const std::string zero = numbered_id(3).as_upper_string() + ".json";
  std::filesystem::create_symlink("/dev/zero", dir.meetings() / zero);
  NotesLibrary lib(dir.path());
  auto docs = lib.refresh();
  ASSERT_TRUE(docs);
  EXPECT_EQ(titles(*docs), (std::vector<std::string>{"Real"}));
  EXPECT_EQ(lib.document(numbered_id(2).as_upper_string()).error(),
            "Meeting file " + fifo + " is unreadable: not a regular file");
  EXPECT_EQ(lib.document(numbered_id(3).as_upper_string()).error(),
            "Meeting file " + zero + " is unreadable: not a regular file");
}

TEST(NotesRefresh, MoreThanFiveUnreadableFilesAreSummed) {
  DataDir dir;
  for (int i = 0; i < 8; ++i)
    dir.write_raw(numbered_id(i).as_upper_string() + ".json", "{");
  NotesLibrary lib(dir.path());
  auto page = lib.list({});
  ASSERT_TRUE(page && page->unreadable_files);
  ASSERT_EQ(page->unreadable_files->size(), 6u);
  EXPECT_EQ(page->unreadable_files->back(), "\u2026and 3 more");
  EXPECT_EQ(page->unreadable_files->front(),
            numbered_id(0).as_upper_string() + ".json: not valid JSON (truncated or corrupt)");
}

TEST(NotesRefresh, NewestFirstThenIdOrder) {
  DataDir dir;
  dir.write(meeting(numbered_id(2), "B", 100));
  dir.write(meeting(numbered_id(1), "A", 100));
  dir.write(meeting(numbered_id(3), "C", 200));
  NotesLibrary lib(dir.path());
  EXPECT_EQ(titles(*lib.refresh()), (std::vector<std::string>{"C", "A", "B"}));
}

TEST(NotesDocumentLookup, PrefixesAndTheirErrors) {
  DataDir dir;
  dir.write(meeting(testing::uuid("4F1A2B3C-0000-4000-8000-000000000001"), "One", 1));
  dir.write(meeting(testing::uuid("4F1A2B3C-1111-4000-8000-000000000002"), "Two", 2));
  NotesLibrary lib(dir.path());
  EXPECT_EQ(lib.document(std::nullopt).error(), "`id` is required.");
  EXPECT_EQ(lib.document("   ").error(), "`id` is required.");
  EXPECT_EQ(lib.document(" 4f1a2b3 ").error(),
            "Meeting id '4f1a2b3' is too short; use at least 8 characters.");
  EXPECT_EQ(lib.document("orvanel://meeting/4f1a2b3").error(),
            "Meeting id 'orvanel://meeting/4f1a2b3' is too short; use at least 8 characters.");
  EXPECT_EQ(lib.document("4F1A2B3C").error(),
            "Meeting id '4F1A2B3C' is ambiguous; use the full id.");
  EXPECT_EQ((*lib.document("orvanel://meeting/4f1a2b3c-1"))->meeting.title, "Two");
  EXPECT_EQ((*lib.document("4F1A2B3C-0000-4000-8000-000000000001"))->meeting.title, "One");
  EXPECT_EQ(lib.document("ABCDEF12").error(),
            "No meeting with id 'ABCDEF12'. Find ids with search_notes or list_meetings.");
}

TEST(NotesLibraryStatics, DescribeJsonErrorAndDataDirectory) {
  EXPECT_EQ(NotesLibrary::describe_json_error(json::Error{json::ErrorCategory::Eof, "EOF", {}}),
            "not valid JSON (truncated or corrupt)");
  EXPECT_EQ(NotesLibrary::describe_json_error(json::Error{
                json::ErrorCategory::Data, "missing field `title`", json::Position{1, 2}}),
            "missing title");
  EXPECT_EQ(NotesLibrary::describe_json_error(json::Error{
                json::ErrorCategory::Data, "invalid type: string \"5\", expected i64", {}}),
            "wrong type (invalid type: string \"5\", expected i64)");
  EXPECT_EQ(NotesLibrary::describe_json_error(
                json::Error{json::ErrorCategory::Data, "duplicate field `title`", {}}),
            "duplicate field `title`");

  auto restore = [](const char* name) {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
  };
  auto old_dir = restore("ORVANEL_DATA_DIR");
  auto old_home = restore("HOME");
  ::setenv("ORVANEL_DATA_DIR", " /data dir ", 1);
  EXPECT_EQ(NotesLibrary::data_directory(), " /data dir ");
  ::setenv("ORVANEL_DATA_DIR", "   ", 1);
  ::setenv("HOME", "/home/u", 1);
  EXPECT_EQ(NotesLibrary::data_directory(), "/home/u/Library/Application Support/Orvanel");
  ::unsetenv("ORVANEL_DATA_DIR");
  ::unsetenv("HOME");
  EXPECT_EQ(NotesLibrary::data_directory(), "/tmp/Library/Application Support/Orvanel");
  if (old_dir) ::setenv("ORVANEL_DATA_DIR", old_dir->c_str(), 1);
  if (old_home) ::setenv("HOME", old_home->c_str(), 1);
}

}  // namespace
}  // namespace orvanel::notes
