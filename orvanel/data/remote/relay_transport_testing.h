#pragma once
// Test-only: an extra certificate authority (PEM) that relay TLS connections
// trust besides the system bundle, so tests can run a TLS relay on loopback
// with their own CA. Production code never calls this; verification stays on.

#include <string>

namespace orvanel::remote::testing_hooks {

void set_extra_relay_trust_anchor(std::string pem);

}  // namespace orvanel::remote::testing_hooks
