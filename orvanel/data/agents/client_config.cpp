#include "orvanel/data/agents/client_config.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "base/atomic_file.h"
#include "base/utf.h"
#include "base/white_space.h"
#include "orvanel/data/json/json.h"

namespace orvanel::agents {

namespace {

namespace json = orvanel::json;
namespace fs = std::filesystem;

bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::size_t skip_space(std::string_view text, std::size_t pos) {
  while (pos < text.size() && is_json_space(text[pos])) ++pos;
  return pos;
}

// Where a member's value starts: after its key, the colon and white space.
std::size_t value_start(std::string_view text, const json::Member& m) {
  std::size_t pos = skip_space(text, m.key_end);
  if (pos < text.size() && text[pos] == ':') ++pos;
  return skip_space(text, pos);
}

// Where member `i` of the object opening at `open` starts (its key's quote).
std::size_t key_start(std::string_view text, std::size_t open, const json::Node& object, std::size_t i) {
  std::size_t pos = i == 0 ? open + 1 : object.members[i - 1].value.end;
  pos = skip_space(text, pos);
  if (i != 0 && pos < text.size() && text[pos] == ',') pos = skip_space(text, pos + 1);
  return pos;
}

// The spaces and tabs that start the line holding `pos`.
std::string line_indent(std::string_view text, std::size_t pos) {
  std::size_t start = text.rfind('\n', pos == 0 ? 0 : pos - 1);
  start = start == std::string_view::npos ? 0 : start + 1;
  std::size_t end = start;
  while (end < text.size() && (text[end] == ' ' || text[end] == '\t')) ++end;
  return std::string(text.substr(start, end - start));
}

struct Located {
  const json::Node* node;
  std::size_t open;  // offset of the object's "{"
};

std::expected<json::Node, std::string> parse_object(std::string_view text) {
  if (!base::is_valid_utf8(text)) return std::unexpected("the file is not UTF-8 text");
  auto doc = json::parse_node(text);
  if (!doc) return std::unexpected("the file is not valid JSON (" + doc.error().text() + ")");
  if (doc->kind != json::Node::Kind::Object) return std::unexpected("the file does not hold a JSON object");
  return std::move(*doc);
}

std::string quoted(std::string_view s) {
  std::string out;
  json::append_quoted(out, s);
  return out;
}

// Adds a member at the end of an object, indented like its last member.
std::string add_member(std::string_view text, const Located& obj, std::string_view key, std::string_view value) {
  std::string out;
  const json::Node& o = *obj.node;
  if (o.members.empty()) {
    std::string outer = line_indent(text, obj.open);
    out.append(text.substr(0, obj.open + 1));
    out += "\n" + outer + "  " + quoted(key) + ": " + std::string(value) + "\n" + outer;
    out.append(text.substr(o.end - 1));
    return out;
  }
  const std::size_t last_key = key_start(text, obj.open, o, o.members.size() - 1);
  std::string indent = line_indent(text, last_key);
  const bool same_line = text.substr(obj.open, last_key - obj.open).find('\n') == std::string_view::npos;
  out.append(text.substr(0, o.members.back().value.end));
  out += same_line ? ", " : ",\n" + indent;
  out += quoted(key) + ": " + std::string(value);
  out.append(text.substr(o.members.back().value.end));
  return out;
}

}  // namespace

std::string_view client_servers_member(AgentKind kind) {
  switch (kind) {
    case AgentKind::Cursor:
      return "mcpServers";
    case AgentKind::VsCode:
      return "servers";
    default:
      return "";
  }
}

std::string mcp_entry_json(AgentKind kind, std::string_view helper_path) {
  std::string out = "{";
  if (kind == AgentKind::VsCode) out += "\"type\": \"stdio\", ";
  out += "\"command\": " + quoted(helper_path) + ", \"args\": []}";
  return out;
}

std::expected<std::string, std::string> with_mcp_entry(std::string_view text, std::string_view container,
                                                       std::string_view entry_json) {
  if (base::trim_white_space(text).empty())
    return "{\n  " + quoted(container) + ": {\n    " + quoted(kMcpServerName) + ": " + std::string(entry_json) +
           "\n  }\n}\n";
  auto doc = parse_object(text);
  if (!doc) return std::unexpected(doc.error());
  const Located top{&*doc, skip_space(text, 0)};
  const json::Member* servers = nullptr;
  for (const json::Member& m : doc->members)
    if (m.key == container) servers = &m;  // the last one is the one readers keep
  if (!servers) {
    std::string value = "{\n" + line_indent(text, top.open) + "    " + quoted(kMcpServerName) + ": " +
                        std::string(entry_json) + "\n" + line_indent(text, top.open) + "  }";
    if (!doc->members.empty()) value = "{" + quoted(kMcpServerName) + ": " + std::string(entry_json) + "}";
    return add_member(text, top, container, value);
  }
  if (servers->value.kind != json::Node::Kind::Object)
    return std::unexpected("the member \"" + std::string(container) + "\" is not a JSON object");
  const Located inner{&servers->value, value_start(text, *servers)};
  std::vector<const json::Member*> entries;
  for (const json::Member& m : servers->value.members)
    if (m.key == kMcpServerName) entries.push_back(&m);
  if (entries.empty()) return add_member(text, inner, kMcpServerName, entry_json);
  std::string out(text);
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    std::size_t start = value_start(text, **it);
    out.replace(start, (*it)->value.end - start, entry_json);
  }
  return out;
}

std::expected<std::string, std::string> without_mcp_entry(std::string_view text, std::string_view container) {
  if (base::trim_white_space(text).empty()) return std::string(text);
  auto doc = parse_object(text);
  if (!doc) return std::unexpected(doc.error());
  std::string out(text);
  // Every container member, last first, so earlier offsets stay valid.
  for (auto m = doc->members.rbegin(); m != doc->members.rend(); ++m) {
    if (m->key != container || m->value.kind != json::Node::Kind::Object) continue;
    const json::Node& o = m->value;
    const std::size_t open = value_start(text, *m);
    std::vector<std::size_t> removed, kept;
    for (std::size_t i = 0; i < o.members.size(); ++i)
      (o.members[i].key == kMcpServerName ? removed : kept).push_back(i);
    if (removed.empty()) continue;
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    if (kept.empty()) {
      ranges.emplace_back(open + 1, o.end - 1);
    } else {
      for (std::size_t i : removed) {
        if (i > 0) {
          ranges.emplace_back(o.members[i - 1].value.end, o.members[i].value.end);
        } else {
          ranges.emplace_back(key_start(text, open, o, 0), key_start(text, open, o, kept.front()));
        }
      }
    }
    std::sort(ranges.begin(), ranges.end());
    std::vector<std::pair<std::size_t, std::size_t>> merged;
    for (auto r : ranges) {
      if (!merged.empty() && r.first <= merged.back().second)
        merged.back().second = std::max(merged.back().second, r.second);
      else
        merged.push_back(r);
    }
    for (auto r = merged.rbegin(); r != merged.rend(); ++r) out.erase(r->first, r->second - r->first);
  }
  return out;
}

std::expected<void, std::string> change_client_config(AgentKind kind, const std::string& home,
                                                      std::string_view helper_path, bool install) {
  const std::string_view container = client_servers_member(kind);
  if (container.empty() || home.empty() || home.front() != '/')
    return std::unexpected(std::string("This client is not configured through a file."));
  fs::path path = fs::path(home) / client_config_relative_path(kind);
  std::error_code ec;
  // Follow a symbolic link so the link itself stays in place.
  if (fs::is_symlink(path, ec)) {
    fs::path target = fs::canonical(path, ec);
    if (ec) return std::unexpected("Could not follow " + path.string() + ": " + ec.message());
    path = target;
  }
  std::string text;
  mode_t mode = 0644;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return std::unexpected(path.string() + " is not a regular file.");
    mode = st.st_mode & 07777;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream buf;
    buf << in.rdbuf();
    if (!in || in.bad()) return std::unexpected("Could not read " + path.string() + ".");
    text = std::move(buf).str();
  } else if (!install) {
    return {};
  }
  auto changed = install ? with_mcp_entry(text, container, mcp_entry_json(kind, helper_path))
                         : without_mcp_entry(text, container);
  if (!changed)
    return std::unexpected("Left " + path.string() + " unchanged: " + changed.error() + ".");
  if (*changed == text) return {};
  fs::create_directories(path.parent_path(), ec);
  if (ec) return std::unexpected("Could not create " + path.parent_path().string() + ": " + ec.message());
  auto written = base::write_file_atomic(path, *changed, mode);
  if (!written) return std::unexpected(written.error().message);
  return {};
}

}  // namespace orvanel::agents
