#!/usr/bin/env bash
# Fails, naming each file, when a C++ source of the project is not laid out as .clang-format says.
# The test command runs it, so that a file is formatted before it lands (`clang-format -i <file>`).
# The fixtures under tests/data are inputs of tests, whose lines the tests count: they keep their shape.
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v clang-format >/dev/null 2>&1; then
  echo "clang-format is missing: bash scripts/setup.sh installs it." >&2
  exit 1
fi

report=$(mktemp)
trap 'rm -f "$report"' EXIT
status=0
find src tests bench cmake -path tests/data -prune -o -type f \( -name '*.h' -o -name '*.cpp' \) -print0 \
  | xargs -0 -r -n 16 -P "$(nproc)" clang-format --dry-run --Werror 2>"$report" || status=$?

if [ "$status" -ne 0 ]; then
  echo "Out of format (clang-format -i <file> lays it out as .clang-format says):" >&2
  grep -o '^[^:]*:[0-9]*:[0-9]*: error' "$report" | cut -d: -f1 | sort -u | sed 's/^/  /' >&2 || cat "$report" >&2
  exit 1
fi
echo "Every C++ file is laid out as .clang-format says."
