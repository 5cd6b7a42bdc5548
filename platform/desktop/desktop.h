#pragma once
// The desktop facilities the application hands text and links to: the
// general pasteboard, and opening a link or showing a file with the user's
// default application.
//
// On this system the pasteboard is held in the process (`MemoryPasteboard`;
// a desktop session's clipboard is not reached from here), and links and
// folders are opened with xdg-open, given as a single argument (never
// through a shell).

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Pasteboard {
 public:
  virtual ~Pasteboard() = default;
  // Replaces the pasteboard's text; false when it could not be set.
  virtual bool set_text(std::string_view text) = 0;
  virtual std::optional<std::string> text() const = 0;
};

class MemoryPasteboard final : public Pasteboard {
 public:
  bool set_text(std::string_view text) override;
  std::optional<std::string> text() const override;

 private:
  mutable std::mutex lock_;
  std::optional<std::string> text_;
};

class LinkOpener {
 public:
  virtual ~LinkOpener() = default;
  // Opens a URL or a path with its default application; false when that
  // could not be started.
  virtual bool open(std::string_view target) = 0;
};

// Runs "xdg-open <target>" without waiting for it. A target that is empty,
// holds a NUL or begins with "-" (it would read as an option) is refused.
class XdgOpener final : public LinkOpener {
 public:
  bool open(std::string_view target) override;
};

// Records what it was asked to open (tests).
class RecordingOpener final : public LinkOpener {
 public:
  bool open(std::string_view target) override;
  std::vector<std::string> opened() const;

 private:
  mutable std::mutex lock_;
  std::vector<std::string> opened_;
};

// Whether a target may be handed to an opener.
bool is_openable_target(std::string_view target);

}  // namespace platform
