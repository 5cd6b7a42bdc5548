#pragma once
// The notes tools' arguments (one record for all of them) and their result
// records, with the JSON forms the MCP core returns as tool text.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvanel/data/json/json.h"

namespace orvanel::notes {

enum class SearchMode { hybrid, lexical };
enum class ActionItemState { open, done, all };
enum class MeetingStatus { recording, notes_pending, notes_failed, ready };
enum class ChunkField { title, people, notes, action_item, transcript };

std::string_view name_of(MeetingStatus status);
std::string_view name_of(ChunkField field);

// Every key is optional; JSON null counts as absent. `kind` holds a validated
// meeting kind word ("meeting" or "note").
struct ToolArguments {
  std::optional<std::string> query{};
  std::optional<std::string> id{};
  std::optional<std::string> kind{};
  std::optional<MeetingStatus> status{};
  std::optional<std::string> participant{};
  std::optional<std::string> platform{};
  std::optional<std::string> folder{};
  std::optional<bool> starred{};
  std::optional<std::string> after{};
  std::optional<std::string> before{};
  std::optional<std::int64_t> limit{};
  std::optional<std::int64_t> offset{};
  std::optional<SearchMode> mode{};
  std::optional<bool> include_transcript{};
  std::optional<std::int64_t> transcript_offset{};
  std::optional<std::int64_t> transcript_limit{};
  std::optional<std::string> owner{};
  std::optional<ActionItemState> state{};
  std::optional<std::string> meeting_id{};
  std::optional<std::string> app{};
};

// Reads an object by key or an array by position (at most 20 elements).
std::expected<ToolArguments, json::Error> read_tool_arguments(const json::Value& value);

struct MeetingSummary {
  std::string id;
  std::string title;
  std::string date;
  std::optional<std::int64_t> duration_minutes;
  std::string kind;
  MeetingStatus status = MeetingStatus::recording;
  std::optional<std::string> platform;
  std::optional<std::string> folder;
  bool starred = false;
  std::vector<std::string> participants;
  std::uint64_t open_action_items = 0;
  std::uint64_t transcript_lines = 0;
};

struct Snippet {
  ChunkField field = ChunkField::title;
  std::string text;
  std::optional<std::uint64_t> line;
  std::optional<std::string> at;
  bool operator==(const Snippet&) const = default;
};

struct SearchHit {
  MeetingSummary meeting;
  std::string match;  // "lexical", "semantic" or "both"
  std::vector<Snippet> snippets;
};

struct TranscriptPage {
  std::vector<std::string> lines;
  std::uint64_t offset = 0;
  std::uint64_t total = 0;
  std::optional<std::uint64_t> next_offset;
};

struct MeetingDetail {
  MeetingSummary meeting;
  std::optional<std::string> ended_at;
  std::optional<std::string> notes;
  std::optional<std::string> notes_error;
  std::optional<TranscriptPage> transcript;
};

struct McpActionItem {
  std::string text;
  std::optional<std::string> owner;
  bool done = false;
  std::string meeting_id;
  std::string meeting_title;
  std::string meeting_date;
};

struct McpDictation {
  std::string date;
  std::string app;
  std::string text;
  std::optional<std::string> error;
};

template <typename T>
struct Page {
  std::vector<T> items;
  std::uint64_t total = 0;
  std::uint64_t offset = 0;
  std::optional<std::uint64_t> next_offset;
  std::optional<std::string> semantic;
  std::optional<std::vector<std::string>> unreadable_files;
};

json::Value to_json(const MeetingSummary& summary);
json::Value to_json(const Snippet& snippet);
json::Value to_json(const SearchHit& hit);
json::Value to_json(const TranscriptPage& page);
json::Value to_json(const MeetingDetail& detail);
json::Value to_json(const McpActionItem& item);
json::Value to_json(const McpDictation& dictation);

template <typename T>
json::Value to_json(const Page<T>& page) {
  json::Array items;
  items.reserve(page.items.size());
  for (const T& item : page.items)
    items.push_back(to_json(item));
  json::Object o{{"items", json::Value(std::move(items))},
                 {"total", json::Value(page.total)},
                 {"offset", json::Value(page.offset)}};
  if (page.next_offset) o.emplace("next_offset", json::Value(*page.next_offset));
  if (page.semantic) o.emplace("semantic", json::Value(*page.semantic));
  if (page.unreadable_files) {
    json::Array files;
    for (const std::string& f : *page.unreadable_files)
      files.emplace_back(f);
    o.emplace("unreadable_files", json::Value(std::move(files)));
  }
  return o;
}

// The compact JSON text of a result record, keys in ascending byte order.
template <typename Record>
std::expected<std::string, std::string> output_json(const Record& record) {
  return json::to_string(json::sort_json_keys(to_json(record)));
}

}  // namespace orvanel::notes
