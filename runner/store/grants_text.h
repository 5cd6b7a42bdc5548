#pragma once
// The line-by-line check of an app's grants text that the runtime runs
// before relying on it: each line is a grant the runtime honours itself or an
// I/O grant only the I/O layer can check; the runtime's own grants get their
// few syntax rules; every problem is collected with its line number.

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace runner {

using IoGrantCheck = std::function<std::optional<std::string>(std::string_view line)>;

// The accepted lines (trimmed, in order), or every problem (in order).
std::expected<std::vector<std::string>, std::vector<std::string>> check_grants_text(
    std::string_view text, const IoGrantCheck* io_check);
bool is_local_grant(std::string_view line);
std::optional<std::string> net_listen_unix_path(std::string_view line);
// The second word of the next `secret.keep` line from `position` on.
std::optional<std::string> next_kept_secret_name(const std::vector<std::string>& lines,
                                                 std::size_t& position);

}  // namespace runner
