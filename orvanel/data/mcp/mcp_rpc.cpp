#include "orvanel/data/mcp/mcp_rpc.h"

#include <exception>
#include <new>
#include <utility>

#include "orvanel/data/mcp/mcp_methods.h"
#include "orvanel/data/mcp/tool_catalogue.h"

namespace orvanel::mcp {

json::Value rpc_error(json::Value id, std::int32_t code, std::string_view message) {
  return json::Object{
      {"jsonrpc", json::Value("2.0")},
      {"id", std::move(id)},
      {"error", json::Object{{"code", json::Value(static_cast<std::int64_t>(code))},
                             {"message", json::Value(message)}}},
  };
}

json::Value internal_error(json::Value id) {
  return rpc_error(std::move(id), kInternalError, "Internal error");
}

std::optional<json::Value> handle_line(std::string_view line, notes::NotesLibrary& library,
                                       const std::filesystem::path& actions_dir) {
  auto parsed = json::parse(line, {.max_values = kMessageValueLimit});
  if (!parsed) return rpc_error(nullptr, kParseError, "Parse error: " + parsed.error().text());
  return handle_json_value(std::move(*parsed), library, actions_dir);
}

std::optional<std::string> answer_line(std::string_view line, notes::NotesLibrary& library,
                                       const std::filesystem::path& actions_dir) {
  auto parsed = json::parse(line, {.max_values = kMessageValueLimit});
  if (!parsed)
    return json::to_string(
        rpc_error(nullptr, kParseError, "Parse error: " + parsed.error().text()));
  if (parsed->is_object()) {
    const json::Value* method = parsed->find("method");
    const json::Value* id = parsed->find("id");
    if (id && method && method->is_string() && method->as_string() == "tools/list") {
      // {"id":..,"jsonrpc":"2.0","result":{"tools":[..]}}, keys in byte order.
      std::string text = "{\"id\":";
      text += json::to_string(*id);
      text += ",\"jsonrpc\":\"2.0\",\"result\":";
      text += tool_list_text();
      text += '}';
      return text;
    }
  }
  auto answer = handle_json_value(std::move(*parsed), library, actions_dir);
  if (!answer) return std::nullopt;
  return json::to_string(*answer);
}

std::optional<json::Value> handle_json_value(json::Value message, notes::NotesLibrary& library,
                                             const std::filesystem::path& actions_dir) {
  if (!message.is_array()) return handle_single(std::move(message), library, actions_dir);
  json::Array& batch = message.as_array();
  if (batch.empty()) return rpc_error(nullptr, kInvalidRequest, "Invalid Request: empty batch");
  json::Array answers;
  for (json::Value& element : batch) {
    if (auto answer = handle_single(std::move(element), library, actions_dir)) {
      answers.push_back(std::move(*answer));
    }
  }
  if (answers.empty()) return std::nullopt;
  return json::Value(std::move(answers));
}

std::optional<json::Value> handle_single(json::Value message, notes::NotesLibrary& library,
                                         const std::filesystem::path& actions_dir) {
  if (!message.is_object()) return std::nullopt;
  json::Object& request = message.as_object();
  std::optional<json::Value> id;
  if (auto it = request.find("id"); it != request.end()) id = std::move(it->second);
  const json::Value* method = message.find("method");
  if (method == nullptr || !method->is_string()) {
    if (!id) return std::nullopt;
    return rpc_error(std::move(*id), kInvalidRequest, "Invalid Request: missing method");
  }
  const std::string& name = method->as_string();
  if (!id || name.starts_with("notifications/")) return std::nullopt;
  json::Value params = json::Object{};
  if (auto it = request.find("params"); it != request.end()) params = std::move(it->second);

  std::expected<json::Value, RpcFault> outcome;
  try {
    outcome = dispatch_method(name, params, library, actions_dir);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    // A fault while answering ends this request, not the others.
    return internal_error(std::move(*id));
  }
  if (!outcome) return rpc_error(std::move(*id), outcome.error().code, outcome.error().message);
  return json::Object{
      {"jsonrpc", json::Value("2.0")},
      {"id", std::move(*id)},
      {"result", std::move(*outcome)},
  };
}

}  // namespace orvanel::mcp
