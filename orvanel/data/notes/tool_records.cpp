#include "orvanel/data/notes/tool_records.h"

#include <array>

namespace orvanel::notes {
namespace {

constexpr std::array<std::string_view, 2> kKinds = {"meeting", "note"};
constexpr std::array<std::string_view, 2> kModes = {"hybrid", "lexical"};
constexpr std::array<std::string_view, 3> kStates = {"open", "done", "all"};
constexpr std::array<std::string_view, 4> kStatuses = {"recording", "notes_pending", "notes_failed",
                                                       "ready"};
constexpr std::array<std::string_view, 5> kFields = {"title", "people", "notes", "action_item",
                                                     "transcript"};

using Result = std::expected<void, json::Error>;

template <typename T, typename Read>
Result set(std::optional<T>& slot, const json::Node& node, Read read) {
  if (node.kind == json::Node::Kind::Null) return {};
  auto value = read(node);
  if (!value) return std::unexpected(std::move(value.error()));
  slot = std::move(*value);
  return {};
}

// One field: where it is kept and how its JSON value is read.
struct Field {
  std::string_view key;
  Result (*read)(ToolArguments&, const json::Node&, const json::Decoder&);
};

template <std::optional<std::string> ToolArguments::*Slot>
Result text(ToolArguments& a, const json::Node& n, const json::Decoder& d) {
  return set(a.*Slot, n, [&](const json::Node& v) { return d.string(v); });
}
template <std::optional<bool> ToolArguments::*Slot>
Result flag(ToolArguments& a, const json::Node& n, const json::Decoder& d) {
  return set(a.*Slot, n, [&](const json::Node& v) { return d.boolean(v); });
}
template <std::optional<std::int64_t> ToolArguments::*Slot>
Result integer(ToolArguments& a, const json::Node& n, const json::Decoder& d) {
  return set(a.*Slot, n, [&](const json::Node& v) { return d.i64(v); });
}
template <typename E, std::optional<E> ToolArguments::*Slot, const auto& Names>
Result one_of(ToolArguments& a, const json::Node& n, const json::Decoder& d) {
  return set(a.*Slot, n, [&](const json::Node& v) -> std::expected<E, json::Error> {
    auto index = d.variant(v, Names);
    if (!index) return std::unexpected(std::move(index.error()));
    return static_cast<E>(*index);
  });
}
Result kind(ToolArguments& a, const json::Node& n, const json::Decoder& d) {
  return set(a.kind, n, [&](const json::Node& v) -> std::expected<std::string, json::Error> {
    auto index = d.variant(v, kKinds);
    if (!index) return std::unexpected(std::move(index.error()));
    return std::string(kKinds[*index]);
  });
}

// The fields in declaration order, which is also the order of the array form.
constexpr std::array<Field, 20> kFieldsInOrder = {{
    {"query", text<&ToolArguments::query>},
    {"id", text<&ToolArguments::id>},
    {"kind", kind},
    {"status", one_of<MeetingStatus, &ToolArguments::status, kStatuses>},
    {"participant", text<&ToolArguments::participant>},
    {"platform", text<&ToolArguments::platform>},
    {"folder", text<&ToolArguments::folder>},
    {"starred", flag<&ToolArguments::starred>},
    {"after", text<&ToolArguments::after>},
    {"before", text<&ToolArguments::before>},
    {"limit", integer<&ToolArguments::limit>},
    {"offset", integer<&ToolArguments::offset>},
    {"mode", one_of<SearchMode, &ToolArguments::mode, kModes>},
    {"include_transcript", flag<&ToolArguments::include_transcript>},
    {"transcript_offset", integer<&ToolArguments::transcript_offset>},
    {"transcript_limit", integer<&ToolArguments::transcript_limit>},
    {"owner", text<&ToolArguments::owner>},
    {"state", one_of<ActionItemState, &ToolArguments::state, kStates>},
    {"meeting_id", text<&ToolArguments::meeting_id>},
    {"app", text<&ToolArguments::app>},
}};

}  // namespace

std::string_view name_of(MeetingStatus status) {
  return kStatuses[static_cast<std::size_t>(status)];
}
std::string_view name_of(ChunkField field) {
  return kFields[static_cast<std::size_t>(field)];
}

std::expected<ToolArguments, json::Error> read_tool_arguments(const json::Value& value) {
  json::Node node = json::to_node(value);
  json::Decoder d;
  ToolArguments args;
  if (node.kind == json::Node::Kind::Object) {
    std::array<bool, kFieldsInOrder.size()> seen{};
    for (const json::Member& member : node.members) {
      std::size_t key = 0;
      while (key < kFieldsInOrder.size() && kFieldsInOrder[key].key != member.key)
        ++key;
      if (key == kFieldsInOrder.size()) continue;
      if (seen[key]) return std::unexpected(d.duplicate_field(member));
      seen[key] = true;
      if (auto r = kFieldsInOrder[key].read(args, member.value, d); !r) {
        return std::unexpected(r.error());
      }
    }
    return args;
  }
  if (node.kind == json::Node::Kind::Array) {
    if (node.items.size() > kFieldsInOrder.size()) {
      return std::unexpected(d.invalid_length(node, node.items.size(), "fewer elements in array"));
    }
    for (std::size_t key = 0; key < node.items.size(); ++key) {
      if (auto r = kFieldsInOrder[key].read(args, node.items[key], d); !r) {
        return std::unexpected(r.error());
      }
    }
    return args;
  }
  return std::unexpected(d.invalid_type(node, "struct ToolArguments"));
}

json::Value to_json(const MeetingSummary& s) {
  json::Object o{{"id", json::Value(s.id)},
                 {"title", json::Value(s.title)},
                 {"date", json::Value(s.date)},
                 {"kind", json::Value(s.kind)},
                 {"status", json::Value(name_of(s.status))},
                 {"transcript_lines", json::Value(s.transcript_lines)}};
  if (s.duration_minutes) o.emplace("duration_minutes", json::Value(*s.duration_minutes));
  if (s.platform) o.emplace("platform", json::Value(*s.platform));
  if (s.folder) o.emplace("folder", json::Value(*s.folder));
  if (s.starred) o.emplace("starred", json::Value(true));
  if (!s.participants.empty()) {
    json::Array people;
    for (const std::string& p : s.participants)
      people.emplace_back(p);
    o.emplace("participants", json::Value(std::move(people)));
  }
  if (s.open_action_items != 0) o.emplace("open_action_items", json::Value(s.open_action_items));
  return o;
}

json::Value to_json(const Snippet& s) {
  json::Object o{{"field", json::Value(name_of(s.field))}, {"text", json::Value(s.text)}};
  if (s.line) o.emplace("line", json::Value(*s.line));
  if (s.at) o.emplace("at", json::Value(*s.at));
  return o;
}

json::Value to_json(const SearchHit& hit) {
  json::Array snippets;
  for (const Snippet& s : hit.snippets)
    snippets.push_back(to_json(s));
  return json::Object{{"meeting", to_json(hit.meeting)},
                      {"match", json::Value(hit.match)},
                      {"snippets", json::Value(std::move(snippets))}};
}

json::Value to_json(const TranscriptPage& page) {
  json::Array lines;
  for (const std::string& l : page.lines)
    lines.emplace_back(l);
  json::Object o{{"lines", json::Value(std::move(lines))},
                 {"offset", json::Value(page.offset)},
                 {"total", json::Value(page.total)}};
  if (page.next_offset) o.emplace("next_offset", json::Value(*page.next_offset));
  return o;
}

json::Value to_json(const MeetingDetail& d) {
  json::Object o{{"meeting", to_json(d.meeting)}};
  if (d.ended_at) o.emplace("ended_at", json::Value(*d.ended_at));
  if (d.notes) o.emplace("notes", json::Value(*d.notes));
  if (d.notes_error) o.emplace("notes_error", json::Value(*d.notes_error));
  if (d.transcript) o.emplace("transcript", to_json(*d.transcript));
  return o;
}

json::Value to_json(const McpActionItem& item) {
  json::Object o{{"text", json::Value(item.text)},
                 {"done", json::Value(item.done)},
                 {"meeting_id", json::Value(item.meeting_id)},
                 {"meeting_title", json::Value(item.meeting_title)},
                 {"meeting_date", json::Value(item.meeting_date)}};
  if (item.owner) o.emplace("owner", json::Value(*item.owner));
  return o;
}

json::Value to_json(const McpDictation& d) {
  json::Object o{
      {"date", json::Value(d.date)}, {"app", json::Value(d.app)}, {"text", json::Value(d.text)}};
  if (d.error) o.emplace("error", json::Value(*d.error));
  return o;
}

}  // namespace orvanel::notes
