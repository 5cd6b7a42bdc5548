#include "orvanel/data/tool_records.h"

#include <array>

namespace orvanel {
namespace {

constexpr std::array<std::string_view, 2> kKinds = {"meeting", "note"};
constexpr std::array<std::string_view, 2> kModes = {"hybrid", "lexical"};
constexpr std::array<std::string_view, 3> kStates = {"open", "done", "all"};
constexpr std::array<std::string_view, 4> kStatuses = {"recording", "notes_pending", "notes_failed",
                                                       "ready"};
constexpr std::array<std::string_view, 5> kFields = {"title", "people", "notes", "action_item",
                                                     "transcript"};

// The keys in declaration order, which is also the order of the array form.
constexpr std::array<std::string_view, 20> kKeys = {"query",
                                                    "id",
                                                    "kind",
                                                    "status",
                                                    "participant",
                                                    "platform",
                                                    "folder",
                                                    "starred",
                                                    "after",
                                                    "before",
                                                    "limit",
                                                    "offset",
                                                    "mode",
                                                    "include_transcript",
                                                    "transcript_offset",
                                                    "transcript_limit",
                                                    "owner",
                                                    "state",
                                                    "meeting_id",
                                                    "app"};

using Result = std::expected<void, json::Error>;

template <typename T, typename Read>
Result set(std::optional<T>& slot, const json::Node& node, Read read) {
  if (node.kind == json::Node::Kind::Null) return {};
  auto value = read(node);
  if (!value) return std::unexpected(std::move(value.error()));
  slot = std::move(*value);
  return {};
}

template <typename E, std::size_t N>
Result set_enum(std::optional<E>& slot, const json::Node& node, const json::Decoder& d,
                const std::array<std::string_view, N>& names) {
  return set(slot, node, [&](const json::Node& n) -> std::expected<E, json::Error> {
    auto index = d.variant(n, names);
    if (!index) return std::unexpected(std::move(index.error()));
    return static_cast<E>(*index);
  });
}

Result read_field(ToolArguments& a, std::size_t key, const json::Node& node,
                  const json::Decoder& d) {
  auto str = [&](const json::Node& n) { return d.string(n); };
  auto boolean = [&](const json::Node& n) { return d.boolean(n); };
  auto integer = [&](const json::Node& n) { return d.i64(n); };
  switch (key) {
    case 0:
      return set(a.query, node, str);
    case 1:
      return set(a.id, node, str);
    case 2:
      return set(a.kind, node, [&](const json::Node& n) -> std::expected<std::string, json::Error> {
        auto index = d.variant(n, kKinds);
        if (!index) return std::unexpected(std::move(index.error()));
        return std::string(kKinds[*index]);
      });
    case 3:
      return set_enum(a.status, node, d, kStatuses);
    case 4:
      return set(a.participant, node, str);
    case 5:
      return set(a.platform, node, str);
    case 6:
      return set(a.folder, node, str);
    case 7:
      return set(a.starred, node, boolean);
    case 8:
      return set(a.after, node, str);
    case 9:
      return set(a.before, node, str);
    case 10:
      return set(a.limit, node, integer);
    case 11:
      return set(a.offset, node, integer);
    case 12:
      return set_enum(a.mode, node, d, kModes);
    case 13:
      return set(a.include_transcript, node, boolean);
    case 14:
      return set(a.transcript_offset, node, integer);
    case 15:
      return set(a.transcript_limit, node, integer);
    case 16:
      return set(a.owner, node, str);
    case 17:
      return set_enum(a.state, node, d, kStates);
    case 18:
      return set(a.meeting_id, node, str);
    default:
      return set(a.app, node, str);
  }
}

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
    std::array<bool, kKeys.size()> seen{};
    for (const json::Member& member : node.members) {
      std::size_t key = 0;
      while (key < kKeys.size() && kKeys[key] != member.key)
        ++key;
      if (key == kKeys.size()) continue;
      if (seen[key]) return std::unexpected(d.duplicate_field(member));
      seen[key] = true;
      if (auto r = read_field(args, key, member.value, d); !r) return std::unexpected(r.error());
    }
    return args;
  }
  if (node.kind == json::Node::Kind::Array) {
    if (node.items.size() > kKeys.size()) {
      return std::unexpected(d.invalid_length(node, node.items.size(), "fewer elements in array"));
    }
    for (std::size_t key = 0; key < node.items.size(); ++key) {
      if (auto r = read_field(args, key, node.items[key], d); !r) return std::unexpected(r.error());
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

}  // namespace orvanel
