#!/usr/bin/env bash
# Runs the README's set-up commands (the tool and its example, every test,
# the page, the Debian package made and installed) exactly as they are
# written there, each on a fresh machine of its own: a minimal Debian 12 root
# made with debootstrap, with /proc, /dev and /dev/pts mounted, a clone of
# the project in /root/quorvel, and root as the user. A command that fails,
# or that needs a package it does not install, fails the check. Needs root,
# debootstrap and git; the clone is of the committed state of this
# repository.
#   tests/fresh_machine.sh [mirror, default http://deb.debian.org/debian]
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
mirror=${1:-http://deb.debian.org/debian}
work=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-fresh-XXXXXX")

roots=()
unmount_all() {
  local root
  for root in "${roots[@]}"; do
    for m in dev/pts dev proc; do
      if mountpoint -q "$root/$m"; then umount -l "$root/$m"; fi
    done
  done
}
cleanup() {
  unmount_all
  # Nothing may be mounted below the work folder when it is removed.
  if ! grep -qF " $work/" /proc/self/mounts; then rm -rf "$work"; fi
}
trap cleanup EXIT

# The command in the fenced block that follows the README's marker line, in
# the clone: the commands are those of the committed README.
readme_command() {
  awk -v marker="<!-- set-up: $1 -->" '
    $0 == marker { found = 1; next }
    found && /^```/ { if (inside) exit; inside = 1; next }
    found && inside { print }' "$work/clone/README.md"
}

start=$(date +%s)
git clone --quiet "$repo" "$work/clone"
echo "fresh_machine: making a minimal Debian 12 root from $mirror"
debootstrap --variant=minbase bookworm "$work/base" "$mirror" > "$work/debootstrap.log" 2>&1 || {
  tail -20 "$work/debootstrap.log"; exit 1; }

# This machine may reach the registries through a proxy whose certificate
# authority only it trusts, named by NODE_EXTRA_CA_CERTS. The fresh roots get
# that trust and nothing else of the machine, so that npm reaches its
# registry as it would on an open network.
trust=()
if [ -n "${NODE_EXTRA_CA_CERTS:-}" ] && [ -f "$NODE_EXTRA_CA_CERTS" ]; then
  cp "$NODE_EXTRA_CA_CERTS" "$work/base/etc/machine-extra-ca.crt"
  trust=(NODE_EXTRA_CA_CERTS=/etc/machine-extra-ca.crt)
fi

for step in build test page deb; do
  command=$(readme_command "$step")
  if [ -z "$command" ]; then
    echo "fresh_machine: the README has no '$step' set-up command" >&2
    exit 1
  fi
  root=$work/$step
  cp -a "$work/base" "$root"
  roots+=("$root")
  mount -t proc proc "$root/proc"
  mount --bind /dev "$root/dev"
  mount --bind /dev/pts "$root/dev/pts"
  cp -a "$work/clone" "$root/root/quorvel"
  echo "fresh_machine: running the '$step' command as written:"
  echo "  $command"
  step_start=$(date +%s)
  if ! chroot "$root" /usr/bin/env -i HOME=/root TERM=dumb "${trust[@]}" \
      PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
      /bin/bash -c "cd /root/quorvel && $command" < /dev/null > "$work/$step.log" 2>&1; then
    tail -40 "$work/$step.log"
    echo "fresh_machine: the '$step' command failed on a fresh machine" >&2
    exit 1
  fi
  tail -5 "$work/$step.log"
  echo "fresh_machine: the '$step' command passed in $(( $(date +%s) - step_start )) s"
done
# The first command leaves the converted example behind, the third the page;
# the fourth installs the package.
[ -s "$work/build/root/quorvel/hl1_as_source.smd" ] || { echo "fresh_machine: no converted example" >&2; exit 1; }
[ -s "$work/page/root/quorvel/build-web/quorvel.html" ] || { echo "fresh_machine: no page" >&2; exit 1; }
[ -x "$work/deb/usr/bin/quorvel" ] || { echo "fresh_machine: the package is not installed" >&2; exit 1; }
echo "fresh_machine: the set-up commands work as written ($(( $(date +%s) - start )) s in all)"
