#!/usr/bin/env bash
# Runs an end-to-end suite with Node (the arguments: its test files). Where
# Node or the packages are missing the run is skipped (exit 77, which ctest
# reports as skipped), except where end-to-end runs are required (CI=true, or
# ORV_REQUIRE_E2E set to anything but "", "0" or "false"): there it fails.
set -u
cd "$(dirname "$0")"
required=0
[[ "${CI:-}" == "true" ]] && required=1
case "${ORV_REQUIRE_E2E:-}" in
  "" | 0 | false) ;;
  *) required=1 ;;
esac
node=${NODE:-node}
missing=""
if ! command -v "$node" >/dev/null 2>&1; then
  missing="node is missing"
elif [[ ! -d node_modules/@modelcontextprotocol/sdk ]]; then
  missing="the test packages are missing (scripts/setup installs them)"
fi
if [[ -n $missing ]]; then
  if ((required)); then
    echo "e2e: $missing, and end-to-end runs are required here" >&2
    exit 1
  fi
  echo "e2e: skipped: $missing"
  exit 77
fi
exec "$node" --test "$@"
