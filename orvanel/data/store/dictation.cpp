#include "orvanel/data/store/dictation.h"

#include <algorithm>

#include "base/white_space.h"
#include "orvanel/data/records/phrases.h"
#include "orvanel/data/records/records_io.h"
#include "orvanel/data/store/ops.h"
#include "orvanel/data/store/texts.h"

namespace orvanel::store {

void delete_dictation(OrvanelStore& s, std::string_view id_text) {
  std::string_view t = base::trim_white_space(id_text);
  if (auto id = records::UpperUuid::parse(t)) {
    std::erase_if(s.history, [&](const records::HistoryEntry& h) { return h.id == *id; });
  } else {
    std::erase_if(s.history, [&](const records::HistoryEntry& h) { return h.id.as_upper_string() == t; });
  }
}

void accept_suggestion(OrvanelStore& s, std::string_view word) {
  const std::string key = lower_text(word);
  std::string term(word);
  for (const Suggestion& sg : s.suggestions)
    if (lower_text(sg.word) == key) {
      term = sg.word;
      break;
    }
  s.settings.dictionary_text = add_dictionary_term(term, s.settings.dictionary_text);
  std::erase_if(s.suggestions, [&](const Suggestion& sg) { return lower_text(sg.word) == key; });
}

void dismiss_suggestion(OrvanelStore& s, std::string_view word) {
  const std::string key = lower_text(word);
  s.dismissed_words.insert(key);
  std::erase_if(s.suggestions, [&](const Suggestion& sg) { return lower_text(sg.word) == key; });
}

std::string encode_suggestions_json(const std::vector<Suggestion>& suggestions,
                                    const std::set<std::string>& dismissed) {
  std::string out;
  json::Writer w(out);
  w.begin_object().key("suggestions").begin_array();
  for (const Suggestion& sg : suggestions) {
    w.begin_object().key("word").string(sg.word).key("count").u64(sg.count).key("lastSeen");
    records::write_cf_date(w, sg.last_seen);
    w.end_object();
  }
  w.end_array().key("dismissed").begin_array();
  for (const std::string& d : dismissed)
    w.string(d);
  w.end_array().end_object();
  return out;
}

namespace {

std::expected<Suggestion, json::Error> read_suggestion(const json::Decoder& d, const json::Node& n) {
  if (n.kind != json::Node::Kind::Object) return std::unexpected(d.invalid_type(n, "struct Suggestion"));
  Suggestion sg;
  bool word = false, count = false, seen = false;
  for (const json::Member& m : n.members) {
    if (m.key == "word") {
      if (word) return std::unexpected(d.duplicate_field(m));
      auto v = d.string(m.value);
      if (!v) return std::unexpected(v.error());
      sg.word = std::move(*v);
      word = true;
    } else if (m.key == "count") {
      if (count) return std::unexpected(d.duplicate_field(m));
      if (m.value.kind != json::Node::Kind::Unsigned) return std::unexpected(d.invalid_type(m.value, "u64"));
      sg.count = m.value.u64;
      count = true;
    } else if (m.key == "lastSeen") {
      if (seen) return std::unexpected(d.duplicate_field(m));
      auto v = records::read_cf_date(d, m.value);
      if (!v) return std::unexpected(v.error());
      sg.last_seen = *v;
      seen = true;
    }
  }
  if (!word) return std::unexpected(d.missing_field(n, "word"));
  if (!count) return std::unexpected(d.missing_field(n, "count"));
  if (!seen) return std::unexpected(d.missing_field(n, "lastSeen"));
  return sg;
}

}  // namespace

std::expected<std::pair<std::vector<Suggestion>, std::set<std::string>>, json::Error>
parse_suggestions_json(std::string_view text) {
  auto node = json::parse_node(text);
  if (!node) return std::unexpected(node.error());
  auto d = json::Decoder::for_text(text);
  const json::Node* list = nullptr;
  const json::Node* dismissed = nullptr;
  if (node->kind == json::Node::Kind::Array) {
    if (node->items.size() != 2) return std::unexpected(d.invalid_length(*node, node->items.size(), "2 elements"));
    list = &node->items[0];
    dismissed = &node->items[1];
  } else if (node->kind == json::Node::Kind::Object) {
    for (const json::Member& m : node->members) {
      if (m.key == "suggestions") {
        if (list) return std::unexpected(d.duplicate_field(m));
        list = &m.value;
      } else if (m.key == "dismissed") {
        if (dismissed) return std::unexpected(d.duplicate_field(m));
        dismissed = &m.value;
      }
    }
    if (!list) return std::unexpected(d.missing_field(*node, "suggestions"));
    if (!dismissed) return std::unexpected(d.missing_field(*node, "dismissed"));
  } else {
    return std::unexpected(d.invalid_type(*node, "struct StoredSuggestions"));
  }
  if (list->kind != json::Node::Kind::Array) return std::unexpected(d.invalid_type(*list, "a sequence"));
  std::vector<Suggestion> out;
  for (const json::Node& item : list->items) {
    auto sg = read_suggestion(d, item);
    if (!sg) return std::unexpected(sg.error());
    out.push_back(std::move(*sg));
  }
  auto words = d.strings(*dismissed);
  if (!words) return std::unexpected(words.error());
  return std::pair{std::move(out), std::set<std::string>(words->begin(), words->end())};
}

void save_history(const OrvanelStore& s) {
  if (!s.data_dir) return;
  if (auto text = records::encode_history_json(s.history))
    (void)records::atomic_write(*s.data_dir / records::kHistoryFile, *text);
}

void save_suggestions(const OrvanelStore& s) {
  if (!s.data_dir) return;
  (void)records::atomic_write(*s.data_dir / "suggestions.json",
                              encode_suggestions_json(s.suggestions, s.dismissed_words));
}

std::vector<std::size_t> first_with_any_word(const std::vector<std::vector<std::string>>& groups,
                                             const std::set<std::string>& answer) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < groups.size(); ++i)
    if (std::any_of(groups[i].begin(), groups[i].end(), [&](const std::string& w) { return answer.contains(w); }))
      out.push_back(i);
  return out;
}

std::vector<std::size_t> first_with_unique_word(const std::vector<std::set<std::string>>& choices,
                                                const std::set<std::string>& answer) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < choices.size(); ++i) {
    if (choices[i].empty()) continue;
    std::set<std::string> others;
    for (std::size_t j = 0; j < choices.size(); ++j)
      if (j != i) others.insert(choices[j].begin(), choices[j].end());
    for (const std::string& w : choices[i])
      if (!others.contains(w) && answer.contains(w)) {
        out.push_back(i);
        break;
      }
  }
  return out;
}

namespace {
std::set<std::string> word_set(std::string_view text) {
  std::set<std::string> out;
  const std::string normalized = records::Phrase::normalize(text);
  for (std::string_view w : records::split_words(normalized))
    out.emplace(w);
  return out;
}
}  // namespace

std::optional<std::size_t> match_overlay_choice(std::string_view answer, const std::vector<std::string>& choices) {
  const std::set<std::string> words = word_set(answer);
  static const std::vector<std::vector<std::string>> kOrdinals = {
      {"first", "one", "1"}, {"second", "two", "2"}, {"third", "three", "3"}, {"fourth", "four", "4"}};
  std::vector<std::vector<std::string>> groups(kOrdinals.begin(),
                                               kOrdinals.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(choices.size(), 4)));
  if (auto hit = first_with_any_word(groups, words); hit.size() == 1) return hit.front();
  std::vector<std::set<std::string>> labels;
  for (const std::string& c : choices)
    labels.push_back(word_set(c));
  if (auto hit = first_with_unique_word(labels, words); hit.size() == 1) return hit.front();
  return std::nullopt;
}

}  // namespace orvanel::store
