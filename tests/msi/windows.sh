# shellcheck shell=bash
# Sourced by the installer tests: paths and registry under Wine.

unix_path() { winepath -u "$1" 2> /dev/null; }
windows_path() { winepath -w "$1" 2> /dev/null; }

# reg query prints "    NAME    TYPE    VALUE" under each key's own line.
reg_values() {
    wine reg query "$1" /s 2> /dev/null | tr -d '\r' || true
}

# shell_folder NAME: the current user's folder as Windows names it.
shell_folder() {
    reg_values 'HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders' \
        | awk -F '    ' -v name="$1" '$2 == name { print $4 }'
}

# keys_with KEY NAME VALUE WANTED: WANTED of every subkey whose NAME is VALUE.
keys_with() {
    reg_values "$1" | awk -F '    ' -v name="$2" -v value="$3" -v wanted="$4" '
        function flush() { if (found) print result; found = 0; result = "" }
        /^HKEY_/ { flush() }
        $2 == name && $4 == value { found = 1 }
        $2 == wanted { result = $4 }
        END { flush() }'
}

# arp_values NAME: NAME of every Add/Remove Programs entry of Kelvor.
# Windows lists a per-user MSI from the current user's installer data; Wine
# writes it under HKLM.
arp_values() {
    local root
    for root in HKLM HKCU; do
        keys_with "$root\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall" DisplayName Kelvor "$1"
    done
}

# The versions of Kelvor in Add/Remove Programs.
arp_entries() { arp_values DisplayVersion; }

# The icon Add/Remove Programs shows for the installed Kelvor.
product_icon() {
    keys_with 'HKCU\Software\Microsoft\Installer\Products' ProductName Kelvor ProductIcon
}

msi_property() {
    msiinfo export "$1" Property | tr -d '\r' | awk -F '\t' -v name="$2" '$1 == name { print $2 }'
}
