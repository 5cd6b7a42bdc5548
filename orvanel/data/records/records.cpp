#include "orvanel/data/records/records.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <span>

#include "orvanel/data/records/folding.h"

namespace orvanel::records {

namespace {

using json::Decoder;
using json::Node;
using Kind = json::Node::Kind;

constexpr std::string_view kSpeakers[] = {"me", "others"};
constexpr std::string_view kKinds[] = {"meeting", "note"};

// Record keys in field order; the position in the list is the field number.
constexpr std::string_view kMeetingKeys[] = {"id",           "title", "platform",     "startedAt",
                                             "endedAt",      "lines", "participants", "summary",
                                             "summaryError", "kind",  "starred",      "folder"};
constexpr std::string_view kLineKeys[] = {"speaker", "start", "text", "name"};
constexpr std::string_view kHistoryKeys[] = {"id", "date", "app", "raw", "text", "error"};

using json::Status;
using json::store;
using json::store_optional;

bool given(std::uint64_t seen, std::size_t field) {
  return seen & (std::uint64_t{1} << field);
}

bool starts_with_open(std::string_view s) {
  return s.size() >= 6 && s.starts_with("- [ ] ");
}

std::string_view trim_space_tab(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
    s.remove_suffix(1);
  return s;
}

std::size_t scalar_count(std::string_view s) {
  std::size_t n = 0;
  for (char c : s)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

bool finite(double v) {
  return std::isfinite(v);
}

}  // namespace

std::string_view speaker_name(Speaker s) {
  return kSpeakers[static_cast<std::size_t>(s)];
}
std::string_view meeting_kind_name(MeetingKind k) {
  return kKinds[static_cast<std::size_t>(k)];
}

// ---------------------------------------------------------------- operations

namespace {
void append_two_digits(std::string& out, std::uint64_t v) {
  out += static_cast<char>('0' + v / 10);
  out += static_cast<char>('0' + v % 10);
}
}  // namespace

void Line::append_formatted(std::string& out) const {
  std::uint64_t secs = 0;
  if (start > 0 && std::isfinite(start))
    secs = start >= 1.8e19 ? UINT64_MAX : static_cast<std::uint64_t>(std::trunc(start));
  out += '[';
  if (secs >= 3600) {
    char digits[24];
    auto r = std::to_chars(digits, digits + sizeof digits, secs / 3600);
    out.append(digits, r.ptr);
    out += ':';
  }
  append_two_digits(out, secs / 60 % 60);
  out += ':';
  append_two_digits(out, secs % 60);
  out += "] ";
  out += name ? std::string_view(*name) : (speaker == Speaker::Me ? "Me" : "Others");
  out += ": ";
  out += text;
}

std::string Line::formatted() const {
  std::string out;
  append_formatted(out);
  return out;
}

void Meeting::append_transcript_text(std::string& out) const {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) out.push_back('\n');
    lines[i].append_formatted(out);
  }
}

std::string Meeting::transcript_text() const {
  std::string out;
  append_transcript_text(out);
  return out;
}

std::string Meeting::markdown() const {
  std::string out = summary ? *summary : "# " + title;
  out += "\n\n## Transcript\n\n";
  out += transcript_text();
  return out;
}

std::pair<std::optional<std::string>, std::string> Meeting::split_owner(std::string_view text) {
  std::size_t at = text.find(": ");
  if (at != std::string_view::npos && scalar_count(text.substr(0, at)) <= 32)
    return {std::string(text.substr(0, at)), std::string(text.substr(at + 2))};
  return {std::nullopt, std::string(text)};
}

std::vector<ActionItem> Meeting::action_items() const {
  std::vector<ActionItem> out;
  if (!summary) return out;
  std::string_view rest = *summary;
  std::uint64_t index = 0;
  for (;;) {
    std::size_t nl = rest.find('\n');
    std::string_view piece = trim_space_tab(rest.substr(0, nl));
    if (piece.size() >= 6) {
      std::optional<bool> done;
      if (piece.starts_with("- [ ] "))
        done = false;
      else if (piece.starts_with("- [x] ") || piece.starts_with("- [X] "))
        done = true;
      if (done) {
        auto [owner, task] = split_owner(piece.substr(6));
        out.push_back(
            ActionItem{id, title, started_at, index, std::move(owner), std::move(task), *done});
      }
    }
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
    ++index;
  }
  return out;
}

std::size_t Meeting::open_task_count() const {
  if (!summary) return 0;
  std::size_t count = 0;
  std::string_view rest = *summary;
  while (!rest.empty()) {
    std::size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    if (nl != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    if (starts_with_open(trim_space_tab(line))) ++count;
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  return count;
}

std::vector<HistoryEntry> HistoryEntry::filter(const std::vector<HistoryEntry>& entries,
                                               std::string_view query) {
  std::string_view q = trim_unicode_space(query);
  if (q.empty()) return entries;
  std::string lower = to_lower_unicode(q);
  std::vector<HistoryEntry> out;
  for (const HistoryEntry& e : entries) {
    if (to_lower_unicode(e.text ? *e.text : std::string()).find(lower) != std::string::npos ||
        to_lower_unicode(e.raw).find(lower) != std::string::npos ||
        to_lower_unicode(e.app).find(lower) != std::string::npos)
      out.push_back(e);
  }
  return out;
}

// ---------------------------------------------------------------- reading

std::expected<MeetingKind, json::Error> read_meeting_kind(const Decoder& d, const Node& node) {
  auto k = d.variant(node, kKinds);
  if (!k) return std::unexpected(std::move(k.error()));
  return static_cast<MeetingKind>(*k);
}

std::expected<Speaker, json::Error> read_speaker(const Decoder& d, const Node& node) {
  auto k = d.variant(node, kSpeakers);
  if (!k) return std::unexpected(std::move(k.error()));
  return static_cast<Speaker>(*k);
}

std::expected<Line, json::Error> read_line(const Decoder& d, const Node& node) {
  Line line;
  auto seen =
      json::read_fields(d, node, kLineKeys, "Line", [&](std::size_t f, const Node& v) -> Status {
        switch (f) {
          case 0:
            return store(read_speaker(d, v), line.speaker);
          case 1:
            return store(d.f64(v), line.start);
          case 2:
            return store(d.string(v), line.text);
          default:
            return store_optional(v, d.string(v), line.name);
        }
      });
  if (!seen) return std::unexpected(std::move(seen.error()));
  for (std::size_t f = 0; f < 3; ++f)
    if (!given(*seen, f))
      return std::unexpected(d.missing_in_record(node, f, kLineKeys[f], "Line", 4));
  return line;
}

std::expected<Meeting, json::Error> read_meeting(const Decoder& d, const Node& node) {
  Meeting m;
  auto seen = json::read_fields(d, node, kMeetingKeys, "Meeting",
                                [&](std::size_t f, const Node& v) -> Status {
                                  switch (f) {
                                    case 0:
                                      return store(read_uuid(d, v), m.id);
                                    case 1:
                                      return store(d.string(v), m.title);
                                    case 2:
                                      return store(d.string(v), m.platform);
                                    case 3:
                                      return store(read_cf_date(d, v), m.started_at);
                                    case 4:
                                      return store_optional(v, read_cf_date(d, v), m.ended_at);
                                    case 5: {
                                      if (v.kind != Kind::Array)
                                        return std::unexpected(d.invalid_type(v, "a sequence"));
                                      m.lines.clear();
                                      m.lines.reserve(v.items.size());
                                      for (const Node& item : v.items) {
                                        auto line = read_line(d, item);
                                        if (!line) return std::unexpected(std::move(line.error()));
                                        m.lines.push_back(std::move(*line));
                                      }
                                      return {};
                                    }
                                    case 6:
                                      return store_optional(v, d.strings(v), m.participants);
                                    case 7:
                                      return store_optional(v, d.string(v), m.summary);
                                    case 8:
                                      return store_optional(v, d.string(v), m.summary_error);
                                    case 9:
                                      return store_optional(v, read_meeting_kind(d, v), m.kind);
                                    case 10:
                                      return store_optional(v, d.boolean(v), m.starred);
                                    default:
                                      return store_optional(v, d.string(v), m.folder);
                                  }
                                });
  if (!seen) return std::unexpected(std::move(seen.error()));
  // Required fields in order; in the array form the count of positions given
  // is the length reported.
  for (std::size_t f = 1; f <= 3; ++f)
    if (!given(*seen, f))
      return std::unexpected(d.missing_in_record(node, f, kMeetingKeys[f], "Meeting", 12));
  if (!given(*seen, 0)) m.id = UpperUuid::random_v4();
  return m;
}

std::expected<HistoryEntry, json::Error> read_history_entry(const Decoder& d, const Node& node) {
  HistoryEntry e;
  auto seen = json::read_fields(d, node, kHistoryKeys, "HistoryEntry",
                                [&](std::size_t f, const Node& v) -> Status {
                                  switch (f) {
                                    case 0:
                                      return store(read_uuid(d, v), e.id);
                                    case 1:
                                      return store(read_cf_date(d, v), e.date);
                                    case 2:
                                      return store(d.string(v), e.app);
                                    case 3:
                                      return store(d.string(v), e.raw);
                                    case 4:
                                      return store_optional(v, d.string(v), e.text);
                                    default:
                                      return store_optional(v, d.string(v), e.error);
                                  }
                                });
  if (!seen) return std::unexpected(std::move(seen.error()));
  for (std::size_t f = 1; f <= 3; ++f)
    if (!given(*seen, f))
      return std::unexpected(d.missing_in_record(node, f, kHistoryKeys[f], "HistoryEntry", 6));
  if (!given(*seen, 0)) e.id = UpperUuid::random_v4();
  return e;
}

std::expected<Meeting, json::Error> parse_meeting_json(std::string_view bytes) {
  auto node = json::parse_node(bytes);
  if (!node) return std::unexpected(std::move(node.error()));
  return read_meeting(Decoder::for_text(bytes), *node);
}

std::expected<std::vector<HistoryEntry>, json::Error> parse_history_json(std::string_view bytes) {
  auto node = json::parse_node(bytes);
  if (!node) return std::unexpected(std::move(node.error()));
  Decoder d = Decoder::for_text(bytes);
  if (node->kind != Kind::Array) return std::unexpected(d.invalid_type(*node, "a sequence"));
  std::vector<HistoryEntry> out;
  out.reserve(node->items.size());
  for (const Node& item : node->items) {
    auto e = read_history_entry(d, item);
    if (!e) return std::unexpected(std::move(e.error()));
    out.push_back(std::move(*e));
  }
  return out;
}

// ---------------------------------------------------------------- writing

namespace {

void write_optional_string(json::Writer& w, std::string_view key,
                           const std::optional<std::string>& v) {
  if (v) w.key(key).string(*v);
}

}  // namespace

std::expected<std::string, std::string> encode_meeting_json(const Meeting& m) {
  if (!finite(m.started_at.seconds) || (m.ended_at && !finite(m.ended_at->seconds)))
    return std::unexpected(std::string("a meeting date is not a finite number"));
  for (const Line& l : m.lines)
    if (!finite(l.start))
      return std::unexpected(std::string("a transcript line's start is not a finite number"));
  std::string out;
  json::Writer w(out);
  w.begin_object();
  w.key("id");
  write_uuid(w, m.id);
  w.key("title").string(m.title);
  w.key("platform").string(m.platform);
  w.key("startedAt");
  write_cf_date(w, m.started_at);
  if (m.ended_at) {
    w.key("endedAt");
    write_cf_date(w, *m.ended_at);
  }
  w.key("lines").begin_array();
  for (const Line& l : m.lines) {
    w.begin_object();
    w.key("speaker").string(speaker_name(l.speaker));
    w.key("start").f64(l.start);
    w.key("text").string(l.text);
    write_optional_string(w, "name", l.name);
    w.end_object();
  }
  w.end_array();
  if (m.participants) {
    w.key("participants").begin_array();
    for (const std::string& p : *m.participants)
      w.string(p);
    w.end_array();
  }
  write_optional_string(w, "summary", m.summary);
  write_optional_string(w, "summaryError", m.summary_error);
  if (m.kind) w.key("kind").string(meeting_kind_name(*m.kind));
  if (m.starred) w.key("starred").boolean(*m.starred);
  write_optional_string(w, "folder", m.folder);
  w.end_object();
  return out;
}

std::expected<std::string, std::string> encode_history_json(
    const std::vector<HistoryEntry>& entries) {
  std::string out;
  json::Writer w(out);
  w.begin_array();
  for (const HistoryEntry& e : entries) {
    if (!finite(e.date.seconds))
      return std::unexpected(std::string("a dictation date is not a finite number"));
    w.begin_object();
    w.key("id");
    write_uuid(w, e.id);
    w.key("date");
    write_cf_date(w, e.date);
    w.key("app").string(e.app);
    w.key("raw").string(e.raw);
    write_optional_string(w, "text", e.text);
    write_optional_string(w, "error", e.error);
    w.end_object();
  }
  w.end_array();
  return out;
}

}  // namespace orvanel::records
