#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The launcher's benchmarks: start-up (instructions, peak memory, CPU time, cold start) and the
# settings file (Load and Launch against reading the file once and writing it durably once for
# each entry Launch writes).
#
#   bash bench/run.sh [all|startup|files]
#
# Builds the benchmark programs in build-bench/ (RelWithDebInfo, like the normal build, with
# -DQUILLMERE_BENCH=ON), runs them on a virtual X server of its own, and prints the figures as
# the Markdown page docs/performance.md is made of, with a pass or fail for every goal. The page
# is also written to build-bench/performance.md; nothing in the repository changes. The exit
# status is 0 when the benchmarks ran, whether or not they met their goals.
set -euo pipefail

what=${1:-all}
case $what in
all | startup | files) ;;
*)
    echo "usage: bash bench/run.sh [all|startup|files]" >&2
    exit 2
    ;;
esac

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-bench
bin=$build/bin
work=$build/run # scratch of this run: logs, callgrind files, the engine folders

# Runs per figure. Instruction counts hardly change from run to run; times and memory do.
callgrind_runs=3
startup_runs=11
cold_runs=31 # cold starts are short and vary: more runs
declare -A file_runs=([1KB]=11 [1MB]=11 [25MB]=5 [60MiB]=3)
file_sizes=(1KB 1MB 25MB 60MiB)
declare -A file_bytes=([1KB]=1024 [1MB]=1048576 [25MB]=26214400 [60MiB]=62914560)
declare -A file_title=([1KB]="1 KB" [1MB]="1 MB" [25MB]="25 MB" [60MiB]="60 MiB")
load_instructions_size=1MB # the file Load's instructions are counted on

# Goals.
max_instruction_ratio=1.10 # launcher / its design alone
max_memory_over_kib=1536   # launcher's peak memory above its design's: its own code, libjpeg
                           # and the pictures
max_cold_ratio=1.05        # launcher's cold start / its design alone's
max_instructions_m=98      # launcher's start-up, in millions of instructions
design_before_m=98.6       # its design alone as it was drawn before naming only installed faces
max_reads_per_load=1.1     # whole-file reads per Load, at 1 MB and 25 MB
max_file_ratio=2           # (Load + Launch) / (read once + one durable write, as Launch saves
                           # once), at 1 KB: the size of a real settings file (the larger ones
                           # show how cost grows), and at 1 MB
max_large_launch_ms=2000   # Launch on a file near the largest one read (ProfileLimits.h)
max_growth=1.25            # cost per MB at 25 MB / cost per MB at 1 MB

fail() {
    printf 'bench/run.sh: %s\n' "$*" >&2
    exit 1
}

for tool in cmake ninja valgrind Xvfb awk; do
    command -v "$tool" >/dev/null || fail "missing: $tool (bash scripts/setup.sh installs the build; valgrind and xvfb are Debian packages)"
done
for tool in fincore fc-list fc-cache strip; do
    command -v "$tool" >/dev/null || fail "missing: $tool (Debian packages util-linux, fontconfig and binutils)"
done
[[ -x /usr/bin/time ]] || fail "missing: /usr/bin/time (Debian package time)"

# The virtual X server, ended however the script ends.
xvfb_pid=""
cleanup() {
    if [[ -n $xvfb_pid ]]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

echo "Building the benchmarks in build-bench/ ..." >&2
cmake -S "$root" -B "$build" -G Ninja -DQUILLMERE_BENCH=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2 --target benchmarks >/dev/null

rm -rf "$work"
mkdir -p "$work"
load_at_start=$(cut -d' ' -f1 /proc/loadavg)

# The median of the numbers on standard input, one a line.
median() {
    sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) exit 1; print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# calc EXPRESSION [NAME=VALUE...]: prints the awk expression's value.
calc() {
    local expression=$1
    shift
    local assignments=()
    for pair in "$@"; do assignments+=(-v "$pair"); done
    awk "${assignments[@]}" "BEGIN { print $expression }"
}

pass_fail() { # pass_fail CONDITION NAME=VALUE...
    if [[ $(calc "($1) ? 1 : 0" "${@:2}") == 1 ]]; then echo PASS; else echo FAIL; fi
}

# ---------------------------------------------------------------------------------------------
# Start-up
# ---------------------------------------------------------------------------------------------

programs=(one-label design launcher)
declare -A title=(
    [one-label]="one label in a 567 x 440 window"
    [design]="the window's .ui design alone"
    [launcher]="the launcher, as its main runs it, on demo/"
)
declare -A instructions memory cpu cold_time

start_xvfb() {
    : >"$work/xvfb.display"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -dpi 96 -nolisten tcp -noreset \
        3>"$work/xvfb.display" >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    local number="" tries
    for ((tries = 0; tries < 200; tries++)); do
        kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb did not start: $(tail -n 5 "$work/xvfb.log")"
        IFS= read -r number <"$work/xvfb.display" || true
        [[ $number =~ ^[0-9]+$ ]] && break
        sleep 0.1
    done
    [[ $number =~ ^[0-9]+$ ]] || fail "Xvfb did not report its display"
    display=":$number"
}

# A clean environment: nothing of the caller's desktop (scaling, theme, input method, session)
# reaches the programs. No session bus: without one named, libdbus would start one through
# dbus-launch on the X display and leave it running.
startup_env() {
    startup_environment=(
        PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8 HOME="$work/home"
        DISPLAY="$display" QT_QPA_PLATFORM=xcb
        XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/home/.config"
        XDG_CACHE_HOME="$work/home/.cache" XDG_DATA_HOME="$work/home/.local/share"
        DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-session-bus"
    )
    mkdir -p "$work/home/.config" "$work/home/.cache" "$work/home/.local/share"
    mkdir -m 0700 "$work/runtime"
}

# run_startup NAME LOG COMMAND...: runs COMMAND (which ends with the program) in the copy of
# demo/, in the clean environment; fails with the log when it does not end well.
run_startup() {
    local name=$1 log=$2
    shift 2
    if ! (cd "$work/demo" && timeout 600 env -i "${startup_environment[@]}" "$@") >"$log" 2>&1; then
        tail -n 20 "$log" >&2
        fail "bench-$name failed (log above)"
    fi
}

bench_startup() {
    start_xvfb
    startup_env
    cp -r "$root/demo" "$work/demo"

    local name i
    # A first run of each, not counted: fills the caches every later run finds full.
    for name in "${programs[@]}"; do
        run_startup "$name" "$work/warm-up.$name.log" "$bin/bench-$name"
    done

    for name in "${programs[@]}"; do
        echo "Counting the instructions of bench-$name ($callgrind_runs runs) ..." >&2
        for ((i = 1; i <= callgrind_runs; i++)); do
            run_startup "$name" "$work/callgrind.$name.$i.log" \
                valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.$name.$i.out" \
                "$bin/bench-$name"
            awk '/^totals:/ { print $2 }' "$work/callgrind.$name.$i.out" >>"$work/instructions.$name"
        done
        [[ $(wc -l <"$work/instructions.$name") -eq $callgrind_runs ]] ||
            fail "no instruction totals in the callgrind files of bench-$name"
    done

    # Peak memory from /usr/bin/time; CPU time (user + system, milliseconds) from bash's time,
    # as /usr/bin/time gives it in hundredths only. The programs take turns, so that whatever
    # else the machine does falls on all three alike.
    echo "Timing start-up ($startup_runs runs each) ..." >&2
    local TIMEFORMAT='%3U %3S' times
    for ((i = 1; i <= startup_runs; i++)); do
        for name in "${programs[@]}"; do
            # bash's report goes to the file; a failure's message to the script's stderr.
            { time run_startup "$name" "$work/time.$name.$i.log" \
                /usr/bin/time -o "$work/rss.$name.$i" -f %M "$bin/bench-$name" 2>&3; } \
                3>&2 2>"$work/cpu.$name.$i"
            cat "$work/rss.$name.$i" >>"$work/memory.$name"
            read -r -a times <"$work/cpu.$name.$i"
            calc 'u + s' u="${times[0]}" s="${times[1]}" >>"$work/cpu.$name"
        done
    done

    bench_cold

    for name in "${programs[@]}"; do
        instructions[$name]=$(median <"$work/instructions.$name")
        memory[$name]=$(median <"$work/memory.$name")
        cpu[$name]=$(median <"$work/cpu.$name")
    done
}

# Cold start: the start a player sees after a reboot, with the program, its libraries, Qt's
# plug-ins and the fonts out of the page cache. The page cache is shared with the whole machine
# and cannot be dropped as a whole; instead each program runs from private copies of all of those
# (LD_LIBRARY_PATH, QT_PLUGIN_PATH, and a fontconfig configuration naming the copied fonts and a
# cache of their own), and before each run every copy is evicted from the page cache
# (posix_fadvise POSIX_FADV_DONTNEED, through dd iflag=nocache). The dynamic loader, the X server
# and the tools that start the run are the system's own, and warm.
cold=""
cold_programs=(design launcher)

# What a cold run adds to the clean environment.
cold_vars() {
    cold_vars=(LD_LIBRARY_PATH="$cold/lib" QT_PLUGIN_PATH="$cold/plugins"
        FONTCONFIG_FILE="$cold/fonts.conf")
}

# The files a program maps as it starts, as the dynamic loader reports them (LD_DEBUG=files):
# its libraries and Qt's plug-ins, with LD_DEBUG's other lines left out.
loaded_files() { # loaded_files NAME [ENVIRONMENT...]
    local name=$1
    shift
    (cd "$work/demo" && env -i "${startup_environment[@]}" "$@" LD_DEBUG=files "$bin/bench-$name") 2>&1 |
        awk '/calling init: / { print $NF }' | sort -u
}

prepare_private_copies() {
    cold=$work/cold
    rm -rf "$cold"
    mkdir -p "$cold/bin" "$cold/lib" "$cold/fonts" "$cold/fontconfig"
    local name file library
    # Stripped, as the package installs the program (CPACK_STRIP_FILES): the start reads what it
    # maps, and the debug information around it would be read ahead along with it.
    for name in "${cold_programs[@]}"; do
        strip -o "$cold/bin/bench-$name" "$bin/bench-$name"
    done
    # Every plug-in folder Qt looks in, whole: the copies come first in Qt's search.
    cp -R "$(dirname "$(loaded_files launcher | grep -m 1 '/platforms/libqxcb\.so$')")/.." "$cold/plugins"
    # The libraries of both programs and of the plug-ins they load (LD_DEBUG), and what those
    # link (ldd), by the names they are asked for.
    {
        for name in "${cold_programs[@]}"; do
            loaded_files "$name"
            ldd "$bin/bench-$name" | awk '$3 ~ /^\// { print $3 }'
        done
    } | sort -u | while IFS= read -r library; do
        [[ $library == */plugins/* ]] && continue
        case $(basename "$library") in ld-linux*) continue ;; esac
        cp -L "$library" "$cold/lib/"
    done
    # The fonts installed, in folders of the same names, and a configuration with the system's
    # rules that names them alone.
    fc-list --format '%{file}\n' | sort -u | while IFS= read -r file; do
        mkdir -p "$cold/fonts$(dirname "$file")"
        cp "$file" "$cold/fonts$file"
    done
    cat >"$cold/fonts.conf" <<CONF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>$cold/fonts</dir>
  <cachedir>$cold/fontconfig</cachedir>
  <include ignore_missing="yes">/etc/fonts/conf.d</include>
</fontconfig>
CONF
    FONTCONFIG_FILE="$cold/fonts.conf" fc-cache "$cold/fonts"
    # Written out, so that nothing dirty stays in the page cache, which eviction would keep.
    sync "$cold"
    find "$cold" -type f -exec sync {} +

    # The copies are what the programs load: a file the loader reports from elsewhere (but the
    # loader itself) would start warm.
    cold_vars
    local elsewhere
    for name in "${cold_programs[@]}"; do
        elsewhere=$(loaded_files "$name" "${cold_vars[@]}" | grep -v -e "^$cold/" -e "/ld-linux" || true)
        [[ -z $elsewhere ]] || fail "bench-$name loads files other than the private copies: $elsewhere"
    done
    elsewhere=$(env -i "${startup_environment[@]}" "${cold_vars[@]}" fc-list --format '%{file}\n' |
        grep -v "^$cold/" || true)
    [[ -z $elsewhere ]] || fail "fontconfig finds fonts other than the private copies: $elsewhere"
}

# Drops every private copy from the page cache, and checks that none of it stayed.
evict_private_copies() {
    find "$cold" -type f -exec sh -c 'for f; do dd if="$f" iflag=nocache count=0 status=none; done' sh {} +
    local resident
    resident=$(find "$cold" -type f -size +0 -exec fincore --bytes --noheadings --output RES {} + |
        awk '{ s += $1 } END { print s + 0 }')
    ((resident == 0)) || fail "$resident bytes of the private copies stayed in the page cache"
}

bench_cold() {
    echo "Preparing the private copies for the cold start ..." >&2
    prepare_private_copies
    local name i
    # A first run of each, not counted: fontconfig's cache of the copies is in place after it.
    for name in "${cold_programs[@]}"; do
        run_startup "$name" "$work/cold-warm-up.$name.log" env "${cold_vars[@]}" "$cold/bin/bench-$name"
    done
    echo "Timing the cold start ($cold_runs runs each) ..." >&2
    local TIMEFORMAT='%3R'
    for ((i = 1; i <= cold_runs; i++)); do
        for name in "${cold_programs[@]}"; do
            evict_private_copies
            { time run_startup "$name" "$work/cold.$name.$i.log" \
                env "${cold_vars[@]}" "$cold/bin/bench-$name" 2>&3; } \
                3>&2 2>>"$work/cold.$name"
        done
    done
    for name in "${cold_programs[@]}"; do
        cold_time[$name]=$(median <"$work/cold.$name")
    done
}

report_startup() {
    local name spread
    echo "## Start-up"
    echo
    echo "From the program's start to the first turn of its event loop after \`show()\`, where"
    echo "\`bench/QuitAtFirstTurn.cpp\` quits it; it then leaves \`exec()\` and ends as when its window"
    echo "is closed. The three programs are built in the same tree and run in a copy of \`demo/\` on"
    echo "one Xvfb (1280x1024x24, 96 dpi, no window manager) with \`QT_QPA_PLATFORM=xcb\`, no session"
    echo "bus, and an otherwise empty environment."
    echo
    echo "| program | instructions | peak memory | CPU time |"
    echo "|---|--:|--:|--:|"
    for name in "${programs[@]}"; do
        printf '| %s | %s M | %s MiB | %s ms |\n' "${title[$name]}" \
            "$(calc 'sprintf("%.1f", n / 1e6)' n="${instructions[$name]}")" \
            "$(calc 'sprintf("%.1f", k / 1024)' k="${memory[$name]}")" \
            "$(calc 'sprintf("%.0f", c * 1000)' c="${cpu[$name]}")"
    done
    echo
    spread=$(for name in "${programs[@]}"; do sort -g "$work/instructions.$name" |
        awk '{ v[NR] = $1 } END { print (v[NR] - v[1]) / v[1] * 100 }'; done | sort -g | tail -n 1)
    echo "Instructions: callgrind's total over all threads, median of $callgrind_runs runs (runs of one"
    echo "program differ by at most $(calc 'sprintf("%.2f", s)' s="$spread") %). Peak memory: maximum resident set size from"
    echo "\`/usr/bin/time -f %M\`, median of $startup_runs runs. CPU time: user + system, median of the same"
    echo "$startup_runs runs, for information; it moves with whatever else the machine does."
    # The launcher's and its design's runs take turns: each pair is compared.
    local quartiles
    quartiles=$(paste "$work/memory.launcher" "$work/memory.design" | awk '{ print ($1 - $2) / 1024 }' |
        sort -g | awk '{ v[NR] = $1 } END { printf "%.2f to %.2f", v[int((NR + 3) / 4)], v[int((3 * NR + 3) / 4)] }')
    echo "Run by run, the launcher's peak memory is $quartiles MiB above its design's (the middle"
    echo "half of the $startup_runs pairs of runs): the address space is laid out anew each time, and with it"
    echo "which neighbouring pages of the shared libraries are mapped along with the ones used."
    echo

    local ratio over cpu_ratio floor_ratio floor_over
    ratio=$(calc 'l / d' l="${instructions[launcher]}" d="${instructions[design]}")
    over=$(calc 'l - d' l="${memory[launcher]}" d="${memory[design]}")
    echo "Cold start: wall-clock time of the whole run, from the program's start to its end, with the"
    echo "program, its libraries, Qt's plug-ins and the fonts out of the page cache; median of"
    echo "$cold_runs runs each, the two programs taking turns. Each runs from private copies of those"
    echo 'files (`LD_LIBRARY_PATH`, `QT_PLUGIN_PATH`, a fontconfig configuration naming the copied'
    echo 'fonts), each copy evicted before every run with `posix_fadvise(POSIX_FADV_DONTNEED)` (`dd'
    echo 'iflag=nocache`) and checked out of the cache with `fincore`; the dynamic loader, the X server'
    echo "and the tools that start the run stay warm. The design alone takes $(ms_of "${cold_time[design]}"), the"
    echo "launcher $(ms_of "${cold_time[launcher]}") (the middle half of the launcher's runs: $(quartiles_ms "$work/cold.launcher"))."
    echo

    local cold_ratio
    cold_ratio=$(calc 'l / d' l="${cold_time[launcher]}" d="${cold_time[design]}")
    echo "| goal | measured | |"
    echo "|---|--:|---|"
    printf '| instructions: launcher <= %s M | %s M | %s |\n' "$max_instructions_m" \
        "$(calc 'sprintf("%.1f", n / 1e6)' n="${instructions[launcher]}")" \
        "$(pass_fail 'n <= m * 1e6' n="${instructions[launcher]}" m="$max_instructions_m")"
    printf '| instructions: launcher < %s M (the design alone before the font named only faces installed) | %s M | %s |\n' \
        "$design_before_m" "$(calc 'sprintf("%.1f", n / 1e6)' n="${instructions[launcher]}")" \
        "$(pass_fail 'n < m * 1e6' n="${instructions[launcher]}" m="$design_before_m")"
    printf '| instructions: launcher <= %s x its design alone | %s x | %s |\n' "$max_instruction_ratio" \
        "$(calc 'sprintf("%.2f", r)' r="$ratio")" \
        "$(pass_fail 'r <= m' r="$ratio" m="$max_instruction_ratio")"
    printf '| peak memory: launcher <= its design alone + %s MiB | %s MiB | %s |\n' \
        "$(calc 'k / 1024' k="$max_memory_over_kib")" \
        "$(calc 'sprintf("%+.2f", k / 1024)' k="$over")" \
        "$(pass_fail 'k <= m' k="$over" m="$max_memory_over_kib")"
    printf '| cold start: launcher <= %s x its design alone | %s x | %s |\n' "$max_cold_ratio" \
        "$(calc 'sprintf("%.2f", r)' r="$cold_ratio")" \
        "$(pass_fail 'r <= m' r="$cold_ratio" m="$max_cold_ratio")"
    echo
    floor_ratio=$(calc 'sprintf("%.2f", l / f)' l="${instructions[launcher]}" f="${instructions[one-label]}")
    cpu_ratio=$(calc 'sprintf("%.2f", l / f)' l="${cpu[launcher]}" f="${cpu[one-label]}")
    floor_over=$(calc 'sprintf("%+.2f", (l - f) / 1024)' l="${memory[launcher]}" f="${memory[one-label]}")
    echo "Against the one-label window, the launcher takes $floor_ratio x the instructions, $cpu_ratio x the"
    echo "CPU time and $floor_over MiB of peak memory; its design alone takes"
    echo "$(calc 'sprintf("%.2f", d / f)' d="${instructions[design]}" f="${instructions[one-label]}") x the instructions."
    echo
}

# ---------------------------------------------------------------------------------------------
# Settings file
# ---------------------------------------------------------------------------------------------

declare -A load launch load_reads launch_reads read_once writes program_total floor_total bytes

# The entries the window reads on Load and writes on Launch, in its order, as the real window
# reads and writes them on a copy of demo/ (bench-window-entries); every run below uses them.
record_window_entries() {
    entries=$work/window-entries.txt
    rm -rf "$work/window"
    mkdir -p "$work/window"
    cp -r "$root/demo" "$work/window/demo"
    (cd "$work/window/demo" && "$bin/bench-window-entries") >"$entries" 2>"$work/window-entries.log" ||
        fail "bench-window-entries failed: $(tail -n 5 "$work/window-entries.log")"
    load_count=$(grep -c '^read' "$entries")
    launch_count=$(grep -c '^write' "$entries")
}

# field NAME FILE: the NAME=VALUE fields of every line of FILE, one value a line.
field() {
    awk -v name="$1" '{ for (i = 1; i <= NF; i++) { split($i, kv, "="); if (kv[1] == name) print kv[2] } }' "$2"
}

bench_files() {
    local size folder run runs
    record_window_entries
    files_root=$build/files
    rm -rf "$files_root"
    for size in "${file_sizes[@]}"; do
        runs=${file_runs[$size]}
        folder=$files_root/$size
        mkdir -p "$folder/data/stdconfig"
        "$bin/bench-settings-file" generate "$entries" "${file_bytes[$size]}" \
            "$folder/data/stdconfig/engine.ini" >/dev/null
        echo "Settings file of ${file_title[$size]}: Load and Launch against the floor ($runs runs each) ..." >&2
        # Run 1 of each is not counted. The program and its floor take turns.
        for ((run = 1; run <= runs + 1; run++)); do
            (cd "$folder" && "$bin/bench-settings-file" program "$entries" "$run") >"$work/program.line" ||
                fail "bench-settings-file program failed on the ${file_title[$size]} file"
            (cd "$folder" && "$bin/bench-settings-file" floor "$entries") >"$work/floor.line" ||
                fail "bench-settings-file floor failed on the ${file_title[$size]} file"
            if ((run > 1)); then
                cat "$work/program.line" >>"$work/program.$size"
                cat "$work/floor.line" >>"$work/floor.$size"
            fi
        done
        bytes[$size]=$(field bytes "$work/program.$size" | median)
        load[$size]=$(field load_us "$work/program.$size" | median)
        launch[$size]=$(field launch_us "$work/program.$size" | median)
        load_reads[$size]=$(paste <(field load_read "$work/program.$size") \
            <(field bytes "$work/program.$size") | awk '{ print $1 / $2 }' | median)
        launch_reads[$size]=$(paste <(field launch_read "$work/program.$size") \
            <(field bytes "$work/program.$size") | awk '{ print $1 / $2 }' | median)
        read_once[$size]=$(field read_us "$work/floor.$size" | median)
        writes[$size]=$(field write_us "$work/floor.$size" | median)
        program_total[$size]=$(paste <(field load_us "$work/program.$size") \
            <(field launch_us "$work/program.$size") | awk '{ print $1 + $2 }' | median)
        floor_total[$size]=$(paste <(field read_us "$work/floor.$size") \
            <(field write_us "$work/floor.$size") | awk '{ print $1 + $2 }' | median)
        if [[ $size == "$load_instructions_size" ]]; then
            # Load alone under callgrind: its CPU work without the noise of the wall clock.
            (cd "$folder" && valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.load.out" \
                "$bin/bench-settings-file" load "$entries" "$((runs + 2))") >"$work/callgrind.load.log" 2>&1 ||
                fail "bench-settings-file load failed under callgrind: $(tail -n 5 "$work/callgrind.load.log")"
            load_instructions=$(awk '/^totals:/ { print $2 }' "$work/callgrind.load.out")
        fi
    done
    files_fs=$(df --output=fstype "$files_root" | tail -n 1)
}

ms_of() { calc 'sprintf("%.0f ms", s * 1000)' s="$1"; } # seconds, as milliseconds

quartiles_ms() { # quartiles_ms FILE: the first and third quartile of its seconds, as milliseconds
    sort -g "$1" | awk '{ v[NR] = $1 } END { printf "%.0f to %.0f ms", v[int((NR + 3) / 4)] * 1000, v[int((3 * NR + 3) / 4)] * 1000 }'
}

ms() { calc 'sprintf(u < 1000 ? "%.3f ms" : (u < 100000 ? "%.1f ms" : "%.0f ms"), u / 1000)' u="$1"; }

report_files() {
    local size
    echo "## Settings file"
    echo
    echo "Load is the window's $load_count reads through \`SettingsSnapshot::value\`, in its order, from one"
    echo "\`SettingsSnapshot\` of the file; Launch its $launch_count writes through \`SettingsSave::set\` on one"
    echo "\`SettingsSave\`, each changing its entry, saved at once by its \`commit()\`. Both are recorded"
    echo "from the window itself (\`bench-window-entries\`, on \`demo/\`). The floor is reading the file"
    echo "once (\`read(2)\` into memory) and writing it once durably: a temporary file beside it, written"
    echo "whole, \`fsync\`, \`rename\` over the file, \`fsync\` of its folder. Each run is a"
    echo "process of its own, the program's and the floor's taking turns; times are wall-clock medians"
    echo "of ${file_runs[1KB]} runs (1 KB, 1 MB), ${file_runs[25MB]} runs (25 MB) and ${file_runs[60MiB]} runs (60 MiB), the file in the page"
    echo "cache, on $files_fs (the build folder's file system). The files are made by"
    echo "\`bench-settings-file generate\`: CRLF lines, sections the launcher does not manage, then its"
    echo "own sections at the end. Reads per Load: bytes the process read (\`rchar\` of \`/proc/self/io\`)"
    echo "during Load, in file sizes."
    echo
    echo "| file | Load | reads per Load | read once | Launch | one durable write | Load + Launch | floor | ratio |"
    echo "|---|--:|--:|--:|--:|--:|--:|--:|--:|"
    for size in "${file_sizes[@]}"; do
        printf '| %s (%s bytes) | %s | %s | %s | %s | %s | %s | %s | %s |\n' "${file_title[$size]}" "${bytes[$size]}" \
            "$(ms "${load[$size]}")" "$(calc 'sprintf("%.1f", r)' r="${load_reads[$size]}")" \
            "$(ms "${read_once[$size]}")" "$(ms "${launch[$size]}")" "$(ms "${writes[$size]}")" \
            "$(ms "${program_total[$size]}")" "$(ms "${floor_total[$size]}")" \
            "$(calc 'sprintf("%.2f", p / f)' p="${program_total[$size]}" f="${floor_total[$size]}")"
    done
    echo
    echo "Launch also reads the file $(calc 'sprintf("%.1f", r)' r="${launch_reads[25MB]}") times over (at 25 MB). Load of the"
    echo "${file_title[$load_instructions_size]} file takes $(calc 'sprintf("%.1f", n / 1e6)' n="$load_instructions") M instructions (callgrind, the whole \`bench-settings-file load\`"
    echo "process): a figure free of the machine's noise, to compare changes to the reading code by."
    echo

    local reads ratio growth per1 per25
    reads=$(calc '(a > b) ? a : b' a="${load_reads[1MB]}" b="${load_reads[25MB]}")
    ratio=$(calc 'sprintf("%.2f", p / f)' p="${program_total[1KB]}" f="${floor_total[1KB]}")
    per1=$(calc 'p / (b / 1048576)' p="${program_total[1MB]}" b="${bytes[1MB]}")
    per25=$(calc 'p / (b / 1048576)' p="${program_total[25MB]}" b="${bytes[25MB]}")
    growth=$(calc 'a / b' a="$per25" b="$per1")
    echo "| goal | measured | |"
    echo "|---|--:|---|"
    printf '| one read of the file per Load (1 MB, 25 MB) | %s reads | %s |\n' \
        "$(calc 'sprintf("%.1f", r)' r="$reads")" "$(pass_fail 'r <= m' r="$reads" m="$max_reads_per_load")"
    printf '| Load + Launch <= %s x the floor (1 KB) | %s | %s |\n' "$max_file_ratio" \
        "$ratio" "$(pass_fail 'r <= m' r="$ratio" m="$max_file_ratio")"
    ratio=$(calc 'sprintf("%.2f", p / f)' p="${program_total[1MB]}" f="${floor_total[1MB]}")
    printf '| Load + Launch <= %s x the floor (1 MB) | %s | %s |\n' "$max_file_ratio" \
        "$ratio" "$(pass_fail 'r <= m' r="$ratio" m="$max_file_ratio")"
    printf '| Launch on the 60 MiB file < %s ms | %s | %s |\n' "$max_large_launch_ms" \
        "$(ms "${launch[60MiB]}")" "$(pass_fail 'l < m * 1000' l="${launch[60MiB]}" m="$max_large_launch_ms")"
    printf '| linear: cost per MB at 25 MB <= %s x at 1 MB | %s x (%s, %s per MB) | %s |\n' "$max_growth" \
        "$(calc 'sprintf("%.2f", g)' g="$growth")" "$(ms "$per25")" "$(ms "$per1")" \
        "$(pass_fail 'g <= m' g="$growth" m="$max_growth")"
    echo
}

# ---------------------------------------------------------------------------------------------
# The page
# ---------------------------------------------------------------------------------------------

[[ $what == files ]] || bench_startup
[[ $what == startup ]] || bench_files

cleanup
xvfb_pid=""

commit=$(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo unknown)
if [[ -n $(git -C "$root" status --porcelain --untracked-files=no 2>/dev/null) ]]; then
    commit="$commit with uncommitted changes"
fi
cpu_model=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)
qt_version=$(dpkg-query -W -f='${Version}' libqt6core6 2>/dev/null || echo unknown)

{
    echo "<!-- Written by bench/run.sh: run it again to bring these figures up to date. -->"
    echo
    echo "# Performance"
    echo
    echo "The launcher's start-up and its settings file, measured by \`bash bench/run.sh\` (the"
    echo "benchmarks in \`bench/\`, built in \`build-bench/\` with \`-DQUILLMERE_BENCH=ON\`). The script"
    echo "writes this page to \`build-bench/performance.md\`; to bring it up to date:"
    echo
    echo '```sh'
    echo "bash bench/run.sh && cp build-bench/performance.md docs/performance.md"
    echo '```'
    echo
    echo "Measured $(date -u +%Y-%m-%d) on commit $commit: ${cpu_model:-unknown CPU}, $(nproc) cores,"
    echo "Linux $(uname -r), Qt $qt_version, $(valgrind --version); load average $load_at_start at"
    echo "the start and $(cut -d' ' -f1 /proc/loadavg) at the end (times and CPU figures move with it)."
    echo
    [[ $what == files ]] || report_startup
    [[ $what == startup ]] || report_files
} >"$work/performance.md"

cp "$work/performance.md" "$build/performance.md"
cat "$build/performance.md"
