// The general interpreter beside Lua 5.4 on the same loop, value sameness,
// lazy list lookup and JSON text.
#include <benchmark/benchmark.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <lua.hpp>

#include <charconv>
#include <random>

#include "plan/testing/assembler.h"
#include "plan/testing/builder.h"
#include "runner/vm/fast_code.h"
#include "runner/vm/program_of.h"
#include "runner/vm/sameness.h"
#include "runner/vm/interpreter.h"
#include "runner/vm/json_text.h"
#include "runner/vm/lazy_list.h"

namespace {

using plan::Value;
using namespace runner;

constexpr int kPasses = 65'536;

Value numbers(int n) {
  std::vector<Value> v;
  v.reserve(n);
  for (int i = 0; i < n; ++i)
    v.push_back(Value::number(i));
  return plan::list_value(std::move(v));
}

// map(x => x * 2 + 1) over 65,536 numbers.
void BM_GeneralInterpreterMapLoop(benchmark::State& state) {
  std::vector<std::uint8_t> code = plan::testing::assemble(R"(
      LoadParam 0
      Map @end
      LoadLocal 0
      Number 2
      Mul
      Number 1
      Add
    end:
      Return
  )");
  VmPlan vm;
  vm.code = code;
  StringConstantCache strings;
  std::vector<Value> params{numbers(kPasses)};
  VmEnv env;
  env.plan = &vm;
  env.strings = &strings;
  env.params = params;
  for (auto _ : state) {
    EvalShared shared;
    auto v = evaluate_span(env, CodeSpan{0, static_cast<std::uint32_t>(code.size())}, shared);
    if (!v || v->elements().size() != kPasses) state.SkipWithError("loop failed");
    benchmark::DoNotOptimize(v);
  }
  state.SetItemsProcessed(state.iterations() * kPasses);
}
BENCHMARK(BM_GeneralInterpreterMapLoop)->Unit(benchmark::kMillisecond);

void BM_Lua54MapLoop(benchmark::State& state) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  luaL_dostring(L, R"(
    src = {}
    for i = 1, 65536 do src[i] = i - 1 end
    function run()
      local out = {}
      for i = 1, #src do out[i] = src[i] * 2 + 1 end
      return out
    end
  )");
  for (auto _ : state) {
    lua_getglobal(L, "run");
    lua_call(L, 0, 1);
    lua_pop(L, 1);
  }
  state.SetItemsProcessed(state.iterations() * kPasses);
  lua_close(L);
}
BENCHMARK(BM_Lua54MapLoop)->Unit(benchmark::kMillisecond);

// The anchor loop with a remainder: map((x, i) => (x * 7 + i + 3) % 1000),
// nine instructions per pass, 65,536 passes. Both sides report the sum of
// the mapped list as their checksum, which must match.
constexpr const char* kRemainderBody = R"(
      LoadParam 0
      Map @end
      LoadLocal 0
      Number 7
      Mul
      LoadLocal 1
      Add
      Number 3
      Add
      Number 1000
      Rem
    end:
      Return
  )";
constexpr double kRemainderChecksum = 32'689'648;

double list_sum(const Value& v) {
  double sum = 0;
  for (const Value& e : v.elements())
    sum += e.as_number();
  return sum;
}

void BM_GeneralInterpreterRemainderLoop(benchmark::State& state) {
  std::vector<std::uint8_t> code = plan::testing::assemble(kRemainderBody);
  VmPlan vm;
  vm.code = code;
  StringConstantCache strings;
  std::vector<Value> params{numbers(kPasses)};
  VmEnv env;
  env.plan = &vm;
  env.strings = &strings;
  env.params = params;
  std::optional<Value> last;
  for (auto _ : state) {
    EvalShared shared;
    auto v = evaluate_span(env, CodeSpan{0, static_cast<std::uint32_t>(code.size())}, shared);
    if (!v || v->elements().size() != kPasses) {
      state.SkipWithError("loop failed");
      break;
    }
    benchmark::DoNotOptimize(v);
    last = std::move(*v);
  }
  const double checksum = last ? list_sum(*last) : 0;
  if (checksum != kRemainderChecksum) state.SkipWithError("checksum differs");
  state.counters["checksum"] = checksum;
  state.SetItemsProcessed(state.iterations() * kPasses);
}
BENCHMARK(BM_GeneralInterpreterRemainderLoop)->Unit(benchmark::kMillisecond);

// The same loop in a plan, with the plan-wide decoded code an instance
// gives its evaluations.
void BM_GeneralInterpreterRemainderLoopPlanTable(benchmark::State& state) {
  plan::testing::PlanBuilder b("bench");
  const plan::CodeRange body = b.code(plan::testing::assemble(kRemainderBody));
  b.node(plan::NodeKind::View, std::nullopt,
         {plan::BindingRow{.kind = 0, .property = 0, .expr = body}});
  const plan::Plan built = b.build();
  const DecodedCode decoded = predecode_code_blob(built);
  VmPlan vm = vm_plan_of(built);
  StringConstantCache strings;
  strings.reset(vm.strings.size());
  std::vector<Value> params{numbers(kPasses)};
  VmEnv env;
  env.plan = &vm;
  env.strings = &strings;
  env.params = params;
  env.decoded = &decoded;
  std::optional<Value> last;
  for (auto _ : state) {
    EvalShared shared;
    auto v = evaluate_span(env, CodeSpan{body.start, body.length}, shared);
    if (!v || v->elements().size() != kPasses) {
      state.SkipWithError("loop failed");
      break;
    }
    benchmark::DoNotOptimize(v);
    last = std::move(*v);
  }
  const double checksum = last ? list_sum(*last) : 0;
  if (checksum != kRemainderChecksum) state.SkipWithError("checksum differs");
  state.counters["checksum"] = checksum;
  state.SetItemsProcessed(state.iterations() * kPasses);
}
BENCHMARK(BM_GeneralInterpreterRemainderLoopPlanTable)->Unit(benchmark::kMillisecond);

void BM_Lua54RemainderLoop(benchmark::State& state) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  luaL_dostring(L, R"(
    src = {}
    for i = 1, 65536 do src[i] = i - 1 end
    function run()
      local out = {}
      for i = 1, #src do out[i] = (src[i] * 7 + (i - 1) + 3) % 1000 end
      return out
    end
    function checksum(out)
      local sum = 0
      for i = 1, #out do sum = sum + out[i] end
      return sum
    end
  )");
  for (auto _ : state) {
    lua_getglobal(L, "run");
    lua_call(L, 0, 1);
    lua_pop(L, 1);
  }
  lua_getglobal(L, "checksum");
  lua_getglobal(L, "run");
  lua_call(L, 0, 1);
  lua_call(L, 1, 1);
  const double checksum = lua_tonumber(L, -1);
  lua_pop(L, 1);
  if (checksum != kRemainderChecksum) state.SkipWithError("checksum differs");
  state.counters["checksum"] = checksum;
  state.SetItemsProcessed(state.iterations() * kPasses);
  lua_close(L);
}
BENCHMARK(BM_Lua54RemainderLoop)->Unit(benchmark::kMillisecond);

void BM_SameValueIdenticalList(benchmark::State& state) {
  Value a = numbers(static_cast<int>(state.range(0)));
  Value b = a;
  for (auto _ : state)
    benchmark::DoNotOptimize(same_value(a, b));
}
BENCHMARK(BM_SameValueIdenticalList)->Arg(1'000)->Arg(1'000'000);

void BM_SameValueEqualCopies(benchmark::State& state) {
  Value a = numbers(static_cast<int>(state.range(0)));
  Value b = numbers(static_cast<int>(state.range(0)));
  for (auto _ : state)
    benchmark::DoNotOptimize(same_value(a, b));
}
BENCHMARK(BM_SameValueEqualCopies)->Arg(1'000)->Arg(1'000'000);

void BM_LazyListAt(benchmark::State& state) {
  std::vector<Value> v;
  for (int i = 0; i < 1'000'000; ++i)
    v.push_back(Value::number(i));
  LazyList list = LazyList::from_values(std::move(v));
  std::mt19937 rng(1);
  std::uniform_int_distribution<int> pick(0, 999'999);
  for (auto _ : state) {
    benchmark::DoNotOptimize(lazy_at(list, pick(rng)));
  }
}
BENCHMARK(BM_LazyListAt);

// The same lookups in index order (the tree's nodes stay in cache).
void BM_LazyListAtSequential(benchmark::State& state) {
  std::vector<Value> v;
  for (int i = 0; i < 1'000'000; ++i)
    v.push_back(Value::number(i));
  LazyList list = LazyList::from_values(std::move(v));
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(lazy_at(list, i));
    i = i == 999'999 ? 0 : i + 1;
  }
}
BENCHMARK(BM_LazyListAtSequential);

std::string sample_text() {
  std::string s;
  for (int i = 0; i < 200; ++i)
    s += "plain words, a \"quote\", a tab\t and caf\xC3\xA9 ";
  return s;
}

void BM_PushJsonString(benchmark::State& state) {
  std::string text = sample_text();
  std::string out;
  for (auto _ : state) {
    out.clear();
    push_json_string(text, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_PushJsonString);

void BM_RapidJsonString(benchmark::State& state) {
  std::string text = sample_text();
  for (auto _ : state) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
    benchmark::DoNotOptimize(buffer.GetString());
  }
  state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_RapidJsonString);

std::vector<double> sample_numbers() {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> d(-1e6, 1e6);
  std::vector<double> v(1024);
  for (double& x : v)
    x = d(rng);
  return v;
}

void BM_JsonNumberText(benchmark::State& state) {
  auto v = sample_numbers();
  std::string out;
  for (auto _ : state) {
    out.clear();
    for (double x : v)
      push_json_number(out, x);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * v.size());
}
BENCHMARK(BM_JsonNumberText);

void BM_ToCharsShortest(benchmark::State& state) {
  auto v = sample_numbers();
  char buf[64];
  for (auto _ : state) {
    for (double x : v) {
      auto r = std::to_chars(buf, buf + sizeof buf, x);
      benchmark::DoNotOptimize(r.ptr);
    }
  }
  state.SetItemsProcessed(state.iterations() * v.size());
}
BENCHMARK(BM_ToCharsShortest);

}  // namespace
