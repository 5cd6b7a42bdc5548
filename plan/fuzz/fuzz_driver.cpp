// The read_plan fuzz target's driver: mutates the sample plan's image.
//
//   plan_read_fuzz [seconds] [seed]

#include "base/fuzz/mutation_driver.h"
#include "plan/testing/sample_plans.h"

int main(int argc, char** argv) {
  return base::fuzz::run_mutation_driver(argc, argv, {plan::testing::sample_plan().image()});
}
