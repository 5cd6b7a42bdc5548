#pragma once
// The semantic half of the notes search: per meeting, the detected language of
// its preview text and, once needed, the preview's sentence vector; and the
// ordering of candidate meetings by cosine similarity to a query.

#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/language_services.h"

namespace orvanel::notes {

struct SemanticEntry {
  std::string text;
  std::optional<std::string> language;
  std::optional<std::vector<double>> vector;
};

// One candidate meeting: its id (upper-case hyphenated text) and preview.
struct SemanticCandidate {
  std::string_view id;
  std::string_view preview;
};

struct SemanticResult {
  std::vector<std::string> ids;  // closest first
  std::string status;
};

// Cosine similarity over the shorter length; 0 when either side is empty or
// all zero.
double cosine_similarity(std::span<const double> a, std::span<const double> b);

class SemanticIndex {
 public:
  explicit SemanticIndex(platform::LanguageServices& services = platform::local_language_services())
      : services_(&services) {}

  // Drops the entries of meetings that are no longer in `ids`.
  void retain(const std::set<std::string, std::less<>>& ids);

  // The `k` candidates closest to `query` (already trimmed), in the order of
  // similarity, ties in candidate order, and the status text for the page.
  SemanticResult nearest(std::string_view query, std::span<const SemanticCandidate> candidates,
                         std::size_t k);

  const std::map<std::string, SemanticEntry, std::less<>>& entries() const { return entries_; }

 private:
  platform::LanguageServices* services_;
  std::map<std::string, SemanticEntry, std::less<>> entries_;
};

}  // namespace orvanel::notes
