# SPDX-License-Identifier: MIT
# The end-to-end tests' common part: the virtual desktop (scripts/xsession.sh), a scratch engine
# folder with a settings file and a stand-in engine that records how it was started, and the
# checks.
#
# A test script is run as `bash TEST.sh LAUNCHER-PROGRAM`, sources this file and calls
# e2e_setup "$@" first.

# shellcheck source=../../scripts/xsession.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/xsession.sh"

MAIN_TITLE="Quillmere Engine launcher"
DEFAULT_MODULE='Data\System\Quillmere.exe'

LAUNCHER=""   # the program under test
ENGINE_DIR="" # the engine folder the launcher runs in
SETTINGS=""   # the engine's settings file there
RECORD=""     # written by the stand-in engine when it starts
ORIGINAL=""   # the settings file as prepared, before the launcher runs
SAVED=""      # the settings file as Launch must leave it
MAIN=""       # the launcher's window, once e2e_open_launcher has seen it

e2e_setup() {
    if [[ $# -ne 1 || ! -x $1 ]]; then
        printf 'usage: %s LAUNCHER-PROGRAM (an executable file)\n' "$0" >&2
        exit 2
    fi
    LAUNCHER=$1
    vd_init
    vd_start_desktop
    ENGINE_DIR=$VD_TMP/engine
    SETTINGS=$ENGINE_DIR/data/stdconfig/engine.ini
    RECORD=$VD_TMP/engine-started
    ORIGINAL=$VD_TMP/original.ini
    SAVED=$VD_TMP/saved.ini
    mkdir -p "$ENGINE_DIR/data/stdconfig"
    # The stand-in engine finds the record's place in its environment, which it inherits from
    # the launcher.
    export E2E_ENGINE_RECORD=$RECORD
}

# e2e_install_engine [FOLDER] : puts the stand-in engine, as Quillmere.exe, in FOLDER of the
# engine folder (Data/System by default, where the default module name points). It writes RECORD
# (its physical working directory, its argument count, then each argument) and RECORD.ini (a copy
# of the settings file as it found it at start), each complete or not at all.
e2e_install_engine() {
    local folder=$ENGINE_DIR/${1:-Data/System}
    mkdir -p "$folder"
    local engine=$folder/Quillmere.exe
    cat >"$engine" <<'ENGINE'
#!/bin/sh
record=${E2E_ENGINE_RECORD:?}
cp data/stdconfig/engine.ini "$record.ini.part" 2>/dev/null ||
    echo "no settings file in the working directory" >"$record.ini.part"
{
    printf 'cwd=%s\n' "$(pwd -P)"
    printf 'argc=%s\n' "$#"
    for argument in "$@"; do
        printf 'arg=%s\n' "$argument"
    done
} >"$record.part"
mv "$record.ini.part" "$record.ini"
mv "$record.part" "$record"
ENGINE
    chmod 0755 "$engine"
}

# Writes lines with CRLF endings, as the engine's own files have them.
e2e_crlf_lines() {
    printf '%s\r\n' "$@"
}

# e2e_settings_fixture FILE MODULE-NAME : a settings file as an older launcher or a person left
# it. Every managed entry but EmulateMRT (missing) is stored without the blank after '=', so
# each of the 14 writes changes the file; the values differ from the window's design defaults
# and, where it matters, from each other, so a value loaded into or saved from the wrong
# control shows. OutlinedFonts=TRUE is not the exact word "true", so it loads as off.
e2e_settings_fixture() {
    e2e_crlf_lines \
        '; Engine settings' \
        '[Engine]' \
        "ModuleName=$2" \
        'LogLevel=2' \
        'RunInternalTests=true' \
        '' \
        '[Viewport]' \
        'Width=1280' \
        'Height=720' \
        'Fullscreen=true' \
        'zBufferBits=32' \
        'Multisample=4' \
        'Frequency=144' \
        'BitsPerPixel=16' \
        '' \
        '[Renderer]' \
        'EnablePostProcessing=false' \
        'DisableCaps=true' \
        'OutlinedFonts=TRUE' \
        'TexturesQuality=Normal' \
        '' \
        '[Audio]' \
        'AudioSubSystem=clNullAudioSubSystem' \
        '' \
        '[Network]' \
        'Port=5150' >"$1"
}

# e2e_settings_saved FILE MODULE-NAME : the fixture after Launch: each managed entry rewritten
# with one blank after '=', the missing EmulateMRT added after the last entry of its section,
# every other byte kept (the module name is shown, never written).
e2e_settings_saved() {
    e2e_crlf_lines \
        '; Engine settings' \
        '[Engine]' \
        "ModuleName=$2" \
        'LogLevel=2' \
        'RunInternalTests= true' \
        '' \
        '[Viewport]' \
        'Width= 1280' \
        'Height= 720' \
        'Fullscreen= true' \
        'zBufferBits= 32' \
        'Multisample= 4' \
        'Frequency= 144' \
        'BitsPerPixel= 16' \
        '' \
        '[Renderer]' \
        'EnablePostProcessing= false' \
        'DisableCaps= true' \
        'OutlinedFonts= false' \
        'TexturesQuality= Normal' \
        'EmulateMRT= false' \
        '' \
        '[Audio]' \
        'AudioSubSystem= clNullAudioSubSystem' \
        '' \
        '[Network]' \
        'Port=5150' >"$1"
}

# e2e_prepare [--no-engine] MODULE-NAME : the engine folder for one case: the stand-in engine
# (unless --no-engine), the settings fixture naming MODULE-NAME, and beside them ORIGINAL (a copy
# of the fixture) and SAVED (the fixture as Launch must leave it).
e2e_prepare() {
    if [[ $1 == --no-engine ]]; then
        shift
    else
        e2e_install_engine
    fi
    e2e_settings_fixture "$SETTINGS" "$1"
    cp "$SETTINGS" "$ORIGINAL"
    e2e_settings_saved "$SAVED" "$1"
}

# Starts the launcher in the engine folder and waits for its window; sets MAIN.
e2e_open_launcher() {
    vd_start_launcher "$LAUNCHER" "$ENGINE_DIR"
    vd_wait_window 20 "$MAIN_TITLE"
    MAIN=$VD_WINDOW
}

# e2e_expect_same ACTUAL EXPECTED WHAT : the two files hold the same bytes.
e2e_expect_same() {
    local actual=$1 expected=$2 what=$3
    [[ -f $actual ]] || fail "$what: $actual is missing"
    if ! cmp -s "$actual" "$expected"; then
        # Shown with line ends made visible ('^M$' is CRLF); the verdict is the byte comparison.
        printf -- '--- expected, +++ actual:\n' >&2
        diff -u <(cat -A "$expected") <(cat -A "$actual") >&2 || true
        fail "$what: not byte for byte as expected"
    fi
}

e2e_expect_exit_0() {
    vd_wait_exit 20
    [[ $VD_LAUNCHER_STATUS == 0 ]] || fail "the launcher exited with $VD_LAUNCHER_STATUS, not 0"
}

e2e_wait_engine() {
    vd_wait_for 10 "the engine to be started" test -e "$RECORD"
}

# e2e_expect_engine ARGUMENT... : the engine ran in the engine folder with exactly these
# arguments, and found the settings file as FILE (given with --settings FILE first) at start.
e2e_expect_engine() {
    local settings=""
    if [[ ${1:-} == --settings ]]; then
        settings=$2
        shift 2
    fi
    e2e_wait_engine
    local expected=$VD_TMP/engine-started.expected argument
    {
        printf 'cwd=%s\n' "$(cd "$ENGINE_DIR" && pwd -P)"
        printf 'argc=%s\n' "$#"
        for argument in "$@"; do
            printf 'arg=%s\n' "$argument"
        done
    } >"$expected"
    e2e_expect_same "$RECORD" "$expected" "how the engine was started (working directory, arguments)"
    if [[ -n $settings ]]; then
        e2e_expect_same "$RECORD.ini" "$settings" "the settings file as the engine found it at start"
    fi
}

# The engine is started before the launcher's window closes, and the stand-in records at once;
# a second after the launcher ended is ample for a record to show up if it was started.
e2e_expect_engine_not_started() {
    vd_deadline 1
    while vd_before_deadline; do
        [[ ! -e $RECORD ]] || fail "the engine was started"
        sleep 0.05
    done
}
