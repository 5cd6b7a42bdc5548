#pragma once
// Independent copies of style values: owned lists and texts are duplicated,
// shared payloads (calculation handles, shared names, shared records) take
// one more reference. The value types copy this way by construction; these
// names are the seams other subsystems call.

#include "kernel/style/calc.h"
#include "kernel/style/computed.h"
#include "kernel/style/resolve.h"

namespace kernel::style {

inline CalcNode clone_style_expr(const CalcNode& node) {
  return node;
}
inline ResolveEnv clone_resolve_env(const ResolveEnv& env) {
  return env;
}
inline StyleBlock clone_extended_style(const StyleBlock& block) {
  return block;
}

}  // namespace kernel::style
