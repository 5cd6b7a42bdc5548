#include "orvanel/data/mcp/mcp_methods.h"

#include <charconv>

#include "orvanel/data/mcp/mcp_rpc.h"
#include "orvanel/data/mcp/tool_catalogue.h"
#include "orvanel/data/mcp/tool_execution.h"
#include "orvanel/data/notes/notes_library.h"
#include "orvanel/data/records/folding.h"

namespace orvanel::mcp {
namespace {

using json::Array;
using json::Object;
using json::Value;

constexpr std::string_view kInstructions =
    "Orvanel (TM Orvanel) records the user's calls and voice notes on their Mac, transcribes "
    "them, and writes markdown notes with action items (\"- [ ] Owner: task\"). Start with "
    "search_notes or list_meetings; then get_meeting for full notes, and its transcript only "
    "when you need exact wording (page it with transcript_offset). Dates are the user's local "
    "time. A meeting with status \"recording\" is still being recorded (or was interrupted): "
    "its transcript is partial and it has no notes yet.";
constexpr std::string_view kResourcePrefix = "orvanel://meeting/";

std::unexpected<RpcFault> fault(std::int32_t code, std::string message) {
  return std::unexpected(RpcFault{code, std::move(message)});
}

const std::string* string_member(const Value& params, std::string_view key) {
  const Value* v = params.find(key);
  return v != nullptr && v->is_string() ? &v->as_string() : nullptr;
}

Value initialize(const Value& params) {
  std::string_view version = kFallbackProtocolVersion;
  if (const std::string* asked = string_member(params, "protocolVersion")) {
    if (*asked == "2024-11-05" || *asked == "2025-06-18") version = *asked;
  }
  return Object{
      {"capabilities",
       Object{{"prompts", Object{{"listChanged", Value(false)}}},
              {"resources", Object{{"listChanged", Value(false)}, {"subscribe", Value(false)}}},
              {"tools", Object{{"listChanged", Value(false)}}}}},
      {"instructions", Value(kInstructions)},
      {"protocolVersion", Value(version)},
      {"serverInfo", Object{{"name", Value(kServerName)},
                            {"title", Value(kServerTitle)},
                            {"version", Value(kServerVersion)}}},
  };
}

// An unsigned decimal with an optional leading "+"; anything else reads as 0.
std::size_t read_cursor(const Value& params) {
  const std::string* text = string_member(params, "cursor");
  if (text == nullptr) return 0;
  std::string_view digits = *text;
  if (digits.starts_with("+")) digits.remove_prefix(1);
  if (digits.empty()) return 0;
  std::size_t value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size()) return 0;
  return value;
}

std::expected<Value, RpcFault> resources_list(const Value& params, notes::NotesLibrary& library) {
  auto summaries = library.summaries();
  if (!summaries) return fault(kInvalidParams, summaries.error());
  std::size_t n = summaries->size();
  std::size_t start = std::min(read_cursor(params), n);
  std::size_t end = start + std::min(kResourcesPerPage, n - start);
  Array resources;
  for (std::size_t i = start; i < end; ++i) {
    const notes::MeetingSummary& s = (*summaries)[i];
    resources.push_back(Object{
        {"description",
         Value(s.date + " \u00b7 " + s.kind + " \u00b7 " + std::string(notes::name_of(s.status)))},
        {"mimeType", Value("text/markdown")},
        {"name", Value(s.title)},
        {"uri", Value(std::string(kResourcePrefix) + s.id)},
    });
  }
  Object result{{"resources", Value(std::move(resources))}};
  if (start + kResourcesPerPage < n) result.emplace("nextCursor", Value(std::to_string(end)));
  return result;
}

std::expected<Value, RpcFault> resources_read(const Value& params, notes::NotesLibrary& library) {
  const std::string* uri = string_member(params, "uri");
  if (uri == nullptr) return fault(kInvalidParams, "`uri` is required.");
  if (uri->size() < kResourcePrefix.size() || !uri->starts_with(kResourcePrefix)) {
    return fault(kInvalidParams, "Unknown resource " + *uri);
  }
  auto markdown = library.markdown(*uri);
  if (!markdown) return fault(kInvalidParams, markdown.error());
  return Object{{"contents", Array{Object{{"mimeType", Value("text/markdown")},
                                          {"text", Value(std::move(*markdown))},
                                          {"uri", Value(*uri)}}}}};
}

Value prompts_list() {
  return Object{
      {"prompts",
       Array{Object{
           {"arguments", Array{Object{{"description", Value("Who the meeting is with.")},
                                      {"name", Value("person")},
                                      {"required", Value(true)}},
                               Object{{"description", Value("What it's about (optional).")},
                                      {"name", Value("topic")}}}},
           {"description",
            Value("Brief me before a meeting with someone, from past Orvanel notes.")},
           {"name", Value("meeting_brief")},
       }}}};
}

std::expected<Value, RpcFault> prompts_get(const Value& params, notes::NotesLibrary& library) {
  const std::string* name = string_member(params, "name");
  if (name == nullptr || *name != "meeting_brief") {
    return fault(kInvalidParams, "Unknown prompt " + (name ? *name : std::string()));
  }
  const Value* arguments = params.find("arguments");
  const std::string* person_text =
      arguments != nullptr ? string_member(*arguments, "person") : nullptr;
  std::string_view person =
      person_text ? records::trim_unicode_space(*person_text) : std::string_view();
  if (person.empty()) return fault(kInvalidParams, "`person` is required.");
  std::optional<std::string_view> topic;
  if (const std::string* t = arguments ? string_member(*arguments, "topic") : nullptr) {
    std::string_view trimmed = records::trim_unicode_space(*t);
    if (!trimmed.empty()) topic = trimmed;
  }
  auto brief = library.brief(person, topic);
  if (!brief) return fault(kInvalidParams, brief.error());
  return Object{
      {"description", Value("Brief for a meeting with " + std::string(person))},
      {"messages", Array{Object{{"content", Object{{"text", Value(std::move(*brief))},
                                                   {"type", Value("text")}}},
                                {"role", Value("user")}}}},
  };
}

}  // namespace

std::expected<json::Value, RpcFault> dispatch_method(std::string_view method,
                                                     const json::Value& params,
                                                     notes::NotesLibrary& library,
                                                     const std::filesystem::path& actions_dir) {
  if (method == "initialize") return initialize(params);
  if (method == "ping") return Value(Object{});
  if (method == "tools/list") return Object{{"tools", Value(tool_catalogue())}};
  if (method == "tools/call") {
    const std::string* name = string_member(params, "name");
    if (name == nullptr) return fault(kInvalidParams, "Missing tool `name`.");
    const Value* arguments = params.find("arguments");
    return call_tool(*name, arguments ? *arguments : Value(Object{}), library, actions_dir);
  }
  if (method == "resources/list") return resources_list(params, library);
  if (method == "resources/templates/list") {
    return Object{
        {"resourceTemplates",
         Array{Object{{"description", Value("A meeting's notes and full transcript, as markdown.")},
                      {"mimeType", Value("text/markdown")},
                      {"name", Value("Meeting")},
                      {"uriTemplate", Value("orvanel://meeting/{id}")}}}}};
  }
  if (method == "resources/read") return resources_read(params, library);
  if (method == "prompts/list") return prompts_list();
  if (method == "prompts/get") return prompts_get(params, library);
  return fault(kMethodNotFound, "Method not found: " + std::string(method));
}

}  // namespace orvanel::mcp
