#!/usr/bin/env bash
# Builds the libFuzzer targets (CMake preset "fuzz": clang 14, AddressSanitizer
# and UndefinedBehaviorSanitizer) and runs each for a number of seconds on a
# scratch copy of its seed corpus, so the committed corpus in fuzz/corpus/
# stays as it is. A crash, a leak, a timeout or a broken invariant fails the
# script; the input that caused it is kept in <work>/<target>/artifacts/.
#
#   scripts/fuzz.sh [seconds] [target...]     targets: record batch (default both)
#
#   FUZZ_JOBS  parallel fuzzing processes per target (default 1)
#   FUZZ_WORK  scratch directory (default build/fuzz/work)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

seconds=${1:-30}
[ $# -gt 0 ] && shift
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(record batch)
jobs=${FUZZ_JOBS:-1}
work=${FUZZ_WORK:-$root/build/fuzz/work}

source scripts/install-missing.sh
install_missing clang-14 libclang-rt-14-dev

cmake --preset fuzz >/dev/null
build_targets=()
for t in "${targets[@]}"; do build_targets+=("fuzz_$t"); done
cmake --build --preset fuzz -j "$(nproc)" --target "${build_targets[@]}"

# The longest input worth trying: a record line is 255 characters and what
# lies beyond them; a batch holds option words and a few dozen lines of files.
max_len_of() {
  case $1 in
    record) echo 400 ;;
    batch) echo 8192 ;;
    *) echo "fuzz.sh: unknown target $1" >&2; exit 2 ;;
  esac
}

failed=()
for t in "${targets[@]}"; do
  max_len=$(max_len_of "$t")
  dir=$work/$t
  rm -rf "$dir"
  mkdir -p "$dir/corpus" "$dir/artifacts"
  cp "$root/fuzz/corpus/$t/"* "$dir/corpus/"
  args=(-max_total_time="$seconds" -timeout=10 -max_len="$max_len" -dict="$root/fuzz/$t.dict"
        -artifact_prefix="$dir/artifacts/" -print_final_stats=1)
  [ "$jobs" -gt 1 ] && args+=(-fork="$jobs")
  echo "== fuzz_$t: ${seconds}s, $jobs process(es), max_len $max_len"
  # Run from the scratch directory: whatever a target leaves behind lands there.
  if ! (cd "$dir" && "$root/build/fuzz/fuzz/fuzz_$t" "${args[@]}" "$dir/corpus" 2>&1 | tee "$dir/log" | grep -E '^(#[0-9]+[[:space:]]+(INITED|DONE)|==|INVARIANT|SUMMARY|stat::|Done|INFO: fuzzed)' ; exit "${PIPESTATUS[0]}"); then
    failed+=("$t")
    echo "fuzz_$t FAILED: see $dir/log and $dir/artifacts/" >&2
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz.sh: failed: ${failed[*]}" >&2
  exit 1
fi
echo "fuzz.sh: all targets ran clean"
