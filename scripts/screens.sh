#!/usr/bin/env bash
# Renews docs/screens/: the GUI tests save a PNG of every screen they visit, in English and French.
set -euo pipefail
cd "$(dirname "$0")/.."
rm -rf docs/screens
mkdir -p docs/screens
VORNALIS_SCREENSHOT_DIR="$PWD/docs/screens" QT_QPA_PLATFORM=offscreen \
  ctest --test-dir build -L gui --output-on-failure
