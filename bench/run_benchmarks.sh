#!/usr/bin/env bash
# The whole-run benchmark, one command:
#
#   bash bench/run_benchmarks.sh
#
# Builds the release configuration with the benchmarks (build/bench), writes
# generated exports of 1,000 to 10,000,000 records (seed 1, dated today) and
# times, side by side in the same run, in each export's directory:
#   cp       cp OPER.ASC COPY.TMP                       copying the file
#   cpsync   cp, then sync of the copy                   copying it durably
#   copy     talsift /A                                  the copy run (OPER.NEW is fsynced)
#   full     talsift /A /N /Q /E /L /RL /D30             the full run, default threads
#   full1    the full run with --threads=1               one core, no thread
#   awk      bench/age_and_duplicates.awk under mawk     the age and duplicate tests alone
#   floor    bench/floor.cpp writing what the full run writes
#   floorA   bench/floor.cpp writing what /A writes
# and, at 1,000,000 records, the preview (--preview /N /Q /E /D30) against a
# real run with the same options (/A /N /Q /E /D30) and against its floor
# (reading the export; the preview writes nothing, and no OPER.NEW stands),
# and the full run with --keep (KEEP.LST: 500 callsigns drawn from the
# export) against its floor. The floor is what a run cannot avoid: it reads
# the export and writes the byte counts of the run it stands beside, each
# learnt from a first run of that command, with the run's flushes, and
# looks at nothing; talsift / floor is what the work itself costs. Its
# ratios are the median over the rounds of each round's ratio of medians.
# with hyperfine, in rounds that alternate the commands, and takes the median
# of all runs of a command. Outputs are removed before every run, so each run
# creates its files anew. Also: peak memory (/usr/bin/time -v), the write()
# calls of the full run (strace -c), the micro-benchmarks of the checks, and
# the plot of wall time against export size. Each target of the summary is
# checked against its figure. Results go to bench/results/: summary.md,
# wall_time.dat, wall_time.png, micro_benchmarks.txt.
#
# Takes about fifteen minutes. The runs happen without a controlling terminal
# (setsid), as under cron, so the progress counters are not drawn. Run it on
# an otherwise idle machine: other work on it shows in every figure.
#
# Environment: ROUNDS (default 5, at least 5 for the summary's targets);
# KEEP_DATA=1 keeps the big generated exports (about 3 GB) in build/bench/data.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/bench
data=$build/data
results=$root/bench/results
rounds=${ROUNDS:-5}
seed=1
# The exports are dated the day of the run, as the run's own clock is.
today=$(date +%Y-%m-%d)

# ---------------------------------------------------------------- tools

needed=(cmake make g++ libbenchmark-dev hyperfine gnuplot-nox time jq util-linux mawk strace)
source "$root/scripts/install-missing.sh"
install_missing "${needed[@]}"

# ---------------------------------------------------------------- build

echo "== Building the release configuration with the benchmarks in $build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTALSIFT_WERROR=ON -DTALSIFT_BUILD_BENCH=ON \
  -DTALSIFT_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target talsift talsift_generate talsift_micro_benchmarks talsift_floor \
  >/dev/null
talsift=$build/src/talsift
generate=$build/bench/talsift_generate
floor=$build/bench/talsift_floor
micro=$build/bench/talsift_micro_benchmarks
awk_script=$root/bench/age_and_duplicates.awk

mkdir -p "$data" "$results"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# ---------------------------------------------------------------- timing

full_options=(/A /N /Q /E /L /RL /D30)
names=(cp cpsync copy full full1 awk floor floorA)
# The commands at an export; the two floors are given the sizes the runs
# write there.
commands_at() {
  local dir=$1 floor_full floor_copy
  floor_full=$(floor_of "$dir" "${full_options[@]}")
  floor_copy=$(floor_of "$dir" /A)
  commands=("cp OPER.ASC COPY.TMP"
            "sh -c 'cp OPER.ASC COPY.TMP && sync COPY.TMP'"
            "$talsift /A"
            "$talsift ${full_options[*]}"
            "$talsift ${full_options[*]} --threads=1"
            "mawk -v today=$today -v max_age=30 -f $awk_script OPER.ASC"
            "$floor_full"
            "$floor_copy")
}
count=${#names[@]}
# index_of NAME: the place of a command in names.
index_of() {
  local i
  for ((i = 0; i < count; ++i)); do
    if [[ ${names[$i]} == "$1" ]]; then
      echo "$i"
      return
    fi
  done
  echo "no command $1" >&2
  exit 1
}

# floor_of DIR WORD...: the floor command for talsift WORD... in DIR: runs
# the command once and gives the floor the byte counts of the OPER.NEW,
# OPER.RPT and OPER.LST it wrote, "-" for a file it did not write.
floor_of() {
  local dir=$1 name sizes=
  shift
  (cd "$dir" && rm -f OPER.NEW OPER.LST OPER.RPT && setsid -w "$talsift" "$@" </dev/null >/dev/null 2>&1) || {
    echo "talsift $* failed in $dir" >&2
    exit 1
  }
  for name in OPER.NEW OPER.RPT OPER.LST; do
    if [[ -f $dir/$name ]]; then sizes+="$(stat -c %s "$dir/$name") "; else sizes+="- "; fi
  done
  rm -f "$dir/OPER.NEW" "$dir/OPER.LST" "$dir/OPER.RPT"
  echo "$floor ${sizes}OPER.ASC"
}

# floor_ratio SET I J: the median over the rounds of SET (a size, or keep
# or preview) of each round's median wall time of command I over that of
# command J.
floor_ratio() {
  jq -s --argjson i "$2" --argjson j "$3" 'def med: sort | if length % 2 == 1 then .[length / 2 | floor]
      else (.[length / 2 - 1] + .[length / 2]) / 2 end;
    [.[] | (.results[$i].times | med) / (.results[$j].times | med)] | med' "$work"/"$1"-round-*.json
}

# keep_list DIR: a KEEP.LST of 500 distinct callsigns spread over the export,
# all of the plain shape every rule of the callsign test passes.
keep_list() {
  awk -v want=500 'found {
      call = $1
      sub(/-[0-9]+$/, "", call)
      if (length(call) >= 5 && call ~ /^[A-Z0-9]{1,3}[0-9][A-Z]{2,3}$/ && !(call in seen)) {
        seen[call] = 1
        order[n++] = call
      }
    }
    /^Call / { found = 1 }
    END { for (k = 0; k < want && k < n; ++k) printf "%s\r\n", order[int(k * n / want)] }' "$1/OPER.ASC" >"$1/KEEP.LST"
}

# median SET INDEX: the median wall time in seconds of command INDEX over
# every round of SET (a size, or keep or preview).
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

# write_calls SIZE COMMAND...: the write() calls of a run, all threads.
write_calls() {
  local size=$1
  shift
  (cd "$data/$size" && rm -f OPER.NEW OPER.LST OPER.RPT &&
    setsid -w strace -f -c -e trace=write -o "$work/strace" "$@" >/dev/null 2>&1 &&
    awk '$NF == "write" {print $4}' "$work/strace")
}

# measure SIZE RUNS WARMUP: generates the export and times the commands,
# in ROUNDS rounds of RUNS runs each after WARMUP runs per round.
measure() {
  local size=$1 runs=$2 warmup=$3
  local dir=$data/$size
  mkdir -p "$dir"
  "$generate" "$size" "$seed" "$dir" "$today"
  commands_at "$dir"
  echo "== $size records ($(du -h "$dir/OPER.ASC" | cut -f1)): $rounds rounds of $runs runs per command"
  for ((r = 1; r <= rounds; ++r)); do
    (cd "$dir" && setsid -w hyperfine -N --style none --warmup "$warmup" --runs "$runs" \
      --prepare "rm -f OPER.NEW OPER.LST OPER.RPT COPY.TMP" \
      --export-json "$work/$size-round-$r.json" "${commands[@]}" >/dev/null 2>>"$work/hyperfine.log")
  done
  rm -f "$dir/COPY.TMP"
  local row=$size
  for ((i = 0; i < count; ++i)); do
    row+=" $(median "$size" "$i")"
  done
  echo "$row" >>"$work/wall_time.dat"
  printf '   %-8s %10s %10s %10s\n' command "median s" "user s" "system s"
  for ((i = 0; i < count; ++i)); do
    printf '   %-8s %10.4f %10.4f %10.4f\n' "${names[$i]}" "$(median "$size" "$i")" \
      "$(mean_of "$size" "$i" user)" "$(mean_of "$size" "$i" system)"
  done
}

# The load of other work, before the benchmark's own runs add to it.
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
echo "# size ${names[*]} (median wall seconds)" >"$work/wall_time.dat"
measure 1000 20 2
measure 10000 10 1
measure 30000 10 1
measure 100000 5 1
measure 300000 3 1
measure 1000000 2 1
measure 3000000 1 0
measure 10000000 1 0

echo "== Peak memory and write() calls"
peak_copy_1m=$(peak_kib 1000000 "$talsift" /A)
peak_full_1m=$(peak_kib 1000000 "$talsift" "${full_options[@]}")
peak_full1_1m=$(peak_kib 1000000 "$talsift" "${full_options[@]}" --threads=1)
saved_1m=$(wc -l <"$data/1000000/OPER.LST")
peak_full_10m=$(peak_kib 10000000 "$talsift" "${full_options[@]}")
saved_10m=$(wc -l <"$data/10000000/OPER.LST")
writes_full_1m=$(write_calls 1000000 "$talsift" "${full_options[@]}")
writes_full1_1m=$(write_calls 1000000 "$talsift" "${full_options[@]}" --threads=1)
entries_1m=$(($(wc -l <"$data/1000000/OPER.RPT") - 7))
echo "   copy 1M: $peak_copy_1m KiB   full 1M: $peak_full_1m KiB   full --threads=1 1M: $peak_full1_1m KiB" \
  "  full 10M: $peak_full_10m KiB"
echo "   write() calls of the full run at 1M: $writes_full_1m (--threads=1: $writes_full1_1m)"

echo "== Preview against a real run with the same options and its floor, 1,000,000 records"
preview_floor="$floor - - - OPER.ASC"
for ((r = 1; r <= rounds; ++r)); do
  (cd "$data/1000000" && setsid -w hyperfine -N --style none --warmup 1 --runs 2 \
    --prepare "rm -f OPER.NEW OPER.LST OPER.RPT" --export-json "$work/preview-round-$r.json" \
    "$talsift /A /N /Q /E /D30" "$talsift --preview /N /Q /E /D30" "$preview_floor" \
    >/dev/null 2>>"$work/hyperfine.log")
done
preview_real=$(median preview 0)
preview_run=$(median preview 1)
preview_floor_s=$(median preview 2)
echo "   real run $preview_real s, preview $preview_run s, its floor $preview_floor_s s (median)"

echo "== The full run with --keep against its floor, 1,000,000 records"
keep_list "$data/1000000"
keep_floor=$(floor_of "$data/1000000" "${full_options[@]}" --keep)
for ((r = 1; r <= rounds; ++r)); do
  (cd "$data/1000000" && setsid -w hyperfine -N --style none --warmup 1 --runs 2 \
    --prepare "rm -f OPER.NEW OPER.LST OPER.RPT" --export-json "$work/keep-round-$r.json" \
    "$talsift ${full_options[*]} --keep" "$keep_floor" >/dev/null 2>>"$work/hyperfine.log")
done
rm -f "$data/1000000/KEEP.LST"
keep_run=$(median keep 0)
keep_floor_s=$(median keep 1)
echo "   --keep $keep_run s, its floor $keep_floor_s s (median)"
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

if [[ ${KEEP_DATA:-0} != 1 ]]; then
  rm -rf "$data/3000000" "$data/10000000"
fi

# ---------------------------------------------------------------- results

cp "$work/wall_time.dat" "$results/wall_time.dat"
# column NAME: the column of a command in wall_time.dat.
column() { echo $(($(index_of "$1") + 2)); }
at() { awk -v s="$1" -v c="$(column "$2")" '$1 == s {print $c}' "$results/wall_time.dat"; }
ratio() { awk -v x="$1" -v y="$2" 'BEGIN {printf "%.2f", x / y}'; }
ms() { awk -v x="$1" 'BEGIN {printf "%.1f", x * 1000}'; }
mib() { awk -v x="$1" 'BEGIN {printf "%.1f", x / 1024}'; }
two() { awk -v x="$1" 'BEGIN {printf "%.2f", x}'; }
at_most() { awk -v x="$1" -v y="$2" 'BEGIN {print (x <= y) ? "met" : "missed"}'; }
at_least() { awk -v x="$1" -v y="$2" 'BEGIN {print (x >= y) ? "met" : "missed"}'; }

cp1=$(at 1000000 cp) cpsync1=$(at 1000000 cpsync) copy1=$(at 1000000 copy)
full1=$(at 1000000 full) single1=$(at 1000000 full1) awk1=$(at 1000000 awk)
full10=$(at 10000000 full) single10=$(at 10000000 full1) copy10=$(at 10000000 copy) cp10=$(at 10000000 cp)
full_cp=$(ratio "$full1" "$cp1") single_cp=$(ratio "$single1" "$cp1")
copy_cp=$(ratio "$copy1" "$cp1") copy_cpsync=$(ratio "$copy1" "$cpsync1")
# The one-thread run is held to its own earlier figure at 1M, not to cp:
# against cp it depends on the machine's disk and caches more than on the
# run (another machine of this kind measured 4.1 times cp).
single_earlier_ms=501.1
single_earlier=$(ratio "$(ms "$single1")" "$single_earlier_ms")
awk_full=$(ratio "$awk1" "$full1") growth_full=$(ratio "$full10" "$full1")
peak_full_10m_mib=$(mib "$peak_full_10m")

# The ratios to the floor: floor_row RUN SET I J TARGET, a row of the
# summary's floor table for command I of the rounds of SET against its
# floor J.
floor_row() {
  local run=$1 set=$2 i=$3 j=$4 target=$5 r
  r=$(two "$(floor_ratio "$set" "$i" "$j")")
  echo "| $run | $(ms "$(median "$set" "$i")") | $(ms "$(median "$set" "$j")") | $r | at most $target |" \
    "$(at_most "$r" "$target") |"
}
i_full=$(index_of full) i_full1=$(index_of full1) i_copy=$(index_of copy)
i_floor=$(index_of floor) i_floor_a=$(index_of floorA)
floor_rows=$(
  floor_row "full \`${full_options[*]}\`, 1M" 1000000 "$i_full" "$i_floor" 1.15
  floor_row "full, 100k" 100000 "$i_full" "$i_floor" 1.3
  floor_row "full, 1k (start-up)" 1000 "$i_full" "$i_floor" 1.6
  floor_row "\`/A\`, 1M" 1000000 "$i_copy" "$i_floor_a" 1.1
  floor_row "full with \`--keep\` (500 keys), 1M" keep 0 1 1.2
  floor_row "\`--preview /N /Q /E /D30\`, 1M" preview 1 2 1.2
  floor_row "full \`--threads=1\`, 1M" 1000000 "$i_full1" "$i_floor" 4
)
floor_sizes=$(
  while read -r size _; do
    [[ $size == \#* ]] && continue
    echo "| $size | $(ms "$(at "$size" floor)") | $(two "$(floor_ratio "$size" "$i_full" "$i_floor")") |" \
      "$(two "$(floor_ratio "$size" "$i_full1" "$i_floor")") | $(ms "$(at "$size" floorA)") |" \
      "$(two "$(floor_ratio "$size" "$i_copy" "$i_floor_a")") |"
  done <"$results/wall_time.dat"
)

echo "== Micro-benchmarks"
"$micro" --benchmark_min_time=0.2 2>/dev/null | tee "$results/micro_benchmarks.txt"

{
  echo "# Whole-run benchmark"
  echo
  echo "Measured by \`bash bench/run_benchmarks.sh\` on $(date -u +%Y-%m-%d),"
  echo "$(nproc) x $(awk -F': ' '/model name/ {print $2; exit}' /proc/cpuinfo), $(uname -sr),"
  echo "file system $(df -T "$data" | awk 'NR == 2 {print $2}'). Release build, generated exports (seed $seed,"
  echo "dated the day of the run), median of all runs over $rounds rounds (hyperfine, the commands"
  echo "alternating in every round). The full run is \`talsift ${full_options[*]}\`, with the"
  echo "default threads ($(nproc) here) or \`--threads=1\`; awk is bench/age_and_duplicates.awk under mawk."
  echo
  echo "| records | cp ms | cp + sync ms | /A ms | full ms | full, 1 thread ms | awk ms | /A / cp | full / cp | full, 1 thread / cp |"
  echo "|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
  while read -r size a async b c c1 w _; do
    [[ $size == \#* ]] && continue
    echo "| $size | $(ms "$a") | $(ms "$async") | $(ms "$b") | $(ms "$c") | $(ms "$c1") | $(ms "$w") |" \
      "$(ratio "$b" "$a") | $(ratio "$c" "$a") | $(ratio "$c1" "$a") |"
  done <"$results/wall_time.dat"
  echo
  echo "Targets, at 1,000,000 records unless said:"
  echo
  echo "| target | measured | figure | |"
  echo "|---|---:|---:|---|"
  echo "| full run, default threads, against cp | $full_cp | at most 3 | $(at_most "$full_cp" 3) |"
  echo "| full run, --threads=1, against its figure of 2026-12-24 ($single_earlier_ms ms) | $single_earlier |" \
    "at most 1.1 | $(at_most "$single_earlier" 1.1) |"
  echo "| full run, --threads=1, against cp | $single_cp | | |"
  echo "| /A against cp + sync of the copy | $copy_cpsync | at most 1 |" \
    "$(at_most "$copy_cpsync" 1) |"
  echo "| /A against cp (which leaves its copy unflushed) | $copy_cp | | |"
  echo "| awk script against the full run | $awk_full | at least 5 | $(at_least "$awk_full" 5) |"
  echo "| full run, 10M against 1M | $growth_full | at most 11 | $(at_most "$growth_full" 11) |"
  echo "| peak memory, full run at 10M, default threads | $peak_full_10m_mib MiB | at most 64 MiB |" \
    "$(at_most "$peak_full_10m_mib" 64) |"
  echo "| write() calls of the full run | $writes_full_1m | at most 5,000 | $(at_most "$writes_full_1m" 5000) |"
  echo "| preview against a real run with the same options, 1M | $(ratio "$preview_run" "$preview_real") | at most 1 |" \
    "$(at_most "$(ratio "$preview_run" "$preview_real")" 1) |"
  echo
  echo "## Against the floor"
  echo
  echo "The floor (bench/floor.cpp, \`talsift_floor\`) is what a run cannot avoid: one thread reads"
  echo "OPER.ASC to its end in 256 KiB blocks while three write as many bytes to OPER.NEW, OPER.RPT"
  echo "and OPER.LST as the run it is compared with writes (OPER.NEW and OPER.LST with fdatasync"
  echo "after every 8 MiB), then both are fsynced and renamed into place, as a run commits them;"
  echo "no byte is looked at. Each floor writes the sizes a first run of its talsift command"
  echo "wrote (/A's only OPER.NEW); the preview writes nothing and no OPER.NEW stands for it, so"
  echo "its floor reads the export alone. The floor ran in the same rounds as the command; the"
  echo "ratio is the median over the rounds of each round's talsift median over the floor's"
  echo "median; the times are medians of all runs."
  echo
  echo "| run | talsift ms | floor ms | talsift / floor | target | |"
  echo "|---|---:|---:|---:|---:|---|"
  echo "$floor_rows"
  echo
  echo "At every size:"
  echo
  echo "| records | floor of the full run ms | full / floor | full, 1 thread / floor | floor of /A ms | /A / its floor |"
  echo "|---:|---:|---:|---:|---:|---:|"
  echo "$floor_sizes"
  echo
  echo "Load average (1, 5, 15 minutes) before the timing: $load_before; after it: $load_after (the"
  echo "benchmark's own runs count in the latter).$(awk -v l="${load_before%% *}" 'BEGIN {
    if (l > 2) printf " Other work kept the machine busy: the figures are noisier than on an idle machine." }')"
  echo
  echo "- Growth 10M / 1M: cp $(ratio "$cp10" "$cp1"), /A $(ratio "$copy10" "$copy1"), full $growth_full," \
    "full on one thread $(ratio "$single10" "$single1")."
  echo "- Peak memory: /A 1M $(mib "$peak_copy_1m") MiB, full 1M $(mib "$peak_full_1m") MiB, full on one thread" \
    "1M $(mib "$peak_full1_1m") MiB, full 10M $peak_full_10m_mib MiB; distinct callsigns kept: $saved_1m at 1M,"
  echo "  $saved_10m at 10M (the duplicate test keeps one 8-byte key for each, in a table at most half full)."
  echo "- write() calls: $writes_full_1m for the full run at 1M ($entries_1m report entries), $writes_full1_1m with"
  echo "  --threads=1."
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
plot "$results/wall_time.dat" using 1:$(column awk) with linespoints title "awk: age and duplicate tests only", \
     "" using 1:$(column full1) with linespoints title "full run /A /N /Q /E /L /RL /D30, --threads=1", \
     "" using 1:$(column full) with linespoints title "full run, default threads", \
     "" using 1:$(column copy) with linespoints title "copy run /A", \
     "" using 1:$(column cpsync) with linespoints title "cp, then sync of the copy", \
     "" using 1:$(column cp) with linespoints title "cp OPER.ASC COPY.TMP", \
     "" using 1:$(column floor) with linespoints title "floor: the reading and writing of the full run alone"
EOF

echo
cat "$results/summary.md"
