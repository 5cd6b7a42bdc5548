#include "runner/session/environment_values.h"

#include <cmath>
#include <cstdlib>

#include "base/utf.h"
#include "base/white_space.h"
#include "runner/store/grants_text.h"

namespace runner {
namespace {

std::optional<std::string> read_process_environment(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::uint32_t clamp_offset(double v) {
  double t = std::trunc(v);
  if (t <= 0) return 0;
  if (t >= 4294967295.0) return 4294967295u;
  return static_cast<std::uint32_t>(t);
}

}  // namespace

bool is_environment_name(std::string_view name) {
  if (name.empty() || name[0] < 'A' || name[0] > 'Z' || name.starts_with("LORAM_")) return false;
  for (char c : name) {
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  return true;
}

EnvironmentValues::EnvironmentValues(std::set<std::string, std::less<>> readable, Reader reader)
    : readable_(std::move(readable)), reader_(reader ? std::move(reader) : Reader(&read_process_environment)) {}

std::optional<std::string> EnvironmentValues::value(std::string_view name) {
  if (!is_environment_name(name) || !readable_.contains(name)) return std::nullopt;
  std::lock_guard lock(mutex_);
  if (auto it = answers_.find(name); it != answers_.end()) return it->second;
  std::optional<std::string> answer = reader_(std::string(name));
  if (answer && (answer->empty() || !base::is_valid_utf8(*answer))) answer.reset();
  answers_.emplace(std::string(name), answer);
  return answer;
}

std::optional<std::string> env_value(std::string_view name) {
  static EnvironmentValues table(std::set<std::string, std::less<>>(kReadableEnvironment.begin(),
                                                                    kReadableEnvironment.end()));
  return table.value(name);
}

std::expected<std::vector<Decoration>, std::string> read_decorations(const js_value::JsonArray& items) {
  std::vector<Decoration> out;
  for (const js_value::JsonValue& item : items) {
    const js_value::JsonValue* name = item.find("name");
    if (!item.as_object() || !name || !name->as_string())
      return std::unexpected(std::string("decorations: name must be a string"));
    Decoration d{*name->as_string()};
    for (std::string_view which : {std::string_view("start"), std::string_view("end")}) {
      const js_value::JsonValue* member = item.find(which);
      const js_value::JsonNumber* n = member ? member->as_number() : nullptr;
      double v = n ? js_value::json_number_to_double(*n) : NAN;
      if (!std::isfinite(v))
        return std::unexpected("decorations: " + std::string(which) + " must be a finite offset");
      (which == "start" ? d.start : d.end) = clamp_offset(v);
    }
    out.push_back(std::move(d));
  }
  return out;
}

std::vector<std::string> non_empty_lines(std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? text.npos : end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = base::trim_white_space(line);
    if (!line.empty()) out.emplace_back(line);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return out;
}

std::optional<TextAndList> record_text_and_list(const plan::Value& value) {
  if (!value.is_record()) return std::nullopt;
  auto fields = value.elements();
  if (fields.size() < 2 || !fields[0].is_text() || !fields[1].is_list()) return std::nullopt;
  auto items = fields[1].elements();
  return TextAndList{std::string(fields[0].as_text()), std::vector<plan::Value>(items.begin(), items.end())};
}

}  // namespace runner

namespace runner {

std::string system_grant_lines(std::string_view grant_text) {
  std::string out;
  for (const std::string& line : non_empty_lines(grant_text)) {
    if (is_local_grant(line)) continue;
    if (!out.empty()) out += '\n';
    out += line;
  }
  return out;
}

}  // namespace runner
