#!/usr/bin/env bash
# The standalone program does a player's work with its audio running, on a JACK server of this
# test's own whose dummy driver calls the program's audio callback as a sound card's driver
# would:
#
#   standalone-plays.sh PROGRAM DRIVER CAPTURE
#
# The test starts `jackd -d dummy` under a name of its own (tests side by side never share a
# server) and the program on it, its audio setup (JACK, the server's "system" ports) and an
# unmuted input given in the settings file, as an earlier run would have left them. A tone
# (jack_metro) goes into the program's input. Then, as a player would, through DRIVER
# (standalone_driver):
#   - the capture CAPTURE and an impulse response are dropped onto the window;
#   - the Input and Output knobs are turned while two seconds of the program's output are
#     recorded (jack_rec): the recording must not be silent, which only the audio callback
#     makes it;
#   - the state is saved through the Options menu into a new file, which must hold both files
#     and the turned knobs; the Input knob is turned again and the state loaded back, which
#     puts the saved value back on the knob;
#   - the new last state file lands in the settings file with the settings' 3 s write;
#   - the window is closed with its close button, and the program must end with status 0.
# The settings file must then keep the saved state's knobs and files, the last state file,
# the audio setup on JACK and the unmuted input.
#
# Every wait is for an event (the server ready, the window, a port connected, a file written,
# the window's effect of a step), bounded by CTest's timeout. The server, the tone, the
# recording and the program are ended at the end whatever happened. Skipped without a display
# or without jackd (setup.sh installs Debian's jackd2).
set -u
program=$(realpath "$1")
driver=$(realpath "$2")
capture=$(realpath "$3")

if [ -z "${DISPLAY:-}" ] || { command -v xdpyinfo > /dev/null && ! xdpyinfo > /dev/null 2>&1; }; then
    echo "Skipped: needs a display: DISPLAY is not set or does not answer (run under own-display.sh, as CTest does)"
    exit 77
fi
for tool in jackd jack_wait jack_lsp jack_connect jack_metro jack_rec; do
    if ! command -v "$tool" > /dev/null; then
        echo "Skipped: needs JACK's server and tools ($tool is missing; setup.sh installs jackd2)"
        exit 77
    fi
done

home=$(mktemp -d)
server="kgm-$$-$(basename "$home")"
pid="" jack="" tone="" recorder=""

# Each process this test started, ended by its id: the program at once, the server's other
# clients as they let themselves be ended (a client killed outright costs the server its client
# timeout as it stops), the server last.
stop_all() {
    local process
    if [ -n "$pid" ]; then
        kill -KILL "$pid" 2> /dev/null
        wait "$pid" 2> /dev/null
    fi
    for process in $tone $recorder; do
        kill -TERM "$process" 2> /dev/null
        wait "$process" 2> /dev/null
    done
    if [ -n "$jack" ]; then
        kill -TERM "$jack" 2> /dev/null
        wait "$jack" 2> /dev/null
    fi
    pid="" tone="" recorder="" jack=""
}
trap 'stop_all; rm -rf "$home"' EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

failed() {
    echo "$1"
    echo "The program's output:"
    cat "$home/output.log" 2> /dev/null
    echo "The JACK server's output:"
    cat "$home/jackd.log"
    exit 1
}

# The program still runs; its end fails the test (it was not asked to end yet).
running() {
    kill -0 "$pid" 2> /dev/null || failed "The program ended by itself before $1."
}

export JACK_DEFAULT_SERVER="$server" JACK_NO_START_SERVER=1

# A period of 1024 frames (21 ms), within which a sanitizer build's slower callback keeps up too.
jackd --no-realtime -n "$server" -d dummy -r 48000 -p 1024 > "$home/jackd.log" 2>&1 &
jack=$!
# jack_wait looks for the server until it answers (or its bound passes, far above a start).
jack_wait -w -t 120 > /dev/null 2>&1 || failed "The JACK server did not start."
kill -0 "$jack" 2> /dev/null || failed "The JACK server ended."

# What the player loads: the capture and a short impulse response (64 samples of a click that
# halves every 4, 16 bits, mono, 48 kHz) in a folder of the scratch folder.
mkdir -p "$home/.config" "$home/Documents" "$home/Downloads" "$home/Desktop" "$home/working" "$home/files"
cp "$capture" "$home/files/capture.nam"
le16() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $((($1 >> 8) & 255)))"; }
le32() { le16 $(($1 & 65535)); le16 $((($1 >> 16) & 65535)); }
{
    printf 'RIFF'; le32 $((36 + 128)); printf 'WAVEfmt '; le32 16
    le16 1; le16 1; le32 48000; le32 96000; le16 2; le16 16
    printf 'data'; le32 128
    for sample in $(seq 0 63); do le16 $((32767 >> (sample / 4))); done
} > "$home/files/cabinet.wav"

# The audio setup an earlier run on this server would have kept, and the input unmuted.
settings_file="$home/.config/NAM Kragmoor.settings"
setup='&lt;DEVICESETUP deviceType=&quot;JACK&quot; audioOutputDeviceName=&quot;system&quot; audioInputDeviceName=&quot;system&quot;/&gt;'
printf '<?xml version="1.0" encoding="UTF-8"?>\n\n<PROPERTIES>\n  <VALUE name="audioSetup" val="%s"/>\n  <VALUE name="shouldMuteInput" val="0"/>\n</PROPERTIES>\n' \
    "$setup" > "$settings_file"

variables=(HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DOCUMENTS_DIR="$home/Documents"
           XDG_DOWNLOAD_DIR="$home/Downloads" XDG_DESKTOP_DIR="$home/Desktop" LANGUAGE=en)
(cd "$home/working" && exec env "${variables[@]}" "$program") > "$home/output.log" 2>&1 &
pid=$!

until xwininfo -root -tree 2> /dev/null | grep -qF '"NAM Kragmoor"'; do
    running "it showed its window"
    sleep 0.2
done
echo "The window shows."

# The program's ports, once it has connected them to the server's: the one that feeds the
# server's first playback port, and the one the first capture port feeds.
connected_to() {
    jack_lsp -c "$1" 2> /dev/null | sed -n 's/^[[:space:]]\+//p' | head -n 1
}
output_port="" input_port=""
until [ -n "$output_port" ] && [ -n "$input_port" ]; do
    running "it connected its audio to the JACK server"
    sleep 0.2
    output_port=$(connected_to system:playback_1)
    input_port=$(connected_to system:capture_1)
done
echo "The program plays through JACK: $input_port, $output_port."

# A tone into the program's input: a 440 Hz beep ten times a second.
jack_metro -n kgm-tone -b 600 -f 440 -A 0.5 -D 80 > "$home/tone.log" 2>&1 &
tone=$!
until jack_lsp 2> /dev/null | grep -qx 'kgm-tone:600_bpm'; do
    kill -0 "$tone" 2> /dev/null || failed "The tone did not start: $(cat "$home/tone.log")"
    sleep 0.2
done
jack_connect kgm-tone:600_bpm "$input_port" || failed "The tone could not be connected to $input_port."

"$driver" drop "$home/files/capture.nam" "$home/files/cabinet.wav" || failed "The files could not be dropped onto the window."
running "it took the dropped files"

# Two seconds of the program's output (counted in the server's frames), with the knobs turned
# meanwhile.
jack_rec -f "$home/played.wav" -d 2 "$output_port" > "$home/recording.log" 2>&1 &
recorder=$!
"$driver" turn-knob input || failed "The Input knob could not be turned."
"$driver" turn-knob output || failed "The Output knob could not be turned."
wait "$recorder"
recorded=$?
recorder=""
[ "$recorded" -eq 0 ] && [ -s "$home/played.wav" ] || failed "The program's output could not be recorded: $(cat "$home/recording.log")"
running "its output was recorded"

# The loudest of the recorded 16-bit samples (after the file's 44 bytes of header).
peak=$(od -A n -t d2 -v -j 44 "$home/played.wav" | awk '{ for (i = 1; i <= NF; ++i) { v = $i < 0 ? -$i : $i; if (v > m) m = v } } END { print m + 0 }')
[ "$peak" -gt 300 ] || failed "The program's output was silent (peak $peak of 32767): its audio callback did not run."
echo "The program played while its knobs were turned (peak $peak of 32767)."

"$driver" save-state session.state || failed "The state could not be saved."
state_file="$home/Documents/session.state"
# Written whole beside it first, then renamed: a file under a state's name is the whole state.
until compgen -G "$home/Documents/*.state" > /dev/null; do
    running "it saved the state"
    sleep 0.2
done
[ -f "$state_file" ] || failed "The state was saved under another name: $(ls "$home/Documents")."
saved=$("$driver" read-state "$state_file") || failed "The saved state cannot be read."
grep -qxF "file=$home/files/capture.nam" <<< "$saved" || failed "The saved state does not hold the capture (it holds: $(tr '\n' ' ' <<< "$saved"))."
grep -qxF "file=$home/files/cabinet.wav" <<< "$saved" || failed "The saved state does not hold the impulse response (it holds: $(tr '\n' ' ' <<< "$saved"))."
grep -qxE 'input=[1-9][0-9.]*' <<< "$saved" || failed "The saved state does not hold the turned Input knob (it holds: $(tr '\n' ' ' <<< "$saved"))."
grep -qxE 'output=[1-9][0-9.]*' <<< "$saved" || failed "The saved state does not hold the turned Output knob (it holds: $(tr '\n' ' ' <<< "$saved"))."
saved_input=$(grep -x 'input=.*' <<< "$saved")
echo "The state was saved: $(tr '\n' ' ' <<< "$saved")"

# Turned further, then loaded back: the knob shows the saved value again.
"$driver" turn-knob input || failed "The Input knob could not be turned again."
"$driver" load-state || failed "The state could not be loaded."
running "it loaded the state"
echo "The state was loaded."

# The new last state file is written with the settings, three seconds after it changed.
until grep -qF "session.state" "$settings_file" 2> /dev/null; do
    running "it wrote its settings"
    sleep 0.2
done
echo "The settings were written while the program ran."

"$driver" close || failed "The close button could not be clicked."
wait "$pid"
status=$?
pid=""
[ "$status" -eq 0 ] || failed "The program ended with status $status, not 0."

kept=$("$driver" read-settings "$settings_file") || failed "The settings file cannot be read."
expect_kept() {
    grep -qxF "$1" <<< "$kept" || failed "The settings file does not keep $2 (it keeps: $(tr '\n' ' ' <<< "$kept"))."
}
expect_kept "$saved_input" "the loaded state's Input knob"
expect_kept "$(grep -x 'output=.*' <<< "$saved")" "the loaded state's Output knob"
expect_kept "file=$home/files/capture.nam" "the capture"
expect_kept "file=$home/files/cabinet.wav" "the impulse response"
expect_kept "lastStateFile=$state_file" "the last state file"
expect_kept "deviceType=JACK" "the audio setup on JACK"
expect_kept "shouldMuteInput=0" "the unmuted input"

echo "The program ended with status 0 and kept: $(tr '\n' ' ' <<< "$kept")"
exit 0
