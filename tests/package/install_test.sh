#!/usr/bin/env bash
# The Debian package on a minimal Debian 12 root: apt-get install of the
# .deb, percola run on a case file from percola case, both programs to their
# first screens under tmux, the Python module imported and run, then
# apt-get purge leaving none of the package's files behind.
#   install_test.sh DEB [ROOT-FOLDER]   (as root; the root is made with
#   debootstrap from the first Debian mirror of /etc/apt/sources.list*)
set -euo pipefail

DEB=${1:?give the package: install_test.sh pcport_VERSION_amd64.deb [ROOT-FOLDER]}
# The roots go in ROOT-FOLDER (default: package-root beside this script's
# checkout), the pristine one kept there for the next run.
BASE=${2:-${PCPORT_PKGROOT:-$(cd "$(dirname "$0")/../.." && pwd)/build/package-root}}
fail() { echo "FAIL: $*" >&2; exit 1; }
[ -f "$DEB" ] || fail "no package $DEB (./run package makes it)"
[ "$(id -u)" -eq 0 ] || fail "installing into a Debian root needs root"
command -v debootstrap >/dev/null || fail "debootstrap is missing: apt-get install debootstrap"

# The mirror this machine's apt uses, read now (one-line or deb822 lists).
mirror() {
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    awk '$1 == "deb" { for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\//) { print $i; exit } }' "$f"
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk 'tolower($1) == "uris:" && $2 !~ /security/ { print $2 }' "$f"
  done
}
MIRROR=$(mirror | grep -v security | head -n 1)
[ -n "$MIRROR" ] || fail "no Debian mirror in /etc/apt/sources.list*"

PRISTINE=$BASE/pristine
ROOT=$BASE/root
mounted=()
cleanup() {
  local k
  for ((k = ${#mounted[@]} - 1; k >= 0; k--)); do
    umount -l "${mounted[k]}" 2>/dev/null || true
  done
}
trap cleanup EXIT INT TERM
# Nothing of an earlier, interrupted run may stay mounted in the root.
if mount | grep -qF " $BASE/"; then
  for m in $(mount | awk -v b="$BASE/" 'index($3, b) == 1 { print $3 }' | sort -r); do umount -l "$m" || true; done
fi
mount | grep -qF " $BASE/" && fail "$BASE still has mounts"

start=$(date +%s)
# The minimal root, made once and copied for every run so that each install
# starts from nothing but minbase.
if [ ! -f "$PRISTINE/.made" ]; then
  rm -rf "$PRISTINE"
  mkdir -p "$PRISTINE"
  echo "debootstrap --variant=minbase bookworm from $MIRROR"
  debootstrap --variant=minbase bookworm "$PRISTINE" "$MIRROR" >"$BASE/debootstrap.log" 2>&1 ||
    { tail -20 "$BASE/debootstrap.log"; fail "debootstrap failed"; }
  touch "$PRISTINE/.made"
fi
rm -rf "$ROOT"
cp -a "$PRISTINE" "$ROOT"
for m in proc sys dev dev/pts; do
  case $m in
    proc) mount -t proc proc "$ROOT/proc" ;;
    sys) mount -t sysfs sys "$ROOT/sys" ;;
    dev) mount --bind /dev "$ROOT/dev" ;;
    dev/pts) mount --bind /dev/pts "$ROOT/dev/pts" ;;
  esac
  mounted+=("$ROOT/$m")
done
cp /etc/resolv.conf "$ROOT/etc/resolv.conf" 2>/dev/null || true
name=$(basename "$DEB")
cp "$DEB" "$ROOT/tmp/$name"
in_root() { chroot "$ROOT" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
  DEBIAN_FRONTEND=noninteractive "$@"; }

in_root apt-get update -qq
before=$(in_root sh -c 'dpkg-query -W -f "\${Package}\n" | sort')
in_root apt-get install -y -qq --no-install-recommends "./tmp/$name" tmux >"$BASE/install.log" 2>&1 ||
  { tail -30 "$BASE/install.log"; fail "apt-get install ./$name"; }
files=$(in_root dpkg -L pcport)
for f in /usr/bin/vistel2 /usr/bin/percola /usr/bin/mentool /usr/share/pcport/VISTEL2.MEN \
         /usr/share/pcport/PERCOLA.MEN /usr/share/man/man1/percola.1.gz /usr/share/doc/pcport/FORMAT.md; do
  grep -qx "$f" <<<"$files" || grep -qx "${f%.gz}" <<<"$files" || fail "the package has no $f"
done
grep -q '^/usr/lib/python3/dist-packages/percola/_percola.*\.so$' <<<"$files" || fail "the package has no module"

# A batch run of a case file percola writes itself.
in_root sh -c 'cd /tmp && percola case c.toml && percola run c.toml --out out --quiet' ||
  fail "percola run in the root"
in_root test -s /tmp/out/volumes.csv || fail "percola run wrote no volumes.csv"
in_root test -s /tmp/out/volume.png || fail "percola run drew no volume.png (PLplot's cairo driver)"
# A sweep of that case: percola-sweep in libexec, its plot drawn by the
# module beside it; --keep-runs goes on to percola-commands.
in_root sh -c 'cd /tmp && printf "times = [60]\nbase = \"c.toml\"\n[vary.pondDepth]\nvalues = [25, 30]\n" >s.toml &&
  percola sweep s.toml --out sw --quiet && percola sweep s.toml --out kept --keep-runs --quiet' ||
  fail "percola sweep in the root"
in_root test -s /tmp/sw/sweep.png || fail "percola sweep drew no sweep.png (percola-sweep-drawing.so in libexec/percola)"
in_root test -s /tmp/kept/runs/1/fields.nc || fail "percola sweep --keep-runs kept no fields.nc"
in_root sh -c 'mentool --help >/dev/null' || fail "mentool --help"

# The module: imported, and one run (without pandas, the volumes are numpy arrays).
in_root python3 -c '
import percola
r = percola.run(percola.Case(), fields=False)
v = r.volumes["volume_m3"]
assert len(v) > 0 and v[-1] == r.summary["finalVolume"], (len(v), r.summary["finalVolume"])
print("module ok:", len(v), "steps")' || fail "python3 -c 'import percola' in the root"
# The import wrote byte-code beside the module: the purge must take it too.
in_root sh -c 'ls /usr/lib/python3/dist-packages/percola/__pycache__/*.pyc' >/dev/null ||
  fail "python3 wrote no byte-code, so the purge check below would prove nothing"

# Both programs to their first screens, started from the installed screen files.
first_screen() {  # first_screen PROGRAM TEXT
  in_root tmux -L pkg kill-server 2>/dev/null || true
  in_root tmux -L pkg new-session -d -s s -x 80 -y 25 "cd /tmp && TERM=screen-256color $1; sleep 60"
  local k
  for k in $(seq 1 100); do
    if in_root tmux -L pkg capture-pane -p -t s | grep -qF -- "$2"; then
      in_root tmux -L pkg kill-server || true
      return 0
    fi
    sleep 0.1
  done
  in_root tmux -L pkg capture-pane -p -t s || true
  in_root tmux -L pkg kill-server || true
  fail "$1 did not show its first screen (\"$2\")"
}
first_screen percola "Indique los siguientes datos:"
first_screen vistel2 "NOMBRE DEL ARCHIVO:"

# Purge: none of the package's files stays (the byte-code Python wrote included).
in_root apt-get purge -y -qq pcport >"$BASE/purge.log" 2>&1 || { tail -20 "$BASE/purge.log"; fail "apt-get purge pcport"; }
left=""
while IFS= read -r f; do
  [ -n "$f" ] || continue
  [ -d "$ROOT$f" ] && [ ! -L "$ROOT$f" ] && continue  # folders others share
  [ -e "$ROOT$f" ] || [ -L "$ROOT$f" ] && left+=" $f"
done <<<"$files"
[ -z "$left" ] || fail "left behind by apt-get purge:$left"
[ ! -e "$ROOT/usr/lib/python3/dist-packages/percola" ] || {
  find "$ROOT/usr/lib/python3/dist-packages/percola"; fail "the module's folder stayed after purge"; }
[ ! -e "$ROOT/usr/share/pcport" ] || fail "/usr/share/pcport stayed after purge"
in_root dpkg -s pcport >/dev/null 2>&1 && fail "dpkg still lists pcport"
echo "ok: $name installed, ran and purged in $(( $(date +%s) - start )) s"
