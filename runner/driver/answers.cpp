#include "runner/driver/answers.h"

#include <cmath>

#include <fmt/format.h>

#include "base/utf.h"
#include "num/js_number.h"
#include "runner/requests/app_paths.h"
#include "runner/text_checks/strict_json.h"

namespace runner {

using js_value::JsonArray;
using js_value::JsonMember;
using js_value::JsonNumber;
using js_value::JsonObject;
using js_value::JsonValue;

namespace {

constexpr std::size_t kMaxBody = 65536;
constexpr std::size_t kMaxHeaders = 1024;

// A non-negative integer of the first kind (never -1, 1.5 or 2e2).
std::optional<std::uint64_t> whole(const JsonValue* json) {
  if (!json) return std::nullopt;
  const JsonNumber* n = json->as_number();
  if (!n) return std::nullopt;
  if (const auto* u = std::get_if<std::uint64_t>(n)) return *u;
  return std::nullopt;
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

std::string_view trim_blank(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool header_value_ok(std::string_view value) {
  std::size_t pos = 0;
  while (pos < value.size()) {
    char32_t c = base::decode_utf8(value, pos);
    if (c == '\t' || (c >= 0x20 && c <= 0x7E) || (c >= 0x80 && c <= 0xFF)) continue;
    return false;
  }
  return true;
}

JsonValue text(std::string s) { return JsonValue(std::move(s)); }
JsonValue number(std::uint64_t n) { return JsonValue(JsonNumber(n)); }

void add(JsonObject& o, std::string key, JsonValue value) {
  o.push_back(JsonMember{std::move(key), std::move(value)});
}

JsonValue object(JsonObject members) { return JsonValue(js_value::sort_members(std::move(members))); }

}  // namespace

bool is_http_token(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
    if (!ok) return false;
  }
  return true;
}

std::expected<HeaderList, std::string> parse_answer_headers(const JsonValue* json,
                                                            std::string_view context) {
  auto fail = [&](std::string_view m) {
    return std::unexpected(fmt::format("{}: {}", context, m));
  };
  constexpr std::string_view kShape = "headers must be an object of strings or [name, value] pairs";
  if (!json || (!json->as_object() && !json->as_array())) return fail(kShape);
  HeaderList pairs;
  if (const JsonArray* a = json->as_array()) {
    if (a->size() > kMaxHeaders) return fail("at most 1024 response headers");
    for (const JsonValue& e : *a) {
      const JsonArray* pair = e.as_array();
      if (!pair || pair->size() != 2) return fail(kShape);
      const std::string* name = (*pair)[0].as_string();
      if (!name) return fail("header names must be strings");
      const std::string* value = (*pair)[1].as_string();
      if (!value) return fail("header values must be strings");
      pairs.emplace_back(*name, *value);
    }
  } else {
    const JsonObject& o = *json->as_object();
    if (o.size() > kMaxHeaders) return fail("at most 1024 response headers");
    for (const JsonMember& m : o) {
      const std::string* value = m.value.as_string();
      if (!value) return fail("header values must be strings");
      pairs.emplace_back(m.key, *value);
    }
  }
  for (auto& [name, value] : pairs) {
    if (!is_http_token(name) || !header_value_ok(value)) return fail("invalid header name or value");
    name = lowered(name);
    value = std::string(trim_blank(value));
  }
  return pairs;
}

std::expected<std::pair<FetchResponse, std::uint32_t>, std::string> parse_fetch_response(
    const JsonValue& json) {
  const std::string kShape =
      "answer fetch needs a status (200\u2013599, excluding redirects), string headers and a text "
      "body of at most 64 KiB";
  if (!json.as_object()) return std::unexpected(kShape);
  auto status = whole(json.find("status"));
  if (!status || *status < 200 || *status > 599 || *status == 301 || *status == 302 ||
      *status == 303 || *status == 307 || *status == 308)
    return std::unexpected(kShape);
  const JsonValue* body_json = json.find("body");
  const std::string* body = body_json ? body_json->as_string() : nullptr;
  if (!body || body->size() > kMaxBody) return std::unexpected(kShape);
  if ((*status == 204 || *status == 205 || *status == 304) && !body->empty())
    return std::unexpected(kShape);
  auto headers = parse_answer_headers(json.find("headers"), "answer fetch");
  if (!headers) return std::unexpected(headers.error());
  std::uint32_t delay = 0;
  if (const JsonValue* after = json.find("afterMs")) {
    auto d = whole(after);
    if (!d || *d > UINT32_MAX) return std::unexpected("answer fetch: invalid delay in milliseconds");
    delay = static_cast<std::uint32_t>(*d);
  }
  return std::pair{FetchResponse{static_cast<std::uint16_t>(*status), std::move(*headers), *body},
                   delay};
}

std::expected<std::uint32_t, std::string> parse_stream_delay(const JsonValue* json) {
  if (!json || json->is_null()) return 0u;
  auto d = whole(json);
  if (!d || *d > UINT32_MAX) return std::unexpected("answer stream: invalid delay in milliseconds");
  return static_cast<std::uint32_t>(*d);
}

std::expected<StreamAnswer, std::string> parse_stream_answer(const JsonValue* json) {
  auto fail = [](std::string_view m) { return std::unexpected(fmt::format("answer stream: {}", m)); };
  auto status = json && json->as_object() ? whole(json->find("status")) : std::nullopt;
  if (!status || *status < 200 || *status > 599)
    return fail("status must be 200-299 (except 204, 205) or 204, 205, 304, 400-599");
  auto s = *status;
  bool buffered = s == 204 || s == 205 || s == 304 || s >= 400;
  if (!buffered && s >= 300) return fail("redirect and 3xx statuses other than 304 are refused");
  auto headers = parse_answer_headers(json->find("headers"), "answer stream");
  if (!headers) return std::unexpected(headers.error());
  std::optional<std::string> media;
  for (const auto& [name, value] : *headers) {
    if (name != "content-type") continue;
    std::string_view v = value;
    v = v.substr(0, v.find(';'));
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t' || v.front() == '\n' || v.front() == '\r'))
      v.remove_prefix(1);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t' || v.back() == '\n' || v.back() == '\r'))
      v.remove_suffix(1);
    media = lowered(v);
  }
  if (buffered) {
    if (json->find("steps") || json->find("mode"))
      return fail("buffered status cannot declare a streaming schedule");
    const JsonValue* b = json->find("body");
    const std::string* body = b ? b->as_string() : nullptr;
    if (!body) return fail("buffered reply requires a string body");
    if (body->size() > kMaxBody || ((s == 204 || s == 205 || s == 304) && !body->empty()))
      return fail("invalid buffered body for status");
    auto delay = parse_stream_delay(json->find("afterMs"));
    if (!delay) return std::unexpected(delay.error());
    return StreamAnswer{StreamAnswer::Buffered{static_cast<std::uint16_t>(s), std::move(*headers),
                                               *body, *delay}};
  }
  if (json->find("body") || json->find("afterMs"))
    return fail("streaming 2xx schedule takes steps, not inline body or afterMs");
  const JsonValue* mode_json = json->find("mode");
  const std::string* mode_text = mode_json ? mode_json->as_string() : nullptr;
  if (!mode_text || (*mode_text != "events" && *mode_text != "bytes"))
    return fail("mode must be \"events\" or \"bytes\"");
  auto mode = *mode_text == "events" ? StreamAnswer::Mode::Events : StreamAnswer::Mode::Bytes;
  const JsonValue* steps_json = json->find("steps");
  if (!steps_json || !steps_json->as_array()) return fail("streaming 2xx fixture requires a steps array");
  std::vector<StreamStep> steps;
  std::uint32_t previous = 0;
  bool ended = false, events_seen = false, bytes_seen = false;
  for (const JsonValue& step : *steps_json->as_array()) {
    if (ended) return fail("no step may follow end or fail");
    const JsonValue* kind_json = step.find("kind");
    const std::string* kind = kind_json ? kind_json->as_string() : nullptr;
    if (!kind) return fail("each step requires a kind");
    auto delay = parse_stream_delay(step.find("afterMs"));
    if (!delay) return std::unexpected(delay.error());
    if (*delay < previous) return fail("step afterMs values must be monotonically non-decreasing");
    previous = *delay;
    StreamStep out;
    out.after_ms = *delay;
    if (*kind == "end") {
      out.kind = StreamStep::End{};
      ended = true;
    } else if (*kind == "fail") {
      const JsonValue* m = step.find("message");
      if (!m || !m->as_string()) return fail("fail step requires a string message");
      out.kind = StreamStep::Fail{*m->as_string()};
      ended = true;
    } else if (*kind == "event") {
      if (mode == StreamAnswer::Mode::Bytes || bytes_seen)
        return fail("event steps require mode \"events\" and cannot mix with bytes");
      const JsonValue* data = step.find("data");
      if (!data || !data->as_string()) return fail("event step requires string data");
      StreamStep::Event e{*data->as_string(), std::nullopt, std::nullopt};
      if (const JsonValue* n = step.find("name"); n && !n->is_null()) {
        if (!n->as_string()) return fail("event name must be a string");
        e.name = *n->as_string();
      }
      if (const JsonValue* i = step.find("id"); i && !i->is_null()) {
        if (!i->as_string()) return fail("event id must be a string");
        e.id = *i->as_string();
      }
      out.kind = std::move(e);
      events_seen = true;
    } else if (*kind == "bytes") {
      if (mode == StreamAnswer::Mode::Events || events_seen)
        return fail("bytes steps require mode \"bytes\" and cannot mix with events");
      const JsonValue* b = step.find("base64");
      if (!b || !b->as_string()) return fail("bytes step requires base64 payload");
      auto bytes = decode_base64_strict(*b->as_string());
      if (!bytes) return fail(fmt::format("invalid base64: {}", bytes.error()));
      out.kind = StreamStep::Bytes{*bytes, encode_base64(*bytes)};
      bytes_seen = true;
    } else {
      return fail("step kind must be event, bytes, end, or fail");
    }
    steps.push_back(std::move(out));
  }
  if (!media) {
    headers->emplace_back("content-type", mode == StreamAnswer::Mode::Events
                                              ? "text/event-stream"
                                              : "application/octet-stream");
  } else if (mode == StreamAnswer::Mode::Bytes && *media == "text/event-stream") {
    return fail("bytes schedule cannot use content-type text/event-stream");
  } else if (mode == StreamAnswer::Mode::Events && *media != "text/event-stream") {
    return fail("event schedule requires content-type text/event-stream");
  }
  return StreamAnswer{StreamAnswer::Streaming{static_cast<std::uint16_t>(s), std::move(*headers),
                                              mode, std::move(steps)}};
}

// --- base64 ----------------------------------------------------------------

namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int sextet(char c) {
  auto at = kAlphabet.find(c);
  return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

}  // namespace

std::expected<std::string, std::string> decode_base64_strict(std::string_view text) {
  if (text.size() % 4 != 0) return std::unexpected("length must be a multiple of 4");
  std::string out;
  for (std::size_t q = 0; q < text.size(); q += 4) {
    bool last = q + 4 == text.size();
    std::string_view quad = text.substr(q, 4);
    int a = sextet(quad[0]), b = sextet(quad[1]);
    if (a < 0 || b < 0) return std::unexpected("unexpected character");
    if (quad[2] == '=') {
      if (quad[3] != '=' || !last) return std::unexpected("misplaced padding");
      if (b & 0xF) return std::unexpected("non-zero trailing bits");
      out += static_cast<char>((a << 2) | (b >> 4));
      continue;
    }
    int c = sextet(quad[2]);
    if (c < 0) return std::unexpected("unexpected character");
    if (quad[3] == '=') {
      if (!last) return std::unexpected("misplaced padding");
      if (c & 0x3) return std::unexpected("non-zero trailing bits");
      out += static_cast<char>((a << 2) | (b >> 4));
      out += static_cast<char>(((b & 0xF) << 4) | (c >> 2));
      continue;
    }
    int d = sextet(quad[3]);
    if (d < 0) return std::unexpected("unexpected character");
    out += static_cast<char>((a << 2) | (b >> 4));
    out += static_cast<char>(((b & 0xF) << 4) | (c >> 2));
    out += static_cast<char>(((c & 0x3) << 6) | d);
  }
  return out;
}

std::string encode_base64(std::string_view bytes) { return base64_encode(bytes); }

// --- writing back ----------------------------------------------------------

JsonValue headers_json(const HeaderList& headers) {
  bool repeated = false;
  for (std::size_t i = 0; i < headers.size() && !repeated; ++i)
    for (std::size_t j = i + 1; j < headers.size(); ++j)
      if (headers[i].first == headers[j].first) {
        repeated = true;
        break;
      }
  if (repeated) {
    JsonArray pairs;
    for (const auto& [n, v] : headers) pairs.push_back(JsonValue(JsonArray{text(n), text(v)}));
    return JsonValue(std::move(pairs));
  }
  JsonObject o;
  for (const auto& [n, v] : headers) add(o, n, text(v));
  return object(std::move(o));
}

JsonValue fetch_response_json(const FetchResponse& response, std::uint32_t delay) {
  JsonObject o;
  add(o, "status", number(response.status));
  add(o, "headers", headers_json(response.headers));
  add(o, "body", text(base::sanitize_utf8(response.body)));
  if (delay != 0) add(o, "afterMs", number(delay));
  return object(std::move(o));
}

JsonValue stream_answer_json(const StreamAnswer& answer) {
  if (const auto* b = std::get_if<StreamAnswer::Buffered>(&answer.answer)) {
    FetchResponse r{b->status, b->headers, b->body};
    return fetch_response_json(r, b->after_ms);
  }
  const auto& s = std::get<StreamAnswer::Streaming>(answer.answer);
  JsonObject o;
  add(o, "status", number(s.status));
  add(o, "headers", headers_json(s.headers));
  add(o, "mode", text(s.mode == StreamAnswer::Mode::Events ? "events" : "bytes"));
  JsonArray steps;
  for (const StreamStep& step : s.steps) {
    JsonObject so;
    add(so, "afterMs", number(step.after_ms));
    std::visit(
        [&](const auto& k) {
          using K = std::decay_t<decltype(k)>;
          if constexpr (std::is_same_v<K, StreamStep::Event>) {
            add(so, "kind", text("event"));
            add(so, "data", text(k.data));
            if (k.name) add(so, "name", text(*k.name));
            if (k.id) add(so, "id", text(*k.id));
          } else if constexpr (std::is_same_v<K, StreamStep::Bytes>) {
            add(so, "kind", text("bytes"));
            add(so, "base64", text(k.base64));
          } else if constexpr (std::is_same_v<K, StreamStep::End>) {
            add(so, "kind", text("end"));
          } else {
            add(so, "kind", text("fail"));
            add(so, "message", text(k.message));
          }
        },
        step.kind);
    steps.push_back(object(std::move(so)));
  }
  add(o, "steps", JsonValue(std::move(steps)));
  return object(std::move(o));
}

// --- compact JSON ----------------------------------------------------------

namespace {

}  // namespace

void write_compact_json(std::string& out, const JsonValue& json) {
  std::visit(
      [&](const auto& v) {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, js_value::JsonNull>) {
          out += "null";
        } else if constexpr (std::is_same_v<V, bool>) {
          out += v ? "true" : "false";
        } else if constexpr (std::is_same_v<V, JsonNumber>) {
          std::visit(
              [&](auto n) {
                if constexpr (std::is_same_v<decltype(n), double>) {
                  if (!std::isfinite(n))
                    out += "null";
                  else
                    num::push_js_number(out, n);
                } else {
                  fmt::format_to(std::back_inserter(out), "{}", n);
                }
              },
              v);
        } else if constexpr (std::is_same_v<V, std::string>) {
          append_json_quoted(out, v);
        } else if constexpr (std::is_same_v<V, JsonArray>) {
          out += '[';
          for (std::size_t i = 0; i < v.size(); ++i) {
            if (i) out += ',';
            write_compact_json(out, v[i]);
          }
          out += ']';
        } else {
          out += '{';
          for (std::size_t i = 0; i < v.size(); ++i) {
            if (i) out += ',';
            append_json_quoted(out, v[i].key);
            out += ':';
            write_compact_json(out, v[i].value);
          }
          out += '}';
        }
      },
      json.v);
}

std::string compact_json(const JsonValue& json) {
  std::string out;
  write_compact_json(out, json);
  return out;
}

}  // namespace runner
