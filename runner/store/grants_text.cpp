#include "runner/store/grants_text.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/white_space.h"
#include "grants/checks.h"

namespace runner {

namespace {

std::vector<std::string_view> words_of(std::string_view line) { return base::split_white_space_words(line); }

bool is_env_name(std::string_view w) {
  if (w.empty() || w.front() < 'A' || w.front() > 'Z' || w.starts_with("LORAM_")) return false;
  return std::all_of(w.begin(), w.end(),
                     [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; });
}

}  // namespace

std::optional<std::string> net_listen_unix_path(std::string_view line) {
  auto words = words_of(line);
  if (words.size() != 2 || words[0] != "net.listen" || !words[1].starts_with("unix:")) return std::nullopt;
  return std::string(words[1].substr(5));
}

bool is_local_grant(std::string_view line) {
  auto words = words_of(line);
  std::string_view first = words.empty() ? std::string_view() : words[0];
  if (line == "doc.keep") return true;
  if (grants::is_special_grant_line(line)) return true;
  if (line.starts_with("net.dns-sd ")) return true;
  if (first == "net.listen") return true;
  if (line == "clipboard.read" || line == "clipboard.probe" || line == "browser.automation" ||
      line == "payment.google-pay")
    return true;
  if (line.starts_with("payment.apple-pay ") || line.starts_with("surface.read ") ||
      line.starts_with("surface.write "))
    return true;
  std::string_view lead = base::trim_start_white_space(line);
  if (lead.starts_with("device.") || lead.starts_with("runtime.") || lead.starts_with("auth.")) return true;
  return first == "env.launch";
}

std::expected<std::vector<std::string>, std::vector<std::string>> check_grants_text(
    std::string_view text, const IoGrantCheck* io_check) {
  std::vector<std::string> accepted;
  std::vector<std::string> problems;
  std::size_t number = 0;
  for (std::size_t start = 0; start <= text.size();) {
    auto lf = text.find('\n', start);
    std::string_view raw = text.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start);
    ++number;
    std::string_view line = base::trim_white_space(raw);
    auto problem = [&](std::string message) { problems.push_back(fmt::format("line {}: {}", number, message)); };
    if (!line.empty() && !line.starts_with("#")) {
      auto words = words_of(line);
      bool local = is_local_grant(line);
      bool broken = false;
      if (local && words[0] == "net.listen") {
        auto path = net_listen_unix_path(line);
        if (!path || (!path->empty() && (path->front() != '/' || path->find('\0') != std::string::npos))) {
          problem(fmt::format("`{}`: net.listen admits unix: or unix:<absolute path prefix>", line));
          broken = true;
        }
      } else if (local && words[0] == "env.launch") {
        if (words.size() != 2 || !is_env_name(words[1])) {
          problem(fmt::format("`{}`: `{}` takes one setting's name, `[A-Z][A-Z0-9_]*` and not `LORAM_\u2026`",
                              line, "env.launch"));
          broken = true;
        }
      }
      if (!broken) {
        if (grants::is_special_grant_line(line)) {
          if (auto refused = grants::check_special_grant_line(line))
            problem(*refused);
          else
            accepted.emplace_back(line);
        } else if (local) {
          accepted.emplace_back(line);
        } else if (io_check && *io_check) {
          if (auto refused = (*io_check)(line)) {
            std::string_view m = *refused;
            if (m.starts_with("line 1: ")) m.remove_prefix(8);
            problem(std::string(m));
          } else {
            accepted.emplace_back(line);
          }
        } else {
          problem(fmt::format("`{}` is I/O, which this archive does not link", line));
        }
      }
    }
    if (lf == std::string_view::npos) break;
    start = lf + 1;
  }
  auto kept = grants::grant_targets(text, "secret.keep");
  auto held = grants::grant_targets(text, "secret.hold");
  for (const auto& name : kept) {
    if (std::find(held.begin(), held.end(), name) != held.end()) {
      problems.push_back(fmt::format(
          "secret-name-twice: `{}` is both `secret.keep` and `secret.hold`; a name is kept or held", name));
      break;
    }
  }
  if (!problems.empty()) return std::unexpected(std::move(problems));
  return accepted;
}

std::optional<std::string> next_kept_secret_name(const std::vector<std::string>& lines, std::size_t& position) {
  while (position < lines.size()) {
    auto words = words_of(lines[position++]);
    if (words.size() >= 2 && words[0] == "secret.keep") return std::string(words[1]);
  }
  return std::nullopt;
}

}  // namespace runner
