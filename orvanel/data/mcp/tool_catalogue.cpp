#include "orvanel/data/mcp/tool_catalogue.h"

#include <fmt/format.h>

#include <initializer_list>
#include <string_view>
#include <utility>

namespace orvanel::mcp {
namespace {

using json::Array;
using json::Object;
using json::Value;

Object prop(std::string_view type, std::string_view description = {}) {
  Object o{{"type", Value(type)}};
  if (!description.empty()) o.emplace("description", Value(description));
  return o;
}

Array strings(std::initializer_list<std::string_view> texts) {
  Array a;
  for (std::string_view t : texts)
    a.emplace_back(t);
  return a;
}

// `a` with the members of `b` added, replacing those of the same key.
Object merged(Object a, const Object& b) {
  for (const auto& [key, value] : b)
    a.insert_or_assign(key, value);
  return a;
}

Object tool(std::string_view name, std::string_view description, Object properties,
            std::initializer_list<std::string_view> required, Object annotations) {
  return Object{
      {"name", Value(name)},
      {"description", Value(description)},
      {"inputSchema", Object{{"type", Value("object")},
                             {"properties", std::move(properties)},
                             {"required", strings(required)}}},
      {"annotations", std::move(annotations)},
  };
}

}  // namespace

Object filters_properties() {
  return Object{
      {"kind", merged(prop("string", "meeting = a call; note = a voice note (just the user)."),
                      {{"enum", strings({"meeting", "note"})}})},
      {"participant", prop("string", "Name, or part of one, of someone who spoke.")},
      {"platform", prop("string", "Call app, e.g. Zoom, Microsoft Teams, Chrome.")},
      {"folder", prop("string", "Exact folder name.")},
      {"starred", prop("boolean")},
      {"status",
       merged(prop("string"),
              {{"enum", strings({"recording", "notes_pending", "notes_failed", "ready"})}})},
      {"after", prop("string", "Started on or after: 2026-03-14 or ISO 8601 date-time.")},
      {"before", prop("string", "Started before; a bare date includes that whole day.")},
  };
}

Object paging_properties(std::uint64_t default_limit, std::uint64_t max_limit) {
  return Object{
      {"limit", merged(prop("integer", fmt::format("Default {}.", default_limit)),
                       {{"minimum", Value(std::uint64_t{1})}, {"maximum", Value(max_limit)}})},
      {"offset", merged(prop("integer", "Skip this many; use next_offset from the last page."),
                        {{"minimum", Value(std::uint64_t{0})}})},
  };
}

Object read_only_annotations() {
  return Object{{"readOnlyHint", Value(true)},
                {"destructiveHint", Value(false)},
                {"idempotentHint", Value(true)},
                {"openWorldHint", Value(false)}};
}

Array all_tools_schema() {
  Array tools;
  tools.emplace_back(
      tool("search_notes",
           "Ranked search across meeting and voice-note titles, people, notes, action items, and "
           "transcripts. Hybrid by default: keyword ranking (BM25) fused with on-device semantic "
           "similarity, so paraphrases can match too (match = lexical, semantic, or both). Returns "
           "meetings with short snippets; transcript snippets include `line` for get_meeting's "
           "transcript_offset.",
           merged(merged(filters_properties(), paging_properties(10, 50)),
                  Object{{"query", prop("string", "Words or a phrase to look for.")},
                         {"mode", merged(prop("string", "lexical = keywords only. Default hybrid."),
                                         {{"enum", strings({"hybrid", "lexical"})}})}}),
           {"query"}, read_only_annotations()));
  tools.emplace_back(tool("list_meetings",
                          "Meetings and voice notes, newest first, with status, people, and open "
                          "action-item counts. No notes text; use get_meeting.",
                          merged(filters_properties(), paging_properties(20, 100)), {},
                          read_only_annotations()));
  tools.emplace_back(tool(
      "get_meeting",
      "One meeting's metadata and markdown notes. Set include_transcript for the transcript, "
      "paged as \"[mm:ss] Speaker: text\" lines (Me = the user).",
      Object{{"id", prop("string", "Meeting id (or its first 8+ characters).")},
             {"include_transcript", prop("boolean", "Default false.")},
             {"transcript_offset", merged(prop("integer", "First line to return. Default 0."),
                                          {{"minimum", Value(std::uint64_t{0})}})},
             {"transcript_limit",
              merged(prop("integer", "Default 200."), {{"minimum", Value(std::uint64_t{1})},
                                                       {"maximum", Value(std::uint64_t{1000})}})}},
      {"id"}, read_only_annotations()));
  tools.emplace_back(
      tool("list_action_items",
           "Action items from meeting notes, newest meeting first. Owner \"Me\" is the user.",
           merged(merged(filters_properties(), paging_properties(50, 200)),
                  Object{{"state", merged(prop("string", "Default open."),
                                          {{"enum", strings({"open", "done", "all"})}})},
                         {"owner", prop("string",
                                        "Owner name, or part of one (\"Me\" = the user, "
                                        "\"Unassigned\").")},
                         {"meeting_id", prop("string", "Only this meeting's items.")}}),
           {}, read_only_annotations()));
  tools.emplace_back(tool(
      "search_dictations",
      "The user's recent dictations (text Orvanel typed into apps), newest first.",
      merged(paging_properties(20, 200),
             Object{{"query", prop("string", "Text to look for. Omit to list recent dictations.")},
                    {"app", prop("string", "App dictated into, or part of its name.")},
                    {"after", prop("string", "On or after: 2026-03-14 or ISO 8601 date-time.")},
                    {"before", prop("string", "Before; a bare date includes that whole day.")}}),
      {}, read_only_annotations()));
  tools.emplace_back(tool(
      "list_actions",
      "The user's Orvanel voice commands: approved actions and proposals awaiting approval. The "
      "user holds their dictation key + Control and speaks; any menu item of the frontmost app "
      "also works without an action.",
      Object{}, {}, read_only_annotations()));

  Object step_properties{{"open_app", prop("string")},
                         {"open_url", prop("string")},
                         {"keystroke", prop("string")},
                         {"shortcut", prop("string")},
                         {"menu", merged(prop("array"), {{"items", prop("string")}})}};
  tools.emplace_back(tool(
      "propose_action",
      "Propose a new voice command for the user. It's saved as a proposal; the user approves it "
      "in TM Orvanel \u203a Settings \u203a Voice Commands before it runs. Steps run in order; "
      "each has exactly one key. Prefer a menu step (exact menu titles) over a keystroke. "
      "Phrases are spoken, lowercase, no punctuation; {name} captures words as a parameter "
      "usable in open_url, which also gets {url} (frontmost page) and {app}.",
      Object{
          {"name", prop("string", "Short title, e.g. \"Search GitHub\".")},
          {"say", merged(prop("array", "1-4 phrases, e.g. [\"search github for {query}\"]."),
                         {{"items", prop("string")}, {"minItems", Value(std::uint64_t{1})}})},
          {"when",
           merged(prop("object", "Omit for everywhere. Most specific match wins."),
                  {{"properties", Object{{"app", prop("string",
                                                      "Frontmost app's bundle id, e.g. "
                                                      "com.apple.Safari.")},
                                         {"url", prop("string",
                                                      "Glob on the frontmost window's URL, e.g. "
                                                      "*://github.com/*.")}}}})},
          {"steps",
           merged(prop("array"),
                  {{"minItems", Value(std::uint64_t{1})},
                   {"items",
                    merged(prop("object",
                                "One of: {\"open_app\": \"Notes\"}, {\"open_url\": "
                                "\"https://\u2026{query}\"}, {\"keystroke\": \"cmd+shift+d\"}, "
                                "{\"menu\": [\"File\", \"Export as PDF\u2026\"]}, {\"shortcut\": "
                                "\"Shortcut name\"}."),
                           {{"properties", step_properties}})}})},
      },
      {"name", "say", "steps"},
      Object{{"readOnlyHint", Value(false)},
             {"destructiveHint", Value(false)},
             {"idempotentHint", Value(false)},
             {"openWorldHint", Value(false)}}));
  return tools;
}

}  // namespace orvanel::mcp
