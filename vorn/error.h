#pragma once
// The system library's one error type. Every fallible operation answers its
// result or a SysError, shown to its caller through its text form alone.
#include <cerrno>
#include <expected>
#include <string>
#include <string_view>

namespace vorn {

class SysError {
 public:
  enum class Kind : std::uint8_t { Denied, DeniedRedirect, Invalid, Unavailable, Failed, NotAllowed };

  static SysError denied(std::string_view capability) { return SysError(Kind::Denied, capability, {}); }
  static SysError denied_redirect(std::string_view capability, std::string_view origin) {
    return SysError(Kind::DeniedRedirect, capability, origin);
  }
  static SysError invalid(std::string_view message) { return SysError(Kind::Invalid, {}, message); }
  static SysError unavailable(std::string_view feature) { return SysError(Kind::Unavailable, feature, {}); }
  static SysError failed(std::string_view message) { return SysError(Kind::Failed, {}, message); }
  static SysError not_allowed(std::string_view message) { return SysError(Kind::NotAllowed, {}, message); }

  Kind kind() const { return kind_; }
  // The capability or feature name (Denied, DeniedRedirect, Unavailable).
  const std::string& name() const { return name_; }
  // The origin of DeniedRedirect, or the message of the other kinds.
  const std::string& message() const { return message_; }

  std::string text() const;

  // Failures of the operating system carry their error number as well, so
  // that callers can tell "not found" from the rest; it never reaches the text.
  int os_error() const { return errno_; }
  SysError& with_os_error(int e) {
    errno_ = e;
    return *this;
  }

  bool operator==(const SysError& o) const { return kind_ == o.kind_ && name_ == o.name_ && message_ == o.message_; }

 private:
  SysError(Kind kind, std::string_view name, std::string_view message) : kind_(kind), name_(name), message_(message) {}
  Kind kind_;
  std::string name_;
  std::string message_;
  int errno_ = 0;
};

template <typename T>
using SysResult = std::expected<T, SysError>;

// The same kind with its owned text cut to at most 4096 bytes at a character
// boundary: the origin of DeniedRedirect and the message of Invalid and Failed.
SysError clip_error_text(SysError error);

// "{subject}: {reason}" as a Failed error.
SysError subject_failure(std::string_view subject, std::string_view reason);

// The system's description of an error number.
std::string os_error_text(int error);

// A Failed error "filesystem: " and the system's description of `error`.
SysError fs_os_error(int error);
// A Failed error "filesystem: " and the library's own text.
SysError fs_error(std::string_view text);
// A plain I/O failure with the library's own text (callers wrap it).
SysError io_error(std::string_view text, int error = EIO);
// A plain failure of the operating system: its description alone.
SysError os_error(int error);

inline constexpr std::string_view kAbortMessage = "AbortError: The operation was aborted";

}  // namespace vorn
