# The DLL names of the planted-DLL case (tests/wine/cases.sh), and the stand-ins planted under those names.
# Sourced by tests/wine/run.sh, which builds the stand-ins with MinGW, and by cases.sh, which runs the case
# (here or in the test guest).
#
# Every DLL that Plugstall.exe loads during a whole session falls into exactly one of these lists. A DLL that
# is in none of them is a new dependency: the case fails with its name, and it belongs in plantedDlls (or, if
# Windows never looks for it beside the program, in one of the others, with the reason).

# Windows' known DLLs (HKLM\System\CurrentControlSet\Control\Session Manager\KnownDLLs) and the DLLs they
# import: Windows maps these from the system folder and never looks for them anywhere else.
knownDlls=(
    advapi32 clbcatq combase comdlg32 coml2 difxapi gdi32 gdiplus imagehlp imm32 kernel32 msctf msvcrt
    normaliz nsi ole32 oleaut32 psapi rpcrt4 sechost setupapi shcore shell32 shlwapi user32 wldap32 ws2_32
    ntdll kernelbase win32u ucrtbase
)

# Found through the manifest's side-by-side dependency, which Windows resolves before any folder.
sideBySideDlls=(comctl32)

# Wine's own parts, which no Windows loads into a program: its display driver and what its DXGI runs on.
wineOwnDlls=(winex11.drv winewayland.drv wined3d opengl32 vulkan-1 winevulkan)

# Imported or loaded by Wine's own builds of the known DLLs while the process starts, before the program's
# first instruction (Wine's user32 imports version and zlib1 and loads uxtheme; its comdlg32 imports
# winspool.drv, which imports compstui). Windows' known DLLs do not, and a planted copy would be loaded for
# Wine's DLL, whatever the program does: these are not planted. The program's own loads of version and
# uxtheme are covered by the import-table check and by the search restricted to the system folder.
wineStartupDlls=(version zlib1 uxtheme winspool.drv compstui)

# Everything else the program loads, may load (JUCE loads d2d1, dwrite and UIAutomationCore by name on some
# paths) or loaded before it was made safe (wininet, wsock32): each is planted beside it as a stand-in and
# must never be loaded. msacm32 comes with winmm, which the program loads from the system folder, and must
# come from there too. rstrtmgr (Restart Manager) is loaded by hand from the system folder when a run is
# about to replace or remove plug-in files: the uninstallation of the session does. windows.ui holds the
# factory of UIViewSettings, which JUCE asks WinRT for (tablet mode); Wine 10's combase loads it.
plantedDlls=(winmm msacm32 dxgi d2d1 dwrite uiautomationcore wininet wsock32 rstrtmgr windows.ui)

# build_planted_dlls <folder>: one stand-in per name in plantedDlls (tests/wine/PlantedDll.c), exporting every
# function of MinGW's import library of that DLL as a stub that returns 0 (and pops its arguments, for
# __stdcall), so that a program importing from it still loads it. Needs MinGW (i686).
build_planted_dlls() {
    local out="$1" here name importLib
    here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
    mkdir -p "$out/src"
    for name in "${plantedDlls[@]}"; do
        importLib="$(i686-w64-mingw32-gcc -print-file-name="lib$name.a")"
        {
            echo ".text"
            if [ -f "$importLib" ]; then
                i686-w64-mingw32-nm --defined-only "$importLib" 2> /dev/null | sed -n 's/^[0-9a-f]* T _\([A-Za-z0-9_@]*\)$/\1/p' \
                    | sort -u | while read -r symbol; do
                        bytes="${symbol##*@}"
                        [ "$bytes" != "$symbol" ] || bytes=0
                        printf '.globl _%s\n_%s:\n    xorl %%eax, %%eax\n    ret $%s\n' "$symbol" "$symbol" "$bytes"
                    done
            fi
        } > "$out/src/$name.S"
        { echo "LIBRARY \"$name.dll\""; echo "EXPORTS"; sed -n 's/^_\(.*\):$/\1/p' "$out/src/$name.S"; } > "$out/src/$name.def"
        i686-w64-mingw32-gcc -shared -nostdlib -O2 -o "$out/$name.dll" "$here/PlantedDll.c" "$out/src/$name.S" \
            "$out/src/$name.def" -Wl,--kill-at -Wl,--entry,_DllMain@12 -lkernel32 || return 1
    done
    rm -rf "$out/src"
}
