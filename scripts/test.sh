#!/usr/bin/env bash
# Installs what is missing, builds everything (benchmarks included), runs every test headless and
# checks that every C++ file is laid out as .clang-format says (scripts/check-format.sh).
# This is the build CI runs: a compiler warning in the project's own code fails it
# (-DVORNALIS_WARNINGS_AS_ERRORS=OFF among the arguments keeps warnings as warnings).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh -DVORNALIS_WARNINGS_AS_ERRORS=ON "$@"
export QT_QPA_PLATFORM=offscreen
status=0
ctest --test-dir build --output-on-failure --parallel "$(nproc)" --timeout 600 || status=$?
# After the tests, so that a file out of format still lets them run; either fails the command.
bash scripts/check-format.sh || status=1
exit "$status"
