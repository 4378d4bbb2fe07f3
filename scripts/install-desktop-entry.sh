#!/usr/bin/env bash
# Registers Vornalis for this user as the program that opens "vornalis://" links: a desktop entry
# in the user's applications folder ($XDG_DATA_HOME/applications, by default
# ~/.local/share/applications) and the default handler of x-scheme-handler/vornalis. The entry
# also offers to open "otpauth://" links (one-time-password keys); it becomes their default handler
# only when none is set, since the user may prefer another authenticator. Idempotent.
# Usage: install-desktop-entry.sh <path of the vornalis executable>
set -euo pipefail

if [ $# -ne 1 ] || [ ! -x "$1" ]; then
  echo "usage: $0 <path of the vornalis executable>" >&2
  exit 2
fi
executable="$(realpath "$1")"
case "$executable" in
  *[\"\`\$\\]*) echo "The executable's path holds a character a desktop entry cannot quote: $executable" >&2; exit 2 ;;
  # Quoted only when it must be: the simplest openers take the first word of Exec as it stands.
  *" "*) command="\"$executable\"" ;;
  *) command="$executable" ;;
esac

applications="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
mkdir -p "$applications"
entry="$applications/vornalis.desktop"
temporary="$(mktemp "$applications/.vornalis.desktop.XXXXXX")"
cat > "$temporary" <<ENTRY
[Desktop Entry]
Type=Application
Name=Vornalis
Comment=Password manager
Exec=$command %u
Terminal=false
Categories=Utility;Security;
MimeType=x-scheme-handler/vornalis;x-scheme-handler/otpauth;
ENTRY
mv -f "$temporary" "$entry"

if command -v xdg-mime >/dev/null 2>&1; then
  xdg-mime default vornalis.desktop x-scheme-handler/vornalis
  if [ -z "$(xdg-mime query default x-scheme-handler/otpauth 2>/dev/null || true)" ]; then
    xdg-mime default vornalis.desktop x-scheme-handler/otpauth
  fi
fi
if command -v update-desktop-database >/dev/null 2>&1; then
  update-desktop-database -q "$applications" || true
fi
