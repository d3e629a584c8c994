# Shared by the *_tmux.sh tests: a private tmux server on its own socket and
# configuration, a work folder, cleanup on every way out, and waiting with a
# deadline. Source it with the test's name:
#   . "$(dirname "$0")/tmux_common.sh" NAME
# then write the configuration to "$WORK/tmux.conf" and define show_pane,
# which fail() calls to print what the pane shows. WAIT_SECONDS (default 30)
# is the deadline of wait_for.
command -v tmux >/dev/null || { echo "FAIL: tmux is not installed (Debian package tmux)"; exit 1; }

SOCK="e2e-$1-$$-$RANDOM"
WORK=$(mktemp -d)
export LANG=C.UTF-8
unset TMUX
tm() { tmux -u -L "$SOCK" -f "$WORK/tmux.conf" "$@"; }
cleanup() {
  tm kill-server >/dev/null 2>&1 || true
  # kill-server leaves the socket file behind.
  rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$SOCK"
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  show_pane
  exit 1
}

# wait_for <description> <command...>: polls until the command succeeds,
# failing after WAIT_SECONDS.
wait_for() {
  local what=$1; shift
  local deadline=$((SECONDS + ${WAIT_SECONDS:-30}))
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || fail "timed out waiting for $what"
    sleep 0.05
  done
}
