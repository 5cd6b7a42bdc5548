#include "vorn/error.h"

#include <cstring>

namespace vorn {
namespace {

void clip(std::string& text) {
  if (text.size() <= 4096) return;
  std::size_t cut = 4096;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  text.resize(cut);
  text.shrink_to_fit();
}

}  // namespace

std::string SysError::text() const {
  switch (kind_) {
    case Kind::Denied: return "denied: " + name_;
    case Kind::DeniedRedirect: return "denied: " + name_ + ", redirected to " + message_;
    case Kind::Invalid: return "invalid argument: " + message_;
    case Kind::Unavailable: return "unavailable: the " + name_ + " feature is not enabled";
    case Kind::Failed: return message_;
    case Kind::NotAllowed: return "NotAllowedError: " + message_;
  }
  return message_;
}

SysError clip_error_text(SysError error) {
  SysError out = std::move(error);
  if (out.kind() == SysError::Kind::DeniedRedirect || out.kind() == SysError::Kind::Invalid ||
      out.kind() == SysError::Kind::Failed) {
    std::string message = out.message();
    clip(message);
    SysError clipped = out.kind() == SysError::Kind::DeniedRedirect ? SysError::denied_redirect(out.name(), message)
                       : out.kind() == SysError::Kind::Invalid      ? SysError::invalid(message)
                                                                    : SysError::failed(message);
    clipped.with_os_error(out.os_error());
    return clipped;
  }
  return out;
}

SysError subject_failure(std::string_view subject, std::string_view reason) {
  std::string text(subject);
  text += ": ";
  text += reason;
  return SysError::failed(text);
}

std::string os_error_text(int error) {
  char buffer[256];
  const char* text = strerror_r(error, buffer, sizeof buffer);
  return std::string(text) + " (os error " + std::to_string(error) + ")";
}

SysError fs_os_error(int error) { return SysError::failed("filesystem: " + os_error_text(error)).with_os_error(error); }
SysError fs_error(std::string_view text) { return SysError::failed("filesystem: " + std::string(text)); }
SysError io_error(std::string_view text, int error) { return SysError::failed(std::string(text)).with_os_error(error); }
SysError os_error(int error) { return SysError::failed(os_error_text(error)).with_os_error(error); }

}  // namespace vorn
