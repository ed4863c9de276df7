#!/usr/bin/env bash
# The game in a real window, driven by xdotool as a player would drive it: click play, swipe
# at the first enemy and knock it out, pause with Esc (a picture of the overlay), minimise and
# restore (the resume countdown), F11 there and back; the session is recorded as it is played
# and replayed headless to the same event-log hash.
#   window_test.sh BRAWLORIX_EXE [STEP...]    steps: play pause minimise fullscreen
# Exit 77 (skipped) without a display or xdotool.
set -uo pipefail
exe=$1
shift
steps=${*:-play pause minimise fullscreen}
[ -n "${DISPLAY:-}" ] || { echo "no display: skipped"; exit 77; }
command -v xdotool >/dev/null || { echo "xdotool is not installed: skipped"; exit 77; }

out=$(mktemp -d)
game_pid=
cleanup() {
  [ -n "$game_pid" ] && kill -KILL "$game_pid" 2>/dev/null
  if [ "${KEEP:-0}" = 1 ]; then echo "kept $out"; else rm -rf "$out"; fi
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  echo "--- events"; grep -v '"console"' "$out/ev.jsonl" | tail -n 15
  echo "--- stderr"; grep -v ALSA "$out/err.txt" | tail -n 10
  exit 1
}
# Wait up to $2 seconds for a line matching $1 in the event log.
wait_for() {
  local pattern=$1 secs=${2:-5} i
  for ((i = 0; i < secs * 20; i++)); do
    grep -q -- "$pattern" "$out/ev.jsonl" && return 0
    sleep 0.05
  done
  return 1
}
count() { grep -c -- "$1" "$out/ev.jsonl" || true; }

SDL_AUDIODRIVER=dummy "$exe" --documents "$out/docs" --seed 5 --record "$out/rec.txt" --events - \
  >"$out/ev.jsonl" 2>"$out/err.txt" &
game_pid=$!
win=
for _ in $(seq 100); do
  win=$(xdotool search --name '^Brawlorix$' 2>/dev/null | head -n1)
  [ -n "$win" ] && break
  sleep 0.1
done
[ -n "$win" ] || fail "no window"
eval "$(xdotool getwindowgeometry --shell "$win")"  # WIDTH HEIGHT
# The first window: about 80% of the display's height, in the game's shape (9 : 16).
read -r SW SH < <(xdotool getdisplaygeometry)
awk -v h="$HEIGHT" -v sh="$SH" 'BEGIN { exit !(h > 0.7 * sh && h <= 0.8 * sh + 1) }' ||
  fail "window height $HEIGHT on a $SH display"
awk -v w="$WIDTH" -v h="$HEIGHT" 'BEGIN { r = w / h; exit !(r > 0.55 && r < 0.58) }' || fail "window $WIDTH x $HEIGHT"

# Content units (320 x 569 on the default 1080 x 1920 screen) to window pixels, letterboxed.
to_window() {
  awk -v x="$1" -v y="$2" -v w="$WIDTH" -v h="$HEIGHT" 'BEGIN {
    s = w / 320; if (h / 569 < s) s = h / 569
    printf "%d %d\n", (w - 320 * s) / 2 + x * s + 0.5, (h - 569 * s) / 2 + y * s + 0.5 }'
}
click() {
  read -r wx wy < <(to_window "$1" "$2")
  xdotool mousemove --window "$win" "$wx" "$wy" mousedown 1 sleep 0.05 mouseup 1
}
drag() {  # x0 y0 x1 y1
  read -r ax ay < <(to_window "$1" "$2")
  read -r mx my < <(to_window $(((${1} + ${3}) / 2)) $(((${2} + ${4}) / 2)))
  read -r bx by < <(to_window "$3" "$4")
  xdotool mousemove --window "$win" "$ax" "$ay" mousedown 1 sleep 0.04 mousemove --window "$win" "$mx" "$my" \
    sleep 0.04 mousemove --window "$win" "$bx" "$by" sleep 0.04 mouseup 1
}

# The title's entrance, counted from the frame the ads start (frame 30): on a loaded machine
# the game may take a while to reach its first frames, so a sleep from launch is not enough.
wait_for '"type":"adEvent","adType":"","phase":"init"' 30 || fail "the title never came up"
sleep 1.2
for step in $steps; do
  case $step in
    play)
      click 90 409
      wait_for '"type":"startGame"' 5 || fail "play did not start a run"
      wait_for '"type":"spawn"' 5 || fail "no enemy came"
      dir=$(grep '"type":"spawn"' "$out/ev.jsonl" | head -n1 | sed 's/.*"dir":"\([a-z]*\)".*/\1/')
      # The enemy walks in from the edge for about 1.5 s; a fist reaches it in the last
      # half second. Swipe at it a few times over that stretch, as a player would.
      sleep 0.6
      for _ in 1 2 3 4 5; do
        case $dir in
          up) drag 160 300 160 220 ;; down) drag 160 260 160 340 ;;
          left) drag 180 284 100 284 ;; right) drag 140 284 220 284 ;;
        esac
        grep -q '"type":"knockout"' "$out/ev.jsonl" && break
        sleep 0.05
      done
      wait_for '"type":"knockout"' 2 || fail "the swipes at the $dir enemy knocked nothing out"
      grep '"type":"punch"' "$out/ev.jsonl" | head -n1 | grep -q '"via":"swipe"' ||
        echo "note: the punch event names no via"
      echo "ok: a swipe $dir knocked the first enemy out"
      ;;
    pause)
      xdotool key --window "$win" Escape
      wait_for '"type":"pause","paused":true' 3 || fail "Esc did not pause"
      [ "$(count '"type":"defeat"')" = 0 ] || fail "the run ended"
      sleep 0.8
      xdotool key --window "$win" F12
      for _ in $(seq 40); do ls "$out/docs"/screenshot-*.png >/dev/null 2>&1 && break; sleep 0.05; done
      shot=$(ls "$out/docs"/screenshot-*.png 2>/dev/null | head -n1)
      [ -n "$shot" ] || fail "no screenshot of the pause overlay"
      cp "$shot" "${SHOT_DIR:-$out}/pause-overlay.png" 2>/dev/null
      grep -q '"type":"pauseOverlay","phase":"shown"' "$out/ev.jsonl" || fail "no pause overlay shown"
      ! grep -q '"type":"pause","paused":false' "$out/ev.jsonl" || fail "the pause ended by itself"
      echo "ok: Esc paused the run behind the overlay"
      xdotool key --window "$win" Escape
      wait_for '"type":"pause","paused":false' 6 || fail "Esc on the overlay did not resume after the countdown"
      echo "ok: Esc again resumed it after 3-2-1"
      ;;
    minimise)
      before=$(count '"type":"countdown"')
      resumed=$(count '"type":"pause","paused":false')
      suspends=$(count '"phase":"suspend"')
      resumes=$(count '"phase":"resume"')
      more() {  # wait up to $3 seconds for more than $2 lines matching $1
        for ((i = 0; i < $3 * 20; i++)); do [ "$(count "$1")" -gt "$2" ] && return 0; sleep 0.05; done
        return 1
      }
      xdotool windowminimize "$win"
      # Without a window manager nothing iconifies the window: it is unmapped instead, as a
      # window manager does when it minimises one.
      more '"phase":"suspend"' "$suspends" 1 || xdotool windowunmap "$win"
      more '"phase":"suspend"' "$suspends" 3 || fail "minimising did not suspend"
      sleep 0.3
      xdotool windowmap "$win"
      more '"phase":"resume"' "$resumes" 3 || fail "restoring did not resume"
      # Back from the background the run counts down before it goes on.
      for _ in $(seq 60); do [ "$(count '"type":"countdown"')" -gt "$before" ] && break; sleep 0.05; done
      [ "$(count '"type":"countdown"')" -gt "$before" ] || fail "no resume countdown after restoring"
      for _ in $(seq 120); do [ "$(count '"type":"pause","paused":false')" -gt "$resumed" ] && break; sleep 0.05; done
      [ "$(count '"type":"pause","paused":false')" -gt "$resumed" ] || fail "the countdown did not end the pause"
      echo "ok: minimise and restore paused the run and counted down"
      ;;
    fullscreen)
      xdotool key --window "$win" F11
      sleep 0.6
      grep -q "window: fullscreen" "$out/err.txt" "$out/ev.jsonl" || fail "F11 did not go fullscreen"
      xdotool key --window "$win" F11
      sleep 0.6
      grep -q "window: windowed" "$out/err.txt" "$out/ev.jsonl" || fail "F11 did not come back"
      eval "$(xdotool getwindowgeometry --shell "$win")"
      echo "ok: F11 there and back (${WIDTH}x${HEIGHT})"
      ;;
  esac
done

# SIGTERM ends the game at once, as it ends any program (the close button pauses a run).
kill -TERM "$game_pid"
for _ in $(seq 100); do kill -0 "$game_pid" 2>/dev/null || break; sleep 0.05; done
kill -0 "$game_pid" 2>/dev/null && fail "SIGTERM did not end the game"
wait "$game_pid" 2>/dev/null
game_pid=
grep -q '"fullscreen": false' "$out/docs/preferences.json" 2>/dev/null || fail "the window was not remembered"

# The next launch opens where the player left the window (here: as the file says).
cat >"$out/docs/preferences.json" <<'JSON'
{"version": 1, "window": {"x": 40, "y": 30, "width": 300, "height": 520, "fullscreen": false},
 "sound": {"on": true, "music": 1, "effects": 1}}
JSON
SDL_AUDIODRIVER=dummy "$exe" --documents "$out/docs" >/dev/null 2>&1 &
game_pid=$!
again=
for _ in $(seq 100); do
  again=$(xdotool search --name '^Brawlorix$' 2>/dev/null | head -n1)
  [ -n "$again" ] && break
  sleep 0.1
done
[ -n "$again" ] || fail "no window at the second launch"
sleep 0.3
eval "$(xdotool getwindowgeometry --shell "$again")"
kill -TERM "$game_pid"
wait "$game_pid" 2>/dev/null
game_pid=
[ "$WIDTH" = 300 ] && [ "$HEIGHT" = 520 ] || fail "the remembered window is ${WIDTH}x${HEIGHT}, not 300x520"
echo "ok: the next launch opened the window as it was left"

recorded=$(grep -o 'recorded .* hash [0-9a-f]*' "$out/err.txt" "$out/ev.jsonl" | sed 's/.*hash //' | head -n1)
[ -n "$recorded" ] || fail "no recording was finished"
SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=dummy "$exe" --headless --replay "$out/rec.txt" >"$out/replay.txt" 2>&1 ||
  { cat "$out/replay.txt" | tail -n 3; fail "the headless replay differs"; }
grep -q "hash $recorded (as recorded)" "$out/replay.txt" || fail "replay: $(tail -n1 "$out/replay.txt")"
echo "ok: the windowed session replays headless to hash $recorded"
