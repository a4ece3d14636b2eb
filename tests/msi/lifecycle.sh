#!/usr/bin/env bash
# The per-user installer under Wine, from a silent install through a run
# from the Start menu, an upgrade, a repair and a refused downgrade to the
# uninstall.
# Wine's msiexec reports success for installs that failed and truncates its
# exit codes, so every step is judged by the files and registry it leaves.
# Runs in the throw-away prefix of tools/test-windows.sh.
# Usage: lifecycle.sh KELVOR_MSI KELVOR_EXE KELVOR_ICO BUILD_MSI_SCRIPT
set -euo pipefail
msi=$(realpath "$1")
exe=$(realpath "$2")
ico=$(realpath "$3")
build_msi=$(realpath "$4")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
source "$here/windows.sh"
source "$here/../win32/wine_prefix.sh"
use_wine_lane

version=$(msi_property "$msi" ProductVersion)
documents=$(shell_folder Personal)
data_dir="$documents\\Kelvor"
installed_exe="$(shell_folder 'Local AppData')\\Programs\\Kelvor\\Kelvor.exe"
shortcut="$(shell_folder Programs)\\Kvalifikace pracovníků.lnk"
scratch=$(realpath "$(dirname "${WINEPREFIX:-$HOME/.wine}")")
[[ $(realpath -m "$(unix_path "$documents")") == "$scratch"/* ]] \
    || fail "Wine's Documents is outside the throw-away prefix; run tools/test-windows.sh"

msiexec() {
    wine msiexec "$@" /qn > /dev/null 2>&1 || true
}

# Installed: the program, its shortcut into Documents\Kelvor and one
# Add/Remove Programs entry, each with the program's icon.
msiexec /i "$(windows_path "$msi")"
cmp -s "$(unix_path "$installed_exe")" "$exe" || fail "Kelvor.exe is not installed in $installed_exe"
[ -f "$(unix_path "$shortcut")" ] || fail "no shortcut $shortcut"
python3 "$here/lnk.py" "$(unix_path "$shortcut")" > "$work/lnk" || fail "the shortcut does not parse"
link() { sed -n "s/^$1=//p" "$work/lnk"; }
[ "$(link target)" = "$installed_exe" ] || fail "shortcut target $(link target)"
[ "$(link workdir)" = "$data_dir" ] || [ "$(link workdir)" = "$data_dir\\" ] || fail "working directory $(link workdir)"
[ "$(link description)" = "Kvalifikace pracovníků" ] || fail "shortcut description $(link description)"
cmp -s "$(unix_path "$(link icon)")" "$ico" || fail "shortcut icon $(link icon) is not the program's"
[ -d "$(unix_path "$data_dir")" ] || fail "the installer did not create $data_dir"
[ "$(arp_entries)" = "$version" ] || fail "Add/Remove Programs entries: $(arp_entries | xargs)"
program_dir="${installed_exe%\\*}\\"
[ "$(arp_values InstallLocation)" = "$program_dir" ] \
    || fail "Add/Remove Programs location '$(arp_values InstallLocation)', not $program_dir"
reg_values 'HKCU\Software\Kelvor' | grep -q '^HKEY_CURRENT_USER\\Software\\Kelvor$' \
    || fail "no per-user key paths under HKCU\Software\Kelvor"
cmp -s "$(unix_path "$(product_icon)")" "$ico" || fail "Add/Remove Programs icon $(product_icon) is not the program's"

# Started the way the Start menu starts it, the program keeps its data in
# Documents\Kelvor.
bash "$here/save_once.sh" "$(link target)" "$(link workdir)" || fail "the program did not save"
data_file=$(unix_path "$data_dir\\kvalifikace.hid")
head -c 441 /dev/zero > "$work/saved.hid"
printf '\001' | dd of="$work/saved.hid" bs=1 seek=$((21 * 3 + 2)) conv=notrunc status=none
cmp -s "$data_file" "$work/saved.hid" || fail "no kvalifikace.hid with Fikar Igor at the Vrtačka in $data_dir"

# A higher version replaces the installed one; the lower one is then refused.
IFS=. read -r major minor patch <<< "$version"
newer=$major.$minor.$((patch + 1))
cp "$exe" "$work/Kelvor.exe"
printf 'version %s' "$newer" >> "$work/Kelvor.exe"   # an overlay the loader ignores
bash "$build_msi" "$newer" "$work/Kelvor.exe" "$ico" "$work/kelvor-$newer.msi"
msiexec /i "$(windows_path "$work/kelvor-$newer.msi")"
[ "$(arp_entries)" = "$newer" ] || fail "after the upgrade, Add/Remove Programs entries: $(arp_entries | xargs)"
cmp -s "$(unix_path "$installed_exe")" "$work/Kelvor.exe" || fail "the upgrade left the old Kelvor.exe"
[ -f "$(unix_path "$shortcut")" ] || fail "the upgrade lost the shortcut"
[ "$(arp_values InstallLocation)" = "$program_dir" ] || fail "the upgrade lost the location in Add/Remove Programs"

# Repair, as Add/Remove Programs runs it (Wine's msiexec /f reinstalls
# nothing, so its properties are given): a deleted program comes back and
# the entry keeps its location.
rm "$(unix_path "$installed_exe")"
msiexec /i "$(windows_path "$work/kelvor-$newer.msi")" REINSTALL=ALL REINSTALLMODE=omus
cmp -s "$(unix_path "$installed_exe")" "$work/Kelvor.exe" || fail "the repair did not bring Kelvor.exe back"
[ "$(arp_values InstallLocation)" = "$program_dir" ] || fail "the repair lost the location in Add/Remove Programs"

msiexec /i "$(windows_path "$msi")"
[ "$(arp_entries)" = "$newer" ] || fail "after the downgrade, Add/Remove Programs entries: $(arp_entries | xargs)"
cmp -s "$(unix_path "$installed_exe")" "$work/Kelvor.exe" || fail "the downgrade replaced Kelvor.exe"

# Uninstalled by product code: the program and its shortcut go, the data stays.
msiexec /x "$(msi_property "$work/kelvor-$newer.msi" ProductCode)"
[ ! -e "$(unix_path "$installed_exe")" ] || fail "the uninstall left Kelvor.exe"
[ ! -e "$(unix_path "${installed_exe%\\*}")" ] || fail "the uninstall left the program's folder"
[ ! -e "$(unix_path "$shortcut")" ] || fail "the uninstall left the shortcut"
[ -z "$(arp_entries)" ] || fail "the uninstall left Add/Remove Programs entries: $(arp_entries | xargs)"
cmp -s "$data_file" "$work/saved.hid" || fail "the uninstall touched kvalifikace.hid"
# The key that Windows Installer keeps its per-user key paths in goes too.
if reg_values 'HKCU\Software\Kelvor' | grep -q '^HKEY_CURRENT_USER'; then
    fail "the uninstall left HKCU\Software\Kelvor: $(reg_values 'HKCU\Software\Kelvor' | tr '\n' ' ')"
fi
echo "msi lifecycle: passed"
