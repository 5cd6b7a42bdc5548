#pragma once
// The immutable application plan: header, string table, code and data blobs
// and the 49 tables, read from a plan image by `read_plan` and written back by
// `write_plan`. Once read and validated every index in it may be trusted.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plan/bytes.h"
#include "plan/error.h"
#include "plan/strings.h"
#include "plan/tables.h"
#include "plan/wire.h"

namespace plan {

inline constexpr std::uint32_t kFormatVersion = 6;
inline constexpr std::uint32_t kExtendedEventRecordsBit = 0x80000000;
inline constexpr std::uint64_t kFormatDigest = 0x7f206b845c262d2c;
inline constexpr std::string_view kMagic = "LRPL";

// Image bytes that a borrowed plan refers into. A backing keeps its bytes
// alive, so a plan that holds one can never outlive what it points into: it
// either shares ownership of the bytes or names bytes of static storage (the
// program's own plan section, see plan/embedded.h).
class PlanBacking {
 public:
  static PlanBacking shared(std::shared_ptr<const std::vector<std::uint8_t>> bytes) {
    Bytes view(*bytes);
    return PlanBacking(view, std::move(bytes));
  }
  Bytes bytes() const { return bytes_; }

 private:
  friend std::optional<PlanBacking> embedded_plan_section();
  PlanBacking(Bytes bytes, std::shared_ptr<const void> keeper)
      : bytes_(bytes), keeper_(std::move(keeper)) {}

  Bytes bytes_;
  std::shared_ptr<const void> keeper_;  // none for static storage
};

// The code or data blob: owned bytes, or a view into the plan's backing.
class Blob {
 public:
  Blob() = default;
  explicit Blob(std::vector<std::uint8_t> bytes) : owned_(std::move(bytes)) {}
  static Blob borrowed(Bytes view) {
    Blob b;
    b.view_ = view;
    b.borrowed_ = true;
    return b;
  }
  Bytes bytes() const { return borrowed_ ? view_ : Bytes(owned_); }
  std::size_t size() const { return bytes().size(); }
  bool is_borrowed() const { return borrowed_; }
  // Owned bytes to build on (a builder's plan); never for a borrowed blob.
  std::vector<std::uint8_t>& owned();

 private:
  std::vector<std::uint8_t> owned_;
  Bytes view_;
  bool borrowed_ = false;
};

// `nodes` and `bindings`, the two largest tables: decoded rows, or in borrowed
// mode their raw wire rows, decoded one at a time when read. Both forms answer
// the same rows through this one accessor.
template <typename Row>
class WireTable {
 public:
  static constexpr std::size_t kRowSize = kWireSize<Row>;

  std::size_t size() const { return raw_ ? raw_bytes_.size() / kRowSize : rows_.size(); }
  bool empty() const { return size() == 0; }
  Row operator[](std::size_t i) const {
    if (raw_) return wire::decode_row<Row>(raw_bytes_.data() + i * kRowSize, table_id());
    return rows_[i];
  }
  bool is_raw() const { return raw_; }
  Bytes raw_bytes() const { return raw_bytes_; }

  // Building.
  void push_back(const Row& row) {
    base::check(!raw_, "raw plan table is read-only");
    rows_.push_back(row);
  }
  void reserve(std::size_t n) { rows_.reserve(n); }
  void set_raw(Bytes bytes) {
    rows_.clear();
    raw_bytes_ = bytes;
    raw_ = true;
  }

  class Iterator {
   public:
    using value_type = Row;
    using difference_type = std::ptrdiff_t;
    Iterator() = default;
    Iterator(const WireTable* t, std::size_t i) : t_(t), i_(i) {}
    Row operator*() const { return (*t_)[i_]; }
    Iterator& operator++() {
      ++i_;
      return *this;
    }
    Iterator operator++(int) {
      auto copy = *this;
      ++i_;
      return copy;
    }
    bool operator==(const Iterator&) const = default;

   private:
    const WireTable* t_ = nullptr;
    std::size_t i_ = 0;
  };
  Iterator begin() const { return {this, 0}; }
  Iterator end() const { return {this, size()}; }

 private:
  static TableId table_id();
  std::vector<Row> rows_;
  Bytes raw_bytes_;
  bool raw_ = false;
};

template <>
inline TableId WireTable<NodeRow>::table_id() {
  return TableId::nodes;
}
template <>
inline TableId WireTable<BindingRow>::table_id() {
  return TableId::bindings;
}

// How each table is held in a plan.
template <typename Row>
struct TableStorage {
  using type = std::vector<Row>;
};
template <>
struct TableStorage<NodeRow> {
  using type = WireTable<NodeRow>;
};
template <>
struct TableStorage<BindingRow> {
  using type = WireTable<BindingRow>;
};

struct Plan {
  Plan() = default;
  Plan(Plan&&) = default;
  Plan& operator=(Plan&&) = default;

  // Header.
  std::uint64_t kernel_schema = 0;
  std::uint64_t plan_stamp = 0;
  std::string app_id;
  OptIndex router;  // slots
  OptIndex locale;  // slots
  OptIndex format;  // slots
  std::string snapshot_entry;
  std::string surface;
  OptIndex snapshot_refresh;  // sources
  std::string routes_external;
  OptIndex routes_external_fallback;  // routes
  std::string lang;

  StringTable strings;
  Blob code;
  Blob data;

#define ORV_X(name, Row, wire_bytes) TableStorage<Row>::type name;
  ORV_PLAN_TABLES(ORV_X)
#undef ORV_X

  // Keeps borrowed bytes alive; empty for an owned plan.
  std::optional<PlanBacking> backing;
};

// The number of rows of a table.
std::size_t row_count(const Plan& plan, TableId table);

// Calls `f(TableId, const table&)` for the 49 tables in image order.
template <typename F>
void for_each_table(const Plan& plan, F&& f) {
#define ORV_X(name, Row, wire_bytes) f(TableId::name, plan.name);
  ORV_PLAN_TABLES(ORV_X)
#undef ORV_X
}

// Reads and validates a plan image, copying what it keeps (owned mode). An
// absent `expected_app_id` counts as the empty identity.
LoadResult<Plan> read_plan(Bytes image, std::optional<std::string_view> expected_app_id);

// Reads and validates the image held by `backing` without copying strings,
// blobs, `nodes` or `bindings` (borrowed mode); the plan keeps the backing.
LoadResult<Plan> read_plan(const PlanBacking& backing,
                           std::optional<std::string_view> expected_app_id);

// Whether the plan carries the extended event records that the version word's
// high bit announces: a type named "MouseEvent" with more than 6 fields or one
// named "PointerEvent" with more than 13, whichever kind it has.
bool has_extended_event_records(const Plan& plan);

// The text of a string index that validation guaranteed; stops the runtime
// ("string id {} of {}") otherwise.
std::string_view expect_plan_string(const Plan& plan, std::uint32_t index);

// Checks every size and reference of a finished plan and every code slice it
// names, then the cross-table rules; the first failure is the answer.
LoadResult<void> validate_plan_references(const Plan& plan);

}  // namespace plan
