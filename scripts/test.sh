#!/usr/bin/env bash
# Installs what is missing, builds everything (benchmarks included) and runs every test headless.
# This is the build CI runs: a compiler warning in the project's own code fails it
# (-DVORNALIS_WARNINGS_AS_ERRORS=OFF among the arguments keeps warnings as warnings).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh -DVORNALIS_WARNINGS_AS_ERRORS=ON "$@"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build --output-on-failure --parallel "$(nproc)" --timeout 600
