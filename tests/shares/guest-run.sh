#!/bin/bash
# Runs at every boot of the guest that tools/test-shares.sh starts: brings
# up the SMB and NFS servers on loopback, mounts each share twice as two
# clients (127.0.0.1 as alice, 127.0.0.2 as bob), runs the cases and writes
# one line per case to /results/summary.tsv. Never stops at a failed case:
# every wait is bounded, and what a case left running is killed after it.
set -u
export LC_ALL=C

results=/results
client=/build/tests/shares/share_client
work=/tmp/run
mkdir -p "$work" "$results/logs"
# shellcheck disable=SC1091
. "$results/config.env"
only=${ONLY:-smb nfs4 nfs3}
cases=${CASES:-locks stress badlock hung kills refresh core costs}
stress_s=${STRESS_SECONDS:-25}
# Milliseconds since boot: deadlines and the log's times must not move
# when the kills case puts the wall clock on.
now_ms() {
    local up
    read -r up _ </proc/uptime
    up=${up/./}
    echo $((10#$up * 10))
}
started=$(now_ms)

log() { printf '[guest %4ds] %s\n' "$((($(now_ms) - started) / 1000))" "$*"; }

# The users of the two clients: alice on mount a, bob on mount b.
as_a=(setpriv --reuid=alice --regid=dilna --init-groups --)
as_b=(setpriv --reuid=bob --regid=dilna --init-groups --)

# proto case status detail
result() {
    printf '%s\t%s\t%s\t%s\n' "$1" "$2" "$3" "$4" >>"$results/summary.tsv"
    log "RESULT $1 $2 $3 $4"
}

wanted() { [[ " $cases " == *" $1 "* ]]; }

# The value of key in a key=value line.
kv() { sed -n "s/.*\\(^\\| \\)$2=\\([^ ]*\\).*/\\2/p" <<<"$1" | head -n 1; }

# Waits, at most $3 seconds, for a line matching $2 in file $1.
wait_line() {
    local file=$1 pattern=$2 deadline=$(($(now_ms) + $3 * 1000))
    until grep -q -- "$pattern" "$file" 2>/dev/null; do
        [ "$(now_ms)" -lt "$deadline" ] || return 1
        sleep 0.02
    done
}

# Whether process $1 has ended (a zombie waiting to be reaped counts).
ended() {
    local state
    state=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f1)
    [ -z "$state" ] || [ "$state" = Z ]
}

# Waits, at most $2 seconds, for process $1 to end. When it will not, it is
# killed, and one that cannot be killed either is left behind, not waited
# for. The exit code, 124 when it had to be killed, 125 when it could not be.
wait_pid() {
    local pid=$1 deadline=$(($(now_ms) + $2 * 1000)) killed=0
    until ended "$pid"; do
        if [ "$(now_ms)" -ge "$deadline" ]; then
            [ "$killed" = 1 ] && {
                log "process $pid cannot be killed: $(cat "/proc/$pid/stack" 2>/dev/null | head -n 3 | tr '\n' ' ')"
                return 125
            }
            kill -9 "$pid" 2>/dev/null
            killed=1
            deadline=$(($(now_ms) + 15000))
        fi
        sleep 0.02
    done
    wait "$pid" 2>/dev/null
    local rc=$?
    [ "$killed" = 1 ] && return 124
    return "$rc"
}

# Kills process $1 at once and waits, bounded, for it to be gone.
kill_now() {
    kill -9 "$1" 2>/dev/null
    wait_pid "$1" 15 >/dev/null
    return 0
}

# Each case's background processes; whatever is left of them goes.
case_pids=()
end_case() {
    local pid
    for pid in "${case_pids[@]}"; do
        kill -9 "$pid" 2>/dev/null
    done
    for pid in "${case_pids[@]}"; do
        wait_pid "$pid" 15 >/dev/null
    done
    case_pids=()
}

# --- servers ------------------------------------------------------------------------

# Waits, at most $2 seconds, until something listens on TCP port $1.
wait_port() {
    local deadline=$(($(now_ms) + $2 * 1000))
    until ss -Htln "sport = :$1" | grep -q .; do
        [ "$(now_ms)" -lt "$deadline" ] || return 1
        sleep 0.1
    done
}

start_servers() {
    hostname kelvor-guest
    ip link set lo up
    # Its own address on lo, so that what goes to 127.0.0.2 also comes from it:
    # the servers see two client addresses.
    ip addr add 127.0.0.2/32 dev lo
    modprobe -a nfsd nfs nfsv3 nfsv4 cifs sch_netem 2>&1
    mkdir -p /run/samba /var/log/samba /var/lib/samba/private /run/sendsigs.omit.d /var/lib/nfs/v4recovery
    for user in alice bob; do
        printf 'kelvor\nkelvor\n' | smbpasswd -a -s "$user" >/dev/null
    done
    smbd -D
    mountpoint -q /proc/fs/nfsd || mount -t nfsd nfsd /proc/fs/nfsd
    # Short grace periods: a fresh server refuses new locks during its grace,
    # which is there for clients of a server that restarted, and there are none.
    echo 20 >/proc/fs/nfsd/nfsv4leasetime
    echo 10 >/proc/fs/nfsd/nfsv4gracetime
    sysctl -q -w fs.nfs.nlm_grace_period=10 2>/dev/null
    rpcbind -w
    rpc.statd --no-notify
    exportfs -ra
    # Without delegations: with one, eight savers on one client hung in the
    # kernel's lock and delegation-recall calls, every one of them for good,
    # where client and server are the same kernel, as here.
    sysctl -q -w fs.leases-enable=0
    rpc.nfsd -V 3 -V 4.2 32
    rpc.mountd
    wait_port 445 30 || log "smbd does not listen"
    wait_port 2049 30 || log "nfsd does not listen"
    log "servers: $(ss -Htln | awk '{print $4}' | tr '\n' ' ')"
}

# --- mounts: two clients of each share ------------------------------------------

# Each protocol's cases in a folder of their own on the one exported folder.
mnt_a() { echo "/mnt/$1-a/$1"; }
mnt_b() { echo "/mnt/$1-b/$1"; }

# Mounts one client of protocol $1 from address $2 as side $3 (a or b).
# Each NFS client is mounted from a host name of its own (its own UTS
# namespace), since that name is what tells the server two NFSv4 clients
# apart: with one name they would take each other's state for a reboot's.
mount_one() {
    local proto=$1 addr=$2 side=$3 user
    user=$([ "$side" = a ] && echo alice || echo bob)
    case $proto in
    smb)
        # nolease, as the README asks of a Linux client: under a lease cifs
        # keeps byte-range locks to itself, and when another client opens
        # the file it may fail to hand them to the server ("Push locks rc =
        # -13"), after which its locks fail with EIO for seconds.
        mount -t cifs "//$addr/dilna" "/mnt/smb-$side" -o \
            "vers=3.1.1,nolease,username=$user,password=kelvor,uid=$user,gid=dilna,file_mode=0664,dir_mode=02775"
        ;;
    nfs4)
        unshare --uts sh -c "hostname client-$side && mount -t nfs -o vers=4.2,clientaddr=$addr \
            $addr:/srv/dilna /mnt/nfs4-$side"
        ;;
    nfs3)
        unshare --uts sh -c "hostname client-$side && mount -t nfs -o vers=3 $addr:/srv/dilna /mnt/nfs3-$side"
        ;;
    esac
}

mount_share() {
    local proto=$1 out
    for side in a b; do
        local addr=127.0.0.1
        [ "$side" = b ] && addr=127.0.0.2
        if ! out=$(timeout 60 bash -c "$(declare -f mount_one); mount_one $proto $addr $side" 2>&1); then
            echo "mount $proto-$side: $out"
            return 1
        fi
    done
    grep " /mnt/$proto-" /proc/mounts | sed 's/password=[^,]*/password=*/'
    # Which address each client's connections come from, as the server sees it.
    echo "connections: $(ss -Htn state established '( dport = :445 or dport = :2049 )' |
        awk '{print $3 "->" $4}' | sort -u | tr '\n' ' ')"
}

# --- the cases' folders -------------------------------------------------------------

# A fresh folder for a case, made on the server's own disk as the share's
# group has it, with a data file of zeros that alice made.
server_dir() { echo "/srv/dilna/$1/$2"; }

fresh_case() {
    local proto=$1 name=$2 dir
    dir=$(server_dir "$proto" "$name")
    rm -rf "$dir"
    install -d -o root -g dilna -m 2775 "/srv/dilna/$proto" "$dir"
    head -c 441 /dev/zero >"$dir/kvalifikace.hid"
    chown alice:dilna "$dir/kvalifikace.hid"
    chmod 0664 "$dir/kvalifikace.hid"
}

# The 441 bytes as one number each, on the server's disk.
cells() { od -An -v -tu1 -w441 "$1/kvalifikace.hid" | tr -s ' ' | sed 's/^ //'; }
cell() { cells "$1" | awk -v i="$(($2 * 21 + $3 + 1))" '{print $i}'; }
row_sum() { cells "$1" | awk -v r="$2" '{s=0; for (c=1; c<=21; c++) s+=$(r*21+c); print s}'; }
copies() { find "$1" -maxdepth 1 -name '.kelvor-*' | wc -l; }

# Writes the 441 numbers in $2 as the file's bytes, on the server's disk.
write_cells() {
    printf "$(awk '{for (i = 1; i <= NF; i++) printf "\\%03o", $i}' <<<"$2")" >"$1/kvalifikace.hid"
}

# Every cell of every row but $2 holds row+100, so a reader can tell a
# whole file from a torn one; row $2 is zeros.
fill_but_row() {
    write_cells "$1" "$(awk -v skip="$2" 'BEGIN{for (r = 0; r < 21; r++) for (c = 0; c < 21; c++)
        printf "%d ", (r == skip) ? 0 : r + 100}')"
}

# --- the check that makes the rest mean anything ----------------------------------

# A lock taken through mount a must be refused through mount b, and granted
# there once its holder is gone: otherwise the two mounts are not two
# clients that the server arbitrates.
case_locks() {
    local proto=$1 a b probe details="" status=PASS
    a=$(mnt_a "$proto")
    b=$(mnt_b "$proto")
    mkdir -p "/srv/dilna/$proto"
    chgrp dilna "/srv/dilna/$proto"
    chmod 2775 "/srv/dilna/$proto"
    probe=/srv/dilna/$proto/lock-probe
    : >"$probe"
    chown alice:dilna "$probe"
    chmod 0666 "$probe"
    for kind in ofd posix; do
        local out=$work/$proto-locks-$kind hold
        # The first lock on a fresh NFS server may wait out its grace period.
        "${as_a[@]}" "$client" lock-probe "$a/lock-probe" hold "$kind" >"$out.hold" 2>&1 &
        hold=$!
        case_pids+=("$hold")
        if ! wait_line "$out.hold" '^held' 60; then
            status=FAIL
            details+="$kind: no lock through a ($(head -c 200 "$out.hold")); "
            end_case
            continue
        fi
        local tried granted
        tried=$("${as_b[@]}" timeout 30 "$client" lock-probe "$b/lock-probe" try "$kind" 2>&1)
        kill_now "$hold"
        # The server lets go of the lock when the holder's client says so;
        # a bounded wait for that.
        local deadline=$(($(now_ms) + 20000))
        until granted=$("${as_b[@]}" timeout 30 "$client" lock-probe "$b/lock-probe" try "$kind" 2>&1) &&
            [ "$granted" = granted ]; do
            [ "$(now_ms)" -lt "$deadline" ] || break
            sleep 0.1
        done
        details+="$kind: b while a holds: $tried, after: $granted; "
        [[ $tried == refused* && $granted == granted ]] || status=FAIL
        end_case
    done
    if [[ $proto == nfs4 ]]; then
        details+="server's NFSv4 clients: $(grep -h '^name:' /proc/fs/nfsd/clients/*/info 2>/dev/null |
            sed 's/name: //' | tr '\n' ' ')"
    fi
    result "$proto" locks "$status" "$details"
}

# --- many savers -----------------------------------------------------------------------

# Two writers on each mount, each on a row of its own, saving for a while:
# none may lose a change or be refused a save. $3 prepares the folder.
run_stress() {
    local proto=$1 name=$2 prepare=$3 seconds=$4 dir a b status=PASS details="" row
    dir=$(server_dir "$proto" "$name")
    fresh_case "$proto" "$name"
    $prepare "$dir"
    a=$(mnt_a "$proto")/$name
    b=$(mnt_b "$proto")/$name
    local pids=() total_saves=0 total_refused=0 total_lost=0 codes="" max_ms=0 readerrors=0 stale=0 sums=()
    for row in 0 1 2 3; do
        local side=("${as_a[@]}") folder=$a
        [ "$row" -ge 2 ] && side=("${as_b[@]}") folder=$b
        "${side[@]}" "$client" stress "$folder" "$row" "$seconds" 20 "$dir/kvalifikace.hid" \
            >"$work/$proto-$name-$row.out" 2>&1 &
        pids+=($!)
        case_pids+=($!)
    done
    for row in 0 1 2 3; do
        wait_pid "${pids[$row]}" $((seconds + 90))
        local rc=$? line
        line=$(tail -n 1 "$work/$proto-$name-$row.out")
        log "$proto $name writer $row (rc $rc): $line"
        local saves refused lost torn unread ms
        saves=$(kv "$line" saves) refused=$(kv "$line" refused) lost=$(kv "$line" lost)
        torn=$(kv "$line" torn) unread=$(kv "$line" unread) ms=$(kv "$line" max_ms)
        if [ "$rc" -ne 0 ] || [ -z "$saves" ]; then
            status=FAIL
            details+="writer $row: rc $rc ${line:0:160}; "
            continue
        fi
        total_saves=$((total_saves + saves))
        total_refused=$((total_refused + refused))
        total_lost=$((total_lost + lost))
        readerrors=$((readerrors + $(kv "$line" readerrors)))
        stale=$((stale + $(kv "$line" stale)))
        sums[$row]=$(kv "$line" sum)
        [ "$(kv "$line" codes)" = - ] || codes+="w$row:$(kv "$line" codes) "
        max_ms=$(awk -v a="$max_ms" -v b="$ms" 'BEGIN{print (b>a)?b:a}')
        [ "$lost" -eq 0 ] && [ "$refused" -eq 0 ] && [ "$torn" -eq 0 ] && [ "$unread" -eq 0 ] &&
            [ "$saves" -gt 0 ] || status=FAIL
        [ "$torn" -eq 0 ] || details+="writer $row saw a file not 441 bytes long $torn times; "
        [ "$unread" -eq 0 ] || details+="writer $row could not read the file for 2 s $unread times; "
        [ -z "$(kv "$line" first_lost)" ] || details+="writer $row first lost $(kv "$line" first_lost); "
        [ -z "$(kv "$line" other)" ] || details+="writer $row: ${line#*other=}; "
    done
    # What the server holds must be what the writers were last told saved:
    # each change raised a cell by one, so a row adds up to its changes.
    local missing=0 have
    for row in 0 1 2 3; do
        [ -n "${sums[$row]:-}" ] || continue
        have=$(row_sum "$dir" "$row")
        if [ "$have" != "${sums[$row]}" ]; then
            status=FAIL
            missing=$((missing + sums[row] - have))
            details+="row $row on the server adds up to $have, its writer saved ${sums[$row]}; "
        fi
    done
    [ "$(stat -c %s "$dir/kvalifikace.hid")" -eq 441 ] || {
        status=FAIL
        details+="the file is $(stat -c %s "$dir/kvalifikace.hid") bytes; "
    }
    details="saves=$total_saves refused=$total_refused${codes:+ ($codes)} lost=$total_lost \
missing_on_server=$missing max_save_ms=$max_ms stale_client_views=$stale plain_read_errors=$readerrors $details"
    end_case
    result "$proto" "$name" "$status" "$details"
}

plain() { :; }
lock_file_is_a_folder() { mkdir "$1/.kvalifikace.hid.lock"; }
# Alice's, and not for her group: bob cannot lock it and falls back on the
# data file's lock alone.
lock_file_of_another_user() {
    : >"$1/.kvalifikace.hid.lock"
    chown alice:dilna "$1/.kvalifikace.hid.lock"
    chmod 0644 "$1/.kvalifikace.hid.lock"
}

case_stress() { run_stress "$1" stress plain "$stress_s"; }
case_badlock() {
    run_stress "$1" badlock-folder lock_file_is_a_folder $((stress_s * 2 / 3))
    run_stress "$1" badlock-foreign lock_file_of_another_user $((stress_s * 2 / 3))
}

# --- a program hung with the lock --------------------------------------------------------

case_hung() {
    local proto=$1 dir a b out=$work/$proto-hung status=PASS details=""
    fresh_case "$proto" hung
    dir=$(server_dir "$proto" hung)
    a=$(mnt_a "$proto")/hung
    b=$(mnt_b "$proto")/hung
    rm -f /tmp/go-hung
    # Bob loads first, as anybody does long before a save.
    "${as_b[@]}" "$client" save-once "$b" 5 5 /tmp/go-hung >"$out.save" 2>&1 &
    local saver=$!
    case_pids+=("$saver")
    if ! wait_line "$out.save" '^loaded' 60; then
        end_case
        result "$proto" hung FAIL "bob could not load: $(head -c 200 "$out.save")"
        return
    fi
    "${as_a[@]}" "$client" hold "$a" >"$out.hold" 2>&1 &
    local holder=$!
    case_pids+=("$holder")
    if ! wait_line "$out.hold" '^held' 60; then
        end_case
        result "$proto" hung FAIL "alice could not take the lock: $(head -c 200 "$out.hold")"
        return
    fi
    local before
    before=$(md5sum <"$dir/kvalifikace.hid")
    touch /tmp/go-hung
    wait_pid "$saver" 60
    local line code ms
    line=$(tail -n 1 "$out.save")
    code=$(kv "$line" code) ms=$(kv "$line" ms)
    details+="save while held: code=${code:-none} after ${ms:-?} ms"
    if [ "$code" != 32 ] || ! awk -v m="${ms:-0}" 'BEGIN{exit !(m >= 4500 && m <= 6500)}'; then
        status=FAIL
        details+=" (want 32 after 5000-6500 ms: ${line:0:160})"
    fi
    if [ "$(md5sum <"$dir/kvalifikace.hid")" != "$before" ]; then
        status=FAIL
        details+=", the file changed"
    fi
    # A refresh in the meantime gives up after its short wait.
    local refreshed
    refreshed=$("${as_b[@]}" timeout 60 "$client" refresh-loop "$b" 5 0.01 2>&1 | tail -n 1)
    local refresh_ms
    refresh_ms=$(kv "$refreshed" max_ms)
    details+="; refresh while held: ${refresh_ms:-?} ms"
    awk -v m="$refresh_ms" 'BEGIN{exit !(m != "" && m <= 1500)}' || {
        status=FAIL
        details+=" (want <= 1500: ${refreshed:0:120})"
    }
    kill_now "$holder"
    line=$("${as_b[@]}" timeout 60 "$client" save-once "$b" 5 5 2>&1 | tail -n 1)
    code=$(kv "$line" code)
    details+="; after the kill: code=${code:-none} in $(kv "$line" ms) ms, cell $(cell "$dir" 5 5)"
    if [ "$code" != 0 ] || [ "$(cell "$dir" 5 5)" != "$(kv "$line" value)" ]; then
        status=FAIL
        details+=" (${line:0:160})"
    fi
    end_case
    result "$proto" hung "$status" "$details"
}

# --- kills -------------------------------------------------------------------------------

# The system call sets a save is killed at, each before the call runs:
# before the copy gets its bytes, before it is flushed, before it takes the
# file's place.
stage_calls() {
    case $1 in
    write) echo write,pwrite64,writev ;;
    flush) echo fsync,fdatasync ;;
    rename) echo rename,renameat,renameat2 ;;
    truncate) echo ftruncate,truncate ;;
    esac
}

# One save by the user of side $2 in folder $3, cell ($4, $5): "code ms".
save_by() {
    local who=("${as_a[@]}") line
    [ "$2" = b ] && who=("${as_b[@]}")
    line=$("${who[@]}" timeout -k 5 60 "$client" save-once "$3" "$4" "$5" 2>&1 | tail -n 1)
    echo "$(kv "$line" code) $(kv "$line" ms)"
}

# A save that went through, and did not wait for a lock nobody holds.
save_went_on() {
    local code=${1%% *} ms=${1##* }
    [ "$code" = 0 ] && awk -v m="$ms" 'BEGIN{exit !(m != "" && m < 4500)}'
}

case_kills() {
    local proto=$1 dir a b out=$work/$proto-kills status=PASS details="" got
    fresh_case "$proto" kills
    dir=$(server_dir "$proto" kills)
    a=$(mnt_a "$proto")/kills
    b=$(mnt_b "$proto")/kills

    # A holder killed at the lock: the next save does not wait for it.
    "${as_a[@]}" "$client" hold "$a" >"$out.hold" 2>&1 &
    local holder=$!
    case_pids+=("$holder")
    if wait_line "$out.hold" '^held' 60; then
        kill_now "$holder"
        got=$(save_by "$proto" b "$b" 1 1)
        details+="holder killed: bob saves ${got/ //}ms; "
        save_went_on "$got" || status=FAIL
    else
        status=FAIL
        details+="no lock to hold: $(head -c 160 "$out.hold"); "
    fi
    end_case

    # A save killed while it waits in the lock's queue leaves nothing queued.
    rm -f /tmp/go-kills
    "${as_a[@]}" "$client" hold "$a" >"$out.hold2" 2>&1 &
    holder=$!
    "${as_b[@]}" "$client" save-once "$b" 2 2 /tmp/go-kills >"$out.waiter" 2>&1 &
    local waiter=$!
    case_pids+=("$holder" "$waiter")
    if wait_line "$out.hold2" '^held' 60 && wait_line "$out.waiter" '^loaded' 60; then
        touch /tmp/go-kills
        # Blocked in the lock (fcntl) or between two tries of it (sleeping).
        local deadline=$(($(now_ms) + 4000)) seen=no call
        while [ "$(now_ms)" -lt "$deadline" ]; do
            call=$(cut -d' ' -f1 "/proc/$waiter/syscall" 2>/dev/null)
            if [[ $call == 72 || $call == 35 || $call == 230 ]]; then
                seen=yes
                break
            fi
            sleep 0.02
        done
        kill_now "$waiter"
        kill_now "$holder"
        local by_a by_b
        by_a=$(save_by "$proto" a "$a" 3 3)
        by_b=$(save_by "$proto" b "$b" 4 4)
        details+="waiter killed (seen waiting: $seen): saves a ${by_a/ //}ms b ${by_b/ //}ms; "
        save_went_on "$by_a" && save_went_on "$by_b" || status=FAIL
    else
        status=FAIL
        details+="waiter setup failed: $(head -c 160 "$out.hold2") $(head -c 160 "$out.waiter"); "
    fi
    end_case

    # The steps of one save on this share, for whoever reads the logs.
    "${as_a[@]}" timeout -k 5 60 strace -f -qq -o "$results/logs/$proto-save.strace" -e trace=%file,%desc \
        "$client" save-once "$a" 6 6 >/dev/null 2>&1
    # Saves killed at each step: the file stays whole, the next saves work.
    # A step the save does not take on this share is told, not failed.
    local stage col=0
    for stage in write flush rename truncate; do
        col=$((col + 1))
        local calls rc
        calls=$(stage_calls "$stage")
        "${as_a[@]}" timeout -k 5 60 strace -f -qq -o /dev/null -e trace="$calls" \
            -e inject="$calls:signal=SIGKILL:when=1" "$client" save-once "$a" 7 "$col" >"$out.$stage" 2>&1
        rc=$?
        local size loaded copies_after_kill next_a next_b copies_after_save
        size=$(stat -c %s "$dir/kvalifikace.hid" 2>/dev/null || echo none)
        loaded=$("${as_b[@]}" timeout -k 5 60 "$client" load "$b" 2>&1 | tail -n 1)
        copies_after_kill=$(copies "$dir")
        next_a=$(save_by "$proto" a "$a" 7 "$col")
        copies_after_save=$(copies "$dir")
        next_b=$(save_by "$proto" b "$b" 8 "$col")
        if [ "$rc" -ne 137 ]; then
            # Not killed: the save has no such step here, and must have
            # gone through.
            details+="$stage: no such step ($(tail -n 1 "$out.$stage" | cut -d' ' -f1)); "
            [[ $(tail -n 1 "$out.$stage") == code=0* ]] || status=FAIL
        else
            details+="$stage: killed, $size B, loads $(kv "$loaded" code)/$(kv "$loaded" found), \
next a ${next_a/ //}ms b ${next_b/ //}ms, copies $copies_after_kill->$copies_after_save; "
        fi
        [ "$size" = 441 ] && [ "$(kv "$loaded" code)" = 0 ] && [ "$(kv "$loaded" found)" = 1 ] &&
            save_went_on "$next_a" && save_went_on "$next_b" || status=FAIL
    done
    # A copy a killed save left is the same user's to remove once it is a
    # minute old. The guest's clock is put two minutes on rather than waited
    # for: server and clients share it, and only the copies' age changes.
    if [ "$(copies "$dir")" -gt 0 ]; then
        date -s "@$(($(date +%s) + 120))" >/dev/null
        got=$(save_by "$proto" a "$a" 9 9)
        details+="2 min later alice's save (${got/ //}ms) leaves $(copies "$dir") copies"
    fi
    end_case
    result "$proto" kills "$status" "$details"
}

# --- refreshes while the other client saves ------------------------------------------

case_refresh() {
    local proto=$1 dir a b out=$work/$proto-refresh status=PASS seconds=20
    fresh_case "$proto" refresh
    dir=$(server_dir "$proto" refresh)
    fill_but_row "$dir" 9
    a=$(mnt_a "$proto")/refresh
    b=$(mnt_b "$proto")/refresh
    "${as_a[@]}" "$client" sweep "$a" 9 $((seconds - 5)) 30 >"$out.sweep" 2>&1 &
    local saver=$!
    "${as_b[@]}" "$client" refresh-loop "$b" 9 "$seconds" >"$out.refresh" 2>&1 &
    local reader=$!
    case_pids+=("$saver" "$reader")
    wait_pid "$saver" $((seconds + 90))
    local saver_rc=$?
    wait_pid "$reader" $((seconds + 90))
    local reader_rc=$? saved seen
    saved=$(tail -n 1 "$out.sweep")
    seen=$(tail -n 1 "$out.refresh")
    end_case
    local details="saver (rc $saver_rc): $saved; reader (rc $reader_rc): $seen"
    [ "$saver_rc" = 0 ] && [ "$reader_rc" = 0 ] && [ "$(kv "$saved" codes)" = - ] &&
        [ "$(kv "$seen" torn)" = 0 ] && [ "$(kv "$seen" older)" = 0 ] && [ "$(kv "$seen" errors)" = 0 ] &&
        [ "$(kv "$seen" over1s)" = 0 ] && [ "${seen:+x}" ] && [ "$(kv "$seen" changes)" -ge 2 ] || status=FAIL
    if [ "$(kv "$seen" last)" != "$(kv "$saved" last)" ]; then
        status=FAIL
        details+="; the last refresh never showed the last save"
    fi
    result "$proto" refresh "$status" "$details"
}

# --- the core's own tests on the share ------------------------------------------------

# Each executable run whole as alice on mount a, its temporary folders on
# the share. Lists what failed with the first lines of its failure.
case_core() {
    local proto=$1 exe
    for exe in test_data test_shared_saves test_data_failures; do
        local dir=/srv/dilna/$proto/core-$exe folder log=$results/logs/$proto-core-$exe.log rc
        folder=$(mnt_a "$proto")/core-$exe
        rm -rf "$dir"
        install -d -o alice -g dilna -m 2775 "$dir"
        install -d -o alice -g dilna -m 0700 /tmp/home-alice
        # The many-savers runs last longer than on a disk: a save here takes
        # tens of milliseconds under emulation, and one row stalls a save for
        # longer than the wait, so in 3 s few saves would come before it.
        (cd "$folder" && exec "${as_a[@]}" env HOME=/tmp/home-alice TMPDIR="$folder" KELVOR_STRESS_SECONDS=12 \
            "/build/tests/data/$exe" --gtest_color=no) >"$log" 2>&1 &
        local test_pid=$! deadline=$(($(now_ms) + ${CORE_TIMEOUT:-300} * 1000))
        until ended "$test_pid" || [ "$(now_ms)" -ge "$deadline" ]; do
            sleep 0.2
        done
        if ended "$test_pid"; then
            wait "$test_pid"
            rc=$?
        else
            # Where a hung test waits says why: its processes (all of them
            # alice's) are shown before they are killed.
            local pid
            {
                echo "=== still running after ${CORE_TIMEOUT:-300} s"
                ps -o pid,stat,wchan:32,etime,args -u alice
                for pid in $(pgrep -u alice); do
                    echo "--- $pid $(tr '\0' ' ' <"/proc/$pid/cmdline"): syscall $(cut -d' ' -f1 "/proc/$pid/syscall")"
                    cat "/proc/$pid/stack"
                done
            } >>"$log" 2>&1
            for pid in $(pgrep -u alice); do
                kill -9 "$pid"
            done
            wait_pid "$test_pid" 15
            rc=124
        fi
        local passed failed skipped name
        passed=$(grep -c '^\[       OK \]' "$log")
        failed=$(grep -E '^\[  FAILED  \] .* \([0-9]+ ms\)$' "$log" | sed -E 's/^\[  FAILED  \] //; s/(, where| \().*//')
        skipped=$(grep -E '^\[  SKIPPED \] .* \([0-9]+ ms\)$' "$log" | sed -E 's/^\[  SKIPPED \] //; s/(, where| \().*//')
        # Each failed case with its first failure message, on one line: the
        # file and line, what was expected, what was there (cut short).
        while IFS= read -r name; do
            [ -n "$name" ] || continue
            printf '%s\t%s\t%s\t%s\n' "$proto" "$exe" "$name" "$(awk -v n="$name" '
                $0 == "[ RUN      ] " n { on = 1; next }
                on && /^\[  FAILED  \]/ { exit }
                on && /Failure$/ && !seen { grab = 6; seen = 1 }
                on && grab > 0 { printf "%s / ", substr($0, 1, 110); grab-- }' "$log" |
                tr -s ' ' | sed 's| / $||; s|\.\./\.\./work/main/||g')" >>"$results/core-failures.tsv"
        done <<<"$failed"
        # What a skipped case said, so a skip is seen with its reason.
        while IFS= read -r name; do
            [ -n "$name" ] || continue
            printf '%s\t%s\t%s\t%s\n' "$proto" "$exe" "$name" "$(awk -v n="$name" '
                $0 == "[ RUN      ] " n { on = 1; next }
                on && /^\[  SKIPPED \]/ { exit }
                on && /Skipped$/ { grab = 2 }
                on && grab > 0 && !/Skipped$/ { printf "%s ", substr($0, 1, 160); grab-- }' "$log")" \
                >>"$results/core-skips.tsv"
        done <<<"$skipped"
        local status=PASS details
        details="passed=$passed failed=$(grep -c . <<<"$failed") skipped=$(grep -c . <<<"$skipped") exit=$rc"
        if [ "$rc" = 124 ]; then
            status=FAIL
            details+=", still running after ${CORE_TIMEOUT:-300} s in $(grep '^\[ RUN      \]' "$log" | tail -n 1 | cut -c14-)"
        elif [ "$rc" != 0 ] || [ -n "$failed" ]; then
            status=FAIL
        fi
        result "$proto" "core-$exe" "$status" "$details"
    done
}

# --- costs -----------------------------------------------------------------------------------

# Medians of 15 of each operation at 0, 5 and 20 ms added to every packet
# on lo (so a round trip gains twice that), beside the bare read and write,
# in milliseconds.
case_costs() {
    local proto=$1 a status=PASS details="" delay base_load=0 base_refresh=0 base_save=0 base_bare_read=0 \
        base_bare_write=0
    fresh_case "$proto" costs
    a=$(mnt_a "$proto")/costs
    for delay in 0 5 20; do
        tc qdisc del dev lo root 2>/dev/null
        [ "$delay" = 0 ] || tc qdisc add dev lo root netem delay "${delay}ms"
        local line
        line=$("${as_a[@]}" timeout -k 5 900 "$client" costs "$a" 15 2>&1 | tail -n 1)
        log "$proto costs at ${delay} ms: $line"
        if [ -z "$(kv "$line" load)" ] || [ "$(kv "$line" failures)" != 0 ]; then
            status=FAIL
            details+="delay ${delay}ms: ${line:0:160}; "
            continue
        fi
        local op
        for op in load refresh save bare_read bare_write; do
            [ "$delay" = 0 ] && printf -v "base_$op" %s "$(kv "$line" "$op")"
        done
        # Against the bare operation, and in round trips: what the delay
        # added, over the two delays (there and back) of one round trip.
        details+="${delay}ms: $(awk -v d="$delay" -v l="$(kv "$line" load)" -v r="$(kv "$line" refresh)" \
            -v s="$(kv "$line" save)" -v br="$(kv "$line" bare_read)" -v bw="$(kv "$line" bare_write)" \
            -v l0="$base_load" -v r0="$base_refresh" -v s0="$base_save" -v br0="$base_bare_read" \
            -v bw0="$base_bare_write" 'function trips(t, t0) { return d > 0 ? sprintf(" %.1frt", (t - t0) / (2 * d)) : "" }
            BEGIN {
            q = (br > 0.05) ? br : 0.05; w = (bw > 0.05) ? bw : 0.05
            printf "load %.1f (%.1fx read%s) refresh %.1f (%.1fx read%s) save %.1f (%.1fx write%s) bare read %.1f%s write %.1f%s",
                l, l / q, trips(l, l0), r, r / q, trips(r, r0), s, s / w, trips(s, s0), br, trips(br, br0), bw, trips(bw, bw0) }'); "
    done
    tc qdisc del dev lo root 2>/dev/null
    result "$proto" costs "$status" "${details%; }"
}

# --- the run ------------------------------------------------------------------------------------

all_cases=(stress badlock hung kills refresh core costs)
log "guest $(uname -r), $(nproc) processors; protocols: $only; cases: $cases"
start_servers 2>&1
for proto in $only; do
    log "=== $proto"
    if ! mounted=$(mount_share "$proto" 2>&1); then
        log "$mounted"
        result "$proto" mount FAIL "$(tr '\n' ' ' <<<"$mounted" | cut -c1-300)"
        continue
    fi
    log "mounted: $(tr '\n' ';' <<<"$mounted")"
    # Always: without it the other cases would not show what they claim.
    case_locks "$proto"
    for name in "${all_cases[@]}"; do
        if wanted "$name"; then
            log "--- $proto $name"
            "case_$name" "$proto"
        fi
    done
    cp "$work/$proto"-* "$results/logs/" 2>/dev/null
    for side in a b; do
        timeout 30 umount "/mnt/$proto-$side" || umount -l "/mnt/$proto-$side"
    done
done
dmesg >"$results/logs/dmesg.txt"
cp -r /var/log/samba "$results/logs/samba" 2>/dev/null
log "all done"
echo done >"$results/done"
