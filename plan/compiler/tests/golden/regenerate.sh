#!/bin/sh
# Rewrites each golden listing from its source with the plan-compile tool:
#   plan/compiler/tests/golden/regenerate.sh [build directory]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../../../build/debug}
for source in "$here"/*.orvplan; do
  "$build/plan/compiler/plan-compile" --describe "$source" > "${source%.orvplan}.txt"
done
