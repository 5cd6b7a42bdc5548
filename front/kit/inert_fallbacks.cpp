#include "front/kit/inert_fallbacks.h"

#include <fmt/format.h>

#include "base/fault.h"

namespace front::kit::inert {

namespace {

using A = Answer;

// Three accessors (read, write, update) of one field, from `first`.
void property(std::vector<AnswerRange>& out, int first, int field) {
  out.push_back({first, first, A::readField, field});
  out.push_back({first + 1, first + 1, A::writeField, field});
  out.push_back({first + 2, first + 2, A::updateField, field});
}

std::vector<FallbackRow> make_table() {
  std::vector<FallbackRow> t;
  t.push_back({Fallback::NoBoxAnimations, "NoBoxAnimations", "BoxAnimating", 11, {}, {{4, 6, A::falseValue}}});
  t.push_back({Fallback::NoContentRegions,
               "NoContentRegions",
               "ContentRegionHosting",
               7,
               {},
               {{4, 4, A::falseValue}, {6, 6, A::falseValue}, {7, 7, A::emptyDictionary}}});
  t.push_back({Fallback::NoControlKinds,
               "NoControlKinds",
               "ControlKinding",
               7,
               {},
               {{1, 1, A::newControl}, {3, 3, A::zeroSizes}, {6, 6, A::falseValue}}});
  t.push_back({Fallback::NoSegments, "NoSegments", "SegmentHosting", 6, {}, {{5, 6, A::none}}});
  t.push_back({Fallback::NoFlights,
               "NoFlights",
               "FlightHosting",
               14,
               {},
               {{1, 1, A::trueValue},
                {9, 10, A::falseValue},
                {14, 14, A::falseValue},
                {12, 12, A::none},
                {13, 13, A::emptyList}}});
  {
    FallbackRow r{Fallback::NoLists,
                  "NoLists",
                  "ListHosting",
                  76,
                  {{"requestFill", FieldKind::function},
                   {"motion", FieldKind::function},
                   {"glimpse", FieldKind::function},
                   {"glimpsed", FieldKind::function},
                   {"rescued", FieldKind::function},
                   {"onFill", FieldKind::function},
                   {"onFeedback", FieldKind::function},
                   {"drain", FieldKind::function},
                   {"filling", FieldKind::function}},
                  {{1, 1, A::falseValue},
                   {2, 2, A::emptyList},
                   {3, 3, A::emptyRecord},
                   {4, 6, A::none},
                   {14, 14, A::emptySet},
                   {18, 18, A::emptySet},
                   {24, 24, A::emptySet},
                   {26, 26, A::emptySet},
                   {15, 16, A::falseValue},
                   {22, 23, A::falseValue},
                   {25, 25, A::falseValue},
                   {28, 28, A::falseValue},
                   {19, 19, A::emptyCollection},
                   {20, 20, A::none},
                   {21, 21, A::emptyList},
                   {27, 27, A::none},
                   {33, 33, A::falseValue},
                   {35, 35, A::falseValue},
                   {40, 40, A::falseValue},
                   {69, 69, A::trueValue},
                   {74, 76, A::falseValue}}};
    for (int field = 0; field < 9; ++field) property(r.answers, 42 + 3 * field, field);
    t.push_back(std::move(r));
  }
  {
    FallbackRow r{Fallback::NoWebViews,
                  "NoWebViews",
                  "WebHosting",
                  15,
                  {{"session", FieldKind::weak}},
                  {{4, 4, A::noneText}, {5, 5, A::none}, {11, 11, A::falseValue}, {15, 15, A::emptyDictionary}}};
    property(r.answers, 1, 0);
    t.push_back(std::move(r));
  }
  t.push_back({Fallback::NoAudioOutput, "NoAudioOutput", "AudioOutputting", 2, {}, {}});
  t.push_back({Fallback::NoNotifications,
               "NoNotifications",
               "NotificationHosting",
               6,
               {},
               {{1, 1, A::callCompletion}, {4, 4, A::falseValue}}});
  {
    FallbackRow r{Fallback::NoNativeModule,
                  "NoNativeModule",
                  "NativeModuleHosting",
                  72,
                  {{"session", FieldKind::weak},
                   {"onHatchesConnected", FieldKind::function},
                   {"ownsWindow", FieldKind::flag},
                   {"ownsProcess", FieldKind::flag},
                   {"holds", FieldKind::function},
                   {"measured", FieldKind::function}},
                  {{4, 4, A::none},
                   {5, 5, A::falseValue},
                   {6, 6, A::trueValue},
                   {7, 8, A::falseValue},
                   {12, 13, A::falseValue},
                   {20, 20, A::none},
                   {21, 21, A::emptySet},
                   {37, 38, A::none},
                   {42, 45, A::none},
                   {47, 47, A::none},
                   {53, 53, A::none},
                   {46, 46, A::falseValue},
                   {51, 51, A::falseValue},
                   {68, 69, A::falseValue},
                   {55, 55, A::argument, 2},
                   {64, 64, A::emptyList},
                   {65, 65, A::emptyCollection},
                   {66, 66, A::emptyDictionary},
                   {67, 67, A::argument, 0},
                   {70, 71, A::none},
                   {72, 72, A::noNativeModule}}};
    property(r.answers, 1, 0);
    property(r.answers, 9, 1);
    property(r.answers, 14, 2);
    property(r.answers, 17, 3);
    property(r.answers, 22, 4);
    property(r.answers, 25, 5);
    t.push_back(std::move(r));
  }
  t.push_back({Fallback::NoElementHatches,
               "NoElementHatches",
               "ElementHatching",
               21,
               {},
               {{9, 9, A::falseValue},
                {11, 13, A::falseValue},
                {14, 14, A::none},
                {18, 20, A::none},
                {16, 16, A::emptyDictionary},
                {17, 17, A::argument, 0},
                {21, 21, A::emptyList}}});
  t.push_back({Fallback::NoReorders,
               "NoReorders",
               "ReorderHosting",
               11,
               {{"mouse", FieldKind::object}},
               {{1, 3, A::falseValue},
                {5, 5, A::none},
                {8, 9, A::falseValue},
                {10, 10, A::none},
                {11, 11, A::readField, 0}}});
  t.push_back({Fallback::NoStickies, "NoStickies", "StickyHosting", 6, {}, {{1, 1, A::trueValue}}});

  // The rows are in the order of the enumeration, and no operation is
  // answered twice or outside its capability.
  for (std::size_t i = 0; i < t.size(); ++i) {
    base::check(static_cast<std::size_t>(t[i].fallback) == i, "inert table out of order");
    std::vector<int> seen(static_cast<std::size_t>(t[i].operations) + 1, 0);
    for (const auto& a : t[i].answers) {
      base::check(a.first >= 1 && a.first <= a.last && a.last <= t[i].operations, "inert answer out of range");
      for (int op = a.first; op <= a.last; ++op)
        base::check(seen[static_cast<std::size_t>(op)]++ == 0, "inert operation answered twice");
    }
  }
  return t;
}

Value initial(FieldKind kind) {
  switch (kind) {
    case FieldKind::flag:
      return false;
    case FieldKind::object:
      return Object(std::make_shared<const NoMouseDrag>());
    case FieldKind::function:
    case FieldKind::weak:
      break;
  }
  return None{};
}

}  // namespace

const std::vector<FallbackRow>& inert_table() {
  static const std::vector<FallbackRow> table = make_table();
  return table;
}

const FallbackRow& row(Fallback fallback) { return inert_table()[static_cast<std::size_t>(fallback)]; }

AnswerRange answer_of(Fallback fallback, int operation) {
  for (const auto& a : row(fallback).answers)
    if (operation >= a.first && operation <= a.last) return a;
  return {operation, operation, Answer::nothing, 0};
}

InertFallback::InertFallback(Fallback fallback) : row_(&row(fallback)) {
  strong_.reserve(row_->fields.size());
  weak_.resize(row_->fields.size());
  for (const auto& field : row_->fields) strong_.push_back(initial(field.kind));
}

Value InertFallback::read(int field) const {
  const auto i = static_cast<std::size_t>(field);
  if (row_->fields[i].kind == FieldKind::weak) {
    if (auto held = weak_[i].lock()) return Object(std::move(held));
    return None{};
  }
  return strong_[i];
}

void InertFallback::write(int field, const Value& value) {
  const auto i = static_cast<std::size_t>(field);
  if (row_->fields[i].kind == FieldKind::weak) {
    const Object* object = std::get_if<Object>(&value);
    weak_[i] = object ? *object : std::weak_ptr<const void>();
    return;
  }
  strong_[i] = value;
}

Value InertFallback::call(int operation, std::span<const Value> arguments, bool wants_result) {
  if (operation < 1 || operation > row_->operations)
    base::internal_fault(fmt::format("{} has no operation {}", row_->name, operation));
  const AnswerRange a = answer_of(row_->fallback, operation);
  auto argument = [&](std::size_t i) -> Value { return i < arguments.size() ? arguments[i] : Value(None{}); };
  switch (a.answer) {
    case A::nothing:
      return wants_result ? argument(0) : Value(None{});
    case A::falseValue:
      return false;
    case A::trueValue:
      return true;
    case A::none:
      return None{};
    case A::emptyList:
      return Json{core::BatchValue(core::ValueList{})};
    case A::emptySet:
      return EmptySet{};
    case A::emptyDictionary:
      return Json{core::BatchValue(core::ValueMap{})};
    case A::emptyCollection:
      return EmptyCollection{};
    case A::emptyRecord:
      return EmptyRecord{};
    case A::noneText:
      return std::string("none");
    case A::newControl:
      return Object(std::make_shared<const PlainControl>());
    case A::zeroSizes:
      return ZeroSizes{};
    case A::noNativeModule:
      return Json{core::BatchValue(core::ValueMap{{"error", core::BatchValue("no native module")}})};
    case A::argument:
      return argument(static_cast<std::size_t>(a.index));
    case A::callCompletion:
      for (const auto& value : arguments)
        if (const Function* f = std::get_if<Function>(&value); f && *f && **f) {
          (**f)();
          break;
        }
      return None{};
    case A::readField:
      return read(a.index);
    case A::writeField:
      write(a.index, argument(0));
      return None{};
    case A::updateField: {
      // Called without a change function: the field stays as it is.
      return read(a.index);
    }
  }
  return None{};
}

void InertFallback::update(int operation, const std::function<void(Value&)>& change) {
  const AnswerRange a = answer_of(row_->fallback, operation);
  if (a.answer != A::updateField)
    base::internal_fault(fmt::format("operation {} of {} updates no field", operation, row_->name));
  Value value = read(a.index);
  change(value);
  write(a.index, value);
}

}  // namespace front::kit::inert
