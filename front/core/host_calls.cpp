#include "front/core/host_calls.h"

namespace front::core {
namespace {
HostCalls& installed() {
  static HostCalls calls;
  return calls;
}
}  // namespace

const HostCalls& host_calls() { return installed(); }
void install_host_calls(const HostCalls& calls) { installed() = calls; }

}  // namespace front::core
