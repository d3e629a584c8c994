#!/usr/bin/env bash
# ./run test-fresh: the README's first start on a machine that has nothing.
# Makes a minimal Debian 12 root (debootstrap --variant=minbase) from the
# archive this machine's apt uses, mounts what the tests need inside it,
# clones the committed tree in, and there, as root, runs ./run percola to
# its first form and ./run vistel2 to its first screen (each under tmux, Esc
# ends it), then ./run test-fast. Fails with the output of the step that
# broke. Everything mounted is unmounted and the root removed on every way
# out.
#   fresh_root.sh SOURCE_DIR
# PCPORT_FRESH_DIR: where the root goes (default: a new folder beside the
#   source folder). PCPORT_FRESH_NO_CACHE=1: the root's apt downloads every
#   package; by default it starts with a copy of this machine's
#   /var/cache/apt/archives (hard links where possible), so that only what
#   is not there is downloaded. PCPORT_FRESH_KEEP=1: leave the root (still
#   unmounted) for a look. PCPORT_FRESH_TESTS=test: the last step is
#   ./run test (every stage) instead of ./run test-fast. PCPORT_JOBS goes on
#   to ./run inside.
set -euo pipefail
# The whole script is one function, read before any of it runs: bash reads
# a script as it goes, and this one runs long enough for its file to change.
main() {
SRC=$(cd "${1:?usage: fresh_root.sh SOURCE_DIR}" && pwd)
SUITE=bookworm
START_WAIT=${PCPORT_FRESH_START_WAIT:-3600}   # seconds for a first start
fail() { echo "test-fresh: FAIL: $*" >&2; exit 1; }
step() { printf '[%d:%02d] %s\n' $((SECONDS / 60)) $((SECONDS % 60)) "$*"; }

[ "$(id -u)" -eq 0 ] || fail "it needs root (debootstrap, chroot, mounts)"
for tool in debootstrap git tmux chroot mount umount; do
  command -v "$tool" >/dev/null || fail "$tool is not installed"
done
git -C "$SRC" rev-parse --verify -q HEAD >/dev/null || fail "$SRC is not a git checkout with a commit"
if [ -n "$(git -C "$SRC" status --porcelain --untracked-files=no)" ]; then
  echo "test-fresh: note: changes not committed are not tested (the root gets a clone of HEAD)"
fi

# The archive: the URIs this machine's apt takes the suite and its updates
# and security suites from, read from sources.list (one-line form) and
# sources.list.d/*.list and *.sources (deb822 form).
apt_sources() {  # prints "URI SUITE" for every enabled deb entry
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    awk '$1 == "deb" { i = 2; if ($2 ~ /^\[/) { while ($i !~ /\]$/) i++; i++ }
                       print $i, $(i + 1) }' "$f"
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk 'function flush() { if (deb && enabled) for (u in uris) for (s in suites) print uris[u], suites[s]
                            deb = 0; enabled = 1; split("", uris); split("", suites) }
         BEGIN { enabled = 1 }
         /^[ \t]*#/ { next }
         /^[ \t]*$/ { flush(); next }
         { key = tolower($1); sub(/:$/, "", key) }
         key == "types" { for (i = 2; i <= NF; i++) if ($i == "deb") deb = 1 }
         key == "uris" { for (i = 2; i <= NF; i++) uris[i] = $i }
         key == "suites" { for (i = 2; i <= NF; i++) suites[i] = $i }
         key == "enabled" { enabled = (tolower($2) != "no") }
         END { flush() }' "$f"
  done
}
SOURCES=$(apt_sources | awk -v s="$SUITE" '$2 == s || $2 == s "-updates" || $2 == s "-security"' | sort -u)
MIRROR=$(awk -v s="$SUITE" '$2 == s { print $1; exit }' <<<"$SOURCES")
[ -n "$MIRROR" ] || fail "apt on this machine has no source for $SUITE (/etc/apt/sources.list, sources.list.d)"

R=${PCPORT_FRESH_DIR:-}
if [ -z "$R" ]; then
  R=$(mktemp -d "$(dirname "$SRC")/fresh-root.XXXXXX")
  # mktemp makes it for its owner only; as the root's / it must be open to
  # the root's own users (a package's scripts run as its user).
  chmod 755 "$R"
else
  [ ! -e "$R" ] || [ -z "$(ls -A "$R")" ] || fail "$R is not empty"
  mkdir -p "$R"
fi
R=$(cd "$R" && pwd)
LOGS=$(mktemp -d /tmp/test-fresh-logs.XXXXXX)
SOCK="test-fresh-$$"
tm() { tmux -L "$SOCK" -f /dev/null "$@"; }

# Every mount under the root, deepest first.
mounts_under() {
  awk -v r="$R" '$5 == r || index($5, r "/") == 1 { print $5 }' /proc/self/mountinfo | sort -r
}
cleanup() {
  local status=$? pid p n
  trap - EXIT INT TERM HUP
  tm kill-server >/dev/null 2>&1 || true
  # Processes still running inside the root (daemons a test left, a
  # program still on the pane): they were started here; end them so that
  # nothing holds the mounts.
  for n in 1 2; do
    for p in /proc/[0-9]*; do
      pid=${p#/proc/}
      [ "$(readlink "$p/root" 2>/dev/null)" = "$R" ] || continue
      kill "$( [ "$n" = 1 ] && echo -TERM || echo -KILL)" "$pid" 2>/dev/null || true
    done
    sleep 1
  done
  local m
  for m in $(mounts_under); do
    umount "$m" 2>/dev/null || umount -l "$m" || true
  done
  if [ -n "$(mounts_under)" ]; then
    echo "test-fresh: still mounted, $R left in place:" >&2
    mounts_under >&2
    status=1
  elif [ "${PCPORT_FRESH_KEEP:-0}" = 1 ]; then
    echo "test-fresh: the root stays in $R (nothing mounted)"
  else
    rm -rf --one-file-system "$R"
  fi
  echo "test-fresh: logs in $LOGS"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# show_log <file> <lines>: the end of a step's output.
show_log() { echo "---- $(basename "$1"), last $2 lines:" >&2; tail -n "$2" "$1" >&2; echo "----" >&2; }

step "debootstrap --variant=minbase $SUITE into $R"
debootstrap --variant=minbase "$SUITE" "$R" "$MIRROR" >"$LOGS/debootstrap.log" 2>&1 ||
  { show_log "$LOGS/debootstrap.log" 40; fail "debootstrap failed"; }

# The root's apt reads the same archive as this machine's, updates and
# security included; daemons that packages set up are not started in it
# (policy-rc.d, as in any chroot).
awk '{ print "deb", $1, $2, "main" }' <<<"$SOURCES" >"$R/etc/apt/sources.list"
printf '#!/bin/sh\nexit 101\n' >"$R/usr/sbin/policy-rc.d"
chmod +x "$R/usr/sbin/policy-rc.d"
if [ "${PCPORT_FRESH_NO_CACHE:-0}" != 1 ]; then
  step "copying this machine's downloaded packages into the root's apt cache"
  n=0
  for deb in /var/cache/apt/archives/*.deb; do
    [ -f "$deb" ] || continue
    to="$R/var/cache/apt/archives/${deb##*/}"
    [ -e "$to" ] && continue
    ln "$deb" "$to" 2>/dev/null || cp "$deb" "$to"
    n=$((n + 1))
  done
  step "$n packages copied"
fi

step "mounting /proc, /sys, /dev, /dev/pts, /dev/shm in the root"
bind() {  # bind <what> [recursive]: the machine's folder, kept from sending mounts back
  mkdir -p "$R$1"
  mount "--${2:-bind}" "$1" "$R$1"
  mount --make-rslave "$R$1"
}
mount -t proc proc "$R/proc"
bind /sys rbind          # with its cgroup mounts
bind /dev
bind /dev/pts
bind /dev/shm
cp /etc/resolv.conf "$R/etc/resolv.conf" 2>/dev/null || true

step "cloning $(git -C "$SRC" rev-parse --short HEAD) into /root/pcport"
git clone -q --no-hardlinks "$SRC" "$R/root/pcport"
git -C "$R/root/pcport" checkout -q --detach "$(git -C "$SRC" rev-parse HEAD)"

# in_root <command>: a login-less shell in the root's checkout, with only
# what a new user's root shell has (no locale set).
IN_ROOT=(chroot "$R" /usr/bin/env -i HOME=/root TERM=xterm-256color
         PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
         ${PCPORT_JOBS:+PCPORT_JOBS=$PCPORT_JOBS})

# start_in_pane <name> <first screen's text> <way out>: ./run NAME in the
# root on a tmux pane until the text shows, then the way out (a function),
# and the program must end with status 0. The pane's whole output is the
# step's log.
start_in_pane() {
  local name=$1 text=$2 way_out=$3 log="$LOGS/$1.log" status_file="$R/root/$1.status"
  local begin=$SECONDS
  step "./run $name in the root, until its first screen shows"
  rm -f "$status_file"
  tm new-session -d -s "$name" -x 100 -y 30 \
    "$(printf '%q ' "${IN_ROOT[@]}") bash -c 'cd /root/pcport && ./run $name; echo \$? >/root/$name.status'; sleep 3600"
  tm set-option -t "$name" history-limit 200000 >/dev/null
  tm pipe-pane -t "$name" -o "cat >>'$log'"
  pane() { tm capture-pane -p -S - -t "$name" 2>/dev/null; }
  until pane | grep -qF -- "$text"; do
    if [ -s "$status_file" ]; then
      pane >"$log.screen"; show_log "$log.screen" 80
      fail "./run $name ended (status $(cat "$status_file")) before its first screen"
    fi
    if [ $((SECONDS - begin)) -ge "$START_WAIT" ]; then
      pane >"$log.screen"; show_log "$log.screen" 80
      fail "./run $name showed no first screen in $START_WAIT s"
    fi
    sleep 1
  done
  step "./run $name shows its first screen after $((SECONDS - begin)) s; $way_out"
  "$way_out" "$name"
  local deadline=$((SECONDS + 30))
  until [ -s "$status_file" ]; do
    if [ "$SECONDS" -ge "$deadline" ]; then
      pane >"$log.screen"; show_log "$log.screen" 40
      fail "$name did not end ($way_out)"
    fi
    sleep 0.2
  done
  local status
  status=$(cat "$status_file")
  pane >"$log.screen"
  [ "$status" = 0 ] || { show_log "$log.screen" 40; fail "$name ended with status $status after Esc"; }
  tm kill-session -t "$name"
}

# percola: Esc on the first form ends it.
esc() { tm send-keys -t "$1" Escape; }
# vistel2: a screen file that does not exist, and T(ermina) at the
# question whether to make it.
new_name_then_end() {
  tm send-keys -t "$1" -l "nuevo.men"
  tm send-keys -t "$1" Enter
  local deadline=$((SECONDS + 30))
  until tm capture-pane -p -t "$1" | grep -qF "(Si/No/Termina)"; do
    [ "$SECONDS" -lt "$deadline" ] || { tm capture-pane -p -t "$1" >&2; fail "$1 did not ask whether to make the file"; }
    sleep 0.2
  done
  tm send-keys -t "$1" T
}
start_in_pane percola "Indique los siguientes datos:" esc
start_in_pane vistel2 "NOMBRE DEL ARCHIVO:" new_name_then_end

TESTS=${PCPORT_FRESH_TESTS:-test-fast}
case $TESTS in test|test-fast) ;; *) fail "PCPORT_FRESH_TESTS must be test or test-fast, not \"$TESTS\"" ;; esac
step "./run $TESTS in the root"
begin=$SECONDS
if ! "${IN_ROOT[@]}" bash -c "cd /root/pcport && ./run $TESTS" >"$LOGS/$TESTS.log" 2>&1; then
  show_log "$LOGS/$TESTS.log" 300
  fail "./run $TESTS failed in the fresh root"
fi
tail -n 8 "$LOGS/$TESTS.log"
step "./run $TESTS passed in $((SECONDS - begin)) s"
step "test-fresh: passed"
}
main "$@"
exit
