#!/usr/bin/env bash
# Both programs under tmux, on the alternate screen as a user's terminal has
# it: percola left with Esc on either form leaves the form in view above the
# shell's next prompt; keys typed while the window is too small (the notice
# AMPLIE LA VENTANA A 80x25 instead of the screen) are dropped with a beep
# each and never reach the field.
# Needs E2E_VISTEL2, E2E_PERCOLA and E2E_BUILD_DIR; CTest sets them.
set -euo pipefail

: "${E2E_VISTEL2:?E2E_VISTEL2 must name the vistel2 program}"
: "${E2E_PERCOLA:?E2E_PERCOLA must name the percola program}"
: "${E2E_BUILD_DIR:?E2E_BUILD_DIR must name the build folder}"
for f in PERCOLA.MEN VISTEL2.MEN; do
  if [ ! -f "$E2E_BUILD_DIR/$f" ]; then echo "FAIL: the build has no $f (the screen_files target compiles it)"; exit 1; fi
done

. "$(dirname "$0")/tmux_common.sh" screen_end
S=""
show_pane() {
  echo "---- pane ($S):"
  tm capture-pane -p -t "$S" 2>/dev/null || true
  echo "----"
}
# The pane with what scrolled off its top.
pane() { tm capture-pane -p -S - -t "$S"; }
has() { pane | grep -qF -- "$1"; }
matches() { pane | grep -qE -- "$1"; }
keys() { tm send-keys -t "$S" "$@"; }
text() { tm send-keys -t "$S" -l -- "$1"; }
bells() { tr -cd '\007' <"$WORK/$S.raw" | wc -c; }
bells_at_least() { [ "$(bells)" -ge "$1" ]; }

cat >"$WORK/tmux.conf" <<'CONF'
set -g remain-on-exit on
set -g default-terminal screen-256color
set -g history-limit 5000
CONF

# start NAME PROGRAM FIRST-TEXT: the program in a folder of its own with its
# screen file, its output also copied raw to NAME.raw (to count the bells).
start() {
  S=$1
  mkdir -p "$WORK/$S"
  cp "$E2E_BUILD_DIR/PERCOLA.MEN" "$E2E_BUILD_DIR/VISTEL2.MEN" "$WORK/$S/"
  : >"$WORK/$S.raw"
  tm new-session -d -s "$S" -x 80 -y 25 \
    "cd '$WORK/$S' && '$2'; echo \$? >'$WORK/$S.status'; echo '=== ended ==='; exec sleep 600"
  tm pipe-pane -t "$S" -o "cat >>'$WORK/$S.raw'"
  wait_for "the first screen of $2" has "$3"
}

# Esc on each form: status 0, and the form's text, frame and all, right
# above the mark the shell writes after the program.
for form in first second; do
  start "esc_$form" "$E2E_PERCOLA" "Indique los siguientes datos:"
  prompt="Indique los siguientes datos:"
  if [ "$form" = second ]; then
    keys F3
    prompt="Indique los datos para cada diferencial de tiempo"
    wait_for "the second form" has "$prompt"
  fi
  keys Escape
  wait_for "the end of percola" has "=== ended ==="
  [ "$(cat "$WORK/$S.status")" = 0 ] || fail "exit status $(cat "$WORK/$S.status"), not 0"
  has "$prompt" || fail "the $form form's prompt is not in view after the end"
  has "ESC Para cancelar" || fail "the $form form's key line is not in view after the end"
  matches '^╔═+╗$' || fail "the form's top frame line is not in view"
  pane | grep -B1 -F "=== ended ===" | head -1 | grep -qE '^╚═+╝$' ||
    fail "the form's last row is not right above the shell's output"
done

# typed_while_small NAME PROGRAM FIRST-TEXT BEFORE DURING AFTER PATTERN:
# BEFORE typed, the window narrowed and the notice awaited, DURING typed
# (a beep each), the window widened, AFTER typed: the field shows PATTERN
# (BEFORE then AFTER) and DURING nowhere.
typed_while_small() {
  start "$1" "$2" "$3"
  text "$4"
  wait_for "the text typed first" matches "$7${4}"
  tm resize-window -t "$S" -x 70 -y 25
  wait_for "the notice" has "AMPLIE LA VENTANA A 80x25"
  local before
  before=$(bells)
  text "$5"
  wait_for "a beep for each key typed while the notice shows" bells_at_least $((before + ${#5}))
  tm resize-window -t "$S" -x 80 -y 25
  wait_for "the screen again" has "$3"
  text "$6"
  wait_for "the text typed last" matches "$7${4}${6}"
  if has "$5"; then fail "the keys typed while the notice showed ($5) reached the program"; fi
  [ "$(bells)" -eq $((before + ${#5})) ] || fail "$(bells) beeps, expected $((before + ${#5}))"
  return 0
}
typed_while_small small_vistel2 "$E2E_VISTEL2" "NOMBRE DEL ARCHIVO:" HI XY Z "NOMBRE DEL ARCHIVO: *"
typed_while_small small_percola "$E2E_PERCOLA" "Indique los siguientes datos:" 2 34 5 "Θi \.+ 0\.1"
echo "PASS"
