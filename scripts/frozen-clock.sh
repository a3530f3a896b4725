# Sourced by the scripts: at_example_date CMD... runs CMD with the clock
# frozen at 22 December 2026 08:00, the day the example export was taken.
# libfaketime is preloaded directly: the faketime wrapper makes a semaphore
# named after its process number with O_EXCL, and fails when one of a
# killed earlier run with the same number is still there.
at_example_date() {
  local lib=
  for p in /usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1 /usr/lib/faketime/libfaketime.so.1 \
    /usr/lib/aarch64-linux-gnu/faketime/libfaketime.so.1; do
    [[ -r $p ]] && lib=$p && break
  done
  [[ -n $lib ]] || { echo "libfaketime not found (package faketime)" >&2; return 1; }
  LD_PRELOAD="$lib" FAKETIME='2026-12-22 08:00:00' FAKETIME_DONT_FAKE_MONOTONIC=1 "$@"
}
