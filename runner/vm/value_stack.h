#pragma once
// The operand stack of a running span: a growable array of values whose
// pushes and pops stay inline, and which can build a value in place (a
// number or a bool pushed this way never exists as a temporary).

#include <cstddef>
#include <memory>
#include <utility>

#include "base/fault.h"
#include "plan/value.h"

namespace runner {

class ValueStack {
 public:
  ValueStack() = default;
  ValueStack(const ValueStack&) = delete;
  ValueStack& operator=(const ValueStack&) = delete;
  ValueStack(ValueStack&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)),
        size_(std::exchange(other.size_, 0)),
        cap_(std::exchange(other.cap_, 0)) {}
  ValueStack& operator=(ValueStack&& other) noexcept {
    if (this != &other) {
      free_all();
      data_ = std::exchange(other.data_, nullptr);
      size_ = std::exchange(other.size_, 0);
      cap_ = std::exchange(other.cap_, 0);
    }
    return *this;
  }
  ~ValueStack() { free_all(); }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  plan::Value* begin() { return data_; }
  plan::Value* end() { return data_ + size_; }
  const plan::Value* begin() const { return data_; }
  const plan::Value* end() const { return data_ + size_; }
  plan::Value* data() { return data_; }
  const plan::Value* data() const { return data_; }
  plan::Value& operator[](std::size_t i) { return data_[i]; }
  const plan::Value& operator[](std::size_t i) const { return data_[i]; }
  plan::Value& back() { return data_[size_ - 1]; }
  const plan::Value& back() const { return data_[size_ - 1]; }

  [[gnu::always_inline]] void push_back(plan::Value&& v) {
    if (size_ == cap_) grow();
    std::construct_at(data_ + size_, std::move(v));
    ++size_;
  }
  // A copy; a scalar is rebuilt in place, without the shared-part
  // bookkeeping a general copy goes through.
  [[gnu::always_inline]] void push_back(const plan::Value& v) {
    if (size_ == cap_) grow();
    copy_into(data_ + size_, v);
    ++size_;
  }
  // Builds the pushed value from `make()` in place.
  template <typename F>
  [[gnu::always_inline]] void emplace_from(F&& make) {
    if (size_ == cap_) grow();
    ::new (static_cast<void*>(data_ + size_)) plan::Value(make());
    ++size_;
  }
  // The top two values are scalars (no shared part): replaces them by the
  // scalar `make()` builds in place, without the general drop.
  template <typename F>
  [[gnu::always_inline]] void fold_scalar_pair(F&& make) {
    base::check(size_ >= 2, "fold on a value stack of fewer than two");
    --size_;
    ::new (static_cast<void*>(data_ + size_ - 1)) plan::Value(make());
  }
  // The top value is a scalar: replaces it by the scalar `make()` builds.
  template <typename F>
  [[gnu::always_inline]] void replace_scalar_top(F&& make) {
    base::check(size_ >= 1, "replace on an empty value stack");
    ::new (static_cast<void*>(data_ + size_ - 1)) plan::Value(make());
  }
  [[gnu::always_inline]] void pop_back() {
    base::check(size_ > 0, "pop from an empty value stack");
    drop(data_[--size_]);
  }
  // Shrinks to `n` values (never grows).
  void resize(std::size_t n) {
    base::check(n <= size_, "value stack grows only by pushes");
    while (size_ > n)
      drop(data_[--size_]);
  }
  void clear() { resize(0); }

 private:
  // Ends a value's life. Numbers, bools, units and inline texts hold no
  // shared part, so their destructor has nothing to release and is skipped
  // (the hot path of arithmetic pops).
  [[gnu::always_inline]] static void drop(plan::Value& v) {
    switch (v.tag()) {
      case plan::ValueTag::Number:
      case plan::ValueTag::Bool:
      case plan::ValueTag::InlineStr:
      case plan::ValueTag::Unit:
        return;
      default:
        std::destroy_at(&v);
    }
  }

  [[gnu::always_inline]] static void copy_into(plan::Value* at, const plan::Value& v) {
    switch (v.tag()) {
      case plan::ValueTag::Number:
        ::new (static_cast<void*>(at)) plan::Value(plan::Value::number(v.as_number()));
        return;
      case plan::ValueTag::Bool:
        ::new (static_cast<void*>(at)) plan::Value(plan::Value::boolean(v.as_bool()));
        return;
      case plan::ValueTag::Unit:
        ::new (static_cast<void*>(at)) plan::Value();
        return;
      default:
        std::construct_at(at, v);
    }
  }

  void grow() {
    std::size_t cap = cap_ == 0 ? 16 : cap_ * 2;
    plan::Value* fresh = std::allocator<plan::Value>().allocate(cap);
    for (std::size_t i = 0; i < size_; ++i) {
      std::construct_at(fresh + i, std::move(data_[i]));
      std::destroy_at(data_ + i);
    }
    if (data_ != nullptr) std::allocator<plan::Value>().deallocate(data_, cap_);
    data_ = fresh;
    cap_ = cap;
  }
  void free_all() {
    clear();
    if (data_ != nullptr) std::allocator<plan::Value>().deallocate(data_, cap_);
    data_ = nullptr;
    cap_ = 0;
  }

  plan::Value* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t cap_ = 0;
};

}  // namespace runner
