#include "orvanel/data/records/voice_command.h"

#include <fmt/format.h>

#include <algorithm>

#include "orvanel/data/records/folding.h"
#include "orvanel/data/records/keys.h"

namespace orvanel::records {

namespace {

using json::Decoder;
using json::Node;
using Kind = json::Node::Kind;

constexpr std::string_view kStepKeys[] = {"open_app", "open_url", "keystroke", "menu", "shortcut"};
constexpr std::string_view kStepRule =
    "A step has exactly one of: open_app, open_url, keystroke, menu, shortcut.";
constexpr std::string_view kStepExpected =
    "an object with exactly one of: open_app, open_url, keystroke, menu, shortcut";
constexpr std::string_view kActionKeys[] = {"name", "say", "learned", "when", "steps"};
constexpr std::string_view kScopeKeys[] = {"app", "url"};

std::expected<ActionStep, json::Error> read_step(const Decoder& d, const Node& node) {
  if (node.kind != Kind::Object) return std::unexpected(d.invalid_type(node, kStepExpected));
  std::optional<ActionStep> step;
  for (const json::Member& m : node.members) {
    std::size_t k = 0;
    while (k < std::size(kStepKeys) && kStepKeys[k] != m.key)
      ++k;
    if (k == std::size(kStepKeys) || step)
      return std::unexpected(d.error(std::string(kStepRule), m.value.end));
    if (k == 3) {
      auto path = d.strings(m.value);
      if (!path) return std::unexpected(std::move(path.error()));
      step = MenuStep{std::move(*path)};
      continue;
    }
    auto text = d.string(m.value);
    if (!text) return std::unexpected(std::move(text.error()));
    switch (k) {
      case 0:
        step = OpenAppStep{std::move(*text)};
        break;
      case 1:
        step = OpenUrlStep{std::move(*text)};
        break;
      case 2:
        step = KeystrokeStep{std::move(*text)};
        break;
      default:
        step = ShortcutStep{std::move(*text)};
        break;
    }
  }
  if (!step) return std::unexpected(d.error(std::string(kStepRule), node.end));
  return std::move(*step);
}

std::expected<ActionScope, json::Error> read_scope(const Decoder& d, const Node& node) {
  ActionScope scope;
  auto seen =
      json::read_fields(d, node, kScopeKeys, "ActionScope", [&](std::size_t f, const Node& v) {
        return json::store_optional(v, d.string(v), f == 0 ? scope.app : scope.url);
      });
  if (!seen) return std::unexpected(std::move(seen.error()));
  return scope;
}

std::expected<void, json::Error> read_action_field(const Decoder& d, std::size_t f, const Node& v,
                                                   VoiceAction& a) {
  switch (f) {
    case 0: {
      auto s = d.string(v);
      if (!s) return std::unexpected(std::move(s.error()));
      a.name = std::move(*s);
      return {};
    }
    case 1:
    case 2: {
      auto list = d.strings(v);
      if (!list) return std::unexpected(std::move(list.error()));
      (f == 1 ? a.say : a.learned) = std::move(*list);
      return {};
    }
    case 3: {
      if (v.kind == Kind::Null) {
        a.when.reset();
        return {};
      }
      auto scope = read_scope(d, v);
      if (!scope) return std::unexpected(std::move(scope.error()));
      a.when = std::move(*scope);
      return {};
    }
    default: {
      if (v.kind != Kind::Array) return std::unexpected(d.invalid_type(v, "a sequence"));
      a.steps.clear();
      for (const Node& item : v.items) {
        auto step = read_step(d, item);
        if (!step) return std::unexpected(std::move(step.error()));
        a.steps.push_back(std::move(*step));
      }
      return {};
    }
  }
}

std::string lower(std::string_view s) {
  return to_lower_unicode(s);
}

std::size_t scope_field_count(const VoiceAction& a) {
  if (!a.when) return 0;
  return (a.when->app ? 1 : 0) + (a.when->url ? 1 : 0);
}

}  // namespace

std::string_view step_key(const ActionStep& step) {
  return kStepKeys[step.index()];
}

std::vector<std::string> VoiceAction::phrases() const {
  std::vector<std::string> out = say;
  out.insert(out.end(), learned.begin(), learned.end());
  return out;
}

std::vector<std::string> VoiceAction::problems() const {
  std::vector<std::string> out;
  if (trim_unicode_space(name).empty()) out.emplace_back("`name` is empty.");
  std::vector<std::string> all = phrases();
  if (all.empty()) out.emplace_back("`say` needs at least one phrase.");
  if (steps.empty()) out.emplace_back("`steps` needs at least one step.");
  std::vector<std::string> known = {"app", "url"};
  for (const std::string& p : all) {
    Phrase parsed = Phrase::parse(p);
    if (parsed.literals().empty())
      out.push_back(fmt::format("Phrase \"{}\" has no words to match.", p));
    for (std::string& param : parsed.parameters())
      known.push_back(std::move(param));
  }
  auto is_known = [&](const std::string& n) {
    return std::find(known.begin(), known.end(), n) != known.end();
  };
  for (const ActionStep& step : steps) {
    if (const auto* u = std::get_if<OpenUrlStep>(&step)) {
      for (const std::string& n : Phrase::placeholders(u->url))
        if (!is_known(n))
          out.push_back(fmt::format("{{{}}} in {} isn't captured by any phrase.", n, u->url));
    } else if (const auto* k = std::get_if<KeystrokeStep>(&step)) {
      if (!Keystroke::parse(k->keys))
        out.push_back(fmt::format("Keystroke \"{}\" isn't recognized.", k->keys));
    }
  }
  if (when && ((when->app && when->app->empty()) || (when->url && when->url->empty())))
    out.emplace_back("`when` has an empty value.");
  return out;
}

std::optional<PhraseCaptures> VoiceAction::match_utterance(std::string_view spoken) const {
  std::string norm = Phrase::normalize(spoken);
  for (const std::string& p : phrases())
    if (auto m = Phrase::parse(p).match_normalized(norm)) return m;
  return std::nullopt;
}

bool VoiceAction::overlaps(const VoiceAction& a, const VoiceAction& b) {
  if (scope_field_count(a) != scope_field_count(b)) return false;
  const std::optional<std::string> none;
  const auto& a_app = a.when ? a.when->app : none;
  const auto& b_app = b.when ? b.when->app : none;
  if (a_app.has_value() != b_app.has_value()) return false;
  if (a_app && lower(*a_app) != lower(*b_app)) return false;
  const auto& a_url = a.when ? a.when->url : none;
  const auto& b_url = b.when ? b.when->url : none;
  return a_url == b_url;
}

std::vector<std::string> action_collisions(const VoiceAction& candidate,
                                           const std::vector<ActionEntry>& entries) {
  std::vector<std::string> out;
  std::vector<std::string> own = candidate.phrases();
  for (const ActionEntry& entry : entries) {
    if (!VoiceAction::overlaps(entry.action, candidate)) continue;
    std::vector<std::string> samples;
    for (const std::string& p : entry.action.phrases())
      samples.push_back(Phrase::parse(p).sample_text());
    for (const std::string& phrase : own) {
      Phrase parsed = Phrase::parse(phrase);
      bool collides = entry.action.match_utterance(parsed.sample_text()).has_value();
      for (std::size_t k = 0; !collides && k < samples.size(); ++k)
        collides =
            Phrase::match_slice(parsed.tokens, 0, split_words(samples[k]), 0, {}).has_value();
      if (collides) out.push_back(fmt::format("\"{}\" ({})", phrase, entry.action.name));
    }
  }
  return out;
}

// ---------------------------------------------------------------- JSON

std::expected<VoiceAction, json::Error> read_voice_action(const Decoder& d, const Node& node) {
  VoiceAction a;
  auto seen = json::read_fields(
      d, node, kActionKeys, "VoiceAction",
      [&](std::size_t f, const Node& v) { return read_action_field(d, f, v, a); });
  if (!seen) return std::unexpected(std::move(seen.error()));
  // Both required fields; `steps` comes last, so the array form needs all five.
  for (std::size_t f : {std::size_t{0}, std::size_t{4}})
    if (!(*seen & (std::uint64_t{1} << f)))
      return std::unexpected(d.missing_in_record(node, f, kActionKeys[f], "VoiceAction", 5));
  return a;
}

std::expected<VoiceAction, json::Error> parse_voice_action_json(std::string_view text) {
  auto node = json::parse_node(text);
  if (!node) return std::unexpected(std::move(node.error()));
  return read_voice_action(Decoder::for_text(text), *node);
}

std::expected<VoiceAction, json::Error> voice_action_from_value(const json::Value& value) {
  return read_voice_action(Decoder(), json::to_node(value));
}

json::Value voice_action_to_value(const VoiceAction& a) {
  json::Object o;
  o["name"] = a.name;
  json::Array say(a.say.begin(), a.say.end());
  o["say"] = std::move(say);
  if (!a.learned.empty()) o["learned"] = json::Array(a.learned.begin(), a.learned.end());
  if (a.when) {
    json::Object scope;
    if (a.when->app) scope["app"] = *a.when->app;
    if (a.when->url) scope["url"] = *a.when->url;
    o["when"] = std::move(scope);
  }
  json::Array steps;
  for (const ActionStep& step : a.steps) {
    json::Value v = std::visit(
        [](const auto& s) -> json::Value {
          using T = std::decay_t<decltype(s)>;
          if constexpr (std::is_same_v<T, OpenAppStep>) return s.app;
          if constexpr (std::is_same_v<T, OpenUrlStep>) return s.url;
          if constexpr (std::is_same_v<T, KeystrokeStep>) return s.keys;
          if constexpr (std::is_same_v<T, MenuStep>)
            return json::Array(s.path.begin(), s.path.end());
          if constexpr (std::is_same_v<T, ShortcutStep>) return s.name;
        },
        step);
    steps.push_back(json::Object{{std::string(step_key(step)), std::move(v)}});
  }
  o["steps"] = std::move(steps);
  return o;
}

std::expected<std::string, std::string> encode_voice_action_pretty(const VoiceAction& action) {
  return json::to_pretty_string(json::sort_json_keys(voice_action_to_value(action)));
}

std::string describe_action_json_error(const json::Error& error) {
  std::string text = error.text();
  static constexpr std::string_view kLead = "missing field `";
  std::size_t at = text.find(kLead);
  if (at == std::string::npos) return text;
  std::size_t start = at + kLead.size();
  std::size_t end = text.find('`', start);
  if (end == std::string::npos) return text;
  return fmt::format("Missing `{}`.", text.substr(start, end - start));
}

}  // namespace orvanel::records
