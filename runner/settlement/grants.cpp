#include "runner/settlement/grants.h"

#include <span>
#include <vector>

#include <fmt/format.h>

#include "runner/requests/app_paths.h"

namespace runner {
namespace {

std::vector<std::string_view> path_keys(std::string_view path) {
  std::vector<std::string_view> keys;
  std::size_t start = 0;
  while (start <= path.size()) {
    auto end = path.find_first_of("[].", start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) keys.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return keys;
}

std::string clean_fetch_url(std::string_view url) {
  std::string out;
  for (char c : url) {
    if (c == '\t' || c == '\n' || c == '\r') continue;
    if (c == '?' || c == '#') break;
    out += c;
  }
  return out;
}

std::optional<std::string> check_fetch_url(std::string_view label, std::string_view url, std::string_view module,
                                           const ArgumentGrants* grants) {
  auto cleaned = clean_fetch_url(url);
  auto colon = cleaned.find(':');
  if (colon != std::string::npos) {
    auto authority_start = cleaned.find_first_not_of("/\\", colon + 1);
    if (authority_start == std::string::npos) authority_start = cleaned.size();
    auto authority_end = cleaned.find('/', authority_start);
    if (authority_end == std::string::npos) authority_end = cleaned.size();
    auto authority = std::string_view(cleaned).substr(authority_start, authority_end - authority_start);
    auto at = authority.find('@');
    if (at != std::string_view::npos) {
      // Rebuilt without the user name and password.
      std::string shown = cleaned.substr(0, authority_start);
      shown += std::string_view(cleaned).substr(authority_start + at + 1);
      return fmt::format("userinfo ({}={} has a user name or password)", label, shown);
    }
  }
  if ((url.starts_with("http://") || url.starts_with("https://")) && grants &&
      grants->admits_fetch(module, url, cleaned))
    return std::nullopt;
  return fmt::format("grant-missing ({}={} needs net.fetch)", label, url);
}

std::optional<std::string> check_url(std::string_view label, std::string_view url, std::string_view need,
                                     std::string_view module, const ArgumentGrants* grants) {
  if (need == kFetchNeed) return check_fetch_url(label, url, module, grants);
  if (is_valid_app_url(url) && grants && grants->admits(module, need, url)) return std::nullopt;
  return fmt::format("grant-missing ({}={} needs {})", label, url, need);
}

std::string shape_refusal(std::string_view label, std::string_view wanted, std::string_view need) {
  return fmt::format("argument-shape ({} is not {} for {})", label, wanted, need);
}

struct Walk {
  std::string_view need;
  std::string_view module;
  const ArgumentGrants* grants;

  // `value` is the member at `label`; `rest` the keys still to enter.
  std::optional<std::string> at_value(const js_value::JsonValue& value, const std::string& label,
                                      std::span<const std::string_view> rest) const {
    if (rest.empty()) {
      if (const auto* text = value.as_string()) return check_url(label, *text, need, module, grants);
      if (const auto* list = value.as_array()) {
        // A list of URL texts: each element is one URL.
        for (std::size_t i = 0; i < list->size(); ++i) {
          auto element_label = fmt::format("{}[{}]", label, i);
          const auto* text = (*list)[i].as_string();
          if (!text) return shape_refusal(element_label, "a URL text", need);
          if (auto refusal = check_url(element_label, *text, need, module, grants)) return refusal;
        }
        return std::nullopt;
      }
      return shape_refusal(label, "a URL text", need);
    }
    if (const auto* list = value.as_array()) {
      for (std::size_t i = 0; i < list->size(); ++i) {
        if (auto refusal = in_object((*list)[i], fmt::format("{}[{}]", label, i), rest)) return refusal;
      }
      return std::nullopt;
    }
    return shape_refusal(label, "a list", need);
  }

  std::optional<std::string> in_object(const js_value::JsonValue& value, const std::string& label,
                                       std::span<const std::string_view> keys) const {
    if (value.is_null()) return std::nullopt;  // an absent optional argument
    if (!value.as_object()) return shape_refusal(label, "an object", need);
    const auto* member = value.find(keys.front());
    if (!member || member->is_null()) return std::nullopt;
    return at_value(*member, fmt::format("{}.{}", label, keys.front()), keys.subspan(1));
  }
};

}  // namespace

std::optional<std::string> check_argument_grants(const js_value::JsonValue& arguments, std::string_view path,
                                                 std::string_view label, std::string_view need,
                                                 std::string_view module, const ArgumentGrants* grants) {
  auto keys = path_keys(path);
  if (keys.empty()) return std::nullopt;
  return Walk{need, module, grants}.in_object(arguments, std::string(label), keys);
}

}  // namespace runner
