#!/usr/bin/env bash
# Installs what is missing, builds and starts Vornalis.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
# "vornalis://" links opened anywhere on the desktop reach this build.
bash scripts/install-desktop-entry.sh build/src/vornalis
exec build/src/vornalis "$@"
