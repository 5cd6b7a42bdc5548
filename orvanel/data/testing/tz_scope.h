#pragma once
// Pins the process's time zone for the length of a test.

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace orvanel::testing {

class TzScope {
 public:
  explicit TzScope(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~TzScope() {
    if (old_)
      ::setenv("TZ", old_->c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }
  TzScope(const TzScope&) = delete;
  TzScope& operator=(const TzScope&) = delete;

 private:
  std::optional<std::string> old_;
};

}  // namespace orvanel::testing
