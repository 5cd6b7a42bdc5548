#pragma once
// What the layout engine and the arena share between passes: a node's
// engine record made from its layout style, equality of shared layout
// styles, the per-pass memo's tables, the cache's key encodings, and the
// per-thread pool of scratch buffers.

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kernel/arena/layout_style.h"
#include "morle/records.h"

namespace kernel::arena {

struct EngineNodeRecord {
  std::shared_ptr<const LayoutStyle> style;
  std::uint8_t style_class = 0;
};
EngineNodeRecord new_engine_node(std::shared_ptr<const LayoutStyle> style);
std::uint8_t layout_style_class(const LayoutStyle& style);

bool layout_style_equal(const std::shared_ptr<const LayoutStyle>& a,
                        const std::shared_ptr<const LayoutStyle>& b);
bool layout_style_equal(const LayoutStyle& a, const LayoutStyle& b);
bool shared_extras_equal(const std::shared_ptr<LayoutExtras>& a, const std::shared_ptr<LayoutExtras>& b);

// The available space of a request as two f32 in one word (width high):
// max-content +inf, min-content -inf, a definite v as -v; an axis without a
// known size (or with its override set) counts as max-content.
struct SpaceKeyRequest {
  std::optional<float> known_width, known_height;
  morle::SpaceLimit available_width, available_height;
  std::uint8_t override_width = 0, override_height = 0;
};
std::uint64_t request_space_key(const SpaceKeyRequest& request);

struct MemoProbe {
  std::optional<float> p1, p2;
  float e1 = 0, e2 = 0;
  float a1 = 0, s1 = 0, a2 = 0, s2 = 0;
  float trailing[4] = {0, 0, 0, 0};
  std::uint8_t mode = 0;
};
bool layout_request_matches(std::uint8_t mode, const MemoProbe& a, const MemoProbe& b);

// Side keys of a cache's entries; (+inf, +inf) is "none".
struct SideKeys {
  std::optional<std::vector<std::pair<float, float>>> keys;
};
void cache_set_side_key(SideKeys& cache, std::size_t index, std::pair<float, float> key);

// The engine tree as dirty marking reads it: per node its liveness and
// generation, its cache and its parent link; and the side map of node
// states by index.
struct EngineCache {
  std::vector<std::uint64_t> entries;
  SideKeys side_keys;
  std::optional<std::uint64_t> final_layout;
  std::uint32_t slot_mask = 0;
  bool cleared = false;
};
struct EngineTreeNode {
  bool live = false;
  std::uint32_t generation = 0;
  std::optional<EngineCache> cache;
  std::optional<morle::EngineNodeId> parent;  // index and generation
};
struct EngineSideEntry {
  std::uint32_t state = 0;
  std::uint32_t generation = 0;
};
inline constexpr std::string_view kInvalidSlotMapKey = "invalid SlotMap key used";
// Clears the caches from the node up through its ancestors, stopping at a
// node whose cache is absent or already cleared (its ancestors were marked
// before) or at a parent link whose generation no longer matches. A key or
// link that names a node that is not live is an internal fault.
void mark_dirty_upwards(std::vector<EngineTreeNode>& nodes, std::unordered_map<std::uint32_t, EngineSideEntry>& side,
                        std::uint32_t generation, std::uint32_t index);

struct MemoOutput {
  std::uint32_t words[4] = {0, 0, 0, 0};
};
struct MemoRequest {
  morle::LayoutRequest request;
  std::uint8_t run_mode = 1;
};
class LayoutMemo {
 public:
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  struct JournalEntry {
    std::uint32_t kind = 0;
    std::uint32_t node = 0;
    MemoOutput output;
  };
  struct Entry {
    MemoRequest request;
    std::uint32_t next = kNone;
  };
  void insert_entry(std::uint32_t node, const MemoRequest& request, const MemoOutput& output);
  void record_layout(std::uint32_t node, const MemoOutput& output);
  // 2 for a new key, else the old flag.
  std::uint8_t map_insert(std::uint64_t key, std::uint32_t value);
  bool map_contains(std::uint64_t key) const;
  std::optional<std::uint32_t> map_get(std::uint64_t key);
  bool map_flag(std::uint64_t key) const;

  const std::vector<JournalEntry>& journal() const { return journal_; }
  const std::vector<Entry>& entries() const { return entries_; }
  std::uint32_t head(std::uint32_t node) const { return node < heads_.size() ? heads_[node] : kNone; }
  bool changed() const { return changed_ & 1; }

 private:
  struct KeyHash {
    std::size_t operator()(std::uint64_t k) const {
      return static_cast<std::size_t>(k * 0x9e3779b97f4a7c15ULL);
    }
  };
  std::vector<JournalEntry> journal_;
  std::vector<std::optional<MemoOutput>> previous_;
  std::vector<Entry> entries_;
  std::vector<std::uint32_t> heads_;
  std::unordered_map<std::uint64_t, std::pair<std::uint32_t, std::uint8_t>, KeyHash> map_;
  std::uint8_t changed_ = 0;
};

// Scratch buffers of the flex algorithm, at most 32 kept per thread. A
// buffer returned while the thread's pool is being torn down (at thread
// exit) is freed and the return goes on.
using ScratchBuffer = std::vector<float>;
ScratchBuffer take_pooled_buffer();
void return_pooled_buffer(ScratchBuffer buffer);
std::size_t pooled_buffer_count();
inline constexpr std::size_t kBufferPoolLimit = 32;

}  // namespace kernel::arena
