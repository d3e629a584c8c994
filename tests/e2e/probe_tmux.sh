#!/usr/bin/env bash
# Smoke test under tmux: the probe draws in an 80x25 pane, keys sent with
# send-keys reach it, capture-pane shows its text and colours, and its end
# leaves the pane on the normal screen.
# Needs E2E_PROBE (path of e2e_probe); CTest sets it.
set -euo pipefail

: "${E2E_PROBE:?E2E_PROBE must name the e2e_probe program}"
WAIT_SECONDS=15
. "$(dirname "$0")/tmux_common.sh" probe
show_pane() {
  echo "---- pane $(tm display-message -p -t probe 'dead=#{pane_dead} alternate=#{alternate_on}' 2>&1):"
  tm capture-pane -p -t probe 2>/dev/null || true
  echo "----"
}
pane_has() { tm capture-pane -p -t probe | grep -qF -- "$1"; }
# After the pane dies tmux scrolls its last screen into the history.
pane_or_history_has() { tm capture-pane -p -S - -t probe | grep -qF -- "$1"; }
pane_dead() { [ "$(tm display-message -p -t probe '#{pane_dead}')" = 1 ]; }
# sgr_has <text> <code>: an SGR sequence in text sets code.
sgr_has() { grep -qE $'\e''\[([0-9;]*;)?'"$2"'(;[0-9;]*)?m' <<<"$1"; }

# The pane stays after the probe ends so that its last screen and exit
# status can be read.
cat >"$WORK/tmux.conf" <<'EOF'
set -g remain-on-exit on
set -g default-terminal screen-256color
EOF

# The exit status goes through a file: tmux 3.3 now and then misses the
# child's end and never fills in #{pane_dead_status}.
tm new-session -d -s probe -x 80 -y 25 "'$E2E_PROBE' show 5; echo \$? >'$WORK/status'"
wait_for "the probe's screen" pane_has "PROBE READY"

size=$(tm display-message -p -t probe '#{pane_width}x#{pane_height}')
[ "$size" = 80x25 ] || fail "pane is $size, not 80x25"
pane_has "SIZE 25x80" || fail "the probe does not see an 80x25 terminal"
pane_has "☺♥♦♣♠•◘○░▒▓█═║╬⌂ñ" || fail "code page 437 glyphs missing"
[ "$(tm display-message -p -t probe '#{alternate_on}')" = 1 ] || fail "the probe is not on the alternate screen"

# Colours: 'B' in bold red (SGR 1 and 31), 'K' blinking (SGR 5). tmux
# writes its own SGR sequences, so look at the codes in force before each.
colours=$(tm capture-pane -p -e -t probe | sed -n 4p)
before_b=${colours%%B*}
between_bk=${colours#*B}; between_bk=${between_bk%%K*}
{ sgr_has "$before_b" 1 && sgr_has "$before_b" 31; } || fail "no bold red B in row 4: $(printf %q "$colours")"
sgr_has "$between_bk" 5 || fail "no blinking K in row 4: $(printf %q "$colours")"
if sgr_has "$between_bk" 31; then fail "K still red: $(printf %q "$colours")"; fi

tm send-keys -t probe F1 .
wait_for "F1 as ESC O P" pane_has "GROUP 1: 1b 4f 50"
tm send-keys -t probe C-s C-q Escape .
wait_for "Ctrl-S, Ctrl-Q, Esc as 13 11 1b" pane_has "GROUP 2: 13 11 1b"

tm send-keys -t probe q
wait_for "the probe to end" test -s "$WORK/status"
wait_for "the pane to close" pane_dead
status=$(cat "$WORK/status")
[ "$status" = 5 ] || fail "exit status $status, not 5"
[ "$(tm display-message -p -t probe '#{alternate_on}')" = 0 ] || fail "the alternate screen was not left"
pane_or_history_has "PROBE BYE" || fail "no farewell on the normal screen"
if pane_or_history_has "PROBE READY"; then fail "the probe's screen is still shown"; fi
echo "PASS"
