#include "data/kept/kept_writer.h"

#include <pthread.h>

#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "base/fault.h"
#include "vorn/process.h"

namespace data::kept {
namespace {

struct KeyHash {
  std::size_t operator()(const KeptKey& k) const {
    return std::hash<std::string>()(k.name) ^ (std::hash<std::uint64_t>()(k.owner) * 0x9E3779B97F4A7C15ull);
  }
};

struct Waiting {
  KeptWrite write;
  std::list<KeptKey>::iterator place;  // its one place in the queue
};

struct KeptWriter {
  std::mutex mutex;
  std::condition_variable changed;
  bool started = false;
  std::list<KeptKey> queue;  // removal of a replaced key is O(1) through its iterator
  std::unordered_map<KeptKey, Waiting, KeyHash> pending;
  bool busy = false;
};

KeptWriter& writer() {
  static KeptWriter* w = new KeptWriter();  // lives as long as the process, with its thread
  return *w;
}

void perform(const KeptKey& key, const KeptWrite& write) {
  std::optional<std::string> failure;
  auto access = vorn::check_kv_access(*write.grants, kKeptScope, key.name);
  if (!access) {
    failure = access.error().text();
  } else {
    auto done = write.bytes ? write.store->write(kKeptScope, key.name, *write.bytes) : write.store->remove(kKeptScope, key.name);
    if (!done) failure = done.error().text();
  }
  if (write.ledger) write.ledger->written(key.name, write.generation, failure);
}

void writer_loop() {
  KeptWriter& w = writer();
  for (;;) {
    std::unique_lock lock(w.mutex);
    w.changed.wait(lock, [&] { return !w.queue.empty(); });
    KeptKey key = std::move(w.queue.front());
    w.queue.pop_front();
    auto it = w.pending.find(key);
    base::check(it != w.pending.end(), "a waiting kept answer");
    KeptWrite write = std::move(it->second.write);
    w.pending.erase(it);
    w.busy = true;
    lock.unlock();
    perform(key, write);
    lock.lock();
    w.busy = false;
    w.changed.notify_all();
  }
}

void exit_hook() { (void)wait_for_kept_writer_at_exit(std::chrono::seconds(5)); }

}  // namespace

void enqueue_kept_write(KeptKey key, KeptWrite write) {
  KeptWriter& w = writer();
  std::lock_guard lock(w.mutex);
  if (!w.started) {
    std::thread thread([] {
      pthread_setname_np(pthread_self(), "loram.kept");
      writer_loop();
    });
    thread.detach();
    vorn::register_exit_hook(exit_hook);
    w.started = true;
  }
  auto it = w.pending.find(key);
  if (it != w.pending.end()) {
    w.queue.erase(it->second.place);
    w.pending.erase(it);
  }
  auto place = w.queue.insert(w.queue.end(), key);
  w.pending.emplace(std::move(key), Waiting{std::move(write), place});
  w.changed.notify_all();
}

void wait_for_kept_writer() {
  KeptWriter& w = writer();
  std::unique_lock lock(w.mutex);
  w.changed.wait(lock, [&] { return !w.started || (!w.busy && w.queue.empty()); });
}

bool wait_for_kept_writer_at_exit(std::chrono::milliseconds limit) {
  KeptWriter& w = writer();
  std::unique_lock lock(w.mutex);
  return w.changed.wait_for(lock, limit, [&] { return !w.started || (!w.busy && w.queue.empty()); });
}

std::size_t kept_writes_waiting() {
  KeptWriter& w = writer();
  std::lock_guard lock(w.mutex);
  return w.queue.size();
}

}  // namespace data::kept
