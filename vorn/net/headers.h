#pragma once
// Ordered HTTP header lists: names in ASCII lower case, values trimmed of
// spaces, tabs, carriage returns and line feeds at both ends.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorn::net {

class HeaderList {
 public:
  using Entry = std::pair<std::string, std::string>;

  // Replaces every earlier value of the name (at the first entry's place).
  void set(std::string_view name, std::string_view value);
  // Adds a value: "set-cookie" always as its own entry, other names joined
  // to an existing entry with ", ".
  void append(std::string_view name, std::string_view value);
  std::optional<std::string> lookup(std::string_view name) const;
  // Removes every entry of the name; true when something was removed.
  bool remove_all(std::string_view name);

  const std::vector<Entry>& entries() const { return entries_; }
  bool empty() const { return entries_.empty(); }
  bool operator==(const HeaderList&) const = default;

 private:
  std::vector<Entry> entries_;
};

// The list without hop-by-hop and framing headers, which no exchange sends.
HeaderList hop_headers(const HeaderList& headers);

// After trimming, every character is at most U+00FF and none is NUL, LF or CR.
bool is_valid_header_value(std::string_view value);

// The separate cookies of a combined Set-Cookie value.
std::vector<std::string> split_set_cookie(std::string_view value);

// Reads a response head: one "name: value" per line.
HeaderList parse_head_text(std::string_view text);

std::string trim_header_value(std::string_view value);

}  // namespace vorn::net
