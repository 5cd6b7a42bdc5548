// Values and their byte form, and the code checks: encoding and decoding a
// snapshot-like value (records of numbers and short texts, many repeats),
// copying and comparing it, and checking 41 KB of code.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "plan/code.h"
#include "plan/testing/assembler.h"
#include "plan/value_bytes.h"

namespace {

using plan::Value;

// 2,000 rows of a record with a number, a repeated short text, a unique
// longer text, a flag and a small list: about 170 KB in the byte form.
const Value& snapshot() {
  static const Value v = [] {
    std::vector<Value> rows;
    const char* states[] = {"scheduled-meeting", "recording-now", "transcribed-ok"};
    for (int i = 0; i < 2000; ++i) {
      rows.push_back(plan::record_value({
          Value::number(i * 1.5),
          plan::text_value(states[i % 3]),
          plan::text_value("meeting notes title number " + std::to_string(i)),
          Value::boolean(i % 2 == 0),
          plan::list_value({Value::number(1), Value::number(2), plan::text_value("tag")}),
      }));
    }
    return plan::list_value(std::move(rows));
  }();
  return v;
}

const std::vector<std::uint8_t>& snapshot_bytes() {
  static const std::vector<std::uint8_t> bytes = [] {
    std::vector<std::uint8_t> out;
    plan::encode_value(snapshot(), out);
    return out;
  }();
  return bytes;
}

void BM_EncodeValue(benchmark::State& state) {
  std::vector<std::uint8_t> out;
  for (auto _ : state) {
    out.clear();
    plan::encode_value(snapshot(), out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * snapshot_bytes().size()));
}
BENCHMARK(BM_EncodeValue);

void BM_DecodeValue(benchmark::State& state) {
  for (auto _ : state) {
    plan::ByteCursor cur(snapshot_bytes());
    auto v = plan::decode_value(cur);
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * snapshot_bytes().size()));
}
BENCHMARK(BM_DecodeValue);

void BM_ValuesEqual(benchmark::State& state) {
  plan::ByteCursor cur(snapshot_bytes());
  const Value other = *plan::decode_value(cur);
  for (auto _ : state)
    benchmark::DoNotOptimize(plan::values_equal(snapshot(), other));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * snapshot_bytes().size()));
}
BENCHMARK(BM_ValuesEqual);

void BM_CopyAndDropValue(benchmark::State& state) {
  for (auto _ : state) {
    Value copy = snapshot();
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_CopyAndDropValue);

// About 41 KB of typical code: loads, arithmetic, calls, jumps and Map regions.
const std::vector<std::uint8_t>& code() {
  static const std::vector<std::uint8_t> bytes = [] {
    plan::testing::Assembler a;
    while (a.size() < 41'000) {
      plan::testing::Label skip = a.label();
      plan::testing::Label end = a.label();
      a.op(plan::Opcode::LoadSlot, 3)
          .op(plan::Opcode::JumpIfFalse, skip)
          .op(plan::Opcode::LoadDerive, 2)
          .op(plan::Opcode::Map, end)
          .op(plan::Opcode::LoadItem, 0)
          .number(2.5)
          .op(plan::Opcode::Mul)
          .op(plan::Opcode::Str, 7)
          .op(plan::Opcode::Call, 4)
          .op(plan::Opcode::Concat)
          .bind(end)
          .op(plan::Opcode::Pop)
          .bind(skip)
          .op(plan::Opcode::Send, 1, 9, 2);
    }
    a.op(plan::Opcode::Return);
    return a.finish();
  }();
  return bytes;
}

void BM_ValidateCodeSlice(benchmark::State& state) {
  plan::CodeLimits limits;
  limits.strings = 100;
  limits.rows = {10, 10, 10, 10, 10, 10};
  for (auto _ : state) {
    auto r = plan::validate_code_slice(code(), limits);
    if (!r) state.SkipWithError("code refused");
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * code().size()));
}
BENCHMARK(BM_ValidateCodeSlice);

}  // namespace
