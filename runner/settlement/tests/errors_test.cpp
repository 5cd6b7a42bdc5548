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
    SettleError e = evaluation_failed("derive total", EvaluationFault{c.kind, 7}, none);
    EXPECT_EQ(e.kind, SettleError::Kind::EvaluationFailed);
    EXPECT_EQ(e.message, c.message) << int(c.kind);
    EXPECT_EQ(e.evaluation, (EvaluationFault{c.kind, 7}));
  }
}

TEST(SettleErrors, ARouteRefusalIsDetailOnlyForItsOwnPayloadAndIsTakenEitherWay) {
  std::optional<RouteParameterRefusal> refusal = RouteParameterRefusal{"item", "id", 41};
  SettleError mine = evaluation_failed("resource feed argument 2", EvaluationFault{3, 41}, refusal);
  EXPECT_EQ(mine.message, "resource feed argument 2: route item parameter id cannot be empty, `.` or `..`");
  EXPECT_FALSE(refusal);

  refusal = RouteParameterRefusal{"item", "id", 41};
  SettleError other = evaluation_failed("resource feed gate", EvaluationFault{3, 40}, refusal);
  EXPECT_EQ(other.message, "resource feed gate");
  EXPECT_FALSE(refusal);

  refusal = RouteParameterRefusal{"item", "id", 41};
  SettleError limit = evaluation_failed("derive d", EvaluationFault{16, 41}, refusal);
  EXPECT_EQ(limit.message, "derive d: past 64 levels");
  EXPECT_FALSE(refusal);
}

TEST(SettleErrors, DebugForms) {
  SettleError shape;
  shape.kind = SettleError::Kind::Shape;
  shape.name = "feed";
  shape.message = "Feed.items: expected List";
  EXPECT_EQ(settle_error_text(shape), R"(Shape(resource: "feed", why: "Feed.items: expected List"))");
  EXPECT_EQ(settle_error_text(SettleError{}), "Cycle");
  SettleError derive;
  derive.kind = SettleError::Kind::DeriveType;
  derive.name = "total";
  EXPECT_EQ(settle_error_text(derive), R"(DeriveType(derive: "total"))");
  std::optional<RouteParameterRefusal> none;
  EXPECT_EQ(settle_error_text(evaluation_failed("derive d", EvaluationFault{16, 5}, none)),
            R"(EvaluationFailed(message: "derive d: past 64 levels", kind: 16, payload: 5))");
  SettleError source;
  source.kind = SettleError::Kind::Placeholder;
  source.name = "feed";
  source.failure_kind = 2;
  source.message = "its placeholder answers later; a placeholder answers now";
  EXPECT_EQ(settle_error_text(source),
            R"(Resource(resource: "feed", kind: 2, message: "its placeholder answers later; a placeholder answers now"))");
}

}  // namespace
}  // namespace runner
