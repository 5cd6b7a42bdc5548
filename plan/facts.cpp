#include "plan/facts.h"

#include <openssl/sha.h>

#include "base/fault.h"
#include "base/scope.h"
#include "plan/writer.h"

namespace plan {

std::string sha256_hex(Bytes bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(bytes.data(), bytes.size(), digest);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(64);
  for (unsigned char b : digest) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

template <typename F>
void PlanFacts::once(std::once_flag& flag, std::atomic<std::thread::id>& computing, F&& compute) {
  // A request from within the computation would wait on itself forever.
  if (computing.load(std::memory_order_acquire) == std::this_thread::get_id()) {
    base::internal_fault("reentrant init");
  }
  std::call_once(flag, [&] {
    computing.store(std::this_thread::get_id(), std::memory_order_release);
    base::ScopeExit done([&] { computing.store(std::thread::id(), std::memory_order_release); });
    compute();
  });
}

const std::string& PlanFacts::plan_digest() {
  once(digest_once_, digest_computing_, [&] { digest_ = sha256_hex(write_plan(plan_)); });
  return digest_;
}

}  // namespace plan
