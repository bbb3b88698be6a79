#!/usr/bin/env bash
# The standalone program starts (without a sound card, on the display it is given), shows its
# window and keeps running until it is told to quit.
#
#   standalone-starts.sh PROGRAM [--home not-utf8|empty|relative|tilde] [--pipes]
#                                [--settings good|pi-in-file|pi-in-audio-setup|deep]
#
# With --home, HOME names no folder: bytes that are not UTF-8 (a folder in the scratch folder
# named by an overlong C0 80 and 200 letters), nothing, a relative name, or "~". The program
# counts such a HOME as unset: it then reads and writes the framework's settings in the
# account's home from the password database. That file is put back as it was afterwards.
# Nothing may be written at the top of the file system or below the working folder, which is
# an empty folder of the scratch folder.
#
# With --pipes, named pipes stand where the program reads the framework's settings file
# (~/.config/NAM Kragmoor.settings) and the user's folder list (~/.config/user-dirs.dirs), and
# XDG_DOCUMENTS_DIR is unset: opening either for reading would wait for a writer. The
# program's window must show all the same (as it must in every run here).
#
# With --settings, that settings file holds a last state file and is good, or is one the
# framework's reader would never finish or would crash on: a processing instruction that text
# follows (for ever), the same escaped in the audio setup (which the framework parses on its
# own), or elements nested 200,000 deep (its stack overflows). A damaged one must be set aside
# beside it with its bytes, the program must say so (an alert, in English here) and start with
# the defaults; a good one is read. The program is then asked to quit as on Ctrl+C, which
# writes its settings: the file under the name must then hold the defaults, or still the last
# state file of the good one.
set -u
program=$(realpath "$1")
shift
mode=""
pipes=""
settings_form=""
while [ $# -gt 0 ]; do
    case "$1" in
        --home) mode="${2:-}"; shift ;;
        --pipes) pipes=yes ;;
        --settings) settings_form="${2:-}"; shift ;;
        *) echo "Unknown option: $1"; exit 2 ;;
    esac
    shift
done

# Without a display the framework cannot open the window: skipped (CTest's skip code), not failed.
if [ -z "${DISPLAY:-}" ] || { command -v xdpyinfo > /dev/null && ! xdpyinfo > /dev/null 2>&1; }; then
    echo "Skipped: needs a display: DISPLAY is not set or does not answer (run under xvfb-run, as ./test.sh does)"
    exit 77
fi

home=$(mktemp -d)
program_home="$home"
cleanup() { rm -rf "$home"; }

case "$mode" in
    "") ;;
    # Inside the scratch folder, so that what libraries write below HOME is removed with it.
    not-utf8) program_home="$home/"$'\xc0\x80'$(printf 'a%.0s' $(seq 1 200)) ;;
    empty) program_home="" ;;
    relative) program_home="relative/home" ;;
    tilde) program_home="~" ;;
    *) echo "Unknown HOME: $mode"; exit 2 ;;
esac

if [ -n "$mode" ]; then
    account_home=$(getent passwd "$(id -u)" | cut -d: -f6)
    settings="$account_home/.config/NAM Kragmoor.settings"
    if [ -e "$settings" ]; then
        cp -p "$settings" "$home/settings.before"
        cleanup() { cp -p "$home/settings.before" "$settings"; rm -rf "$home"; }
    else
        cleanup() { rm -f "$settings"; rm -rf "$home"; }
    fi
fi
trap cleanup EXIT
# Stopped (CTest's timeout): the program goes too, and the settings are put back.
pid=""
trap '[ -n "$pid" ] && kill -KILL "$pid" 2> /dev/null; exit 143' TERM
trap '[ -n "$pid" ] && kill -KILL "$pid" 2> /dev/null; exit 130' INT

# What lies at the top of the file system and in the framework's folders there, before the run.
top_level() { ls -A /; find /.config /Documents 2> /dev/null; }
mkdir "$home/working"
top_before=$(top_level)

unset_variables=()
variables=(HOME="$program_home" XDG_CONFIG_HOME="$home/.config" XDG_DOWNLOAD_DIR="$home/Downloads" XDG_DESKTOP_DIR="$home/Desktop")
if [ -n "$pipes" ]; then
    mkdir -p "$home/.config"
    mkfifo "$home/.config/NAM Kragmoor.settings" "$home/.config/user-dirs.dirs"
    unset_variables=(-u XDG_DOCUMENTS_DIR)
else
    variables+=(XDG_DOCUMENTS_DIR="$home/Documents")
fi

settings_file="$home/.config/NAM Kragmoor.settings"
if [ -n "$settings_form" ]; then
    mkdir -p "$home/.config"
    header='<?xml version="1.0" encoding="UTF-8"?>'
    case "$settings_form" in
        good) printf '%s\n\n<PROPERTIES>\n  <VALUE name="lastStateFile" val="/x/kept.state"/>\n</PROPERTIES>\n' "$header" > "$settings_file" ;;
        pi-in-file) printf '<PROPERTIES><VALUE name="lastStateFile" val="/x"/><?p?>x</PROPERTIES>' > "$settings_file" ;;
        pi-in-audio-setup) printf '%s\n\n<PROPERTIES>\n  <VALUE name="audioSetup" val="&lt;DEVICESETUP&gt;&lt;?p?&gt;x&lt;/DEVICESETUP&gt;"/>\n  <VALUE name="lastStateFile" val="/x"/>\n</PROPERTIES>\n' "$header" > "$settings_file" ;;
        deep) { printf '<PROPERTIES><VALUE name="lastStateFile" val="/x"/>'
                yes '<a>' | head -n 200000 | tr -d '\n'
                yes '</a>' | head -n 200000 | tr -d '\n'
                printf '</PROPERTIES>'; } > "$settings_file" ;;
        *) echo "Unknown settings: $settings_form"; exit 2 ;;
    esac
    cp "$settings_file" "$home/settings.original"
    # The alert's words in English.
    variables+=(LANGUAGE=en)
fi

(cd "$home/working" && exec env "${unset_variables[@]}" "${variables[@]}" "$program") > "$home/output.log" 2>&1 &
pid=$!

# Waits for a window titled $1 or the program's end, which fails the test ("The program ended
# by itself before $2"); CTest's timeout bounds a program that reaches neither. The display is
# the program's own (own-display.sh), so no other test's window is taken for its.
wait_for_window() {
    until xwininfo -root -tree 2> /dev/null | grep -qF "\"$1\""; do
        if ! kill -0 "$pid" 2> /dev/null; then
            echo "The program ended by itself before $2:"
            cat "$home/output.log"
            exit 1
        fi
        sleep 0.2
    done
}

# A loaded machine may take its time to start the program: its window is titled with the
# program's name.
wait_for_window "NAM Kragmoor" "it showed its window"
echo "The window shows; the program is asked to quit."

if [ -n "$settings_form" ]; then
    if [ "$settings_form" != good ]; then
        # The word about the file set aside, which comes with the window.
        wait_for_window "Settings reset" "it said that its settings were set aside"
        echo "The alert about the settings set aside shows."
    fi

    # Quit as on Ctrl+C: the program ends through its usual end and writes its settings.
    kill -INT "$pid"
    wait "$pid"
    status=$?
    if [ "$status" -ne 0 ]; then
        echo "The program quit with status $status:"
        cat "$home/output.log"
        exit 1
    fi

    kept=("$settings_file".damaged-*)
    if [ "$settings_form" = good ]; then
        if [ -e "${kept[0]}" ]; then
            echo "A good settings file was set aside:"
            cat "$home/output.log"
            exit 1
        fi
        if ! grep -q 'name="lastStateFile" val="/x/kept.state"' "$settings_file"; then
            echo "The good settings file's last state file is gone:"
            cat "$settings_file"
            exit 1
        fi
    else
        if [ ${#kept[@]} -ne 1 ] || ! cmp -s "${kept[0]}" "$home/settings.original"; then
            echo "The damaged settings file is not kept beside it, as it was:"
            ls -la "$home/.config"
            exit 1
        fi
        if ! [ -f "$settings_file" ] || grep -q 'val="/x"' "$settings_file"; then
            echo "The program did not start with the default settings; under the name:"
            cat "$settings_file"
            exit 1
        fi
    fi
    exit 0
fi

# It quits, through its usual end: SIGTERM's own status (143) or a clean one; anything else
# (a sanitizer's status after its leak check) fails. CTest's timeout bounds a program that does
# not quit. A report the program wrote before it ended, however it ended, fails the test through
# catch-sanitizer-reports.sh, which CTest runs this script under.
kill -TERM "$pid"
wait "$pid"
status=$?
if [ "$status" -ne 0 ] && [ "$status" -ne 143 ]; then
    echo "The program quit with status $status:"
    cat "$home/output.log"
    exit 1
fi
if [ "$status" -eq 143 ]; then
    echo "SIGTERM ended the program at once, before its leak check at exit."
fi
if [ -n "$(ls -A "$home/working")" ]; then
    echo "The program wrote below its working folder:"
    find "$home/working"
    exit 1
fi
if [ "$(top_level)" != "$top_before" ]; then
    echo "The program wrote at the top of the file system:"
    diff <(echo "$top_before") <(top_level)
    exit 1
fi
exit 0
