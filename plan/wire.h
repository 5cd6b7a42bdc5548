#pragma once
// Rows to and from their wire bytes, driven by the field descriptions of
// plan/tables.h. One generic reader, one decoder of checked raw rows and one
// writer serve all 49 tables.

#include <optional>
#include <string>
#include <tuple>

#include "base/fault.h"
#include "plan/bytes.h"
#include "plan/tables.h"

namespace plan::wire {

// ---- Checked reading -------------------------------------------------------

// Reads fields one after another; the first failure (a short read, an enum or
// flag byte out of range) is kept and ends the row.
struct RowReader {
  const std::uint8_t* p;
  std::size_t remaining;
  TableId table;
  std::optional<PlanLoadError> failure;

  template <typename T>
  bool load(T& out) {
    if (remaining < sizeof(T)) {
      failure = PlanLoadError::Truncated{sizeof(T), remaining};
      return false;
    }
    out = load_le<T>(p);
    p += sizeof(T);
    remaining -= sizeof(T);
    return true;
  }
  bool bad_enum(std::string_view label, std::uint8_t value) {
    failure = PlanLoadError::UnknownEnum{std::string(table_name(table)), std::string(label), value};
    return false;
  }
};

template <typename R>
bool read_field(RowReader& r, R& row, const field::Str<R>& f) {
  return r.load(row.*f.member);
}
template <typename R>
bool read_field(RowReader& r, R& row, const field::Index<R>& f) {
  return r.load(row.*f.member);
}
template <typename R>
bool read_field(RowReader& r, R& row, const field::Opt<R>& f) {
  std::uint32_t v;
  if (!r.load(v)) return false;
  row.*f.member = v == kNoIndex ? OptIndex{} : OptIndex{v};
  return true;
}
template <typename R>
bool read_field(RowReader& r, R& row, const field::Range<R>& f) {
  auto& out = row.*f.member;
  return r.load(out.first) && r.load(out.count);
}
template <typename R>
bool read_field(RowReader& r, R& row, const field::Code<R>& f) {
  auto& out = row.*f.member;
  return r.load(out.start) && r.load(out.length);
}
template <typename R>
bool read_field(RowReader& r, R& row, const field::Data<R>& f) {
  auto& out = row.*f.member;
  return r.load(out.start) && r.load(out.length);
}
template <typename R>
bool read_field(RowReader& r, R& row, const field::Flag<R>& f) {
  std::uint8_t v;
  if (r.remaining < 1) {
    r.failure = PlanLoadError::Truncated{1, 0};
    return false;
  }
  r.load(v);
  if (v > 1) return r.bad_enum(f.label, v);
  row.*f.member = v == 1;
  return true;
}
template <typename R, typename E>
bool read_field(RowReader& r, R& row, const field::Enum<R, E>& f) {
  std::uint8_t v;
  if (r.remaining < 1) {
    r.failure = PlanLoadError::Truncated{1, 0};
    return false;
  }
  r.load(v);
  if (v >= f.limit) return r.bad_enum(f.label, v);
  row.*f.member = static_cast<E>(v);
  return true;
}
template <typename R, typename T>
bool read_field(RowReader& r, R& row, const field::Plain<R, T>& f) {
  return r.load(row.*f.member);
}
template <typename R>
bool read_field(RowReader& r, R& row, const field::Finite<R>& f) {
  return r.load(row.*f.member);
}

// Reads one row field by field; false with `r.failure` set on the first fault.
template <typename Row>
bool read_row(RowReader& r, Row& row) {
  return std::apply([&](const auto&... f) { return (read_field(r, row, f) && ...); },
                    RowSchema<Row>::fields);
}

// ---- Decoding rows that were checked while reading ------------------------

// Decodes a raw row that was checked field by field while the image was read.
template <typename Row>
Row decode_row(const std::uint8_t* p, TableId table) {
  RowReader r{p, kWireSize<Row>, table, std::nullopt};
  Row row;
  const bool ok = read_row(r, row);
  base::check(ok, "raw plan rows are checked when read");
  return row;
}

// ---- Writing ---------------------------------------------------------------

template <typename Out, typename R>
void write_field(Out& out, const R& row, const field::Opt<R>& f) {
  append_le<std::uint32_t>(out, (row.*f.member).value_or(kNoIndex));
}
template <typename Out, typename R>
void write_field(Out& out, const R& row, const field::Range<R>& f) {
  append_le(out, (row.*f.member).first);
  append_le(out, (row.*f.member).count);
}
template <typename Out, typename R>
void write_field(Out& out, const R& row, const field::Code<R>& f) {
  append_le(out, (row.*f.member).start);
  append_le(out, (row.*f.member).length);
}
template <typename Out, typename R>
void write_field(Out& out, const R& row, const field::Data<R>& f) {
  append_le(out, (row.*f.member).start);
  append_le(out, (row.*f.member).length);
}
template <typename Out, typename R>
void write_field(Out& out, const R& row, const field::Flag<R>& f) {
  out.push_back(row.*f.member ? 1 : 0);
}
template <typename Out, typename R, typename E>
void write_field(Out& out, const R& row, const field::Enum<R, E>& f) {
  out.push_back(static_cast<std::uint8_t>(row.*f.member));
}
template <typename Out, typename R>
void write_field(Out& out, const R& row, const field::Str<R>& f) {
  append_le(out, row.*f.member);
}
template <typename Out, typename R>
void write_field(Out& out, const R& row, const field::Index<R>& f) {
  append_le(out, row.*f.member);
}
template <typename Out, typename R, typename T>
void write_field(Out& out, const R& row, const field::Plain<R, T>& f) {
  append_le(out, row.*f.member);
}
template <typename Out, typename R>
void write_field(Out& out, const R& row, const field::Finite<R>& f) {
  append_le(out, row.*f.member);
}

template <typename Out, typename Row>
void write_row(Out& out, const Row& row) {
  std::apply([&](const auto&... f) { (write_field(out, row, f), ...); }, RowSchema<Row>::fields);
}

}  // namespace plan::wire
