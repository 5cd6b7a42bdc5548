#pragma once
// A readable text of a decoded batch, one line per field that differs from
// its default and one line per operation: for debugging (batch-dump).

#include <string>

#include "front/core/batch.h"

namespace front::core {

std::string batch_text(const Batch& batch);
std::string op_text(const BatchOp& op);

}  // namespace front::core
