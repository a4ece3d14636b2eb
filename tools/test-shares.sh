#!/usr/bin/env bash
# The data layer on real file shares: SMB 3, NFS 4.2 and NFS 3, each
# mounted twice as two clients of one server, all inside a qemu guest,
# since this machine's kernel has neither client. Builds the tree and a
# Debian guest image (cached, rebuilt when what goes into it changes),
# boots it without a network device, and prints a line per protocol and
# case and the totals. Exits nonzero when a case failed.
#
# Settings (environment):
#   KELVOR_SHARES_ONLY    protocols to run, e.g. "smb" or "nfs4 nfs3" (all)
#   KELVOR_SHARES_CASES   cases to run, e.g. "stress hung" (all): locks
#                         stress hung kills refresh badlock core costs
#   KELVOR_SHARES_CACHE   where the image is kept (/var/cache/kelvor-shares)
#   KELVOR_SHARES_BUILD   the build tree (/tmp/kelvor-shares-build-HASH)
#   KELVOR_SHARES_ACCEL   tcg (software emulation) or kvm (KVM when the
#                         guest boots with it within 40 s, else tcg)
#   KELVOR_SHARES_STRESS  seconds each stress runs (25)
#   KELVOR_SHARES_CORE_TIMEOUT  seconds each core test executable may take (300)
#   KELVOR_SHARES_TIMEOUT seconds the whole guest may take (2400)
#   KELVOR_SHARES_KEEP    1 keeps the run folder with every log
#   KELVOR_SHARES_LOGS    a folder to copy the guest's logs and results to
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
suite="$root/tests/shares"
cache="${KELVOR_SHARES_CACHE:-/var/cache/kelvor-shares}"
# A build tree of each source tree's own: two clones testing at once must
# not build into one.
build="${KELVOR_SHARES_BUILD:-/tmp/kelvor-shares-build-$(echo "$root" | sha256sum | cut -c1-8)}"
accel="${KELVOR_SHARES_ACCEL:-tcg}"
timeout_s="${KELVOR_SHARES_TIMEOUT:-2400}"
mirror=http://deb.debian.org/debian
started=$(date +%s)

say() { printf '[test-shares %4ds] %s\n' "$(($(date +%s) - started))" "$*"; }

# debootstrap, chroot and the image's owners and modes need root.
if [ "$(id -u)" -ne 0 ]; then
    say "run it as root"
    exit 1
fi

# --- what the host needs ------------------------------------------------------
host_packages=(debootstrap qemu-system-x86 e2fsprogs ccache cmake ninja-build g++ libgtest-dev)
mapfile -t have < <(dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' "${host_packages[@]}" 2>/dev/null |
    awk '$1 == "ii" { print $2 }')
missing=()
for pkg in "${host_packages[@]}"; do
    [[ " ${have[*]} " == *" $pkg "* ]] || missing+=("$pkg")
done
if [ ${#missing[@]} -gt 0 ]; then
    say "installing ${missing[*]}"
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -qq
    $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# --- the programs the guest runs, from the tree as it is now ------------------
say "building into $build"
(
    cd "$root"
    # shellcheck source=tools/ccache.sh
    source tools/ccache.sh
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELVOR_CORE_ONLY=ON "${cache_flags[@]}" >/dev/null
    cmake --build "$build" --target share_client test_data test_shared_saves test_data_failures
) >"/tmp/kelvor-shares-build.log" 2>&1 || {
    tail -n 40 /tmp/kelvor-shares-build.log
    say "the build failed"
    exit 1
}

# --- the guest image ----------------------------------------------------------
# A subshell of its own, so that any failing step ends it (set -e does not
# hold in a function called as a condition) and its trap cleans up.
make_image() (
    set -euo pipefail
    dest=$1
    work=$(mktemp -d "$cache/make.XXXXXX")
    # Whatever happens, nothing stays mounted in the half-made root.
    trap 'umount -l "$work/root/proc" 2>/dev/null || true; rm -rf "$work"' EXIT
    logged() {
        local log=$1
        shift
        "$@" >"$log" 2>&1 || {
            tail -n 30 "$log"
            say "failed: $*"
            return 1
        }
    }
    say "debootstrap bookworm into $work/root"
    logged "$work/debootstrap.log" debootstrap --variant=minbase bookworm "$work/root" "$mirror"
    mapfile -t packages < <(grep -v -e '^#' -e '^$' "$suite/guest-packages.txt")
    # No service may start inside the half-made root.
    printf '#!/bin/sh\nexit 101\n' >"$work/root/usr/sbin/policy-rc.d"
    chmod 755 "$work/root/usr/sbin/policy-rc.d"
    mount -t proc proc "$work/root/proc"
    say "installing ${packages[*]} into the guest"
    logged "$work/apt.log" chroot "$work/root" env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y -q --no-install-recommends "${packages[@]}"
    cp "$suite/guest-image.sh" "$work/root/tmp/guest-image.sh"
    logged "$work/setup.log" chroot "$work/root" sh /tmp/guest-image.sh
    umount "$work/root/proc"
    chroot "$work/root" apt-get clean
    rm -f "$work/root/usr/sbin/policy-rc.d" "$work/root/tmp/guest-image.sh"
    rm -rf "$work/root/var/lib/apt/lists"/*
    mkdir "$work/out"
    cp -L "$work/root/vmlinuz" "$work/out/vmlinuz"
    cp -L "$work/root/initrd.img" "$work/out/initrd.img"
    # No loop device: the file system is made from the folder.
    mkfs.ext4 -q -F -L kelvor-guest -d "$work/root" "$work/out/image.raw" 3G
    rm -rf "$dest"
    mv "$work/out" "$dest"
)

# Keyed by everything that goes into it, so any change there makes a new one.
key=$( (cat "$suite/guest-packages.txt" "$suite/guest-image.sh"; declare -f make_image; echo "$mirror") |
    sha256sum | cut -c1-16)
image="$cache/$key"
mkdir -p "$cache"
# One image maker at a time; a second run waits for it and uses its image.
exec 8>"$cache/.lock"
flock -w 1200 8 || {
    say "another run has been making the image for 20 minutes"
    exit 1
}
if [ ! -f "$image/image.raw" ]; then
    say "making the guest image $key"
    make_image "$image"
    # Images of an older key are never used again.
    find "$cache" -mindepth 1 -maxdepth 1 -type d ! -name "$key" ! -name 'make.*' -exec rm -rf {} +
else
    say "guest image $key from the cache"
fi
flock -u 8
exec 8>&-
say "image ready"

# --- the run ----------------------------------------------------------------------
run=$(mktemp -d /tmp/kelvor-shares-run.XXXXXX)
mkdir "$run/results"
cat >"$run/results/config.env" <<CONF
ONLY="${KELVOR_SHARES_ONLY:-smb nfs4 nfs3}"
CASES="${KELVOR_SHARES_CASES:-locks stress badlock hung kills refresh core costs}"
STRESS_SECONDS=${KELVOR_SHARES_STRESS:-25}
CORE_TIMEOUT=${KELVOR_SHARES_CORE_TIMEOUT:-300}
CONF
qemu_pid=""
finish() {
    [ -z "$qemu_pid" ] || kill -9 "$qemu_pid" 2>/dev/null || true
    if [ "${KELVOR_SHARES_KEEP:-0}" = 1 ]; then
        say "logs kept in $run"
    else
        rm -rf "$run"
    fi
}
trap finish EXIT

cpus=$(nproc)
[ "$cpus" -le 8 ] || cpus=8
# Boots the guest in the background with accelerator $1; the log of its
# serial console is $run/console-$1.log.
boot() {
    local how=(-accel tcg,thread=multi -cpu max)
    [ "$1" = kvm ] && how=(-accel kvm -cpu host)
    rm -f "$run/results/booted"
    qemu-system-x86_64 "${how[@]}" -m 4096 -smp "$cpus" \
        -kernel "$image/vmlinuz" -initrd "$image/initrd.img" \
        -append "root=/dev/vda rw init=/usr/local/sbin/kelvor-init console=ttyS0 panic=-1 quiet" \
        -drive "file=$image/image.raw,format=raw,if=virtio,snapshot=on" \
        -nic none -display none -monitor none -no-reboot \
        -serial "file:$run/console-$1.log" \
        -virtfs "local,path=$suite,mount_tag=kelvor-suite,security_model=none,readonly=on" \
        -virtfs "local,path=$build,mount_tag=kelvor-build,security_model=none,readonly=on" \
        -virtfs "local,path=$run/results,mount_tag=kelvor-results,security_model=none" \
        </dev/null >"$run/qemu-$1.log" 2>&1 &
    qemu_pid=$!
}

# Waits, at most $1 seconds, for the guest to say it booted; false also
# when qemu ended first.
booted_within() {
    local deadline=$(($(date +%s) + $1))
    until [ -f "$run/results/booted" ]; do
        kill -0 "$qemu_pid" 2>/dev/null || return 1
        [ "$(date +%s)" -lt "$deadline" ] || return 1
        sleep 0.2
    done
}

# Nested KVM is known to hang this kernel at boot with nothing on the
# console, so KVM is tried only when asked, and dropped when it does not
# boot in a short while.
used=tcg
if [ "$accel" != tcg ] && [ -w /dev/kvm ]; then
    boot kvm
    if booted_within 40; then
        used=kvm
    else
        say "KVM did not boot within 40 s: software emulation"
        kill -9 "$qemu_pid" 2>/dev/null || true
        wait "$qemu_pid" 2>/dev/null || true
    fi
fi
[ "$used" = kvm ] || boot tcg
console="$run/console-$used.log"
say "guest booting ($used, $cpus processors); console: $console"
booted_within 180 || {
    say "the guest did not boot within 180 s"
    tail -n 40 "$console"
    exit 1
}

# Follows the guest's own log while it runs, with a hard limit on the whole.
deadline=$(($(date +%s) + timeout_s))
shown=0
while kill -0 "$qemu_pid" 2>/dev/null; do
    if [ "$(date +%s)" -ge "$deadline" ]; then
        say "the guest ran over ${timeout_s} s: stopped"
        break
    fi
    if [ -f "$run/results/guest.log" ]; then
        lines=$(wc -l <"$run/results/guest.log")
        if [ "$lines" -gt "$shown" ]; then
            sed -n "$((shown + 1)),${lines}p" "$run/results/guest.log" | grep -E '^\[guest' || true
            shown=$lines
        fi
    fi
    sleep 1
done
kill -9 "$qemu_pid" 2>/dev/null || true
wait "$qemu_pid" 2>/dev/null || true
qemu_pid=""

# --- the summary -------------------------------------------------------------------
summary="$run/results/summary.tsv"
if [ ! -f "$run/results/done" ]; then
    say "the guest did not finish; the end of its console:"
    tail -n 60 "$console"
fi
passed=0 failed=0 skipped=0
echo
echo "=== Kelvor on file shares ($used) ==="
if [ -f "$summary" ]; then
    while IFS=$'\t' read -r proto name status detail; do
        printf '%-5s %-16s %-4s %s\n' "$proto" "$name" "$status" "$detail"
        case $status in
        PASS) passed=$((passed + 1)) ;;
        SKIP) skipped=$((skipped + 1)) ;;
        *) failed=$((failed + 1)) ;;
        esac
    done <"$summary"
fi
[ -f "$run/results/done" ] || failed=$((failed + 1))
# The core's own cases, by mount: each failure with the message it showed,
# and each skip with its reason.
if [ -s "$run/results/core-failures.tsv" ]; then
    echo
    echo "--- core test cases that failed on a share (mount a, as alice)"
    while IFS=$'\t' read -r proto exe name message; do
        printf '%-5s %-19s %s\n      %s\n' "$proto" "$exe" "$name" "$message"
    done <"$run/results/core-failures.tsv"
fi
if [ -s "$run/results/core-skips.tsv" ]; then
    echo
    echo "--- core test cases skipped on a share, by reason (all of them in results/core-skips.tsv)"
    awk -F'\t' '{
        gsub(/\/mnt\/[a-z0-9]+-a\/[a-z0-9]+\//, "MOUNT/", $4)
        gsub(/kelvor-[0-9]+/, "kelvor-N", $4)
        if (!($4 in count)) { order[++n] = $4; first[$4] = $3 }
        count[$4]++
        if (index(" " where[$4] " ", " " $1 " ") == 0) where[$4] = where[$4] (where[$4] == "" ? "" : " ") $1
    } END {
        for (i = 1; i <= n; i++) {
            r = order[i]
            printf "%3d x %-15s %s (e.g. %s)\n", count[r], "[" where[r] "]", r, first[r]
        }
    }' "$run/results/core-skips.tsv"
fi
if [ "${KELVOR_SHARES_LOGS:-}" != "" ]; then
    rm -rf "$KELVOR_SHARES_LOGS"
    cp -r "$run/results" "$KELVOR_SHARES_LOGS"
    cp "$console" "$KELVOR_SHARES_LOGS/"
    say "logs copied to $KELVOR_SHARES_LOGS"
fi
say "took $(($(date +%s) - started)) s"
echo "$passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
