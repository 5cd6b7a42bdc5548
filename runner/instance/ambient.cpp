#include "runner/instance/sites.h"

namespace runner {

// Until elements carry ambient colours of their own, the children see the
// context their element sits in: it stays installed, and a copy of it is the
// one to put back.
AmbientContext enter_ambient_context(InstanceRunner& runner, Instance& instance,
                                     std::uint32_t given_variant) {
  (void)instance;
  (void)given_variant;
  return runner.ambient;
}

}  // namespace runner
