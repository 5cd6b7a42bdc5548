#include "data/kept/widget_notice.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <thread>
#include <utility>

#include "data/kept/kept_writer.h"

namespace data::kept {
namespace {

std::mutex& poster_lock() {
  static std::mutex lock;
  return lock;
}

WidgetNoticePoster& poster_slot() {
  static WidgetNoticePoster poster;
  return poster;
}

// Longer than any counter: a longer file is not one.
constexpr std::size_t kReadLimit = 64;

std::optional<std::string> read_generation(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buffer[kReadLimit + 1];
  while (text.size() <= kReadLimit) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text;
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// The temporary file is created afresh: a name left behind (or planted) is
// removed first, and the new one is never opened through a link.
bool write_temporary(const std::string& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0 && errno == EEXIST) {
    ::unlink(path.c_str());
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  }
  if (fd < 0) return false;
  bool ok = write_all(fd, bytes);
  if (::close(fd) != 0) ok = false;
  return ok;
}

struct NoticeQueue {
  std::mutex lock;
  std::condition_variable changed;
  std::deque<std::pair<std::string, std::string>> requests;
  bool busy = false;
};

NoticeQueue* notice_queue() {
  static NoticeQueue* queue = [] {
    auto* q = new NoticeQueue;
    std::thread([q] {
      pthread_setname_np(pthread_self(), "loram.widget");
      std::unique_lock<std::mutex> guard(q->lock);
      for (;;) {
        q->changed.wait(guard, [q] { return !q->requests.empty(); });
        auto request = std::move(q->requests.front());
        q->requests.pop_front();
        q->busy = true;
        guard.unlock();
        (void)bump_widget_store_generation(request.first, request.second);
        guard.lock();
        q->busy = false;
        q->changed.notify_all();
      }
    }).detach();
    return q;
  }();
  return queue;
}

}  // namespace

std::uint64_t next_widget_generation(std::optional<std::string_view> text) {
  if (!text) return 1;
  std::string_view digits = *text;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return 1;
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 1;
    std::uint64_t d = static_cast<std::uint64_t>(c - '0');
    if (value > (kMax - d) / 10) return 1;
    value = value * 10 + d;
  }
  return value == kMax ? kMax : value + 1;
}

void set_widget_notice_poster(WidgetNoticePoster poster) {
  std::lock_guard<std::mutex> guard(poster_lock());
  poster_slot() = std::move(poster);
}

bool bump_widget_store_generation(const std::string& container, const std::string& app) {
  wait_for_kept_writer();
  std::string path = container + "/" + std::string(kWidgetGenerationFile);
  std::string temporary = container + "/.widget-store-" + std::to_string(::getpid());
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50 << attempt));
    auto current = read_generation(path);
    std::string next = std::to_string(next_widget_generation(current ? std::optional<std::string_view>(*current)
                                                                      : std::nullopt));
    if (!write_temporary(temporary, next)) continue;
    if (::rename(temporary.c_str(), path.c_str()) != 0) continue;
    std::string name = app + ".widget-store";
    if (name.find('\0') == std::string::npos) {
      WidgetNoticePoster poster;
      {
        std::lock_guard<std::mutex> guard(poster_lock());
        poster = poster_slot();
      }
      if (poster) poster(name);
    }
    return true;
  }
  ::unlink(temporary.c_str());
  return false;
}

void post_widget_notice(std::string container, std::string app) {
  NoticeQueue* q = notice_queue();
  std::lock_guard<std::mutex> guard(q->lock);
  q->requests.emplace_back(std::move(container), std::move(app));
  q->changed.notify_all();
}

void wait_for_widget_notices() {
  NoticeQueue* q = notice_queue();
  std::unique_lock<std::mutex> guard(q->lock);
  q->changed.wait(guard, [q] { return q->requests.empty() && !q->busy; });
}

}  // namespace data::kept
