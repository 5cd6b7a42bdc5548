#include "vorn/context/picker_state.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "base/debug_text.h"
#include "base/utf.h"
#include "vorn/context/app_storage.h"
#include "vorn/context/scratch_roots.h"

namespace vorn {

std::string build_picker_state(StartKind start, const EnvReader& env, std::string_view identity,
                               const std::optional<std::string>& home) {
  bool agent = development_switch(start, "LORAM_AGENT", env).has_value();
  auto dirs = app_storage_dirs(start, env, identity, home);
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
  auto string = [&w](std::string_view text) { w.String(text.data(), static_cast<rapidjson::SizeType>(text.size())); };
  w.StartObject();  // members in byte order
  if (dirs && *dirs) {
    w.Key("available");
    w.Bool(true);
    w.Key("store");
    if (!agent) {
      string("real");
    } else {
      auto store = development_switch(start, "LORAM_AGENT_STORAGE", env).value_or("");
      string(base::is_valid_utf8(store) ? store : "");
    }
  } else {
    w.Key("available");
    w.Bool(false);
    w.Key("code");
    if (dirs) {
      string(agent ? "agent" : "unavailable");
      w.Key("message");
      string("app files need an app identity and, in a drive, a scratch store (--storage <name>)");
    } else {
      string("storage");
      w.Key("message");
      std::string diagnostic = "Unavailable { message: ";
      base::append_debug_quoted(diagnostic, dirs.error());
      diagnostic += " }";
      string(diagnostic);
    }
  }
  w.EndObject();
  std::string roots = agent_roots_json(identity);
  return "{\"storage\":" + std::string(buffer.GetString(), buffer.GetSize()) + "," + roots.substr(1);
}

}  // namespace vorn
