// History deletion, suggestions and their file, and overlay choice matching.

#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "orvanel/data/records/records_io.h"
#include "orvanel/data/store/actions.h"
#include "orvanel/data/store/dictation.h"
#include "orvanel/data/testing/notes_fixture.h"

namespace orvanel::store {
namespace {

using records::CfDate;

TEST(History, DeleteByIdInAnyCase) {
  OrvanelStore s = OrvanelStore::make(false);
  records::HistoryEntry a{testing::numbered_id(1), CfDate{1}, "Slack", "one", std::nullopt, std::nullopt};
  records::HistoryEntry b{testing::numbered_id(2), CfDate{2}, "Mail", "two", std::nullopt, std::nullopt};
  s.history = {a, b};
  delete_dictation(s, "unknown");
  EXPECT_EQ(s.history.size(), 2u);
  std::string lower = testing::numbered_id(1).as_upper_string();
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  delete_dictation(s, " " + lower + " ");
  ASSERT_EQ(s.history.size(), 1u);
  EXPECT_EQ(s.history[0].raw, "two");
}

TEST(Suggestions, AcceptDismissAndTheFile) {
  testing::DataDir dir;
  OrvanelStore s = OrvanelStore::make(false);
  s.data_dir = dir.path();
  s.suggestions = {{"Kubernetes", 3, CfDate{10}}, {"Orvanel", 2, CfDate{20}}, {"Zed", 2, CfDate{30}}};
  s.settings.dictionary_text = "Alpha";
  EXPECT_TRUE(route_action(s, "accept_suggestion", "kubernetes", "", "", 0).success);
  EXPECT_EQ(s.settings.dictionary_text, "Alpha\nKubernetes");
  EXPECT_TRUE(route_action(s, "accept_suggestion", "brandnew", "", "", 0).success);
  EXPECT_EQ(s.settings.dictionary_text, "Alpha\nKubernetes\nbrandnew");
  EXPECT_TRUE(route_action(s, "dismiss_suggestion", "ZED", "", "", 0).success);
  EXPECT_TRUE(route_action(s, "dismiss_suggestion", "Apple", "", "", 0).success);
  EXPECT_EQ(s.suggestions.size(), 1u);
  auto text = records::read_data_file(dir.path() / "suggestions.json");
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, R"({"suggestions":[{"word":"Orvanel","count":2,"lastSeen":20}],"dismissed":["apple","zed"]})");
  // The load reads it back.
  OrvanelStore loaded = OrvanelStore::load(dir.path(), false);
  EXPECT_EQ(loaded.suggestions, s.suggestions);
  EXPECT_EQ(loaded.dismissed_words, s.dismissed_words);
}

TEST(Suggestions, FileForms) {
  EXPECT_TRUE(parse_suggestions_json(R"([[{"word":"a","count":1,"lastSeen":"2026-01-01T00:00:00Z"}],["x"]])"));
  EXPECT_FALSE(parse_suggestions_json(R"({"suggestions":[]})"));  // no "dismissed"
  EXPECT_FALSE(parse_suggestions_json(R"({"suggestions":[],"dismissed":[],"dismissed":[]})"));
  EXPECT_FALSE(parse_suggestions_json(R"({"suggestions":[],"dismissed":[]} x)"));
  EXPECT_TRUE(parse_suggestions_json(R"({"dismissed":[],"suggestions":[],"extra":1})"));
}

TEST(OverlayChoice, OrdinalsThenUniqueWords) {
  const std::vector<std::string> two = {"Open Notes", "Open Mail"};
  EXPECT_EQ(match_overlay_choice("the second one", two), std::nullopt);
  EXPECT_EQ(match_overlay_choice("mail please", two), 1u);
  EXPECT_EQ(match_overlay_choice("open", two), std::nullopt);
  EXPECT_EQ(match_overlay_choice("notes please", two), 0u);
  EXPECT_EQ(match_overlay_choice("Second!", two), 1u);
  EXPECT_EQ(match_overlay_choice("the third", two), std::nullopt);  // only two groups count
  EXPECT_EQ(match_overlay_choice("app", {"Mail", "Mail app"}), 1u);
  EXPECT_EQ(match_overlay_choice("mail", {"Mail", "Mail app"}), std::nullopt);
}

}  // namespace
}  // namespace orvanel::store
