#pragma once
// Dictation history, vocabulary suggestions and the suggestion file
// `suggestions.json`, and matching a spoken answer to the overlay's choices.

#include <cstddef>
#include <expected>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orvanel/data/json/json.h"
#include "orvanel/data/store/store.h"

namespace orvanel::store {

// Removes the entries the argument names (a UUID in any form, else the id text).
void delete_dictation(OrvanelStore& s, std::string_view id_text);
void accept_suggestion(OrvanelStore& s, std::string_view word);
void dismiss_suggestion(OrvanelStore& s, std::string_view word);
// `history.json` and `suggestions.json` (nothing without a data directory).
void save_history(const OrvanelStore& s);
void save_suggestions(const OrvanelStore& s);

// {"suggestions":[{"word":..,"count":..,"lastSeen":..}],"dismissed":[..]}
std::string encode_suggestions_json(const std::vector<Suggestion>& suggestions,
                                    const std::set<std::string>& dismissed);
std::expected<std::pair<std::vector<Suggestion>, std::set<std::string>>, json::Error>
parse_suggestions_json(std::string_view text);

// The positions of the groups that have a word among the answer's words.
std::vector<std::size_t> first_with_any_word(const std::vector<std::vector<std::string>>& groups,
                                             const std::set<std::string>& answer);
// The choices with a word no other choice has that the answer contains.
std::vector<std::size_t> first_with_unique_word(const std::vector<std::set<std::string>>& choices,
                                                const std::set<std::string>& answer);
// The choice a spoken answer names: an ordinal, else a word of one label only.
std::optional<std::size_t> match_overlay_choice(std::string_view answer,
                                                const std::vector<std::string>& choices);

}  // namespace orvanel::store
