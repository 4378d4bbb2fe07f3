#!/usr/bin/env bash
# Fails, naming each place, when the project's code drops what became of a change: the ChangeFate
# an awaited operation answers, which only the story frame may turn into what the screen says.
# GCC does not warn when the value of a `co_await` is dropped; clang does for a type marked
# [[nodiscard]], which ChangeFate is when VORNALIS_CHECK_FATES is defined. So every source file of
# src/ is read once by clang (nothing is compiled), with the flags of its target as the build
# configures them (build/compile_commands.json; scripts/build.sh first).
set -euo pipefail
cd "$(dirname "$0")/.."

for tool in clang++ python3; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "$tool is missing: sudo apt-get install clang python3 installs it." >&2
    exit 1
  fi
done
if [ ! -d build ]; then
  echo "No build/ folder: bash scripts/build.sh configures it." >&2
  exit 1
fi
cmake -S . -B build -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null

headers=$(mktemp -d)
trap 'rm -rf "$headers"' EXIT
python3 - "${VORNALIS_JOBS:-$(nproc)}" "$headers" <<'EOF'
import json, os, re, shlex, shutil, subprocess, sys
from concurrent.futures import ThreadPoolExecutor

# The flags of each target, read from one of its (unity) entries, without GCC's own options. The
# precompiled header is read as the text it was made from (clang cannot use GCC's).
flags = {}
for entry in json.load(open('build/compile_commands.json')):
    target = re.search(r'/(vornalis_core|vornalis_gui)\.dir/', entry['command'])
    if not target or target.group(1) in flags:
        continue
    kept, skip, arguments = [], False, shlex.split(entry['command'])[1:]
    for position, arg in enumerate(arguments):
        if skip:
            skip = False
        elif arg in ('-o', '-c'):
            skip = True
        elif arg == '-include':
            copy = os.path.join(sys.argv[2], target.group(1) + '.h')
            shutil.copyfile(arguments[position + 1], copy)
            kept += ['-include', copy]
            skip = True
        elif not arg.startswith('-W') and arg != entry['file']:
            kept.append(arg)
    flags[target.group(1)] = kept
files = subprocess.check_output(['git', 'ls-files', 'src/*.cpp'], text=True).split()

def check(path):
    target = 'vornalis_gui' if path.startswith(('src/gui/', 'src/app/')) else 'vornalis_core'
    command = ['clang++', '-fsyntax-only', '-ferror-limit=0', '-DVORNALIS_CHECK_FATES', '-Wno-everything',
               '-Wunused-result']
    run = subprocess.run(command + flags[target] + [path], capture_output=True, text=True)
    lines = run.stderr.splitlines()
    return path, any('error:' in line for line in lines), [line for line in lines if "'nodiscard'" in line]

dropped = set()
with ThreadPoolExecutor(int(sys.argv[1])) as pool:
    for path, unread, lines in pool.map(check, files):
        dropped.update(lines)
        if unread:
            # A file that compiles only beside others of its unity batch: what clang read of it is
            # checked all the same.
            print('Read in part (it does not compile on its own): ' + path, file=sys.stderr)
if dropped:
    print('A fate dropped (await it through StoryRun::saving, or add it to the operation\'s own):',
          file=sys.stderr)
    for line in sorted(dropped):
        print('  ' + line.split(': warning')[0], file=sys.stderr)
    sys.exit(1)
print('No fate is dropped.')
EOF
