// Checkpoint and rollback of a runner holding many resource rows and tickets
// where 10 rows and 10 tickets change: the cost follows what changed, so the
// two sizes should give about the same time.
#include <benchmark/benchmark.h>

#include "runner/record/runner.h"

namespace {

std::unique_ptr<runner::Runner> make(std::size_t rows, std::size_t tickets) {
  runner::RunnerSetup setup;
  setup.resource_rows.resize(rows);
  auto r = std::move(*runner::make_runner(std::move(setup)));
  for (std::size_t i = 0; i < tickets; ++i) {
    runner::InFlightRequest q;
    q.ticket = r->turn.take_ticket();
    q.target = runner::RequestTarget::resource(i % rows);
    q.label = "fetch";
    r->requests.in_flight.push_in_flight(std::move(q));
  }
  return r;
}

void BM_CheckpointRollback(benchmark::State& state) {
  auto rows = static_cast<std::size_t>(state.range(0));
  auto tickets = static_cast<std::size_t>(state.range(1));
  auto r = make(rows, tickets);
  for (auto _ : state) {
    auto c = runner::open_runner_checkpoint(*r);
    for (std::size_t i = 0; i < 10; ++i) {
      r->resources.rows.row_for_change(i * 97 % rows).request_generation += 1;
      r->requests.in_flight.in_flight_slot(1 + i * 31 % tickets)->label = "changed";
    }
    runner::roll_back_runner_checkpoint(*r, c);
  }
  state.SetLabel(std::to_string(rows) + " rows, " + std::to_string(tickets) + " tickets");
}
BENCHMARK(BM_CheckpointRollback)->Args({10000, 1000})->Args({100000, 10000});

}  // namespace

BENCHMARK_MAIN();
