#include "orvanel/data/records/settings.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cmath>

#include "base/atomic_file.h"
#include "orvanel/data/testing/file_size_limit.h"
#include "orvanel/data/testing/temp_dir.h"
#include "orvanel/data/testing/umask_scope.h"

namespace orvanel::records {
namespace {

using testing::TempDir;

mode_t file_mode(const std::filesystem::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 0777;
}

TEST(SettingsReader, MissingKeysTakeDefaults) {
  auto s = parse_settings_json(R"({"hotkey":"rightOption"})");
  ASSERT_TRUE(s) << s.error().text();
  AppSettingsState want;
  want.hotkey = Hotkey::RightOption;
  EXPECT_EQ(*s, want);
  EXPECT_EQ(s->meeting_mode, MeetingMode::Ask);
  EXPECT_EQ(s->summary_cli, "claude");
  EXPECT_EQ(s->locale_identifier, "en_US");
  EXPECT_EQ(s->remote_mcp_port, 8787);
  EXPECT_EQ(s->learned_seen.seconds, -63114076800.0);
  EXPECT_EQ(s->pill_dock, PillDock::Bottom);
}

TEST(SettingsReader, AcceptedForms) {
  auto unknown = parse_settings_json(" {\"theme\":\"dark\",\"play_sounds\":false} \n");
  ASSERT_TRUE(unknown);
  EXPECT_FALSE(unknown->play_sounds);
  auto array = parse_settings_json(R"(["off"])");
  ASSERT_TRUE(array);
  EXPECT_EQ(array->meeting_mode, MeetingMode::Off);
  EXPECT_EQ(array->summary_cli, "claude");
  auto object_variant =
      parse_settings_json(R"({"pill_dock":{"left":null},"learned_seen":"2026-03-14T16:30:00Z"})");
  ASSERT_TRUE(object_variant);
  EXPECT_EQ(object_variant->pill_dock, PillDock::Left);
  EXPECT_EQ(object_variant->learned_seen.seconds, 795198600.0);
  auto ports = parse_settings_json(R"({"remote_mcp_port":0})");
  ASSERT_TRUE(ports);
  EXPECT_EQ(ports->remote_mcp_port, 0);
}

TEST(SettingsReader, AnyFaultRefusesTheWholeFile) {
  const char* bad[] = {
      R"({"hotkey":"RightOption","play_sounds":false})",
      R"({"hotkey":"fn","hotkey":"fn"})",
      R"({"remote_mcp_port":70000})",
      R"({"remote_mcp_port":-1})",
      R"({"remote_mcp_port":80.0})",
      R"({"play_sounds":"yes"})",
      R"({"summary_cli":null})",
      R"({"learned_seen":true})",
      R"({} x)",
      R"("settings")",
      R"(["ask","claude","","","","fn","en_US",true,false,true,"","bottom",0,false,8787,"","","","",false,1])",
  };
  for (const char* text : bad)
    EXPECT_FALSE(parse_settings_json(text)) << text;
}

TEST(SettingsWriter, AllTwentyKeysInOrderWithTwoSpaceIndent) {
  std::string text = encode_settings_json(AppSettingsState::defaults());
  EXPECT_EQ(text,
            "{\n"
            "  \"meeting_mode\": \"ask\",\n"
            "  \"summary_cli\": \"claude\",\n"
            "  \"summary_model\": \"\",\n"
            "  \"summary_args\": \"\",\n"
            "  \"summary_prompt\": \"\",\n"
            "  \"hotkey\": \"fn\",\n"
            "  \"locale_identifier\": \"en_US\",\n"
            "  \"play_sounds\": true,\n"
            "  \"note_includes_computer_audio\": false,\n"
            "  \"auto_captions\": true,\n"
            "  \"dictionary_text\": \"\",\n"
            "  \"pill_dock\": \"bottom\",\n"
            "  \"learned_seen\": -63114076800,\n"
            "  \"remote_mcp_enabled\": false,\n"
            "  \"remote_mcp_port\": 8787,\n"
            "  \"remote_mcp_public_url\": \"\",\n"
            "  \"remote_mcp_access_code\": \"\",\n"
            "  \"remote_mcp_tunnel_slug\": \"\",\n"
            "  \"remote_mcp_tunnel_secret\": \"\",\n"
            "  \"remote_mcp_use_custom_url\": false\n"
            "}");
}

TEST(SettingsWriter, RoundTripsEveryField) {
  AppSettingsState s;
  s.meeting_mode = MeetingMode::Automatic;
  s.summary_cli = "codex";
  s.summary_model = "m";
  s.summary_args = "--x \"y\"";
  s.summary_prompt = "line1\nline2\t\xC3\xA9";
  s.hotkey = Hotkey::RightCommand;
  s.locale_identifier = "de_DE";
  s.play_sounds = false;
  s.note_includes_computer_audio = true;
  s.auto_captions = false;
  s.dictionary_text = "a\nb";
  s.pill_dock = PillDock::Right;
  s.learned_seen = CfDate{12.5};
  s.remote_mcp_enabled = true;
  s.remote_mcp_port = 0;
  s.remote_mcp_public_url = "https://x";
  s.remote_mcp_access_code = "ORVANEL-AAAA-BBBB-CCCC";
  s.remote_mcp_tunnel_slug = "slug";
  s.remote_mcp_tunnel_secret = "secret";
  s.remote_mcp_use_custom_url = true;
  std::string text = encode_settings_json(s);
  EXPECT_NE(text.find("\"learned_seen\": 12.5,"), std::string::npos);
  EXPECT_NE(text.find("\"remote_mcp_port\": 0,"), std::string::npos);
  auto back = parse_settings_json(text);
  ASSERT_TRUE(back) << back.error().text();
  EXPECT_EQ(*back, s);
}

TEST(SettingsWriter, ANonFiniteDateDoesNotMakeTheFileUnreadable) {
  AppSettingsState s;
  s.summary_model = "kept";
  s.learned_seen = CfDate{std::nan("")};
  std::string text = encode_settings_json(s);
  EXPECT_NE(text.find("\"learned_seen\": -63114076800,"), std::string::npos);
  auto back = parse_settings_json(text);
  ASSERT_TRUE(back) << back.error().text();
  EXPECT_EQ(back->summary_model, "kept");
}

TEST(SettingsFile, SecretsMakeTheFileOwnerOnly) {
  testing::UmaskScope scope(022);
  TempDir dir;
  AppSettingsState s;
  ASSERT_TRUE(write_settings_file(dir.path(), s));
  EXPECT_EQ(file_mode(dir.path() / "settings.json"), 0644u);
  s.remote_mcp_access_code = "code";
  ASSERT_TRUE(write_settings_file(dir.path(), s));
  EXPECT_EQ(file_mode(dir.path() / "settings.json"), 0600u);
  EXPECT_EQ(load_settings_or_default(dir.path()), s);
  s.remote_mcp_access_code.clear();
  s.remote_mcp_tunnel_secret = "t";
  EXPECT_EQ(settings_file_mode(s), 0600u);
  s.remote_mcp_tunnel_secret.clear();
  ASSERT_TRUE(write_settings_file(dir.path(), s));
  EXPECT_EQ(file_mode(dir.path() / "settings.json"), 0644u);
  // Nothing but settings.json is left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(SettingsFile, TemporaryFileHoldsTheSecretModeFromTheStart) {
  // The writer hands the mode to the atomic write, which creates the
  // temporary file with it; observe the file while the bytes are written.
  TempDir dir;
  AppSettingsState s;
  s.remote_mcp_tunnel_secret = "secret";
  mode_t seen = 0;
  auto r = base::write_file_atomic_with(
      dir.path() / "settings.json",
      [&](int fd) -> std::expected<void, base::IoError> {
        struct stat st {};
        ::fstat(fd, &st);
        seen = st.st_mode & 0777;
        return base::write_all(fd, encode_settings_json(s));
      },
      settings_file_mode(s));
  ASSERT_TRUE(r);
  EXPECT_EQ(seen, 0600u);
}

TEST(SettingsFile, MissingOrBrokenFilesGiveDefaults) {
  TempDir dir;
  EXPECT_EQ(load_settings_or_default(dir.path()), AppSettingsState::defaults());
  ASSERT_TRUE(
      base::write_file_atomic(dir.path() / "settings.json", R"({"hotkey":"fn","play_sounds":1})"));
  EXPECT_EQ(load_settings_or_default(dir.path()), AppSettingsState::defaults());
}

TEST(SettingsFile, FailedWriteLeavesTheOldFileWhole) {
  TempDir dir;
  AppSettingsState s;
  s.summary_model = "old";
  ASSERT_TRUE(write_settings_file(dir.path(), s));
  s.summary_model = std::string(4096, 'n');
  {
    testing::FileSizeLimit limit(1024);
    EXPECT_FALSE(write_settings_file(dir.path(), s));
  }
  EXPECT_EQ(load_settings_or_default(dir.path()).summary_model, "old");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

}  // namespace
}  // namespace orvanel::records
