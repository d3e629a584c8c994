#!/usr/bin/env bash
# percola under tmux: the result lines it writes on the screen. The pane does
# not switch to the alternate screen, so the last page the program showed
# (the final step and volume lines, shown just before the screen is cleared)
# stays readable after it ends. Also checks the printer file of each run.
# Needs E2E_PERCOLA and E2E_BUILD_DIR (for PERCOLA.MEN); CTest sets them.
set -euo pipefail

: "${E2E_PERCOLA:?E2E_PERCOLA must name the percola program}"
: "${E2E_BUILD_DIR:?E2E_BUILD_DIR must name the build folder}"
if [ ! -f "$E2E_BUILD_DIR/PERCOLA.MEN" ]; then echo "FAIL: the build has no PERCOLA.MEN (the screen_files target compiles it)"; exit 1; fi

WAIT_SECONDS=60
. "$(dirname "$0")/tmux_common.sh" percola
RUN=""
show_pane() {
  echo "---- pane ($RUN):"
  tm capture-pane -p -S - -t "$RUN" 2>/dev/null | tail -40 || true
  echo "----"
}
screen() { tm capture-pane -p -S - -t "$RUN"; }
pane_has() { screen | grep -qF -- "$1"; }
pane_matches() { screen | grep -qE -- "$1"; }

cat >"$WORK/tmux.conf" <<'EOF'
set -g remain-on-exit on
set -g alternate-screen off
set -g default-terminal screen-256color
set -g history-limit 5000
EOF

# start <name>: percola in a fresh folder holding PERCOLA.MEN. The shell
# stays after the mark: when the last process on a pane ends, tmux may close
# it while the kernel still holds output not yet handed over (seen on a
# loaded machine, the last tables lost), so the pane is never left to end.
start() {
  RUN=$1
  mkdir -p "$WORK/$RUN"
  cp "$E2E_BUILD_DIR/PERCOLA.MEN" "$WORK/$RUN/"
  tm new-session -d -s "$RUN" -x 80 -y 25 \
    "cd '$WORK/$RUN' && '$E2E_PERCOLA'; echo \$? >'$WORK/$RUN.status'; echo '=== percola ended ==='; exec sleep 600"
  wait_for "the first form" pane_has "Indique los siguientes datos:"
}
keys() { tm send-keys -t "$RUN" "$@"; }
finish() {
  wait_for "the end of the run" test -s "$WORK/$RUN.status"
  # The pane may still be taking in what percola wrote last (its result
  # lines again, after the terminal is restored); the mark comes after it.
  wait_for "the end of the output" pane_has "=== percola ended ==="
  local status
  status=$(cat "$WORK/$RUN.status")
  [ "$status" = 0 ] || fail "exit status $status, not 0"
  printf '\r\nTERMINO SATISFACTORIAMENTE EL PROCESO DE INFILTRACION\r\n\r\n' >"$WORK/closing"
  cmp -s "$WORK/closing" "$WORK/$RUN/LPT1" || fail "LPT1 is not just the closing line: $(od -c "$WORK/$RUN/LPT1" | head -5)"
}
# One period of a single one-minute step of 60 s, the others empty.
one_step() {
  keys F3
  wait_for "the second form" pane_has "Indique los datos para cada diferencial de tiempo"
  keys Down C-Home C-y 1
  for _ in 2 3 4; do keys Down Down C-Home C-y 0; done
  keys F3
  wait_for "the print question" pane_has "Desea impresión (Si/No) ?"
}

VOLUME='^EL VOLUMEN DE AGUA CONSUMIDO ES: {9}0\.[0-9]{15}$'

# All defaults, no printing: the last page ends with step 178.
start defaults
keys F3
wait_for "the second form" pane_has "Indique los datos para cada diferencial de tiempo"
keys F3
wait_for "the print question" pane_has "Desea impresión (Si/No) ?"
keys N Enter
finish
pane_has "NUMERO DE DIFERENCIAL DE TIEMPO EN PRUEBA DE INFILTRACION 178" || fail "no count line of step 178"
screen | grep -A1 -F "NUMERO DE DIFERENCIAL DE TIEMPO EN PRUEBA DE INFILTRACION 178" | tail -1 |
  grep -qE "$VOLUME" || fail "no volume line after step 178"
if pane_has "INFILTRACION 179"; then fail "a step past 178"; fi

# One step: the schedule line (written where the answer left the cursor, so
# it runs on to the next row), the step line, the count line and the volume.
start onestep
one_step
keys N Enter
finish
pane_matches '\? N    1    0    0    0$' || fail "no schedule line after the answer"
pane_matches '^   1' || fail "the schedule line's total does not run on to the next row"
pane_matches '^DIFERENCIAL DE TIEMPO NO\.   1   DT =    60 ' || fail "no step line"
pane_matches '^NUMERO DE DIFERENCIAL DE TIEMPO EN PRUEBA DE INFILTRACION 1 ' || fail "no count line"
pane_matches '^EL VOLUMEN DE AGUA CONSUMIDO ES: {9}0\.[0-9]{15}' || fail "no volume line"

# Tables on the screen: after the last table of step 1 come its count and
# volume lines; the table's last line holds j = 67 to 70 of i = 40.
start screentables
one_step
keys Enter
wait_for "the print menu" pane_has "Elija una de las siguientes opciones de impresión"
keys 1
finish
pane_matches '^ 40 67 +-?[0-9]+\.[0-9]{3} 40 68 +-?[0-9]+\.[0-9]{3} 40 69 +-?[0-9]+\.[0-9]{3} 40 70 +-?[0-9]+\.[0-9]{3}$' ||
  fail "no last table line"
pane_matches '^ 40 61 +-?[0-9]+\.[0-9]{3} 40 62 .* 40 66 +-?[0-9]+\.[0-9]{3}$' || fail "no line of six entries"
screen | grep -A1 -E '^ 40 67 ' | tail -1 | grep -qF "NUMERO DE DIFERENCIAL DE TIEMPO EN PRUEBA DE INFILTRACION 1" ||
  fail "the count line does not follow the last table"
echo "PASS"
