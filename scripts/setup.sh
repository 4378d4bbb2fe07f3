#!/usr/bin/env bash
# Installs the Debian 12 packages Vornalis builds and tests with. Idempotent and quiet when
# nothing is missing; needs root (or sudo) only when something must be installed.
set -euo pipefail

PACKAGES=(
  g++ cmake ninja-build ccache pkg-config clang-format
  qt6-base-dev qt6-svg-dev qt6-pdf-dev qt6-translations-l10n qt6-websockets-dev libgl-dev
  qcoro-qt6-dev libsodium-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libqrencode-dev libxlsxwriter-dev libzip-dev liboath-dev qtkeychain-qt6-dev
  xvfb xauth trayer dbus dbus-x11 gnome-keyring xdg-utils
  poppler-utils
  util-linux
  valgrind
  fonts-noto-core fonts-material-design-icons-iconfont
)

missing=()
for pkg in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$pkg")
  fi
done

# node and npm run the reference peers of some tests; a machine that already has them (from any
# source) keeps its own.
if ! command -v node >/dev/null 2>&1; then
  missing+=(nodejs)
fi
if ! command -v npm >/dev/null 2>&1; then
  missing+=(npm)
fi

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then
    SUDO="sudo"
  fi
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Tests that run a process as another user (when run as root) do it as the user nobody, through
# setpriv; without either they skip, saying so.
if ! command -v setpriv >/dev/null 2>&1; then
  echo "setpriv (util-linux) is missing: tests that run a process as another user will skip." >&2
fi
if ! getent passwd nobody >/dev/null 2>&1; then
  echo "This machine has no user nobody: tests that run a process as another user will skip." \
    "Add it with: useradd --system --no-create-home --shell /usr/sbin/nologin nobody" >&2
fi

bash "$(dirname "$0")/node-peers.sh"
