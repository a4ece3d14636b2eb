#!/bin/sh
# Run inside the guest's root folder (chroot) once, when the image is made:
# what every boot needs and that costs too much to do at each. The servers
# are started by guest-run.sh, never at boot by themselves.
set -eu

groupadd --gid 2000 dilna
useradd --uid 2001 --gid dilna --no-create-home --shell /bin/sh alice
useradd --uid 2002 --gid dilna --no-create-home --shell /bin/sh bob
install -d -o root -g dilna -m 2775 /srv/dilna
install -d /suite /build /results /mnt/smb-a /mnt/smb-b /mnt/nfs4-a /mnt/nfs4-b /mnt/nfs3-a /mnt/nfs3-b

cat > /etc/samba/smb.conf <<'CONF'
[global]
    server role = standalone server
    server min protocol = SMB3
    disable netbios = yes
    smb ports = 445
    map to guest = never
    load printers = no
    printing = bsd
    printcap name = /dev/null
    disable spoolss = yes
    log file = /var/log/samba/log.%m
    max log size = 1000
    log level = 1
[dilna]
    path = /srv/dilna
    read only = no
    valid users = @dilna
    create mask = 0664
    directory mask = 2775
CONF

cat > /etc/exports <<'CONF'
/srv/dilna 127.0.0.0/8(rw,sync,no_subtree_check,no_root_squash,insecure,fsid=1)
CONF

# Whatever started them at boot, nothing is left to: the suite's own init
# starts exactly what it needs.
cat > /usr/local/sbin/kelvor-init <<'INIT'
#!/bin/sh
# PID 1 of the guest: mounts the shared folders, runs the suite's guest
# script from them and powers off, whatever it returned.
PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
export PATH
mountpoint -q /proc || mount -t proc proc /proc
mountpoint -q /sys || mount -t sysfs sys /sys
mountpoint -q /dev || mount -t devtmpfs dev /dev
mountpoint -q /run || mount -t tmpfs -o mode=0755 run /run
mount -t tmpfs -o mode=1777 tmp /tmp
mount -o remount,rw /
modprobe -a 9pnet_virtio 9p
for tag in suite build results; do
    mount -t 9p -o trans=virtio,version=9p2000.L,msize=524288,cache=none "kelvor-$tag" "/$tag" ||
        echo "kelvor-init: cannot mount $tag"
done
echo booted > /results/booted
bash /suite/guest-run.sh 2>&1 | tee /results/guest.log
echo "kelvor-init: guest script ended"
sync
echo o > /proc/sysrq-trigger
sleep 30
INIT
chmod 755 /usr/local/sbin/kelvor-init
echo kelvor-guest > /etc/hostname
