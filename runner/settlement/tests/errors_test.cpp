#include "runner/settlement/errors.h"

#include <gtest/gtest.h>

namespace runner {
namespace {

TEST(SettleErrors, EvaluationFailedMessagesByKind) {
  struct Case {
    std::uint8_t kind;
    const char* message;
  };
  const Case cases[] = {
      {13, "derive total: past the 64 MiB a string may hold"},
      {15, "derive total: past the 16,777,216 nodes or 64 MiB a value may hold"},
      {16, "derive total: past 64 levels"},
      {17, "derive total: past the 65,536 list steps one evaluation may take"},
      {18, "derive total: past the 65,536 derive calls one evaluation may take"},
      {19, "derive total: past 64 derive call levels"},
      {2, "derive total"},
      {3, "derive total"},  // a refused parameter with nothing recorded
  };
  for (const auto& c : cases) {
    std::optional<RouteParameterRefusal> none;
    RunnerError e = evaluation_failed("derive total", EvaluationFault{c.kind, 7}, none);
    EXPECT_EQ(e.kind(), RunnerError::Kind::EvaluationFailed);
    EXPECT_EQ(evaluation_message(e), c.message) << int(c.kind);
    EXPECT_EQ(evaluation_fault_of(e), (EvaluationFault{c.kind, 7}));
  }
}

TEST(SettleErrors, ARouteRefusalIsDetailOnlyForItsOwnPayloadAndIsTakenEitherWay) {
  std::optional<RouteParameterRefusal> refusal = RouteParameterRefusal{"item", "id", 41};
  RunnerError mine = evaluation_failed("resource feed argument 2", EvaluationFault{3, 41}, refusal);
  EXPECT_EQ(evaluation_message(mine), "resource feed argument 2: route item parameter id cannot be empty, `.` or `..`");
  EXPECT_FALSE(refusal);

  refusal = RouteParameterRefusal{"item", "id", 41};
  RunnerError other = evaluation_failed("resource feed gate", EvaluationFault{3, 40}, refusal);
  EXPECT_EQ(evaluation_message(other), "resource feed gate");
  EXPECT_FALSE(refusal);

  refusal = RouteParameterRefusal{"item", "id", 41};
  RunnerError limit = evaluation_failed("derive d", EvaluationFault{16, 41}, refusal);
  EXPECT_EQ(evaluation_message(limit), "derive d: past 64 levels");
  EXPECT_FALSE(refusal);
}

TEST(SettleErrors, OtherErrorsCarryNoEvaluation) {
  const RunnerError cycle = RunnerError::make(RunnerError::Kind::Cycle);
  EXPECT_EQ(evaluation_fault_of(cycle), std::nullopt);
  EXPECT_EQ(evaluation_message(cycle), "");
}

// A settlement's failures are the runtime's own errors, written in its debug
// form wherever they are told.
TEST(SettleErrors, DebugForms) {
  std::optional<RouteParameterRefusal> none;
  struct Case {
    RunnerError error;
    const char* text;
  };
  const Case cases[] = {
      {RunnerError::make(RunnerError::Kind::Cycle), "Cycle"},
      {RunnerError::make(RunnerError::Kind::Shape, {"feed", "Feed.items: expected List"}),
       R"(Shape { resource: "feed", why: "Feed.items: expected List" })"},
      {RunnerError::make(RunnerError::Kind::DeriveType, {"total"}), R"(DeriveType { derive: "total" })"},
      {RunnerError::make(RunnerError::Kind::NonFiniteValue, {"total"}), R"(NonFiniteValue { name: "total" })"},
      {evaluation_failed("derive d", EvaluationFault{16, 5}, none),
       R"(EvaluationFailed { message: "derive d: past 64 levels", kind: 16, payload: 5 })"},
      {source_failure_error("feed", 2, "its placeholder answers later; a placeholder answers now"),
       R"(Data { resource: "feed", error: Failed(SourceFailure { resource: "feed", kind: 2, )"
       R"(message: "its placeholder answers later; a placeholder answers now" }) })"},
  };
  for (const auto& c : cases) EXPECT_EQ(runner_error_text(c.error), c.text);
}

// Handed on to a request, a source's failure keeps its own text rather than
// being wrapped in the runtime error's.
TEST(SettleErrors, ASourceFailureHandedOnKeepsItsOwnText) {
  const RequestFailure f = clone_failure(source_failure_error("feed", 5, "the service is down"));
  EXPECT_EQ(f.message, R"(SourceFailure { resource: "feed", kind: 5, message: "the service is down" })");
  EXPECT_EQ(f.kind, 5);
}

}  // namespace
}  // namespace runner
