#!/bin/bash
# Builds the fuzz targets natively with clang (libFuzzer, AddressSanitizer, UBSan) into
# build/fuzz and runs each for a bounded time on a copy of its committed seed corpus, as many at
# once as there are processors.
# Fails on any crash, leak, timeout or sanitizer report; the input that caused it is left in
# build/fuzz/artifacts. OVA_FUZZ_SECONDS sets the time per target (default 30).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/fuzz"
seconds="${OVA_FUZZ_SECONDS:-30}"
targets=(database database_check allow_list guard_command update_files)

cmake -S "$root" -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOVA_FUZZ=ON -DOVA_SANITIZE=ON >/dev/null
for target in "${targets[@]}"; do
  cmake --build "$build" -j2 --target "${target}_fuzz" >/dev/null
done

mkdir -p "$build/artifacts"
# One target's bounded run; its statistics, or its log's end and FAILED.
fuzz_one() {  # <target>
  local target="$1" corpus="$build/corpus/$1" log="$build/$1.log"
  rm -rf "$corpus"
  mkdir -p "$corpus"
  cp "$root/fuzz/corpus/$target/"* "$corpus/"
  if ! "$build/fuzz/${target}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=16384 \
       -dict="$root/fuzz/$target.dict" -artifact_prefix="$build/artifacts/$target-" -print_final_stats=1 \
       "$corpus" >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "fuzz: $target FAILED (log: $log)"
    return 1
  fi
  echo "fuzz: $target for ${seconds}s"
  grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb)|Done [0-9]+ runs' "$log" || true
}
# As many targets at once as there are processors, each on one.
jobs="$(nproc)"
failed=0
for ((first = 0; first < ${#targets[@]}; first += jobs)); do
  pids=()
  for target in "${targets[@]:first:jobs}"; do
    fuzz_one "$target" >"$build/$target.summary" 2>&1 &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
  for target in "${targets[@]:first:jobs}"; do cat "$build/$target.summary"; done
done
exit "$failed"
