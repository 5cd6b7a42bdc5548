#pragma once
// Pins the process's file-creation mask for the length of a test.

#include <sys/stat.h>

namespace orvanel::testing {

class UmaskScope {
 public:
  explicit UmaskScope(mode_t mask) : old_(::umask(mask)) {}
  ~UmaskScope() { ::umask(old_); }
  UmaskScope(const UmaskScope&) = delete;
  UmaskScope& operator=(const UmaskScope&) = delete;

 private:
  mode_t old_;
};

}  // namespace orvanel::testing
