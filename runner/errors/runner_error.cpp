#include "runner/errors/runner_error.h"

#include <array>

#include <fmt/format.h>

#include "base/fault.h"
#include "runner/errors/trap_texts.h"

namespace runner {
namespace {

using K = RunnerError::Kind;

// How a variant is written.
enum class Form : std::uint8_t {
  Unit,      // its name
  Tuple,     // Name(a, b)
  Struct,    // Name { field: value }
  Inner,     // the payload alone, which already shows under the variant's name
  Sentence,  // a fixed sentence with its texts in the placeholders
  Instance,  // the instance error's own framing
  Located,   // "{error} in {place}"
};

// What one field holds.
enum class Holds : std::uint8_t { Nothing, Text, Number, Payload };

struct Field {
  std::string_view name;  // empty in a tuple
  Holds holds = Holds::Nothing;
};

struct Row {
  K kind;
  std::string_view name;
  Form form;
  std::array<Field, 3> fields{};
  std::string_view sentence{};
};

constexpr Field kText{{}, Holds::Text};
constexpr Field kNumber{{}, Holds::Number};
constexpr Field kPayload{{}, Holds::Payload};
constexpr Field text(std::string_view name) { return {name, Holds::Text}; }
constexpr Field number(std::string_view name) { return {name, Holds::Number}; }
constexpr Field payload(std::string_view name) { return {name, Holds::Payload}; }

constexpr std::array<Row, RunnerError::kKinds> kRows{{
    {K::KernelSchemaMismatch, "KernelSchemaMismatch", Form::Struct, {number("plan"), number("kernel")}},
    {K::AppMismatch, "AppMismatch", Form::Inner, {kPayload}},
    {K::LaunchFixtures, "LaunchFixtures", Form::Sentence, {kText}, "invalid launch fetch fixtures: {}"},
    {K::LaunchPlatform, "LaunchPlatform", Form::Sentence, {kText}, "invalid launch platform: {}"},
    {K::LaunchSubstitutes, "LaunchSubstitutes", Form::Sentence, {kText}, "invalid launch substitutes: {}"},
    {K::ModuleSettings, "ModuleSettings", Form::Sentence, {kText, kText}, "invalid module settings for {}: {}"},
    {K::Plan, "Plan", Form::Tuple, {kPayload}},
    {K::NotOneRoot, "NotOneRoot", Form::Tuple, {kNumber}},
    {K::Trap, "Trap", Form::Tuple, {kPayload}},
    {K::Instance, "Instance", Form::Instance, {kPayload}},
    {K::Kernel, "Kernel", Form::Tuple, {kPayload}},
    {K::Data, "Data", Form::Struct, {text("resource"), payload("error")}},
    {K::Shape, "Shape", Form::Struct, {text("resource"), text("why")}},
    {K::HoldSource, "HoldSource", Form::Sentence, {kText, kText},
     "hold source {}: {} must answer at once, since nothing can stand in for it while it is pending"},
    {K::CanvasDraw, "CanvasDraw", Form::Tuple, {kText, kText}},
    {K::UnknownView, "UnknownView", Form::Tuple, {kNumber}},
    {K::InvalidEvent, "InvalidEvent", Form::Struct, {text("event")}},
    {K::InvalidValue, "InvalidValue", Form::Struct, {text("event"), text("reason")}},
    {K::NoHandler, "NoHandler", Form::Struct, {number("view"), text("event")}},
    {K::Arity, "Arity", Form::Struct, {text("action"), number("expected"), number("actual")}},
    {K::Cycle, "Cycle", Form::Unit},
    {K::Poisoned, "Poisoned", Form::Unit},
    {K::NonFiniteClock, "NonFiniteClock", Form::Unit},
    {K::InvalidViewport, "InvalidViewport", Form::Unit},
    {K::InvalidTime, "InvalidTime", Form::Unit},
    {K::InvalidPlace, "InvalidPlace", Form::Unit},
    {K::Router, "Router", Form::Tuple, {kText}},
    {K::ClockOutOfRange, "ClockOutOfRange", Form::Unit},
    {K::ClockDidNotAdvance, "ClockDidNotAdvance", Form::Struct, {text("timer")}},
    {K::TimerFireLimit, "TimerFireLimit", Form::Struct, {number("limit")}},
    {K::QueueFull, "QueueFull", Form::Struct, {text("mutation")}},
    {K::TaskKey, "TaskKey", Form::Struct, {text("task")}},
    {K::TaskInterval, "TaskInterval", Form::Struct, {text("task")}},
    {K::ResourceKey, "ResourceKey", Form::Struct, {text("resource")}},
    {K::RootRegion, "RootRegion", Form::Unit},
    {K::HandlerArguments, "HandlerArguments", Form::Struct, {text("action"), payload("error")}},
    {K::SlotType, "SlotType", Form::Struct, {text("slot")}},
    {K::DeriveType, "DeriveType", Form::Struct, {text("derive")}},
    {K::ArgumentType, "ArgumentType", Form::Struct, {text("action"), text("param")}},
    {K::NonFiniteValue, "NonFiniteValue", Form::Struct, {text("name")}},
    {K::StringTooLong, "StringTooLong", Form::Struct, {text("name")}},
    {K::Located, "Located", Form::Located, {kPayload, kText}},
    {K::EvaluationFailed, "EvaluationFailed", Form::Struct, {text("message"), number("kind"), number("payload")}},
    {K::DuplicateKey, "DuplicateKey", Form::Struct, {text("resource"), text("key")}},
}};

constexpr bool rows_in_order() {
  for (std::size_t i = 0; i < kRows.size(); ++i)
    if (static_cast<std::size_t>(kRows[i].kind) != i) return false;
  return true;
}
static_assert(rows_in_order());

const Row& row_of(K kind) { return kRows.at(static_cast<std::size_t>(kind)); }

struct Counts {
  std::size_t texts = 0, numbers = 0, payloads = 0;
};
Counts counts_of(const Row& row) {
  Counts c;
  for (const Field& f : row.fields) {
    if (f.holds == Holds::Text) ++c.texts;
    if (f.holds == Holds::Number) ++c.numbers;
    if (f.holds == Holds::Payload) ++c.payloads;
  }
  return c;
}

void write_payload(base::DebugWriter& w, const RunnerError::Payload& payload) {
  std::visit(
      [&](const auto& p) {
        using T = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          base::internal_fault("runner error without its payload");
        } else if constexpr (std::is_same_v<T, VmFault>) {
          write_vm_fault(w, p);
        } else if constexpr (std::is_same_v<T, InstanceError>) {
          w.raw(instance_error_text(p));
        } else if constexpr (std::is_same_v<T, std::shared_ptr<const RunnerError>>) {
          write_debug(w, *p);
        } else {
          write_debug(w, p);
        }
      },
      payload);
}

}  // namespace

RunnerError::RunnerError(Kind kind, std::vector<std::string> texts, std::vector<std::uint64_t> numbers,
                         Payload payload)
    : kind_(kind), texts_(std::move(texts)), numbers_(std::move(numbers)), payload_(std::move(payload)) {
  const Counts want = counts_of(row_of(kind));
  const bool has_payload = !std::holds_alternative<std::monostate>(payload_);
  base::check(texts_.size() == want.texts && numbers_.size() == want.numbers &&
                  has_payload == (want.payloads != 0),
              fmt::format("runner error {} built with the wrong fields", name(kind)));
}

RunnerError RunnerError::make(Kind kind, std::vector<std::string> texts, std::vector<std::uint64_t> numbers) {
  return RunnerError(kind, std::move(texts), std::move(numbers), std::monostate{});
}

RunnerError RunnerError::app_mismatch(AppMismatch mismatch) {
  return RunnerError(Kind::AppMismatch, {}, {}, std::move(mismatch));
}
RunnerError RunnerError::plan(plan::PlanLoadError error) { return RunnerError(Kind::Plan, {}, {}, std::move(error)); }
RunnerError RunnerError::trap(const VmFault& fault) { return RunnerError(Kind::Trap, {}, {}, fault); }
RunnerError RunnerError::instance(InstanceError error) {
  return RunnerError(Kind::Instance, {}, {}, std::move(error));
}
RunnerError RunnerError::kernel(KernelError error) { return RunnerError(Kind::Kernel, {}, {}, std::move(error)); }
RunnerError RunnerError::data(std::string resource, SourceError error) {
  return RunnerError(Kind::Data, {std::move(resource)}, {}, std::move(error));
}
RunnerError RunnerError::handler_arguments(std::string action, RunnerError error) {
  return RunnerError(Kind::HandlerArguments, {std::move(action)}, {},
                     std::make_shared<const RunnerError>(std::move(error)));
}
RunnerError RunnerError::located(RunnerError error, std::string place) {
  return RunnerError(Kind::Located, {std::move(place)}, {}, std::make_shared<const RunnerError>(std::move(error)));
}

std::string_view RunnerError::name(Kind kind) { return row_of(kind).name; }

const RunnerError* RunnerError::nested() const {
  if (auto* p = std::get_if<std::shared_ptr<const RunnerError>>(&payload_)) return p->get();
  return nullptr;
}

std::string instance_error_text(const InstanceError& e) {
  using IK = InstanceError::Kind;
  std::string out;
  switch (e.kind) {
    case IK::Collection:
      out = "Instance(Collection(";
      base::append_debug_quoted(out, e.text);
      out += "))";
      write_place_suffix(out, e.location);
      return out;
    case IK::InvalidCollectionFeedback:
      out = "Instance(InvalidCollectionFeedback)";
      write_place_suffix(out, e.location);
      return out;
    case IK::TrapAt:
      if (e.fault) {
        out = "Instance(Trap(" + vm_fault_text(*e.fault) + ")) in ";
        write_place_prefix(out, e.location, e.what);
        if (auto limit = limit_sentence(e.fault->kind)) out += *limit;
        return out;
      }
      break;
    case IK::Trap:
      return "Instance(Trap(" + e.text + "))";
    default:
      break;
  }
  return "Instance(" + e.text + ")";
}

void write_debug(base::DebugWriter& w, const RunnerError& e) {
  const Row& row = row_of(e.kind());
  std::size_t next_text = 0, next_number = 0;
  auto value = [&](const Field& f) {
    switch (f.holds) {
      case Holds::Text: w.text(e.texts().at(next_text++)); break;
      case Holds::Number: w.u64(e.numbers().at(next_number++)); break;
      case Holds::Payload: write_payload(w, e.payload()); break;
      case Holds::Nothing: break;
    }
  };
  switch (row.form) {
    case Form::Unit: w.unit_variant(row.name); return;
    case Form::Tuple:
      w.begin_tuple(row.name);
      for (const Field& f : row.fields) value(f);
      w.end_tuple();
      return;
    case Form::Struct:
      w.begin_struct(row.name);
      for (const Field& f : row.fields) {
        if (f.holds == Holds::Nothing) continue;
        w.field(f.name);
        value(f);
      }
      w.end_struct();
      return;
    case Form::Sentence: {
      std::string out;
      std::string_view rest = row.sentence;
      for (const std::string& t : e.texts()) {
        const std::size_t at = rest.find("{}");
        out += rest.substr(0, at);
        out += t;
        rest.remove_prefix(at + 2);
      }
      out += rest;
      w.raw(out);
      return;
    }
    case Form::Inner: write_payload(w, e.payload()); return;
    case Form::Instance: w.raw(instance_error_text(std::get<InstanceError>(e.payload()))); return;
    case Form::Located:
      w.raw(runner_error_text(*e.nested(), w.pretty()) + " in " + e.texts().at(0));
      return;
  }
}

std::string runner_error_text(const RunnerError& e, bool pretty) {
  std::string out;
  base::DebugWriter w(out, pretty);
  write_debug(w, e);
  return out;
}

RequestFailure clone_failure(const RunnerError& e) {
  if (e.kind() == RunnerError::Kind::Shape) return shape_failure(e.texts().at(0), e.texts().at(1));
  if (e.kind() == RunnerError::Kind::Data) {
    const SourceError& source = std::get<SourceError>(e.payload());
    switch (source.kind) {
      case SourceError::Kind::Failed: return RequestFailure{source.failure, std::nullopt, 5};
      case SourceError::Kind::Overrun: return RequestFailure{source.text, std::nullopt, 5};
      case SourceError::Kind::DeferredAtBake: return RequestFailure{source.message, std::string(), 5};
      default: return RequestFailure{source.text, std::string(), 5};
    }
  }
  return error_failure(runner_error_text(e));
}

}  // namespace runner
