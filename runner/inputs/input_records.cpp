#include "runner/inputs/input_records.h"

#include <array>
#include <cmath>
#include <limits>

#include "base/split.h"
#include "base/utf.h"
#include "js/value/json.h"
#include "num/decimal.h"

namespace runner {
namespace {

using Fields = std::vector<std::string_view>;

std::optional<double> number(std::string_view field) {
  if (field.empty()) return std::nullopt;
  auto v = num::parse_f64(field);
  if (!v) return std::nullopt;
  return *v;
}

std::optional<double> finite(std::string_view field) {
  auto v = number(field);
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return v;
}

bool within_float_limit(double v) { return std::isfinite(v) && std::fabs(v) <= kFloatLimit; }

// Precisely `n` finite numbers separated by ",".
std::optional<std::vector<double>> finite_numbers(std::string_view record, std::size_t n) {
  Fields fields = base::split_fields(record, ',');
  if (fields.size() != n) return std::nullopt;
  std::vector<double> out;
  for (std::string_view f : fields) {
    auto v = finite(f);
    if (!v) return std::nullopt;
    out.push_back(*v);
  }
  return out;
}

// An unsigned decimal of at most `max`, with an optional "+".
std::optional<std::uint64_t> unsigned_field(std::string_view field, std::uint64_t max) {
  if (field.starts_with('+')) field.remove_prefix(1);
  if (field.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : field) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
    if (v > max) return std::nullopt;
  }
  return v;
}

std::optional<std::int64_t> signed_field(std::string_view field, std::int64_t min, std::int64_t max) {
  bool negative = false;
  if (field.starts_with('+') || field.starts_with('-')) {
    negative = field[0] == '-';
    field.remove_prefix(1);
  }
  auto magnitude = unsigned_field(field, static_cast<std::uint64_t>(max) + 1);
  if (!magnitude || field.starts_with('+')) return std::nullopt;
  std::int64_t v = negative ? -static_cast<std::int64_t>(*magnitude - 1) - 1 : static_cast<std::int64_t>(*magnitude);
  if (v < min || v > max) return std::nullopt;
  return v;
}

std::optional<bool> boolean_field(std::string_view f) {
  if (f == "true") return true;
  if (f == "false") return false;
  return std::nullopt;
}

std::optional<bool> flag_field(std::string_view f) {
  if (f == "1") return true;
  if (f == "0") return false;
  return std::nullopt;
}

bool is_char_boundary(std::string_view text, std::size_t at) {
  return at == text.size() || (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80);
}

HostEvent event_of(HostEventKind kind) {
  HostEvent e;
  e.kind = kind;
  return e;
}

DecodeResult refuse(std::string_view message) { return std::unexpected(std::string(message)); }

// ---- Families ---------------------------------------------------------------

std::optional<HostEvent> key_record(std::string_view record, HostEventKind kind) {
  Fields lines = base::split_fields(record, '\n');
  if (lines.size() > 4) return std::nullopt;
  HostEvent e = event_of(kind);
  std::string_view chord = lines[0];
  while (true) {
    std::size_t plus = chord.find('+');
    if (plus == std::string_view::npos || plus + 1 == chord.size()) break;
    std::string_view part = chord.substr(0, plus);
    if (part == "Alt") e.modifiers.alt = true;
    else if (part == "Meta") e.modifiers.meta = true;
    else if (part == "Shift") e.modifiers.shift = true;
    else if (part == "Control") e.modifiers.control = true;
    else break;
    chord.remove_prefix(plus + 1);
  }
  std::string code;
  bool repeats = false, composing = false;
  if (lines.size() > 1) {
    if (lines.size() < 3) return std::nullopt;
    for (char c : lines[1]) {
      bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
      if (!alnum) return std::nullopt;
    }
    code = std::string(lines[1]);
    auto r = boolean_field(lines[2]);
    if (!r) return std::nullopt;
    repeats = *r;
    if (lines.size() == 4) {
      auto c = boolean_field(lines[3]);
      if (!c) return std::nullopt;
      composing = *c;
    }
  }
  if (kind == HostEventKind::KeyCapture) repeats = false;
  e.texts = {std::string(chord), code};
  e.flags = {repeats, composing};
  return e;
}

bool media_payload_ok(std::uint8_t kind, std::string_view name, std::string_view payload) {
  if (name == "durationchange" || name == "timeupdate") return finite(payload).has_value();
  if (name == "play" || name == "pause") return payload.empty() || payload == "remote";
  if (name == "seekbackward" || name == "seekforward" || name == "seekto" || name == "previoustrack" ||
      name == "nexttrack" || name == "stop") {
    Fields tokens = base::split_fields(payload, ' ');
    if (tokens.size() != 3) return false;
    for (int i = 0; i < 2; ++i) {
      auto v = finite(tokens[i]);
      if (!v || *v < 0) return false;
    }
    return tokens[2] == "0" || tokens[2] == "1";
  }
  if (name == "fullscreenchange") return boolean_field(payload).has_value();
  if (name == "enterpictureinpicture" || name == "leavepictureinpicture") return payload.empty();
  if (name == "pictureinpictureerror") return true;
  constexpr auto first = plan::event_kind_named("loadedmetadata");
  constexpr auto last = plan::event_kind_named("canplay");
  static_assert(first && last);
  return kind >= static_cast<std::uint8_t>(*first) && kind <= static_cast<std::uint8_t>(*last);
}

std::optional<HostEvent> media_record(std::string_view record) {
  std::size_t nl = record.find('\n');
  if (nl == std::string_view::npos) return std::nullopt;
  std::string_view name = record.substr(0, nl);
  std::string_view payload = record.substr(nl + 1);
  auto kind = plan::event_kind_named(name);
  if (!kind || !media_payload_ok(static_cast<std::uint8_t>(*kind), name, payload)) return std::nullopt;
  HostEvent e = event_of(HostEventKind::Media);
  e.event = kind;
  e.texts = {std::string(payload)};
  return e;
}

// Four finite numbers, then an optional modifier text; nothing after it.
std::optional<HostEvent> drag_point(std::string_view line, HostEventKind kind) {
  Fields fields = base::split_fields(line, ',');
  if (fields.size() < 4 || fields.size() > 5) return std::nullopt;
  HostEvent e = event_of(kind);
  for (int i = 0; i < 4; ++i) {
    auto v = finite(fields[i]);
    if (!v) return std::nullopt;
    e.numbers.push_back(*v);
  }
  if (fields.size() == 5) {
    auto m = read_modifiers(fields[4]);
    if (!m) return std::nullopt;
    e.modifiers = *m;
  }
  return e;
}

std::optional<std::vector<std::string>> type_list(std::string_view json) {
  if (json.find('\r') != std::string_view::npos || json.find('\n') != std::string_view::npos) return std::nullopt;
  auto parsed = js_value::parse_json_text(json);
  if (!parsed || !parsed->as_array()) return std::nullopt;
  std::vector<std::string> out;
  for (const auto& item : *parsed->as_array()) {
    if (!item.as_string()) return std::nullopt;
    out.push_back(*item.as_string());
  }
  return out;
}

std::optional<HostEvent> drag_record(std::string_view record, std::uint32_t code) {
  Fields lines = base::split_fields(record, '\n');
  HostEventKind kind = code == 55   ? HostEventKind::Drag
                       : code == 56 ? HostEventKind::DragOther
                       : code == 69 ? HostEventKind::DragStart
                       : code == 70 ? HostEventKind::DragEnd
                                    : HostEventKind::DragOver;
  std::size_t expected_lines = code == 69 ? 1 : code == 71 ? 3 : 2;
  if (lines.size() != expected_lines) return std::nullopt;
  auto e = drag_point(lines[0], kind);
  if (!e) return std::nullopt;
  if (code == 70 || code == 71) {
    if (lines[1] != "copy" && lines[1] != "none") return std::nullopt;
    e->flags = {lines[1] == "copy"};
  }
  if (code == 55 || code == 56 || code == 71) {
    auto types = type_list(lines.back());
    if (!types) return std::nullopt;
    e->texts = std::move(*types);
  }
  return e;
}

std::optional<HostEvent> text_selection(std::string_view record) {
  Fields head = base::split_fields(record, ',');
  if (head.size() < 3) return std::nullopt;
  auto start = unsigned_field(head[0], 0xFFFFFFFF);
  auto end = unsigned_field(head[1], 0xFFFFFFFF);
  auto count = unsigned_field(head[2], 0xFFFFFFFF);
  if (!start || !end || !count || *end < *start) return std::nullopt;
  std::size_t offset = head[0].size() + head[1].size() + head[2].size() + 3;
  if (offset > record.size()) {
    if (*count != 0) return std::nullopt;
    offset = record.size();
  }
  std::string_view rest = record.substr(offset);
  if (rest.size() / 8 < *count) return std::nullopt;
  HostEvent e = event_of(HostEventKind::TextSelection);
  for (std::uint64_t i = 0; i < *count; ++i) {
    SelectionRect r;
    double* slots[4] = {&r.x, &r.y, &r.width, &r.height};
    for (int k = 0; k < 4; ++k) {
      std::size_t comma = rest.find(',');
      if (comma == std::string_view::npos) return std::nullopt;
      auto v = finite(rest.substr(0, comma));
      if (!v || (k >= 2 && *v < 0)) return std::nullopt;
      *slots[k] = *v;
      rest.remove_prefix(comma + 1);
    }
    e.rects.push_back(r);
  }
  e.numbers = {static_cast<double>(*start), static_cast<double>(*end)};
  e.texts = {std::string(rest)};
  return e;
}

std::optional<HostEvent> focus_record(std::string_view record, HostEventKind kind) {
  std::size_t colon = record.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  auto length = unsigned_field(record.substr(0, colon), std::numeric_limits<std::uint32_t>::max());
  if (!length) return std::nullopt;
  std::string_view rest = record.substr(colon + 1);
  if (*length >= rest.size() || !is_char_boundary(rest, *length)) return std::nullopt;
  HostEvent e = event_of(kind);
  e.texts = {std::string(rest.substr(0, *length))};
  char marker = rest[*length];
  std::string_view related = rest.substr(*length + 1);
  if (marker == '0') {
    if (!related.empty()) return std::nullopt;
    e.flags = {false};
  } else if (marker == '1' || marker == '2') {
    if (!related.empty() && (static_cast<unsigned char>(related[0]) & 0xC0) == 0x80) return std::nullopt;
    e.texts.emplace_back(related);
    e.flags = {marker == '2'};
  } else {
    return std::nullopt;
  }
  return e;
}

bool restricted_text(std::string_view s) {
  for (char c : s) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ';
    if (!ok) return false;
  }
  return true;
}

std::optional<HostEvent> markdown_selection(std::string_view record) {
  std::array<std::string_view, 4> lines;
  std::string_view rest = record;
  for (auto& line : lines) {
    std::size_t nl = rest.find('\n');
    if (nl == std::string_view::npos) return std::nullopt;
    line = rest.substr(0, nl);
    rest.remove_prefix(nl + 1);
  }
  auto flag = flag_field(lines[1]);
  if (!restricted_text(lines[0]) || !flag || !restricted_text(lines[2])) return std::nullopt;
  HostEvent e = event_of(HostEventKind::MarkdownSelection);
  e.flags = {*flag};
  e.texts = {std::string(lines[0]), std::string(rest), std::string(lines[2]), std::string(lines[3])};
  return e;
}

std::optional<HostEvent> atom_press(std::string_view record) {
  std::array<std::string_view, 3> lines;
  std::string_view rest = record;
  for (auto& line : lines) {
    std::size_t nl = rest.find('\n');
    if (nl == std::string_view::npos) return std::nullopt;
    line = rest.substr(0, nl);
    rest.remove_prefix(nl + 1);
  }
  Fields head = base::split_fields(lines[0], ',');
  if (head.size() < 2 || head.size() > 3) return std::nullopt;
  auto start = finite(head[0]);
  auto end = finite(head[1]);
  if (!start || !end || *start != std::trunc(*start) || *end != std::trunc(*end) || *start < 0 || *end <= *start)
    return std::nullopt;
  HostEvent e = event_of(HostEventKind::AtomPress);
  if (head.size() == 3) {
    auto m = read_modifiers(head[2]);
    if (!m) return std::nullopt;
    e.modifiers = *m;
  }
  if (lines[1].empty() || !base::is_valid_utf8(rest)) return std::nullopt;
  if (static_cast<double>(base::utf16_length(rest)) != *end - *start) return std::nullopt;
  e.texts = {std::string(lines[1]), std::string(rest), std::string(lines[2])};
  e.numbers = {*start, *end};
  return e;
}

std::optional<HostEvent> history_swipe(std::string_view record) {
  Fields f = base::split_fields(record, ',');
  if (f.size() != 5) return std::nullopt;
  if (f[0] != "began" && f[0] != "changed" && f[0] != "ended" && f[0] != "cancelled") return std::nullopt;
  if (f[1] != "back" && f[1] != "forward") return std::nullopt;
  auto amount = finite(f[2]);
  auto x = finite(f[3]);
  auto y = finite(f[4]);
  if (!amount || !x || !y || *amount < 0) return std::nullopt;
  HostEvent e = event_of(HostEventKind::HistorySwipe);
  e.texts = {std::string(f[0])};
  e.numbers = {*amount, *x, *y};
  e.flags = {f[1] == "forward"};
  return e;
}

std::optional<HostEvent> input_record(std::string_view record, HostEventKind kind) {
  std::array<std::string_view, 4> head;
  std::string_view rest = record;
  for (auto& f : head) {
    std::size_t comma = rest.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    f = rest.substr(0, comma);
    rest.remove_prefix(comma + 1);
  }
  auto cancelable = flag_field(head[1]);
  auto composing = flag_field(head[2]);
  auto length = signed_field(head[3], std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max());
  if (!cancelable || !composing || !length || *length < -1) return std::nullopt;
  InputDetails details{std::string(head[0]), std::nullopt, *cancelable, *composing};
  if (*length >= 0) {
    auto n = static_cast<std::uint64_t>(*length);
    if (n > rest.size() || !is_char_boundary(rest, n)) return std::nullopt;
    details.data = std::string(rest.substr(0, n));
    rest.remove_prefix(n);
  }
  auto selection = parse_field_selection(rest);
  if (!selection) return std::nullopt;
  HostEvent e = event_of(kind);
  e.selection = std::move(selection);
  e.input = std::move(details);
  return e;
}

std::string text_member(const js_value::JsonValue& object, std::string_view key) {
  const auto* v = object.find(key);
  return v && v->as_string() ? *v->as_string() : std::string();
}

std::optional<HostEvent> frame_event(std::string_view record) {
  std::size_t nl = record.find('\n');
  if (nl == std::string_view::npos) return std::nullopt;
  std::string_view name = record.substr(0, nl);
  auto parsed = js_value::parse_json_text(record.substr(nl + 1));
  if (!parsed) return std::nullopt;
  const js_value::JsonValue& json = *parsed;
  if (name == "navigate" || name == "navigatesuccess" || name == "currententrychange" || name == "navigateerror") {
    FrameNavigationRecord r;
    if (json.as_object()) {
      r.url = text_member(json, "url");
      r.destination = text_member(json, "destination");
      r.navigation_type = text_member(json, "navigationType");
      r.title = text_member(json, "title");
      if (const auto* icons = json.find("icons"); icons && icons->as_array()) {
        for (const auto& icon : *icons->as_array()) {
          if (icon.as_string()) r.icons.push_back(*icon.as_string());
        }
      }
      r.controller = text_member(json, "controller");
      r.error = text_member(json, "error");
      r.message = text_member(json, "message");
      if (const auto* id = json.find("navigationId"); id && id->as_number()) {
        double v = js_value::json_number_to_double(*id->as_number());
        r.navigation_id = std::isfinite(v) ? v : 0;
      }
      auto flag = [&](std::string_view key) {
        const auto* v = json.find(key);
        return v && v->as_bool() && *v->as_bool();
      };
      r.can_go_back = flag("canGoBack");
      r.can_go_forward = flag("canGoForward");
      r.loading = flag("loading");
      r.partitioned = flag("partitioned");
      r.recovering = flag("recovering");
    }
    HostEvent e = event_of(HostEventKind::FrameNavigation);
    e.event = plan::event_kind_named(name);
    e.navigation = std::move(r);
    return e;
  }
  struct DetailKeys {
    std::string_view event;
    std::array<std::string_view, 5> keys;
  };
  static constexpr std::array<DetailKeys, 4> kDetails{{
      {"userpromptopened", {"type", "message", "defaultValue"}},
      {"newwindow", {"url", "disposition"}},
      {"capture", {"path", "width", "height", "error", "message"}},
      {"download", {"url", "suggestedFilename", "state", "path"}},
  }};
  for (const DetailKeys& d : kDetails) {
    if (d.event != name) continue;
    if (!json.as_object()) return std::nullopt;
    std::vector<plan::Value> fields;
    for (std::string_view key : d.keys) {
      if (key.empty()) break;
      if (key == "width" || key == "height") {
        const auto* v = json.find(key);
        double n = v && v->as_number() ? js_value::json_number_to_double(*v->as_number()) : 0;
        fields.push_back(plan::Value::number(n));
      } else {
        fields.push_back(plan::text_value(text_member(json, key)));
      }
    }
    HostEvent e = event_of(HostEventKind::FrameDetail);
    e.event = plan::event_kind_named(name);
    e.detail = plan::record_value(std::move(fields));
    return e;
  }
  return std::nullopt;
}

std::optional<HostEvent> numbers_event(HostEventKind kind, std::optional<std::vector<double>> numbers) {
  if (!numbers) return std::nullopt;
  HostEvent e = event_of(kind);
  e.numbers = std::move(*numbers);
  return e;
}

template <typename T>
DecodeResult or_refuse(std::optional<T> event, std::string_view message) {
  if (!event) return refuse(message);
  return std::move(*event);
}

}  // namespace

std::optional<HostEvent> decode_press_record(std::string_view record) {
  if (record.find(',') == std::string_view::npos) {
    auto m = read_modifiers(record);
    if (!m) return std::nullopt;
    HostEvent e = event_of(any_modifier(*m) ? HostEventKind::PressAt : HostEventKind::Press);
    if (any_modifier(*m)) {
      e.modifiers = *m;
      e.numbers = {0, 0, 0};
      e.texts = {""};
    }
    return e;
  }
  Fields f = base::split_fields(record, ',');
  if (f.size() < 3 || f.size() > 5) return std::nullopt;
  auto x = finite(f[0]), y = finite(f[1]);
  auto m = read_modifiers(f[2]);
  if (!x || !y || !m) return std::nullopt;
  std::int64_t detail = 1;
  if (f.size() >= 4) {
    auto d = signed_field(f[3], std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
    if (!d) return std::nullopt;
    detail = *d;
  }
  std::string_view type = f.size() == 5 ? f[4] : std::string_view();
  if (type != "" && type != "mouse" && type != "pen" && type != "touch") return std::nullopt;
  if (type.empty() && detail == 0 && !any_modifier(*m) && *x == 0 && *y == 0) return event_of(HostEventKind::Press);
  HostEvent e = event_of(HostEventKind::PressAt);
  e.modifiers = *m;
  e.numbers = {*x, *y, static_cast<double>(detail)};
  e.texts = {std::string(type)};
  return e;
}

std::optional<HostEvent> decode_height_release(std::string_view record) {
  auto n = finite_numbers(record, 2);
  if (!n || (*n)[0] < 0 || (*n)[0] > kFloatLimit) return std::nullopt;
  return numbers_event(HostEventKind::HeightRelease, n);
}

std::optional<HostEvent> decode_transform_geometry(std::string_view record) {
  Fields f = base::split_fields(record, ',');
  if (f.size() != 4) return std::nullopt;
  std::vector<double> out;
  for (auto field : f) {
    auto v = number(field);
    if (!v) return std::nullopt;
    out.push_back(*v);
  }
  return numbers_event(HostEventKind::TransformGeometry, out);
}

std::optional<HostEvent> decode_transform_release(std::string_view record) {
  Fields f = base::split_fields(record, ',');
  if (f.size() != 6) return std::nullopt;
  std::vector<double> out;
  for (auto field : f) {
    auto v = number(field);
    if (!v) return std::nullopt;
    out.push_back(*v);
  }
  return numbers_event(HostEventKind::TransformRelease, out);
}

std::optional<std::string> event_value_fault(const HostEvent& e) {
  const auto& n = e.numbers;
  switch (e.kind) {
    case HostEventKind::Pinch:
    case HostEventKind::PinchRelease: {
      bool ok = n.size() == 3 && std::isfinite(n[0]) && n[0] > 0 && within_float_limit(n[1]) &&
                within_float_limit(n[2]);
      if (ok) return std::nullopt;
      return std::string(e.kind == HostEventKind::Pinch ? "pinch" : "pinchrelease");
    }
    case HostEventKind::TransformGeometry: {
      bool ok = n.size() == 4;
      for (double v : n)
        ok = ok && std::isfinite(v) && v >= 0 && v <= kFloatLimit;
      if (ok) return std::nullopt;
      return std::string("transformgeometry");
    }
    case HostEventKind::TransformRelease: {
      bool ok = n.size() == 6 && within_float_limit(n[0]) && within_float_limit(n[1]) && within_float_limit(n[2]) &&
                n[2] > std::ldexp(1.0, -150) && std::isfinite(n[3]) && std::isfinite(n[4]) && std::isfinite(n[5]);
      if (ok) return std::nullopt;
      return std::string("transformrelease");
    }
    default:
      return std::nullopt;
  }
}

HostEvent wrap_event(HostEvent event, bool marked) {
  if (!marked || event.kind == HostEventKind::ActMark) return event;
  HostEvent wrapped = event_of(HostEventKind::ActMarked);
  wrapped.marked = std::make_shared<const HostEvent>(std::move(event));
  return wrapped;
}

DecodeResult decode_input_record(std::uint32_t code, std::string_view record) {
  using K = HostEventKind;
  switch (code) {
    case 0: return or_refuse(decode_press_record(record), "invalid press modifiers");
    case 6: return or_refuse(key_record(record, K::KeyDown), "invalid key event");
    case 44: return or_refuse(key_record(record, K::KeyUp), "invalid key event");
    case 43: return or_refuse(key_record(record, K::KeyCapture), "invalid key event");
    case 8: {
      if (record.empty()) return event_of(K::Load);
      auto n = finite_numbers(record, 2);
      if (!n || (*n)[0] < 0 || (*n)[1] < 0) return refuse("invalid image natural size");
      return *numbers_event(K::Load, n);
    }
    case 10: {
      if (record.empty()) return event_of(K::ContextMenu);
      auto p = parse_pointer_record(record);
      if (!p) return refuse("invalid contextmenu event");
      HostEvent e = event_of(K::ContextMenuAt);
      e.pointer = std::move(p);
      return e;
    }
    case 13: {
      Fields f = base::split_fields(record, ',');
      if (f.size() != 6 && f.size() != 7) return refuse("invalid scroll coordinates");
      std::vector<double> n;
      for (std::size_t i = 0; i < f.size(); ++i) {
        auto v = finite(f[i]);
        if (!v || (i >= 2 && i < 6 && *v < 0) || (i == 6 && *v <= 0)) return refuse("invalid scroll coordinates");
        n.push_back(*v);
      }
      if (n.size() == 6) n.push_back(1);
      return *numbers_event(K::ScrollCoordinates, n);
    }
    case 15: return or_refuse(decode_height_release(record), "invalid height release coordinates");
    case 16: return or_refuse(decode_transform_geometry(record), "invalid transform event");
    case 17: return or_refuse(decode_transform_release(record), "invalid transform event");
    case 19: return or_refuse(media_record(record), "invalid media event");
    case 20: {
      auto n = finite_numbers(record, 2);
      if (!n || !within_float_limit((*n)[0]) || !within_float_limit((*n)[1])) return refuse("invalid pan deltas");
      return *numbers_event(K::Pan, n);
    }
    case 21: return or_refuse(markdown_selection(record), "invalid Markdown selection");
    case 28: return or_refuse(numbers_event(K::PanRelease, finite_numbers(record, 2)), "invalid pan release velocity");
    case 29:
    case 30:
    case 31:
    case 65: {
      auto p = parse_pointer_record(record);
      if (!p) return refuse("invalid pointer event");
      HostEvent e = event_of(code == 29 ? K::PointerDown : code == 30 ? K::PointerUp : code == 31 ? K::PointerMove
                                                                                                 : K::PointerCancel);
      e.pointer = std::move(p);
      return e;
    }
    case 32:
    case 33:
    case 34: {
      HostEvent e = event_of(K::Clipboard);
      e.event = plan::event_kind_named(code == 32 ? "copy" : code == 33 ? "cut" : "paste");
      e.texts = {std::string(record)};
      return e;
    }
    case 35: return or_refuse(text_selection(record), "invalid text selection");
    case 36: return event_of(K::BeforeUnload);
    case 37: {
      Fields f = base::split_fields(record, ',');
      if (f.size() != 5 && f.size() != 6) return refuse("invalid wheel event");
      HostEvent e = event_of(K::Wheel);
      for (int i = 0; i < 5; ++i) {
        auto v = finite(f[i]);
        if (!v || (i == 4 && *v != 0 && *v != 1 && *v != 2)) return refuse("invalid wheel event");
        e.numbers.push_back(*v);
      }
      if (f.size() == 6) {
        auto m = read_modifiers(f[5]);
        if (!m) return refuse("invalid wheel event");
        e.modifiers = *m;
      }
      return e;
    }
    case 40:
    case 41:
    case 42:
    case 48:
    case 52: {
      auto s = parse_field_selection(record);
      if (!s) return refuse("invalid field selection");
      HostEvent e = event_of(code == 41   ? K::FieldChange
                             : code == 42 ? K::FieldSelect
                             : code == 52 ? K::FieldSelectionChange
                                          : K::FieldInput);
      e.details_form = code == 48;
      e.selection = std::move(s);
      return e;
    }
    case 53: return or_refuse(input_record(record, K::BeforeInput), "invalid input event");
    case 54: return or_refuse(input_record(record, K::FieldInput), "invalid input event");
    case 46: return or_refuse(focus_record(record, K::FocusIn), "invalid focus event");
    case 47: return or_refuse(focus_record(record, K::FocusOut), "invalid focus event");
    case 50: {
      Fields f = base::split_fields(record, ',');
      auto state = [](std::string_view s) -> std::optional<bool> {
        if (s == "open") return true;
        if (s == "closed") return false;
        return std::nullopt;
      };
      if (f.size() != 2 || !state(f[0]) || !state(f[1])) return refuse("invalid toggle event");
      HostEvent e = event_of(K::Toggle);
      e.flags = {*state(f[0]), *state(f[1])};
      return e;
    }
    case 51: return event_of(K::ScrollEnd);
    case 55:
    case 56: return or_refuse(drag_record(record, code), "invalid drag event");
    case 58: return or_refuse(frame_event(record), "invalid frame event");
    case 59: return or_refuse(atom_press(record), "invalid atom press");
    case 60: return or_refuse(history_swipe(record), "invalid history swipe");
    case 61: return event_of(K::SwipeLeft);
    case 62: return event_of(K::ScrollDragStart);
    case 63: {
      Fields f = base::split_fields(record, ',');
      if (f.size() != 2 && f.size() != 4) return refuse("invalid scroll drag");
      return or_refuse(numbers_event(K::ScrollDragEnd, finite_numbers(record, f.size())), "invalid scroll drag");
    }
    case 66: return event_of(K::SwipeDiscrete);
    case 67:
    case 68: {
      Fields f = base::split_fields(record, ',');
      if (f.size() != 3) return refuse("invalid pinch");
      std::vector<double> n;
      for (auto field : f) {
        auto v = number(field);
        if (!v) return refuse("invalid pinch");
        n.push_back(*v);
      }
      HostEvent e = *numbers_event(code == 67 ? K::Pinch : K::PinchRelease, n);
      if (auto fault = event_value_fault(e)) return refuse(*fault);
      return e;
    }
    case 69: return or_refuse(drag_record(record, code), "invalid dragstart event");
    case 70: return or_refuse(drag_record(record, code), "invalid dragend event");
    case 71: return or_refuse(drag_record(record, code), "invalid dragover event");
    case 73: {
      Fields f = base::split_fields(record, ',');
      auto v = f.size() == 1 ? finite(f[0]) : std::nullopt;
      if (!v || *v < 0) return refuse("invalid keyboard geometry event");
      return *numbers_event(K::KeyboardGeometryChange, std::vector<double>{*v});
    }
    case 74:
    case 75: {
      HostEvent e = event_of(code == 74 ? K::CompositionStart : K::CompositionEnd);
      e.texts = {std::string(record)};
      return e;
    }
    default:
      return refuse("unknown event kind");
  }
}

}  // namespace runner
