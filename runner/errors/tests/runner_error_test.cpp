#include "runner/errors/runner_error.h"

#include <gtest/gtest.h>

#include "base/fault.h"

namespace runner {
namespace {

using K = RunnerError::Kind;

TEST(RunnerErrorText, EachFormOfVariant) {
  struct Case {
    RunnerError error;
    const char* text;
  };
  const Case cases[] = {
      {RunnerError::make(K::Cycle), "Cycle"},
      {RunnerError::make(K::RootRegion), "RootRegion"},
      {RunnerError::make(K::NotOneRoot, {}, {2}), "NotOneRoot(2)"},
      {RunnerError::make(K::UnknownView, {}, {41}), "UnknownView(41)"},
      {RunnerError::make(K::Router, {"no \"route\""}), "Router(\"no \\\"route\\\"\")"},
      {RunnerError::make(K::TimerFireLimit, {}, {100}), "TimerFireLimit { limit: 100 }"},
      {RunnerError::make(K::KernelSchemaMismatch, {}, {3, 4}), "KernelSchemaMismatch { plan: 3, kernel: 4 }"},
      {RunnerError::make(K::QueueFull, {"save"}), "QueueFull { mutation: \"save\" }"},
      {RunnerError::make(K::NoHandler, {"click"}, {7}), "NoHandler { view: 7, event: \"click\" }"},
      {RunnerError::make(K::Arity, {"go"}, {2, 3}), "Arity { action: \"go\", expected: 2, actual: 3 }"},
      {RunnerError::make(K::ArgumentType, {"go", "n"}), "ArgumentType { action: \"go\", param: \"n\" }"},
      {RunnerError::make(K::LaunchPlatform, {"beos"}), "invalid launch platform: beos"},
      {RunnerError::make(K::ModuleSettings, {"maps", "bad key"}), "invalid module settings for maps: bad key"},
      {RunnerError::make(K::HoldSource, {"feed", "list"}),
       "hold source feed: list must answer at once, since nothing can stand in for it while it is pending"},
      {RunnerError::trap(VmFault::at(VmFaultKind::Pending, 3)), "Trap(Pending { pc: 3 })"},
      {RunnerError::plan(plan::PlanLoadError(plan::PlanLoadError::BadMagic{})), "Plan(BadMagic)"},
      {RunnerError::app_mismatch(AppMismatch{"a", "b", "c"}),
       "AppMismatch { plan: \"a\", host: \"b\", fix: \"c\" }"},
      {RunnerError::data("feed", SourceError{SourceError::Kind::Unavailable, "offline", "", "", ""}),
       "Data { resource: \"feed\", error: Unavailable(\"offline\") }"},
  };
  for (const Case& c : cases) EXPECT_EQ(runner_error_text(c.error), c.text) << RunnerError::name(c.error.kind());
}

TEST(RunnerErrorText, NestedErrorsShowInTheirOwnForm) {
  const RunnerError trap = RunnerError::trap(VmFault::at(VmFaultKind::Pending, 3));
  EXPECT_EQ(runner_error_text(RunnerError::located(trap, "task tick label")),
            "Trap(Pending { pc: 3 }) in task tick label");
  const RunnerError args = RunnerError::handler_arguments("save", RunnerError::make(K::SlotType, {"n"}));
  EXPECT_EQ(runner_error_text(args), "HandlerArguments { action: \"save\", error: SlotType { slot: \"n\" } }");
  EXPECT_EQ(runner_error_text(args, true),
            "HandlerArguments {\n    action: \"save\",\n    error: SlotType {\n        slot: \"n\",\n    },\n}");
  ASSERT_NE(args.nested(), nullptr);
  EXPECT_EQ(args.nested()->kind(), K::SlotType);
}

TEST(RunnerErrorText, InstanceErrorsAndTheirPlaces) {
  using IK = InstanceError::Kind;
  InstanceError collection(IK::Collection, "no list", InstanceError::Place{4, 1});
  InstanceError bare_collection(IK::Collection, "no list");
  InstanceError feedback(IK::InvalidCollectionFeedback, "", InstanceError::Place{0, 0});
  InstanceError at = InstanceError::trap_at(VmFault::at(VmFaultKind::CallDepth, 9), "derive total", "ignored");
  at.location = InstanceError::Place{12, 3};
  InstanceError unplaced = InstanceError::trap_at(VmFault::at(VmFaultKind::Pending, 2), "when subject", "ignored");
  struct Case {
    InstanceError error;
    const char* text;
  };
  const Case cases[] = {
      {collection, "Instance(Collection(\"no list\")) in view 4 (site 1)"},
      {bare_collection, "Instance(Collection(\"no list\"))"},
      {feedback, "Instance(InvalidCollectionFeedback) in view 0 (site 0)"},
      {at, "Instance(Trap(CallDepth { pc: 9 })) in view 12 (site 3) derive total: past 64 derive call levels"},
      {unplaced, "Instance(Trap(Pending { pc: 2 })) in when subject"},
      {InstanceError(IK::ViewIdsExhausted, "the session exhausted its view ids"),
       "Instance(the session exhausted its view ids)"},
      {InstanceError(IK::Trap, "Pending { pc: 1 }"), "Instance(Trap(Pending { pc: 1 }))"},
      {InstanceError(IK::KeyKind, "KeyKind { region: 2 }"), "Instance(KeyKind { region: 2 })"},
  };
  for (const Case& c : cases) EXPECT_EQ(runner_error_text(RunnerError::instance(c.error)), c.text);
}

TEST(RunnerError, AVariantBuiltWithTheWrongFieldsIsABrokenInvariant) {
  EXPECT_THROW(RunnerError::make(K::Cycle, {"extra"}), base::InternalFault);
  EXPECT_THROW(RunnerError::make(K::Arity, {"go"}, {2}), base::InternalFault);
  EXPECT_THROW(RunnerError::make(K::Trap), base::InternalFault);
}

TEST(RunnerError, FailuresHandedOnToRequests) {
  EXPECT_EQ(clone_failure(RunnerError::make(K::Shape, {"feed", "a number was expected"})),
            (RequestFailure{"`feed` answered outside its shape: a number was expected", std::string(), 3}));
  EXPECT_EQ(clone_failure(RunnerError::make(K::QueueFull, {"save"})),
            (RequestFailure{"QueueFull { mutation: \"save\" }", std::string(), 5}));
  EXPECT_EQ(clone_failure(RunnerError::data("feed", SourceError{SourceError::Kind::BadArguments, "n", "", "", ""})),
            (RequestFailure{"n", std::string(), 5}));
  EXPECT_EQ(clone_failure(RunnerError::data("feed", SourceError{SourceError::Kind::Overrun, "big", "", "", ""})),
            (RequestFailure{"big", std::nullopt, 5}));
}

}  // namespace
}  // namespace runner
