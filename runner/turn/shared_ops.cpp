#include "runner/turn/shared_ops.h"

#include "base/fault.h"

namespace runner {
namespace {

std::uint64_t process_hash_key() {
  static const std::uint64_t key = [] {
    std::random_device device;
    return (static_cast<std::uint64_t>(device()) << 32) ^ device();
  }();
  return key;
}

}  // namespace

std::size_t MeasuredKeyHash::operator()(const MeasuredKey& k) const {
  std::uint64_t h = process_hash_key() ^ (k.id * 0x9E3779B97F4A7C15ull);
  if (k.text) h ^= std::hash<std::string>{}(*k.text) + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2);
  return static_cast<std::size_t>(h);
}

KeyCell clone_key_cell(const KeyCell& cell) { return cell; }

SettledArguments clone_settled_arguments(const SettledArguments& args) {
  SettledArguments out = args;
  if (args.answer) out.answer = clone_key_cell(*args.answer);
  return out;
}

std::vector<std::pair<std::string, Ticket>> iterate_held_requests(const std::vector<PendingSlotView>& pending,
                                                                  const HeldWork& held,
                                                                  const std::function<std::string(Ticket)>& label_of) {
  std::vector<std::pair<std::string, Ticket>> out;
  for (const PendingSlotView& slot : pending) {
    base::check(slot.live, "live pending slot");
    if (slot.driver_held && !slot.answered) out.emplace_back(slot.label, slot.handle);
  }
  for (const HeldFetch& f : held.fetches) out.emplace_back(label_of(f.request), f.request);
  for (const FixtureReply& f : held.fixtures)
    if (!f.stored) out.emplace_back(label_of(f.request), f.request);
  return out;
}

}  // namespace runner
