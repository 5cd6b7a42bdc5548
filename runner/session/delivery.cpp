#include "runner/session/delivery.h"

#include "base/json_escape.h"
#include "base/utf.h"
#include "base/white_space.h"

namespace runner {
namespace {

std::string_view skip_space(std::string_view t) { return base::trim_start_white_space(t); }

std::optional<std::string> string_value(std::string_view raw) {
  auto lit = decode_json_string_literal(raw);
  if (!lit || lit->second != raw.size()) return std::nullopt;
  return lit->first;
}

std::optional<std::uint64_t> unsigned_decimal(std::string_view t) {
  if (t.starts_with('+')) t.remove_prefix(1);
  if (t.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t d = static_cast<std::uint64_t>(c - '0');
    if (v > (UINT64_MAX - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

std::optional<std::vector<std::string>> string_list(std::string_view raw) {
  if (!raw.starts_with('[')) return std::nullopt;
  std::string_view rest = raw.substr(1);
  std::vector<std::string> out;
  while (true) {
    rest = skip_space(rest);
    if (rest.empty()) return std::nullopt;
    if (rest.front() == ']') return out;
    auto lit = decode_json_string_literal(rest);
    if (!lit) return std::nullopt;
    out.push_back(std::move(lit->first));
    rest = skip_space(rest.substr(lit->second));
    if (!rest.empty() && rest.front() == ',') rest.remove_prefix(1);
  }
}

std::optional<std::string_view> nested(std::string_view object, std::string_view a, std::string_view b) {
  auto outer = json_member_raw_trimmed(object, a);
  if (!outer) return std::nullopt;
  return json_member_raw_trimmed(*outer, b);
}

}  // namespace

std::optional<std::pair<std::string, std::size_t>> decode_json_string_literal(std::string_view t) {
  if (!t.starts_with('"')) return std::nullopt;
  std::string out;
  std::size_t i = 1;
  while (true) {
    if (i >= t.size()) return std::nullopt;
    char c = t[i];
    if (c == '"') return std::pair{std::move(out), i + 1};
    if (c != '\\') {
      out += c;
      ++i;
      continue;
    }
    if (i + 1 >= t.size()) return std::nullopt;
    char e = t[i + 1];
    switch (e) {
      case 'b': out += '\b'; i += 2; continue;
      case 'f': out += '\f'; i += 2; continue;
      case 'n': out += '\n'; i += 2; continue;
      case 'r': out += '\r'; i += 2; continue;
      case 't': out += '\t'; i += 2; continue;
      case 'u': {
        // Four characters, of which the first may be a plus sign; no
        // surrogate stands, not even in a pair.
        auto escape = base::read_json_hex_escape(t, i + 2, {.plus_sign_first = true, .surrogate_pairs = false});
        if (!escape) return std::nullopt;
        base::append_utf8(out, escape->code_point);
        i = escape->end;
        continue;
      }
      default:
        out += e;
        i += 2;
    }
  }
}

std::optional<std::string_view> json_member_raw_trimmed(std::string_view object, std::string_view key) {
  std::string_view t = skip_space(object);
  if (!t.starts_with('{')) return std::nullopt;
  t.remove_prefix(1);
  while (true) {
    t = skip_space(t);
    auto name = decode_json_string_literal(t);
    if (!name) return std::nullopt;
    t = skip_space(t.substr(name->second));
    if (!t.starts_with(':')) return std::nullopt;
    t = skip_space(t.substr(1));
    int depth = 0;
    bool in_string = false;
    std::size_t i = 0;
    for (; i < t.size(); ++i) {
      char c = t[i];
      if (in_string) {
        if (c == '\\') ++i;
        else if (c == '"') in_string = false;
        continue;
      }
      if (c == '"') in_string = true;
      else if (c == '[' || c == '{') ++depth;
      else if ((c == ']' || c == '}') && depth > 0) --depth;
      else if ((c == ',' || c == '}') && depth == 0) break;
    }
    if (i >= t.size()) return std::nullopt;
    if (name->first == key) return base::trim_end_white_space(t.substr(0, i));
    if (t[i] != ',') return std::nullopt;
    t = t.substr(i + 1);
  }
}

DeliveryRecord overlay_delivery_manifest(const DeliveryRecord& base, std::string_view manifest) {
  DeliveryRecord r = base;
  if (auto id = json_member_raw_trimmed(manifest, "id")) {
    if (auto s = string_value(*id)) r.compatibility_id = *s;
  }
  if (auto store = nested(manifest, "inputs", "store")) {
    if (auto letter = json_member_raw_trimmed(*store, "L")) {
      if (auto s = string_value(*letter); s && !s->empty()) {
        std::size_t pos = 0;
        r.store_letter = base::decode_utf8(*s, pos);
      }
    }
  }
  if (auto executors = nested(manifest, "inputs", "executors")) {
    if (auto list = string_list(*executors)) r.executors = std::move(*list);
  }
  if (auto callback = nested(manifest, "inputs", "webAuthCallback")) {
    if (auto s = string_value(*callback)) r.web_auth_callback = *s;
  }
  if (auto seq = nested(manifest, "embedded", "seq")) {
    if (auto v = unsigned_decimal(*seq)) {
      r.embedded_seq = *v;
      if (r.stream == "embedded") r.seq = *v;
    }
  }
  if (auto version = nested(manifest, "embedded", "version")) {
    if (auto s = string_value(*version)) r.version = *s;
  }
  if (auto build = nested(manifest, "embedded", "buildNumber")) {
    if (auto s = string_value(*build)) r.build_number = *s;
  }
  if (auto trust = nested(manifest, "embedded", "trust")) {
    if (string_value(*trust)) r.production = *trust == "\"production\"";
  }
  return r;
}

std::optional<plan::Value> delivery_field_value(const DeliveryRecord& r, std::string_view name) {
  if (name == "seq") return plan::Value::number(static_cast<double>(r.seq));
  if (name == "embeddedSeq") return plan::Value::number(static_cast<double>(r.embedded_seq));
  if (name == "refusedSeq") return plan::Value::number(static_cast<double>(r.refused_seq));
  if (name == "production") return plan::Value::boolean(r.production);
  if (name == "staged") return plan::Value::boolean(r.staged);
  if (name == "version") return plan::text_value(r.version);
  if (name == "buildNumber") return plan::text_value(r.build_number);
  if (name == "compatibilityId") return plan::text_value(r.compatibility_id);
  if (name == "stream") return plan::text_value(r.stream);
  if (name == "refusedReason") return plan::text_value(r.refused_reason);
  if (name == "sunset") return plan::text_value(r.sunset.value_or(""));
  if (name == "interpreted") {
    std::vector<plan::Value> items;
    for (const auto& s : r.interpreted)
      items.push_back(plan::text_value(s));
    return plan::list_value(std::move(items));
  }
  return std::nullopt;
}

}  // namespace runner
