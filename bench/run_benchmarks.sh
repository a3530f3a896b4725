#!/usr/bin/env bash
# The whole-run benchmark, one command:
#
#   bash bench/run_benchmarks.sh
#
# Builds the release configuration with the benchmarks (build/bench), writes
# generated exports of 10,000 to 10,000,000 records (seed 1, today
# 2026-12-22) and times, side by side in the same run, in each export's
# directory:
#   (a) cp OPER.ASC OPER.NEW                 the floor: copying the file
#   (b) talsift /A                           the copy run
#   (b') talsift /A with fsync a no-op       what the durable OPER.NEW costs
#   (c) talsift /A /N /Q /E /L /RL /D30      the full run
# and, at 1,000,000 records, the preview (--preview /N /Q /E /D30) against a
# real run with the same options (/A /N /Q /E /D30).
# with hyperfine, in rounds that alternate the commands, and takes the median
# of all runs of a command. Outputs are removed before every run, so each run
# creates its files anew. Also: peak memory of (b) and (c) (/usr/bin/time -v),
# the micro-benchmarks of the checks, and the plot of wall time against export
# size. Results go to bench/results/: summary.md, wall_time.dat,
# wall_time.png, micro_benchmarks.txt.
#
# Takes about five minutes. The runs happen without a controlling terminal
# (setsid), as under cron, so the progress counters are not drawn.
#
# Environment: ROUNDS (default 5) rounds at 1,000,000 records and below;
# KEEP_DATA=1 keeps the big generated exports (about 3 GB) in build/bench/data.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/bench
data=$build/data
results=$root/bench/results
rounds=${ROUNDS:-5}
seed=1
today=2026-12-22

# ---------------------------------------------------------------- tools

needed=(cmake make g++ libbenchmark-dev hyperfine gnuplot-nox time jq util-linux)
source "$root/scripts/install-missing.sh"
install_missing "${needed[@]}"

# ---------------------------------------------------------------- build

echo "== Building the release configuration with the benchmarks in $build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTALSIFT_WERROR=ON -DTALSIFT_BUILD_BENCH=ON \
  -DTALSIFT_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target talsift talsift_generate talsift_micro_benchmarks talsift_no_fsync \
  >/dev/null
talsift=$build/src/talsift
generate=$build/bench/talsift_generate
no_fsync=$build/bench/talsift_no_fsync.so
micro=$build/bench/talsift_micro_benchmarks

mkdir -p "$data" "$results"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# ---------------------------------------------------------------- timing

names=(cp copy copy_no_fsync full)
commands=("cp OPER.ASC OPER.NEW" "$talsift /A" "env LD_PRELOAD=$no_fsync $talsift /A"
          "$talsift /A /N /Q /E /L /RL /D30")

# median SIZE INDEX: the median wall time in seconds of command INDEX over
# every round at SIZE.
median() {
  jq -s --argjson i "$2" '[.[].results[$i].times[]] | sort | if length % 2 == 1 then .[length / 2 | floor]
      else (.[length / 2 - 1] + .[length / 2]) / 2 end' "$work"/"$1"-round-*.json
}

# mean_of SIZE INDEX FIELD: the mean user or system time over the rounds.
mean_of() {
  jq -s --argjson i "$2" --arg f "$3" '[.[].results[$i][$f]] | add / length' "$work"/"$1"-round-*.json
}

# peak_kib SIZE COMMAND...: the maximum resident set size in KiB.
peak_kib() {
  local size=$1
  shift
  (cd "$data/$size" && rm -f OPER.NEW OPER.LST OPER.RPT &&
    setsid -w /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ {print $2}')
}

# measure SIZE ROUNDS RUNS WARMUP: generates the export and times the four
# commands, ROUNDS times RUNS runs each after WARMUP runs per round.
measure() {
  local size=$1 size_rounds=$2 runs=$3 warmup=$4
  local dir=$data/$size
  mkdir -p "$dir"
  "$generate" "$size" "$seed" "$dir" "$today"
  echo "== $size records ($(du -h "$dir/OPER.ASC" | cut -f1)): $size_rounds rounds of $runs runs per command"
  for ((r = 1; r <= size_rounds; ++r)); do
    (cd "$dir" && setsid -w hyperfine -N --style none --warmup "$warmup" --runs "$runs" \
      --prepare "rm -f OPER.NEW OPER.LST OPER.RPT" \
      --export-json "$work/$size-round-$r.json" "${commands[@]}" >/dev/null 2>>"$work/hyperfine.log")
  done
  local row=$size
  for i in 0 1 2 3; do
    row+=" $(median "$size" "$i")"
  done
  echo "$row" >>"$work/wall_time.dat"
  printf '   %-14s %10s %10s %10s\n' command "median s" "user s" "system s"
  for i in 0 1 2 3; do
    printf '   %-14s %10.4f %10.4f %10.4f\n' "${names[$i]}" "$(median "$size" "$i")" \
      "$(mean_of "$size" "$i" user)" "$(mean_of "$size" "$i" system)"
  done
}

echo "# size cp copy copy_no_fsync full (median wall seconds)" >"$work/wall_time.dat"
measure 10000 "$rounds" 10 1
measure 30000 "$rounds" 10 1
measure 100000 "$rounds" 5 1
measure 300000 "$rounds" 3 1
measure 1000000 "$rounds" 2 1
measure 3000000 3 1 0
measure 10000000 3 1 0

echo "== Peak memory"
peak_b_1m=$(peak_kib 1000000 "$talsift" /A)
peak_c_1m=$(peak_kib 1000000 "$talsift" /A /N /Q /E /L /RL /D30)
saved_1m=$(wc -l <"$data/1000000/OPER.LST")
peak_c_10m=$(peak_kib 10000000 "$talsift" /A /N /Q /E /L /RL /D30)
saved_10m=$(wc -l <"$data/10000000/OPER.LST")
echo "   (b) 1M: $peak_b_1m KiB   (c) 1M: $peak_c_1m KiB   (c) 10M: $peak_c_10m KiB"

echo "== Preview against a real run with the same options, 1,000,000 records"
(cd "$data/1000000" && setsid -w hyperfine -N --style none --warmup 1 --runs $((rounds * 2)) \
  --prepare "rm -f OPER.NEW OPER.LST OPER.RPT" --export-json "$work/preview.json" \
  "$talsift /A /N /Q /E /D30" "$talsift --preview /N /Q /E /D30" >/dev/null 2>>"$work/hyperfine.log")
preview_real=$(jq '.results[0].median' "$work/preview.json")
preview_run=$(jq '.results[1].median' "$work/preview.json")
echo "   real run $preview_real s, preview $preview_run s (median)"

if [[ ${KEEP_DATA:-0} != 1 ]]; then
  rm -rf "$data/3000000" "$data/10000000"
fi

# ---------------------------------------------------------------- results

cp "$work/wall_time.dat" "$results/wall_time.dat"
row() { awk -v s="$1" -v c="$2" '$1 == s {print $c}' "$results/wall_time.dat"; }
ratio() { awk -v x="$1" -v y="$2" 'BEGIN {printf "%.2f", x / y}'; }
ms() { awk -v x="$1" 'BEGIN {printf "%.1f", x * 1000}'; }
mib() { awk -v x="$1" 'BEGIN {printf "%.1f", x / 1024}'; }
verdict() { awk -v x="$1" -v y="$2" 'BEGIN {print (x <= y) ? "met" : "missed"}'; }

a1=$(row 1000000 2) b1=$(row 1000000 3) bn1=$(row 1000000 4) c1=$(row 1000000 5)
a10=$(row 10000000 2) b10=$(row 10000000 3) c10=$(row 10000000 5)
ba=$(ratio "$b1" "$a1") ca=$(ratio "$c1" "$a1") bna=$(ratio "$bn1" "$a1")
growth_c=$(ratio "$c10" "$c1") growth_b=$(ratio "$b10" "$b1") growth_a=$(ratio "$a10" "$a1")
fsync_share=$(awk -v b="$b1" -v n="$bn1" 'BEGIN {printf "%.0f", (b - n) / b * 100}')
peak_c_mib=$(mib "$peak_c_1m")

echo "== Micro-benchmarks"
"$micro" --benchmark_min_time=0.2 2>/dev/null | tee "$results/micro_benchmarks.txt"

{
  echo "# Whole-run benchmark"
  echo
  echo "Measured by \`bash bench/run_benchmarks.sh\` on $(date -u +%Y-%m-%d),"
  echo "$(nproc) x $(awk -F': ' '/model name/ {print $2; exit}' /proc/cpuinfo), $(uname -sr),"
  echo "file system $(df -T "$data" | awk 'NR == 2 {print $2}'). Release build, generated exports (seed $seed,"
  echo "today $today), median of all runs over the rounds (hyperfine, commands alternating by round)."
  echo
  echo "| records | (a) cp ms | (b) /A ms | (b) without fsync ms | (c) full ms | b/a | c/a |"
  echo "|---:|---:|---:|---:|---:|---:|---:|"
  while read -r size a b bn c; do
    [[ $size == \#* ]] && continue
    echo "| $size | $(ms "$a") | $(ms "$b") | $(ms "$bn") | $(ms "$c") | $(ratio "$b" "$a") | $(ratio "$c" "$a") |"
  done <"$results/wall_time.dat"
  echo
  echo "At 1,000,000 records:"
  echo
  echo "| measure | value | target | |"
  echo "|---|---:|---:|---|"
  echo "| b/a, copy run against cp | $ba | 1.5 | $(verdict "$ba" 1.5) |"
  echo "| c/a, full run against cp | $ca | 3 | $(verdict "$ca" 3) |"
  echo "| peak memory (c) | $peak_c_mib MiB | 64 MiB | $(verdict "$peak_c_mib" 64) |"
  echo "| (c) 10M / 1M | $growth_c | 11 | $(verdict "$growth_c" 11) |"
  echo "| preview / real run, same options | $(ratio "$preview_run" "$preview_real") | 1 |\
 $(verdict "$(ratio "$preview_run" "$preview_real")" 1) |"
  echo
  echo "- The fsync of OPER.NEW is $fsync_share % of (b) at 1M records (b without fsync / a = $bna)."
  echo "- Growth 10M / 1M: cp $growth_a, (b) $growth_b, (c) $growth_c."
  echo "- Preview at 1M: --preview /N /Q /E /D30 $(ms "$preview_run") ms, /A /N /Q /E /D30 $(ms "$preview_real") ms."
  echo "- Peak memory: (b) 1M $(mib "$peak_b_1m") MiB, (c) 1M $peak_c_mib MiB, (c) 10M $(mib "$peak_c_10m") MiB;"
  echo "  distinct accepted callsigns (the saved records of (c)): $saved_1m at 1M, $saved_10m at 10M."
  echo
  echo "![wall time against export size](wall_time.png)"
} >"$results/summary.md"

gnuplot <<EOF
set terminal pngcairo size 900,600 noenhanced
set output "$results/wall_time.png"
set title "TALSIFT wall time against export size (median)"
set xlabel "records in OPER.ASC"
set ylabel "wall time, seconds"
set logscale xy
set format x "%.0s%c"
set grid
set key top left
plot "$results/wall_time.dat" using 1:5 with linespoints title "(c) full run /A /N /Q /E /L /RL /D30", \
     "" using 1:3 with linespoints title "(b) copy run /A", \
     "" using 1:2 with linespoints title "(a) cp OPER.ASC OPER.NEW"
EOF

echo
cat "$results/summary.md"
