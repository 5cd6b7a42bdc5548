#pragma once
// The arena's memo of resolved custom properties, keyed by (owner slot, name).

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "kernel/style/value.h"

namespace kernel::arena {

struct CustomPropertyKey {
  std::uint32_t slot = 0;
  std::shared_ptr<const std::string> name;  // "--" included
  friend bool operator==(const CustomPropertyKey& a, const CustomPropertyKey& b) {
    return a.slot == b.slot && *a.name == *b.name;
  }
  friend bool operator<(const CustomPropertyKey& a, const CustomPropertyKey& b) {
    if (a.slot != b.slot) return a.slot < b.slot;
    return *a.name < *b.name;
  }
};

struct CustomPropertyValue {
  std::optional<style::StyleLength> value;
  bool outside = false;  // the value reads a native target's safe area or a late observation
};

class CustomPropertyMemo {
 public:
  std::optional<CustomPropertyValue> find(const CustomPropertyKey& key) const {
    Borrow b(*this, false);
    auto it = entries_.find(key);
    if (it == entries_.end()) return std::nullopt;
    return it->second;
  }
  // Replaces an entry that a nested read stored meanwhile.
  void store(const CustomPropertyKey& key, CustomPropertyValue value) {
    Borrow b(*this, true);
    entries_[key] = std::move(value);
  }
  void clear() {
    Borrow b(*this, true);
    entries_.clear();
  }
  std::size_t size() const { return entries_.size(); }

 private:
  // Any number of readers or one writer; a read inside a write (or the
  // reverse) is a broken invariant.
  class Borrow {
   public:
    Borrow(const CustomPropertyMemo& m, bool write);
    ~Borrow();
    Borrow(const Borrow&) = delete;
    Borrow& operator=(const Borrow&) = delete;

   private:
    const CustomPropertyMemo& m_;
    bool write_;
  };
  std::map<CustomPropertyKey, CustomPropertyValue> entries_;
  mutable int readers_ = 0;
  mutable bool writing_ = false;
};

}  // namespace kernel::arena
