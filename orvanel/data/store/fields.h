#pragma once
// Records the interface reads, written from one field description each: a
// view type lists its fields once, in the interface's declared order, as
// (name, member) pairs; the writer walks that list, so the order on the wire
// can only change where the list changes.

#include <cmath>
#include <concepts>
#include <memory>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvanel/data/json/json.h"

namespace orvanel::store {

template <typename T>
struct Field {
  std::string_view name;
  void (*write)(json::Writer&, const T&);
};

template <typename T>
concept ViewRecord = requires { T::kFields; };

inline void put_value(json::Writer& w, const std::string& v) { w.string(v); }
inline void put_value(json::Writer& w, bool v) { w.boolean(v); }
// Numbers are whole in nearly every field; they are written without a
// fraction when they have none.
inline void put_value(json::Writer& w, double v) {
  if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 9.0e15)
    w.i64(static_cast<std::int64_t>(v));
  else
    w.f64(v);
}
template <ViewRecord T>
void put_value(json::Writer& w, const T& v);
template <typename T>
void put_value(json::Writer& w, const std::shared_ptr<const T>& v);
template <typename T>
void put_value(json::Writer& w, const std::optional<T>& v);
template <typename T>
void put_value(json::Writer& w, const std::vector<T>& list) {
  w.begin_array();
  for (const T& item : list)
    put_value(w, item);
  w.end_array();
}
// Shared records: one record listed in several places is made once.
template <typename T>
void put_value(json::Writer& w, const std::shared_ptr<const T>& v) {
  if (v)
    put_value(w, *v);
  else
    w.null();
}
template <typename T>
void put_value(json::Writer& w, const std::optional<T>& v) {
  if (v)
    put_value(w, *v);
  else
    w.null();
}
template <ViewRecord T>
void put_value(json::Writer& w, const T& v) {
  w.begin_object();
  for (const Field<T>& f : T::kFields) {
    w.key(f.name);
    f.write(w, v);
  }
  w.end_object();
}

// The field writer of one member.
template <auto Member>
struct MemberWriter;
template <typename T, typename V, V T::*Member>
struct MemberWriter<Member> {
  static void write(json::Writer& w, const T& v) { put_value(w, v.*Member); }
};

// {"name", member} as a field of T.
#define ORV_FIELD(Type, member) \
  ::orvanel::store::Field<Type> { #member, &::orvanel::store::MemberWriter<&Type::member>::write }

template <ViewRecord T>
std::string to_json(const T& v) {
  std::string out;
  json::Writer w(out);
  put_value(w, v);
  return out;
}

}  // namespace orvanel::store
