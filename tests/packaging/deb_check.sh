#!/usr/bin/env bash
# The Linux package that "--target package" makes: built with cpack into a scratch folder, then its name,
# control fields, files, desktop entry, metainfo and man page checked, and both programs run from it.
#
#   tests/packaging/deb_check.sh BINARY_DIR VERSION SCRATCH
set -euo pipefail

if [ $# -ne 3 ]; then
  echo "usage: $0 BINARY_DIR VERSION SCRATCH" >&2
  exit 2
fi
binary_dir=$1
version=$2
scratch=$3

failures=0
fail() {
  echo "deb-check: FAIL: $*" >&2
  failures=$((failures + 1))
}
note() { echo "deb-check: $*"; }

for tool in cpack dpkg-deb dpkg desktop-file-validate appstreamcli readelf ldd groff zcat python3; do
  command -v "$tool" >/dev/null || { echo "deb-check: $tool is missing; run scripts/install-deps native" >&2; exit 1; }
done

rm -rf "$scratch"
mkdir -p "$scratch"
if ! cpack --config "$binary_dir/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log" >&2
  echo "deb-check: FAIL: cpack failed" >&2
  exit 1
fi

arch=$(dpkg --print-architecture)
deb=$scratch/out/zarvo-address_${version}_${arch}.deb
if [ ! -f "$deb" ]; then
  echo "deb-check: FAIL: expected $(basename "$deb"), cpack made: $(cd "$scratch/out" && ls -- *.deb 2>/dev/null | tr '\n' ' ')" >&2
  exit 1
fi
note "$(basename "$deb"): $(stat -c %s "$deb") bytes"

# ---- Control fields ----
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = zarvo-address ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', the project is at $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is '$(field Architecture)', not $arch"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ "$(dpkg-deb -f "$deb" Description | wc -l)" -ge 3 ] || fail "the Description has no long text"
depends=$(field Depends)
note "Depends: $depends"
[ -n "$depends" ] || fail "the package depends on nothing"
# Each dependency is a package name with an optional version, and none is a build-time package.
depends_names=$(tr ',' '\n' <<<"$depends" | sed -E 's/^ *//; s/ *\(.*\) *$//; s/ *$//')
while read -r name; do
  [[ $name =~ ^[a-z0-9][a-z0-9+.-]+$ ]] || fail "odd dependency '$name'"
  [[ $name == *-dev ]] && fail "the package depends on the build-time package $name"
done <<<"$depends_names"

# ---- Files: exactly these, with their modes ----
expected_files="-rwxr-xr-x ./usr/bin/zarvo-address
-rwxr-xr-x ./usr/bin/zarvo-address-cli
-rw-r--r-- ./usr/include/zarvo/zarvo.h
-rw-r--r-- ./usr/lib/cmake/zarvo/zarvoConfig.cmake
-rw-r--r-- ./usr/lib/cmake/zarvo/zarvoConfigVersion.cmake
-rw-r--r-- ./usr/lib/cmake/zarvo/zarvoTargets-CONFIG.cmake
-rw-r--r-- ./usr/lib/cmake/zarvo/zarvoTargets.cmake
-rw-r--r-- ./usr/lib/libzarvo.a
lrwxrwxrwx ./usr/lib/libzarvo.so
lrwxrwxrwx ./usr/lib/libzarvo.so.1
-rw-r--r-- ./usr/lib/libzarvo.so.1.03
-rw-r--r-- ./usr/lib/pkgconfig/zarvo.pc
-rw-r--r-- ./usr/lib/python3/dist-packages/zarvo/__init__.py
-rw-r--r-- ./usr/share/applications/zarvo-address.desktop
-rw-r--r-- ./usr/share/icons/hicolor/16x16/apps/zarvo-address.png
-rw-r--r-- ./usr/share/icons/hicolor/32x32/apps/zarvo-address.png
-rw-r--r-- ./usr/share/icons/hicolor/48x48/apps/zarvo-address.png
-rw-r--r-- ./usr/share/man/man1/zarvo-address-cli.1.gz
-rw-r--r-- ./usr/share/metainfo/org.example.zarvo_address.metainfo.xml"
# The CMake package's file of the build type is named for it.
actual_files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $1, $6 }' | LC_ALL=C sort -k2 |
  sed -E 's:(/zarvoTargets-)[a-z]+(\.cmake)$:\1CONFIG\2:')
if [ "$actual_files" != "$expected_files" ]; then
  fail "the package's files differ from the expected ones:"
  diff <(echo "$expected_files") <(echo "$actual_files") | sed 's/^/  /' >&2 || true
fi
owners=$(dpkg-deb -c "$deb" | awk '{ print $2 }' | sort -u)
[ "$owners" = root/root ] || fail "files are owned by $owners, not root/root"

root=$scratch/root
dpkg-deb -x "$deb" "$root"

# ---- The programs: stripped, every library they link is a dependency, and the converter runs ----
for program in zarvo-address zarvo-address-cli; do
  binary=$root/usr/bin/$program
  [ -f "$binary" ] || continue
  readelf -S "$binary" | grep -qE '\.(symtab|debug_info)' && fail "$program is not stripped"
  missing=$(ldd "$binary" | grep 'not found' || true)
  [ -z "$missing" ] || fail "$program: libraries not found: $missing"
  # The package holding each library the program links directly must be in Depends.
  for soname in $(readelf -d "$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    path=$(ldd "$binary" | awk -v so="$soname" '$1 == so { print $3 }')
    [ -n "$path" ] || { fail "$program: ldd does not resolve $soname"; continue; }
    owner=$(dpkg -S "$(readlink -f "$path")" 2>/dev/null | head -n 1 | cut -d: -f1 || true)
    [ -z "$owner" ] && owner=$(dpkg -S "$path" 2>/dev/null | head -n 1 | cut -d: -f1 || true)
    if [ -z "$owner" ]; then
      fail "$program: no installed package holds $path ($soname)"
    elif ! grep -qxF "$owner" <<<"$depends_names"; then
      fail "$program links $soname from $owner, which Depends does not name"
    fi
  done
done

cli=$root/usr/bin/zarvo-address-cli
[ "$("$cli" --version)" = "zarvo-address-cli $version" ] || fail "the packaged converter says '$("$cli" --version)'"

# The library as packaged: stripped, and the packaged Python module converts with it.
library=$root/usr/lib/libzarvo.so.1.03
readelf -S "$library" | grep -qE '\.(symtab|debug_info)' && fail "libzarvo.so is not stripped"
# (Not from a build with the sanitizers: no Python loads a library that needs their runtime.)
if readelf -d "$library" | grep -q 'NEEDED.*libasan'; then
  note "the Python module is not tried with a library built with the sanitizers"
else
  imported=$(cd "$scratch" && ZARVO_LIBRARY=$root/usr/lib/libzarvo.so.1 PYTHONPATH=$root/usr/lib/python3/dist-packages \
    PYTHONDONTWRITEBYTECODE=1 python3 -c 'import zarvo; print(zarvo.to_pc("808000").field)' 2>&1 || true)
  [ "$imported" = 000000 ] || fail "the packaged Python module does not convert: $imported"
fi

# The window program as installed: it draws its first window (on Qt's offscreen screen here), and told to
# end it saves its settings and exits with 0.
gui=$root/usr/bin/zarvo-address
if [ -x "$gui" ]; then
  mkdir -p "$scratch/config" "$scratch/runtime"
  chmod 700 "$scratch/runtime"
  env -u DISPLAY -u WAYLAND_DISPLAY XDG_CONFIG_HOME="$scratch/config" XDG_RUNTIME_DIR="$scratch/runtime" \
    QT_QPA_PLATFORM=offscreen ZARVO_REPORT_SHOWN=1 "$gui" 2>"$scratch/gui.err" &
  gui_pid=$!
  for ((i = 0; i < 150; i++)); do
    grep -q '^shown ' "$scratch/gui.err" && break
    kill -0 "$gui_pid" 2>/dev/null || break
    sleep 0.1
  done
  if grep -q '^shown ' "$scratch/gui.err"; then
    kill -TERM "$gui_pid"
    gui_status=0
    wait "$gui_pid" || gui_status=$?
    [ "$gui_status" -eq 0 ] || fail "the packaged window program exited with $gui_status when told to end"
    grep -q '^"X"=dword:' "$scratch/config/Kestrane/ZarvoAddress.conf" 2>/dev/null ||
      fail "the packaged window program saved no position"
  else
    kill -KILL "$gui_pid" 2>/dev/null || true
    wait "$gui_pid" 2>/dev/null || true
    fail "the packaged window program showed no window within 15 s: $(cat "$scratch/gui.err")"
  fi
fi

# ---- Desktop entry and metainfo, validated as the desktop and the software centres read them ----
desktop=$root/usr/share/applications/zarvo-address.desktop
metainfo=$root/usr/share/metainfo/org.example.zarvo_address.metainfo.xml
if [ -f "$desktop" ]; then
  desktop-file-validate "$desktop" >&2 || fail "desktop-file-validate rejects the desktop entry"
  exec_line=$(sed -n 's/^Exec=//p' "$desktop")
  [ -x "$root/usr/bin/${exec_line%% *}" ] || fail "the desktop entry starts '$exec_line', which the package lacks"
  icon=$(sed -n 's/^Icon=//p' "$desktop")
  [ -f "$root/usr/share/icons/hicolor/48x48/apps/$icon.png" ] || fail "the desktop entry's icon '$icon' is not in the package"
fi
if [ -f "$metainfo" ]; then
  appstreamcli validate --no-net "$metainfo" >&2 || fail "appstreamcli rejects the metainfo"
  # The tree as installed: the metainfo's launchable names this desktop entry, and both agree.
  appstreamcli validate-tree --no-net "$root" >&2 || fail "appstreamcli rejects the installed tree"
  grep -qF "<release version=\"$version\"" "$metainfo" || fail "the metainfo has no release $version"
  for binary in $(sed -n 's:.*<binary>\(.*\)</binary>.*:\1:p' "$metainfo"); do
    [ -x "$root/usr/bin/$binary" ] || fail "the metainfo provides $binary, which the package lacks"
  done
fi

# ---- The man page says what --help says, and shows the converter's real output ----
man_page=$root/usr/share/man/man1/zarvo-address-cli.1.gz
if [ -f "$man_page" ]; then
  zcat "$man_page" >"$scratch/man.roff"
  # One very long line, so that no word is hyphenated or broken; groff's warnings are roff mistakes.
  groff -man -Tascii -ww -P-cbou -rLL=2000n "$scratch/man.roff" >"$scratch/man.txt" 2>"$scratch/groff.err" || fail "groff cannot render the man page"
  [ -s "$scratch/groff.err" ] && fail "groff warns about the man page: $(cat "$scratch/groff.err")"
  grep -q "^\.TH ZARVO-ADDRESS-CLI \"1\" .* \"zarvo-address-cli $version\"" "$scratch/man.roff" ||
    fail "the man page's title line lacks the version: $(grep '^\.TH' "$scratch/man.roff")"
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS EXAMPLES; do
    grep -qx "$section" "$scratch/man.txt" || fail "the man page has no $section section"
  done
  # Every word of --help, in order, apart from the headings that become the man page's own sections.
  "$cli" --help | tr -s ' \t\n' '\n\n\n' | grep -vxE 'Usage:|or:|Options:|' >"$scratch/help.words"
  tr -s ' \t\n' '\n\n\n' <"$scratch/man.txt" | grep -vx '' >"$scratch/man.words"
  unmatched=$(awk 'NR == FNR { help[++n] = $0; next } i < n && $0 == help[i + 1] { i++ }
                   END { if (i < n) printf "after %d of %d words, \"%s\"", i, n, help[i + 1] }' \
                  "$scratch/help.words" "$scratch/man.words")
  [ -z "$unmatched" ] || fail "the man page does not say what --help says: $unmatched is missing"
  # The first example shows a line of output: the one the packaged converter prints, tabs as two spaces.
  shown=$(grep -A3 -F 'zarvo-address-cli 808000' "$scratch/man.txt" | grep -E '^ +[0-9A-F]{6}  SNES' | sed -E 's/^ +//' || true)
  printed=$("$cli" 808000 | sed 's/\t/  /g')
  [ "$shown" = "$printed" ] || fail "the man page shows '$shown' for 808000, the converter prints '$printed'"
fi

if [ "$failures" -gt 0 ]; then
  echo "deb-check: $failures failures; the package stays in $scratch" >&2
  exit 1
fi
rm -rf "$scratch"
note "PASS"
