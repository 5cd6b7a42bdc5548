#include <gtest/gtest.h>

#include "runner/errors/kernel_errors.h"
#include "runner/errors/style_errors.h"

namespace runner {
namespace {

template <typename T>
std::string text_of(const T& e) {
  return debug_text_of(e);
}

BridgeError bridge(BridgeError::Kind kind, std::uint16_t number = 0) {
  BridgeError e;
  e.kind = kind;
  e.number = number;
  return e;
}

HostReportError host(HostReportKind kind, std::string text = {}) {
  HostReportError e;
  e.kind = kind;
  e.text = std::move(text);
  return e;
}

KernelError kernel_error(KernelError::Kind kind, std::string text = {}) {
  KernelError e;
  e.kind = kind;
  e.text = std::move(text);
  return e;
}

MotionError motion_error(motion::MotionValueError kind) {
  MotionError e;
  e.kind = kind;
  return e;
}

TEST(StyleAndMotionErrors, RenderTheirFixedTexts) {
  using MK = motion::MotionValueError;
  using TK = TimingError::Kind;
  MotionError repeated = motion_error(MK::Repeated);
  repeated.prop = motion::AnimatedProperty::Opacity;
  MotionError dark = motion_error(MK::DarkWithoutLight);
  dark.prop = motion::AnimatedProperty::Transform;
  MotionError non_finite = motion_error(MK::NonFinite);
  non_finite.value = "offset";
  MotionError easing = motion_error(MK::Easing);
  easing.easing = motion::EasingError::JumpNoneNeedsTwoSteps;

  TimingError spring{TK::Spring, "", std::nullopt, motion::SpringError{motion::SpringError::Kind::NegativeDamping}};
  TimingError spring_nan{TK::Spring, "", std::nullopt,
                         motion::SpringError{motion::SpringError::Kind::NonFinite, "stiffness"}};
  TimingError timing_nan{TK::NonFinite, "delay", std::nullopt, std::nullopt};
  TimingError timing_easing{TK::Easing, "", motion::EasingError::StopsNotSorted, std::nullopt};

  struct Row {
    std::string got;
    std::string expected;
  };
  const std::vector<Row> rows{
      {text_of(motion_error(MK::TooMany)), "TooMany"},
      {text_of(motion_error(MK::Unlinked)), "Unlinked"},
      {text_of(repeated), "Repeated(Opacity)"},
      {text_of(dark), "DarkWithoutLight(Transform)"},
      {text_of(non_finite), "NonFinite(\"offset\")"},
      {text_of(easing), "Easing(JumpNoneNeedsTwoSteps)"},
      {text_of(spring), "Spring(NegativeDamping)"},
      {text_of(spring_nan), "Spring(NonFinite(\"stiffness\"))"},
      {text_of(timing_nan), "NonFinite(\"delay\")"},
      {text_of(timing_easing), "Easing(StopsNotSorted)"},
      {text_of(TimingError{TK::SpringDeclaresDuration, "", std::nullopt, std::nullopt}), "SpringDeclaresDuration"},
      {text_of(motion::EasingError::TooManyStops), "TooManyStops"},
      {text_of(motion::AnimatedProperty::FontVariationSettings), "FontVariationSettings"},
      {text_of(motion::EngineError{motion::EngineError::Kind::ClockWentBackwards, std::nullopt}), "ClockWentBackwards"},
      {text_of(motion::EngineError{motion::EngineError::Kind::InvalidAnimation, std::nullopt}), "InvalidAnimation"},
      {text_of(motion::EngineError{motion::EngineError::Kind::Transition, spring}), "Transition(Spring(NegativeDamping))"},
      {text_of(motion::EngineError{motion::EngineError::Kind::Transition, timing_nan}), "Transition(NonFinite(\"delay\"))"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(row.got, row.expected);
}

TEST(StyleAndMotionErrors, BridgeErrors) {
  using K = BridgeError::Kind;
  BridgeError unknown = bridge(K::UnknownProp, 900);
  EXPECT_EQ(text_of(unknown), "UnknownProp(900)");
  BridgeError prop_kind = bridge(K::PropKind, 1);
  prop_kind.value = plan::text_value("x");
  EXPECT_EQ(text_of(prop_kind), "PropKind { prop: imageSource, value: " + plan::value_debug_string(prop_kind.value) + " }");
  BridgeError unset = bridge(K::Unset, 0);
  EXPECT_EQ(text_of(unset), "Unset(text)");
  BridgeError style_kind = bridge(K::StyleKind);
  style_kind.style = kernel::style::prop::height;
  style_kind.value = plan::Value::boolean(true);
  EXPECT_EQ(text_of(style_kind), "StyleKind { style: Height, value: " + plan::value_debug_string(style_kind.value) + " }");
  BridgeError style = bridge(K::Style);
  style.style_error = kernel::style::StyleError::wrong_kind(kernel::style::prop::width, "a length");
  EXPECT_EQ(text_of(style), "Style(WrongKind { style: Width, expected: \"a length\" })");
  BridgeError stack = bridge(K::FontStack);
  stack.index = 4;
  stack.stacks = 2;
  EXPECT_EQ(text_of(stack), "FontStack { index: 4, stacks: 2 }");
}

TEST(KernelErrors, ViewOperationErrors) {
  using K = ViewOpErrorKind;
  auto op = [](K kind) {
    ViewOpError e;
    e.kind = kind;
    e.op_index = 3;
    e.id = 7;
    e.parent = 1;
    e.child = 2;
    return e;
  };
  ViewOpError mismatch = op(K::TypeMismatch);
  mismatch.requested = 1;
  mismatch.existing = 37;
  ViewOpError prop = op(K::PropKindMismatch);
  prop.prop = 3;
  prop.expected = PropValueKind::Bool;
  prop.actual = PropValueKind::Float;
  ViewOpError tracks = op(K::TooManyTracks);
  tracks.style = kernel::style::prop::width;
  tracks.count = 1000;
  ViewOpError transition = op(K::InvalidTransition);
  transition.timing = TimingError{TimingError::Kind::NegativeDuration, "", std::nullopt, std::nullopt};
  ViewOpError internal = op(K::Internal);
  internal.what = "a \"slot\"";
  struct Row {
    ViewOpError error;
    std::string text;
  };
  const std::vector<Row> rows{
      {op(K::InvalidLineHeight), "InvalidLineHeight { op_index: 3 }"},
      {op(K::Cycle), "Cycle { op_index: 3, parent: 1, child: 2 }"},
      {mismatch, "TypeMismatch { op_index: 3, id: 7, requested: Text, existing: SvgFe }"},
      {prop, "PropKindMismatch { op_index: 3, prop: accessibilityLabel, expected: Bool, actual: Float }"},
      {tracks, "TooManyTracks { op_index: 3, style: Width, count: 1000 }"},
      {transition, "InvalidTransition { op_index: 3, error: NegativeDuration }"},
      {op(K::SlotSpaceExhausted), "SlotSpaceExhausted"},
      {internal, "Internal { op_index: 3, what: \"a \\\"slot\\\"\" }"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(text_of(row.error), row.text);
}

TEST(KernelErrors, FrameDecodeAndHostReportErrors) {
  using K = FrameDecodeKind;
  auto frame = [](K kind, std::uint64_t a = 0, std::uint64_t b = 0, std::uint64_t c = 0) {
    FrameDecodeError e;
    e.kind = kind;
    e.a = a;
    e.b = b;
    e.c = c;
    return e;
  };
  FrameDecodeError trailing = frame(K::TrailingPayload, 5);
  trailing.opcode = 2;
  FrameDecodeError non_finite = frame(K::NonFinite);
  non_finite.style = kernel::style::prop::height;
  FrameDecodeError dup_prop = frame(K::DuplicateProp, 4);
  dup_prop.prop = 0;
  FrameDecodeError animation = frame(K::InvalidAnimation);
  animation.motion = motion_error(motion::MotionValueError::Endless);
  struct Row {
    FrameDecodeError error;
    std::string text;
  };
  const std::vector<Row> rows{
      {frame(K::BadMagic), "BadMagic"},
      {frame(K::Truncated, 10, 4), "Truncated { needed: 10, available: 4 }"},
      {frame(K::UnknownOpcode, 300), "UnknownOpcode(300)"},
      {frame(K::UnexpectedSection, 1, 2, 3), "UnexpectedSection { index: 1, expected: 2, actual: 3 }"},
      {trailing, "TrailingPayload { opcode: SetProp, remaining: 5 }"},
      {non_finite, "NonFinite(Height)"},
      {dup_prop, "DuplicateProp { row: 4, prop: text }"},
      {animation, "InvalidAnimation(Endless)"},
      {frame(K::NonFiniteProp, 9), "NonFiniteProp { row: 9, prop: text }"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(text_of(row.error), row.text);

  HostReportError engine = host(HostReportKind::Engine, "boom");
  EXPECT_EQ(text_of(engine), "Engine(\"boom\")");
  HostReportError dup = host(HostReportKind::DuplicatePresentedHeight);
  dup.key = NodeKey{3, 1};
  EXPECT_EQ(text_of(dup), "DuplicatePresentedHeight(NodeKey { index: 3, generation: 1 })");
  HostReportError stale = host(HostReportKind::StalePresentedHeight);
  stale.expected = 2;
  stale.actual = 5;
  EXPECT_EQ(text_of(stale), "StalePresentedHeight { expected: 2, actual: 5 }");
  EXPECT_EQ(text_of(host(HostReportKind::InvalidOffer)), "InvalidOffer");
  HostReportError view = host(HostReportKind::NotAnImage);
  view.node = 12;
  EXPECT_EQ(text_of(view), "NotAnImage(12)");

  KernelError decode = kernel_error(KernelError::Kind::Decode);
  decode.decode = frame(K::Truncated, 1, 0);
  EXPECT_EQ(text_of(decode), "Decode(Truncated { needed: 1, available: 0 })");
  KernelError commit = kernel_error(KernelError::Kind::DocumentCommit, "late");
  EXPECT_EQ(text_of(commit), "DocumentCommit(\"late\")");
}

TEST(KernelErrors, PrettyFormPutsOneFieldALine) {
  FrameDecodeError e;
  e.kind = FrameDecodeKind::Truncated;
  e.a = 1;
  e.b = 2;
  EXPECT_EQ(debug_text_of(e, true), "Truncated {\n    needed: 1,\n    available: 2,\n}");
}

}  // namespace
}  // namespace runner

#include "runner/errors/app_mismatch.h"

namespace runner {
namespace {

TEST(AppMismatchError, NamesBothSidesAndBothWaysOut) {
  AppMismatch e = app_mismatch_error("com.a", "com.b");
  EXPECT_EQ(e.plan, "com.a");
  EXPECT_EQ(e.host, "com.b");
  EXPECT_TRUE(e.fix.starts_with("the plan names com.a and this binary's data source com.b"));
  EXPECT_NE(e.fix.find("must say com.a"), std::string::npos);
  EXPECT_NE(e.fix.find("the plan is the wrong one"), std::string::npos);
  std::string text = debug_text_of(e);
  EXPECT_TRUE(text.starts_with("AppMismatch { plan: \"com.a\", host: \"com.b\", fix: \"the plan names"));
}

}  // namespace
}  // namespace runner

#include "runner/errors/source_errors.h"

namespace runner {
namespace {

SourceError source(SourceError::Kind kind, std::string text = {}) {
  SourceError e;
  e.kind = kind;
  e.text = std::move(text);
  return e;
}

TEST(SourceErrors, RenderTheirFixedTexts) {
  using K = SourceError::Kind;
  SourceError deferred = source(K::DeferredAtBake);
  deferred.message = "Warning(\"late\")";
  deferred.fact = "clock";
  SourceError failed = source(K::Failed);
  failed.failure = "Timeout";
  struct Row {
    SourceError error;
    std::string text;
  };
  const std::vector<Row> rows{
      {source(K::UnknownSource, "feed"), "UnknownSource(\"feed\")"},
      {source(K::BadArguments, "a \"b\""), "BadArguments(\"a \\\"b\\\"\")"},
      {source(K::Overrun, "x"), "Overrun(\"x\")"},
      {deferred, "DeferredAtBake { message: Warning(\"late\"), fact: \"clock\" }"},
      {failed, "Failed(Timeout)"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(debug_text_of(row.error), row.text);
}

TEST(RequestFailures, FromShapesAndErrors) {
  EXPECT_EQ(shape_failure("feed", "a Number was declared"),
            (RequestFailure{"`feed` answered outside its shape: a Number was declared", std::string(), 3}));
  EXPECT_EQ(error_failure("Cycle"), (RequestFailure{"Cycle", std::string(), 5}));
}

}  // namespace
}  // namespace runner

#include "runner/errors/trap_texts.h"

namespace runner {
namespace {

TEST(TrapTexts, PlacesLimitsAndHandlerArguments) {
  std::string out;
  write_place_suffix(out, ViewSite{3, 7});
  EXPECT_EQ(out, " in view 3 (site 7)");
  out.clear();
  write_place_suffix(out, std::nullopt);
  EXPECT_EQ(out, "");
  write_place_prefix(out, std::nullopt, "Row.title");
  EXPECT_EQ(out, "Row.title");
  out.clear();
  write_place_prefix(out, ViewSite{1, 2}, "x");
  EXPECT_EQ(out, "view 1 (site 2) x");

  EXPECT_EQ(limit_sentence(VmFaultKind::CallDepth), ": past 64 derive call levels");
  EXPECT_EQ(limit_sentence(VmFaultKind::TypeMismatch), std::nullopt);

  EXPECT_EQ(handler_argument_message(VmFault::at(VmFaultKind::TypeMismatch, 0), 4, 9, "message", 2),
            "view 4 (site 9) message argument 3");
  EXPECT_EQ(handler_argument_message(VmFault::at(VmFaultKind::IterationLimit, 0), 4, 9, "message", 0),
            "view 4 (site 9) message argument 1: past the 65,536 list steps one evaluation may take");
  EXPECT_EQ(handler_argument_message(VmFault::at(VmFaultKind::PathParameter, 0), 1, 1, "press", 0, ": `id` is empty"),
            "view 1 (site 1) press argument 1: `id` is empty");
  EXPECT_EQ(handler_argument_message(VmFault::at(VmFaultKind::Pending, 0), 1, 1, "press", 0), std::nullopt);
}

}  // namespace
}  // namespace runner
