#!/usr/bin/env bash
# Runs each fuzz target for SECONDS on its seed corpus plus a working corpus in
# the fuzz build, side by side on at most JOBS cores. Usage:
#   tools/fuzz.sh BUILD_DIR SECONDS [JOBS] [TARGET...]
# Findings go to BUILD_DIR/artifacts; each target's log to BUILD_DIR/logs.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "$1" && pwd)" || exit 2; seconds="$2"; jobs="${3:-1}"; shift 3 2>/dev/null || shift $#
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(fuzz_position fuzz_commands fuzz_moves fuzz_book_build fuzz_book_probe fuzz_book_polyglot fuzz_uci)
declare -A dict=([fuzz_position]=position [fuzz_commands]=commands [fuzz_moves]=moves
                 [fuzz_book_build]=pgn [fuzz_book_probe]=pgn [fuzz_book_polyglot]=polyglot [fuzz_uci]=uci)
mkdir -p "$build/artifacts" "$build/logs"
run_one() {
  local t="$1" bin="$build/fuzz/$1"
  [ -x "$bin" ] || { echo "$t: no $bin (make fuzz-build)"; return 1; }
  mkdir -p "$build/corpus/$t"
  local maxlen=8192
  [ "$t" = fuzz_book_probe ] && maxlen=140000
  "$bin" "$build/corpus/$t" "$root/fuzz/corpus/$t" -dict="$root/fuzz/dict/${dict[$t]}.dict" \
    -max_total_time="$seconds" -timeout=1 -rss_limit_mb=2048 -max_len=$maxlen -close_fd_mask=1 \
    -print_final_stats=1 -artifact_prefix="$build/artifacts/$t-" >"$build/logs/$t.log" 2>&1
  local rc=$?
  local stats; stats=$(grep -E "stat::number_of_executed_units|cov: " "$build/logs/$t.log" | tail -2 | tr '\n' ' ')
  echo "$t: exit $rc; $stats"
  return $rc
}
status=0
pids=()
for t in "${targets[@]}"; do
  run_one "$t" &
  pids+=($!)
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || status=1; done
done
for p in "${pids[@]}"; do wait "$p" 2>/dev/null || status=1; done
wait
exit $status
