#!/usr/bin/env bash
# Installs the npm packages that tests run as real peers (and that the data generators read) into
# one cache folder shared by every checkout: quick and quiet when they are already there.
# The folder is $VORNALIS_NODE_PEERS, by default ~/.cache/vornalis/node-peers (or under
# $XDG_CACHE_HOME); tests look for it in the same place.
set -euo pipefail

NODE_PEERS_DIR="${VORNALIS_NODE_PEERS:-${XDG_CACHE_HOME:-$HOME/.cache}/vornalis/node-peers}"
# name@version, exact versions only.
NODE_PEERS=(
  zxcvbn@4.4.2
  ws@8.18.0
  libsodium-wrappers@0.7.15
)

missing=()
for peer in "${NODE_PEERS[@]}"; do
  name="${peer%@*}"
  version="${peer##*@}"
  manifest="$NODE_PEERS_DIR/node_modules/$name/package.json"
  if [ ! -f "$manifest" ] || ! grep -q "\"version\": \"$version\"" "$manifest"; then
    missing+=("$peer")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  mkdir -p "$NODE_PEERS_DIR"
  echo "Installing npm packages: ${missing[*]}"
  npm install --prefix "$NODE_PEERS_DIR" --no-audit --no-fund --save-exact --silent "${missing[@]}"
fi
