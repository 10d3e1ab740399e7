#!/usr/bin/env bash
# Checks that the tracked C++ sources keep to .clang-format: lists every file
# clang-format would change and fails if there is one. --fix reformats them in
# place instead. Usage: tools/check_format.sh [--fix] [FILE...]
set -uo pipefail
here="$PWD"
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root" || exit 2

# Only this version: another one lays the same code out differently.
clang_format=clang-format-14

fix=0
case "${1:-}" in
  --fix) fix=1; shift ;;
  -h|--help) sed -n '2,4s/^# \{0,1\}//p' "$0"; exit 0 ;;
  -*) echo "check_format: unknown option $1 (usage: tools/check_format.sh [--fix] [FILE...])" >&2; exit 2 ;;
esac

if ! command -v "$clang_format" >/dev/null 2>&1; then
  echo "check_format: $clang_format not found; install it (Debian/Ubuntu: apt-get install clang-format-14)" >&2
  exit 2
fi
# Said plainly here rather than in clang-format's words.
if [ ! -f .clang-format ]; then
  echo "check_format: no .clang-format in $root" >&2
  exit 2
fi
# Named outright, so that a file outside the tree is checked by this layout too.
style="--style=file:$root/.clang-format"
if ! err=$("$clang_format" "$style" --dump-config 2>&1 >/dev/null); then
  echo "check_format: .clang-format is not valid for $clang_format: $err" >&2
  exit 2
fi

if [ $# -gt 0 ]; then
  # Named files are taken from where the script was started.
  files=()
  for f in "$@"; do
    # Only C++ sources: clang-format would take a Python file for C++ and break it.
    case "$f" in *.h|*.hpp|*.cpp|*.cc) ;; *) echo "check_format: $f passed over: no C++ source"; continue ;; esac
    case "$f" in /*) files+=("$f") ;; *) files+=("$here/$f") ;; esac
  done
else
  if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    echo "check_format: $root is not a git work tree; name the files to check" >&2
    exit 2
  fi
  mapfile -d '' -t files < <(git ls-files -z -- '*.h' '*.hpp' '*.cpp' '*.cc')
fi
[ ${#files[@]} -eq 0 ] && { echo "check_format: no C++ sources"; exit 0; }
for f in "${files[@]}"; do
  [ -f "$f" ] || { echo "check_format: no file $f" >&2; exit 2; }
done

# One run over all files; the first difference in each names its file.
out=$("$clang_format" "$style" --dry-run --Werror --ferror-limit=1 "${files[@]}" 2>&1)
rc=$?
mapfile -t offending < <(printf '%s\n' "$out" |
  sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted \[-Wclang-format-violations\]$/\1/p' | sort -u)
if [ $rc -ne 0 ] && [ ${#offending[@]} -eq 0 ]; then
  # Not a layout difference: a file that cannot be read or parsed.
  printf '%s\n' "$out" >&2
  exit 2
fi
if [ ${#offending[@]} -eq 0 ]; then
  echo "check_format: ${#files[@]} file(s) keep to .clang-format"
  exit 0
fi

if [ $fix -eq 1 ]; then
  "$clang_format" "$style" -i "${offending[@]}" || exit 2
  printf 'reformatted %s\n' "${offending[@]}"
  echo "check_format: reformatted ${#offending[@]} of ${#files[@]} file(s)"
  exit 0
fi
printf 'needs formatting: %s\n' "${offending[@]}"
echo "check_format: ${#offending[@]} of ${#files[@]} file(s) differ from .clang-format; tools/check_format.sh --fix reformats them" >&2
exit 1
