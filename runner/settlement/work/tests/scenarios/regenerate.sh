#!/bin/sh
# Rewrites every scenario's golden log from the harness's present output.
# usage: regenerate.sh PATH/TO/runner_scenario
set -eu
tool=${1:?usage: regenerate.sh PATH/TO/runner_scenario}
cd "$(dirname "$0")"
for s in *.scn; do
  "$tool" "$s" >"${s%.scn}.log" || true
done
