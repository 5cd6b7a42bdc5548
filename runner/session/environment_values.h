#pragma once
// Readers shared by the host side: environment values that configuration
// templates may name, text decorations from JSON, the non-empty lines of a
// text, and a (text, list) pair out of a record value.

#include <cstdint>
#include <expected>
#include <functional>
#include <array>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "js/value/json.h"
#include "plan/value.h"

namespace runner {

// The environment values plan code may read: names an app's configuration
// can use without reaching the process's secrets. Nothing else of the
// process environment is ever read for plan code.
inline constexpr std::array<std::string_view, 8> kReadableEnvironment = {
    "HOME", "USER", "LOGNAME", "LANG", "LC_ALL", "LC_MESSAGES", "TZ", "TMPDIR"};

// Remembers the first answer for every name asked, for the life of the
// table. Thread-safe.
class EnvironmentValues {
 public:
  using Reader = std::function<std::optional<std::string>(const std::string&)>;
  // `reader` defaults to the process environment.
  explicit EnvironmentValues(std::set<std::string, std::less<>> readable, Reader reader = {});

  std::optional<std::string> value(std::string_view name);

 private:
  std::set<std::string, std::less<>> readable_;
  Reader reader_;
  std::mutex mutex_;
  std::map<std::string, std::optional<std::string>, std::less<>> answers_;
};

// The process-wide table over kReadableEnvironment.
std::optional<std::string> env_value(std::string_view name);

// An upper-case name (A-Z, then A-Z, 0-9 or "_") that does not begin "LORAM_".
bool is_environment_name(std::string_view name);

struct Decoration {
  std::string name;
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  bool operator==(const Decoration&) const = default;
};
std::expected<std::vector<Decoration>, std::string> read_decorations(const js_value::JsonArray& items);

std::vector<std::string> non_empty_lines(std::string_view text);

struct TextAndList {
  std::string text;
  std::vector<plan::Value> items;
};
std::optional<TextAndList> record_text_and_list(const plan::Value& value);

}  // namespace runner

namespace runner {

// The grant lines the system library parses: each line trimmed, empty lines
// and the grants the runtime handles itself left out, joined by "\n".
std::string system_grant_lines(std::string_view grant_text);

}  // namespace runner
