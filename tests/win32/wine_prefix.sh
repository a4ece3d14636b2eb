# Sourced by tools/test-windows.sh and by the Windows window tests.
#
# prepare_wine_prefix: readies the running prefix ($WINEPREFIX, its server
# up) for the window tests:
# - Debian's Wine 8 looks for its own Tahoma in the wrong folder, so its
#   fonts are copied into the prefix's Fonts folder (the tests check that
#   Tahoma is really chosen);
# - the Windows 10 default colours replace Wine's own (its inactive-caption
#   gradient is grey, its button face darker);
# - 96 DPI, which a test may change for one run of the program.
prepare_wine_prefix() {
    local fonts="$WINEPREFIX/drive_c/windows/Fonts"
    mkdir -p "$fonts"
    cp /usr/share/wine/fonts/*.ttf "$fonts/"
    # Windows 10's defaults. COLOR_GRADIENTINACTIVECAPTION is stored as
    # GradientInactiveTitle, its name since Windows 98. Wine's desktop
    # writes its own scheme into a volatile copy of the key at start-up,
    # which wins over the saved one, so both get them.
    local reg="$WINEPREFIX/kelvor-colours.reg" colours
    colours='"ButtonFace"="240 240 240"
"GradientInactiveTitle"="215 228 242"
"WindowText"="0 0 0"
"ButtonText"="0 0 0"
"GrayText"="109 109 109"
"Window"="255 255 255"
"ButtonHilight"="255 255 255"
"ButtonLight"="227 227 227"
"ButtonShadow"="160 160 160"
"ButtonDkShadow"="105 105 105"'
    {
        printf 'REGEDIT4\n\n[HKEY_CURRENT_USER\\Control Panel\\Colors]\n%s\n' "$colours"
        printf '\n[HKEY_CURRENT_USER\\Software\\Wine\\Temporary System Parameters\\Control Panel\\Colors]\n%s\n' "$colours"
    } > "$reg"
    import_reg "$reg"
    set_wine_dpi 96
}

# import_reg FILE: FILE's keys into the prefix's registry. A regedit that
# Wine fails to start is started once more.
import_reg() {
    local windows="Z:${1//\//\\}"
    wine regedit /S "$windows" >/dev/null 2>&1 || wine regedit /S "$windows" >/dev/null 2>&1 \
        || { echo "regedit did not take $1" >&2; return 1; }
}

# set_wine_dpi N: the DPI programs started from now on see.
set_wine_dpi() {
    local reg="$WINEPREFIX/kelvor-dpi.reg"
    printf 'REGEDIT4\n\n[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n"LogPixels"=dword:%08x\n\n[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Hardware Profiles\\Current\\Software\\Fonts]\n"LogPixels"=dword:%08x\n' "$1" "$1" > "$reg"
    import_reg "$reg"
}

# ensure_wine_env WORKDIR: for a test run on its own (not from
# tools/test-windows.sh, which prepares one prefix and display for all):
# a throw-away prefix and an Xvfb of its own inside WORKDIR. Sets
# own_wine=1 so the caller's cleanup ends them.
ensure_wine_env() {
    own_wine=0
    if [ "${KELVOR_WINE_READY:-}" = 1 ]; then
        use_wine_lane
        return 0
    fi
    own_wine=1
    local work=$1
    source "$(dirname "${BASH_SOURCE[0]}")/../../tools/xvfb.sh"
    start_xvfb "$work" 1600x1200 || return 1
    export WINEPREFIX="$work/wine" WINEDEBUG=-all LANG=cs_CZ.UTF-8 LC_ALL=cs_CZ.UTF-8
    mkdir -p "$WINEPREFIX"
    wineserver -p </dev/null >/dev/null 2>&1
    wineboot --init >/dev/null 2>&1
    prepare_wine_prefix
}

# use_wine_lane: the X server and prefix of a lane that no other test is
# using (tools/test-windows.sh makes them), for as long as this test's
# shell runs; without lanes, the run's one. A lane is taken by writing the
# shell's process number into its holder file and is free again once that
# process is gone: no lock is left open for Wine's programs to inherit.
use_wine_lane() {
    [ -n "${KELVOR_LANES:-}" ] || return 0
    local lane display prefix
    while :; do
        for lane in $KELVOR_LANES; do
            if take_wine_lane "$KELVOR_LANE_LOCKS/lane$lane.holder"; then
                display="KELVOR_DISPLAY_$lane" prefix="KELVOR_PREFIX_$lane"
                export DISPLAY=${!display} WINEPREFIX=${!prefix}
                return 0
            fi
        done
        sleep 0.2
    done
}

# take_wine_lane HOLDER_FILE: succeeds when the lane was free and is now
# this shell's; one test at a time looks.
take_wine_lane() {
    (
        flock 9
        if [ -e "$1" ] && ! kill -0 "$(cat "$1")" 2>/dev/null; then
            rm -f "$1"
        fi
        set -o noclobber
        echo "$$" > "$1"
    ) 9> "$KELVOR_LANE_LOCKS/lanes.lock" 2>/dev/null
}
