#include "vorn/context/host_defaults.h"

namespace vorn {
namespace {

struct SharedAgentCells {
  std::shared_ptr<AgentHub> hub = std::make_shared<AgentHub>();
  std::shared_ptr<AgentQueue> queue = std::make_shared<AgentQueue>();
};

const SharedAgentCells& process_agent_cells() {
  static const SharedAgentCells* cells = new SharedAgentCells();
  return *cells;
}

}  // namespace

HostDefaults host_defaults(StartKind start, const EnvReader& env, std::string app_identifier) {
  HostDefaults d;
  d.app_identifier = std::move(app_identifier);
  d.grant_text = std::string(kDefaultAppGrants);
  auto agent = development_switch(start, "LORAM_AGENT", env);
  if (agent) {
    d.agent_hub = std::make_shared<AgentHub>();
    d.agent_queue = std::make_shared<AgentQueue>();
  } else {
    d.agent_hub = process_agent_cells().hub;
    d.agent_queue = process_agent_cells().queue;
  }
  d.first_flag = std::make_shared<std::atomic<bool>>(true);
  d.second_flag = std::make_shared<std::atomic<bool>>(false);
  d.agent_mode = agent && (*agent == "1" || *agent == "live");
  return d;
}

}  // namespace vorn
