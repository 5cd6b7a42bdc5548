#include <unicode/unistr.h>

#include <charconv>

#include <fmt/format.h>

#include "base/white_space.h"
#include "orvanel/data/json/json.h"
#include "orvanel/data/remote/tokens_codes.h"
#include "orvanel/data/store/library.h"
#include "orvanel/data/store/ops.h"
#include "orvanel/data/store/remote_access.h"
#include "orvanel/data/remote/tunnel_claim.h"

namespace orvanel::store {

namespace {

using records::AppSettingsState;

std::string trimmed(std::string_view v) { return std::string(base::trim_white_space(v)); }
bool blank_text(std::string_view v) { return base::trim_white_space(v).empty(); }

// The boolean rule of the settings window: empty toggles.
bool next_bool(std::string_view value, bool current) {
  return trimmed(value).empty() ? !current : parse_bool_setting(value);
}

template <typename E, std::size_t N>
std::optional<E> enum_by_name(std::string_view value, std::string_view (*name_of)(E)) {
  for (std::size_t i = 0; i < N; ++i)
    if (name_of(static_cast<E>(i)) == value) return static_cast<E>(i);
  return std::nullopt;
}

struct SummarySettings {
  std::string cli, model, args, prompt;
};

std::optional<SummarySettings> parse_summary(std::string_view text) {
  auto node = json::parse_node(text);
  if (!node || node->kind != json::Node::Kind::Object) return std::nullopt;
  auto d = json::Decoder::for_text(text);
  std::optional<std::string> fields[4];
  static constexpr std::string_view kNames[4] = {"cli", "model", "args", "prompt"};
  for (const json::Member& m : node->members) {
    for (std::size_t i = 0; i < 4; ++i) {
      if (m.key != kNames[i]) continue;
      if (fields[i]) return std::nullopt;  // given twice
      auto v = d.string(m.value);
      if (!v) return std::nullopt;
      fields[i] = std::move(*v);
    }
  }
  for (const auto& f : fields)
    if (!f) return std::nullopt;
  return SummarySettings{*fields[0], *fields[1], *fields[2], *fields[3]};
}

void restart_remote(OrvanelStore& s) { ++s.remote_restarts; }

ActionReply saved(OrvanelStore& s) {
  s.save_settings();
  return ActionReply::ok();
}

}  // namespace

ActionReply op_set_setting(OrvanelStore& s, std::string_view name, std::string_view value) {
  AppSettingsState& st = s.settings;
  const std::string v = trimmed(value);
  if (name == "hotkey") {
    auto k = enum_by_name<records::Hotkey, 3>(v, records::hotkey_name);
    if (!k) return ActionReply::fail(fmt::format("Unknown hotkey '{}'.", value));
    st.hotkey = *k;
    return saved(s);
  }
  if (name == "locale" || name == "localeIdentifier") {
    if (!v.empty()) st.locale_identifier = v;
    return saved(s);
  }
  if (name == "summary") {
    auto sum = parse_summary(value);
    if (!sum) return ActionReply::fail("Invalid summary settings.");
    if (trimmed(sum->cli).empty()) return ActionReply::fail("Choose a summary CLI.");
    st.summary_cli = trimmed(sum->cli);
    st.summary_model = trimmed(sum->model);
    st.summary_args = sum->args;
    st.summary_prompt = sum->prompt;
    return saved(s);
  }
  if (name == "pillDock") {
    auto p = enum_by_name<records::PillDock, 4>(v, records::pill_dock_name);
    if (!p) return ActionReply::fail(fmt::format("Unknown pillDock '{}'.", value));
    st.pill_dock = *p;
    return saved(s);
  }
  if (name == "playSounds") {
    st.play_sounds = next_bool(value, st.play_sounds);
    return saved(s);
  }
  if (name == "dictionary" || name == "dictionaryText") {
    st.dictionary_text = std::string(value);
    return saved(s);
  }
  if (name == "meetingMode") {
    auto m = enum_by_name<records::MeetingMode, 3>(v, records::meeting_mode_name);
    if (!m) return ActionReply::fail(fmt::format("Unknown meetingMode '{}'.", value));
    st.meeting_mode = *m;
    return saved(s);
  }
  if (name == "previewDock") {
    s.preview_dock = v;
    return ActionReply::ok();
  }
  if (name == "autoCaptions") {
    st.auto_captions = next_bool(value, st.auto_captions);
    return saved(s);
  }
  if (name == "noteIncludesComputerAudio") {
    st.note_includes_computer_audio = next_bool(value, st.note_includes_computer_audio);
    return saved(s);
  }
  if (name == "remoteMcpPort") {
    std::string_view digits = v;
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    std::uint16_t port = 0;
    auto r = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    bool all_digits = !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos;
    if (!all_digits || r.ec != std::errc() || r.ptr != digits.data() + digits.size())
      return ActionReply::fail("Port must be a number between 1024 and 65535.");
    if (port < 1024) return ActionReply::fail("Port must be between 1024 and 65535.");
    st.remote_mcp_port = port;
    s.save_settings();
    restart_remote(s);
    return ActionReply::ok();
  }
  if (name == "remoteMcpPublicUrl") {
    st.remote_mcp_public_url = remote::normalize_public_origin(value);
    s.save_settings();
    restart_remote(s);
    return ActionReply::ok();
  }
  if (name == "remoteMcpEnabled") {
    bool on = next_bool(value, st.remote_mcp_enabled);
    s.claim_status.clear();
    // Switching on without a usable claim claims the stored subdomain first;
    // the claim switches the server on.
    if (on && !st.remote_mcp_use_custom_url &&
        (blank_text(st.remote_mcp_tunnel_slug) || blank_text(st.remote_mcp_tunnel_secret))) {
      if (s.automation) return op_claim_remote_mcp_subdomain(s, st.remote_mcp_tunnel_slug);
      queue_claim(s, remote::normalize_slug(st.remote_mcp_tunnel_slug));
      return ActionReply::ok();
    }
    if (on && st.remote_mcp_access_code.empty()) st.remote_mcp_access_code = remote::generate_access_code();
    st.remote_mcp_enabled = on;
    s.save_settings();
    restart_remote(s);
    return ActionReply::ok();
  }
  if (name == "remoteMcpUseCustomUrl") {
    st.remote_mcp_use_custom_url = next_bool(value, st.remote_mcp_use_custom_url);
    s.claim_status.clear();
    if (st.remote_mcp_use_custom_url || !st.remote_mcp_enabled ||
        (!blank_text(st.remote_mcp_tunnel_slug) && !blank_text(st.remote_mcp_tunnel_secret))) {
      s.save_settings();
      restart_remote(s);
      return ActionReply::ok();
    }
    s.save_settings();
    if (s.automation) return op_claim_remote_mcp_subdomain(s, st.remote_mcp_tunnel_slug);
    queue_claim(s, remote::normalize_slug(st.remote_mcp_tunnel_slug));
    return ActionReply::ok();
  }
  return ActionReply::fail(fmt::format("Unknown setting '{}'.", name));
}

std::vector<std::string> dictionary_terms(std::string_view text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at <= text.size()) {
    std::size_t lf = text.find('\n', at);
    if (lf == std::string_view::npos) lf = text.size();
    std::string_view term = base::trim_white_space(text.substr(at, lf - at));
    if (!term.empty()) out.emplace_back(term);
    at = lf + 1;
  }
  return out;
}

namespace {
std::string lower(std::string_view text) {
  icu::UnicodeString u =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  u.toLower();
  std::string out;
  u.toUTF8String(out);
  return out;
}
std::string join(const std::vector<std::string>& terms) {
  std::string out;
  for (std::size_t i = 0; i < terms.size(); ++i) {
    if (i) out += '\n';
    out += terms[i];
  }
  return out;
}
}  // namespace

std::string add_dictionary_term(std::string_view term, std::string_view text) {
  std::string_view t = base::trim_white_space(term);
  if (t.empty()) return std::string(text);
  std::vector<std::string> terms = dictionary_terms(text);
  const std::string key = lower(t);
  for (const std::string& existing : terms)
    if (lower(existing) == key) return std::string(text);
  terms.emplace_back(t);
  return join(terms);
}

std::string remove_dictionary_term(std::string_view term, std::string_view text) {
  std::vector<std::string> terms = dictionary_terms(text);
  std::erase_if(terms, [&](const std::string& t) { return t == term; });
  return join(terms);
}

bool is_known_summary_provider(std::string_view name, const std::vector<SummaryProvider>& providers) {
  for (const SummaryProvider& p : providers)
    if (p.name == name) return true;
  return false;
}

}  // namespace orvanel::store
