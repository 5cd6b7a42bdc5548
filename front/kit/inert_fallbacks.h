#pragma once
// The inert fallbacks: what answers a capability of the kit when its product
// is not linked and the caller needs no explanation. Each fallback accepts
// every operation of its capability (numbered from 1 in the capability's
// declaration order) and answers with a value under which the caller does
// nothing: a constant, or one of its few stored fields. None of them writes
// to the runtime's log or changes a view.
//
// The answers are one table (`inert_table`); a fallback object reads its row.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "front/core/batch_value.h"

namespace front::kit::inert {

// What crosses an inert fallback's operations.
struct None {
  bool operator==(const None&) const = default;
};
struct EmptySet {
  bool operator==(const EmptySet&) const = default;
};
struct EmptyCollection {
  bool operator==(const EmptyCollection&) const = default;
};
struct EmptyRecord {  // a record whose every field is empty
  bool operator==(const EmptyRecord&) const = default;
};
struct ZeroSizes {  // a pair of all-zero sizes
  bool operator==(const ZeroSizes&) const = default;
};
// A function handed in by a caller; kept by identity, never called unless an
// answer says so.
using Function = std::shared_ptr<const std::function<void()>>;
// An object known only by identity (a session, a control, a mouse drag).
using Object = std::shared_ptr<const void>;
// Lists and dictionaries, as JSON-ready values.
struct Json {
  core::BatchValue value;
  bool operator==(const Json& other) const { return value.is_equal(other.value); }
};
using Value = std::variant<None, bool, std::string, Json, EmptySet, EmptyCollection, EmptyRecord,
                           ZeroSizes, Function, Object>;

// The plain control the control-kinds fallback makes, one per ask.
struct PlainControl {};
// The inert mouse drag the reorders fallback hands out.
struct NoMouseDrag {};

enum class Fallback : std::uint8_t {
  NoBoxAnimations,
  NoContentRegions,
  NoControlKinds,
  NoSegments,
  NoFlights,
  NoLists,
  NoWebViews,
  NoAudioOutput,
  NoNotifications,
  NoNativeModule,
  NoElementHatches,
  NoReorders,
  NoStickies,
};

// How an operation answers.
enum class Answer : std::uint8_t {
  nothing,          // does nothing (hands back its first argument when a result is asked)
  falseValue,       // false, zero, no
  trueValue,
  none,             // the empty optional
  emptyList,
  emptySet,
  emptyDictionary,
  emptyCollection,
  emptyRecord,
  noneText,         // the text "none"
  newControl,       // a new plain control
  zeroSizes,
  noNativeModule,   // {"error": "no native module"}
  argument,         // hands back argument `index` unchanged
  callCompletion,   // calls the function it is given, at once
  readField,        // the field `index`
  writeField,
  updateField,
};

// Field kinds: weak fields never keep what they hold alive.
enum class FieldKind : std::uint8_t { function, weak, flag, object };
struct Field {
  std::string_view name;
  FieldKind kind;
};

struct AnswerRange {
  int first = 0;
  int last = 0;
  Answer answer = Answer::nothing;
  int index = 0;  // field or argument index
};

struct FallbackRow {
  Fallback fallback;
  std::string_view name;
  std::string_view capability;
  int operations;  // the capability's number of requirements
  std::vector<Field> fields;
  std::vector<AnswerRange> answers;
};

// The rows, in the order of `Fallback`.
const std::vector<FallbackRow>& inert_table();
const FallbackRow& row(Fallback fallback);
// The answer of an operation (`nothing` when the row does not list it).
AnswerRange answer_of(Fallback fallback, int operation);

class InertFallback {
 public:
  explicit InertFallback(Fallback fallback);

  Fallback kind() const { return row_->fallback; }
  // Runs operation `operation` with its arguments. `wants_result` says
  // whether the requirement has a result; an operation that does nothing
  // then hands back its first argument (None when it has none). An
  // operation number outside the capability is an internal fault.
  Value call(int operation, std::span<const Value> arguments = {}, bool wants_result = true);
  // The update accessor of a property: runs `change` on the field's value.
  void update(int operation, const std::function<void(Value&)>& change);

 private:
  Value read(int field) const;
  void write(int field, const Value& value);

  const FallbackRow* row_;
  std::vector<Value> strong_;
  std::vector<std::weak_ptr<const void>> weak_;
};

}  // namespace front::kit::inert
