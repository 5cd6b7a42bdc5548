#pragma once
// The built-in library as the virtual machine reaches it: the object the
// runner installs as the environment's `library` hook.

#include "runner/vm/hooks.h"

namespace runner {

const BuiltinLibrary& builtin_library();

}  // namespace runner
