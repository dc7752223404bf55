#!/usr/bin/env bash
# The Linux packages that "--target package" makes, built with cpack into a scratch folder: their names,
# control fields and files, lintian's verdict, the copyright and changelog; then all of them unpacked into
# one scratch root (nothing is installed on this system), where both programs run, the desktop entry and
# metainfo are validated and composed as a software centre does, the manual pages are rendered, a C
# program and a CMake project are built against libzarvo-dev, and the Python module converts.
#
#   tests/packaging/deb_check.sh BINARY_DIR SOURCE_DIR VERSION SCRATCH [WEB_PAGE]
# WEB_PAGE 1: the build puts the web page into the programs' package.
set -euo pipefail

if [ $# -ne 4 ] && [ $# -ne 5 ]; then
  echo "usage: $0 BINARY_DIR SOURCE_DIR VERSION SCRATCH [WEB_PAGE]" >&2
  exit 2
fi
binary_dir=$1
source_dir=$2
version=$3
scratch=$4
web_page=${5:-0}

failures=0
fail() {
  echo "deb-check: FAIL: $*" >&2
  failures=$((failures + 1))
}
note() { echo "deb-check: $*"; }

for tool in cpack dpkg-deb dpkg dpkg-architecture dpkg-parsechangelog lintian desktop-file-validate appstreamcli readelf \
            ldd file groff zcat python3 cc cmake pkg-config; do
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
triplet=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
packages="zarvo-address libzarvo1 libzarvo-dev python3-zarvo"
declare -A deb
for package in $packages; do
  package_arch=$arch
  [ "$package" = python3-zarvo ] && package_arch=all
  deb[$package]=$scratch/out/${package}_${version}_${package_arch}.deb
done
made=$(cd "$scratch/out" && ls -- *.deb 2>/dev/null | sort | tr '\n' ' ')
expected=$(for package in $packages; do basename "${deb[$package]}"; done | sort | tr '\n' ' ')
if [ "$made" != "$expected" ]; then
  echo "deb-check: FAIL: expected the packages $expected, cpack made: $made" >&2
  exit 1
fi
for package in $packages; do
  note "$(basename "${deb[$package]}"): $(stat -c %s "${deb[$package]}") bytes, $(dpkg-deb -f "${deb[$package]}" Installed-Size) KiB installed"
done

# A build with the sanitizers makes packages no one ships: they are unpacked and run, but neither judged
# by lintian nor used to build or load anything outside a sanitized program.
root=$scratch/root
for package in $packages; do dpkg-deb -x "${deb[$package]}" "$root"; done
sanitized=0
readelf -d "$root/usr/bin/zarvo-address-cli" | grep 'NEEDED.*libasan' >/dev/null && sanitized=1

# ---- Control fields ----
declare -A section=([zarvo-address]=devel [libzarvo1]=libs [libzarvo-dev]=libdevel [python3-zarvo]=python)
declare -A depends_names
for package in $packages; do
  field() { dpkg-deb -f "${deb[$package]}" "$1"; }
  [ "$(field Package)" = "$package" ] || fail "$package: Package is '$(field Package)'"
  [ "$(field Version)" = "$version" ] || fail "$package: Version is '$(field Version)', the project is at $version"
  [ "$(field Source)" = zarvo-address ] || fail "$package: Source is '$(field Source)'"
  [ "$(field Section)" = "${section[$package]}" ] || fail "$package: Section is '$(field Section)'"
  [ -n "$(field Maintainer)" ] || fail "$package: no Maintainer"
  [ "$(field Description | wc -l)" -ge 3 ] || fail "$package: the Description has no long text"
  depends=$(field Depends)
  note "$package depends on: $depends"
  # Each dependency is a package name with an optional version, and none is a build-time package.
  depends_names[$package]=$(tr ',' '\n' <<<"$depends" | sed -E 's/^ *//; s/ *\(.*\) *$//; s/ *$//; s/:any$//')
  while read -r name; do
    [[ $name =~ ^[a-z0-9][a-z0-9+.-]+$ ]] || fail "$package: odd dependency '$name'"
    [[ $name == *-dev && $package != libzarvo-dev ]] && fail "$package depends on the build-time package $name"
  done <<<"${depends_names[$package]}"
done
[ "$(dpkg-deb -f "${deb[libzarvo-dev]}" Depends)" = "libzarvo1 (= $version)" ] ||
  fail "libzarvo-dev does not depend on libzarvo1 of its own version"
grep -qxF "libzarvo1 (= $version)" <(dpkg-deb -f "${deb[python3-zarvo]}" Depends | tr ',' '\n' | sed 's/^ *//') ||
  fail "python3-zarvo does not depend on libzarvo1 of its own version"
grep -qx python3 <<<"${depends_names[python3-zarvo]}" || fail "python3-zarvo does not depend on python3"

# ---- Files: exactly these in each package, with their modes ----
docs() { printf -- '-rw-r--r-- ./usr/share/doc/%s/changelog.gz\n-rw-r--r-- ./usr/share/doc/%s/copyright\n' "$1" "$1"; }
declare -A expected_files
expected_files[zarvo-address]="-rwxr-xr-x ./usr/bin/zarvo-address
-rwxr-xr-x ./usr/bin/zarvo-address-cli
-rw-r--r-- ./usr/share/applications/zarvo-address.desktop
$(docs zarvo-address)
$(for size in 128 16 256 32 48 64; do echo "-rw-r--r-- ./usr/share/icons/hicolor/${size}x$size/apps/zarvo-address.png"; done)
-rw-r--r-- ./usr/share/man/man1/zarvo-address-cli.1.gz
-rw-r--r-- ./usr/share/man/man1/zarvo-address.1.gz
-rw-r--r-- ./usr/share/metainfo/org.example.zarvo_address.metainfo.xml"
expected_files[libzarvo1]="lrwxrwxrwx ./usr/lib/$triplet/libzarvo.so.1 -> libzarvo.so.$version
-rw-r--r-- ./usr/lib/$triplet/libzarvo.so.$version
$(docs libzarvo1)"
expected_files[libzarvo-dev]="-rw-r--r-- ./usr/include/zarvo/zarvo.h
-rw-r--r-- ./usr/lib/$triplet/cmake/zarvo/zarvoConfig.cmake
-rw-r--r-- ./usr/lib/$triplet/cmake/zarvo/zarvoConfigVersion.cmake
-rw-r--r-- ./usr/lib/$triplet/cmake/zarvo/zarvoTargets-CONFIG.cmake
-rw-r--r-- ./usr/lib/$triplet/cmake/zarvo/zarvoTargets.cmake
-rw-r--r-- ./usr/lib/$triplet/libzarvo.a
lrwxrwxrwx ./usr/lib/$triplet/libzarvo.so -> libzarvo.so.1
-rw-r--r-- ./usr/lib/$triplet/pkgconfig/zarvo.pc
$(docs libzarvo-dev)"
expected_files[python3-zarvo]="-rw-r--r-- ./usr/lib/python3/dist-packages/zarvo/__init__.py
$(docs python3-zarvo)"
for package in $packages; do
  # The CMake package's file of the build type is named for it. The programs' package may also hold data
  # of the program's own under /usr/share/zarvo-address.
  actual=$(dpkg-deb -c "${deb[$package]}" | awk '$1 !~ /^d/ { $2 = $3 = $4 = $5 = ""; print }' | sed -E 's/^([^ ]+) +/\1 /' |
    grep -v '^[^ ]* \./usr/share/zarvo-address/' | LC_ALL=C sort -k2 | sed -E 's:(/zarvoTargets-)[a-z]+(\.cmake)$:\1CONFIG\2:')
  wanted=$(LC_ALL=C sort -k2 <<<"${expected_files[$package]}")
  if [ "$actual" != "$wanted" ]; then
    fail "$package: its files differ from the expected ones:"
    diff <(echo "$wanted") <(echo "$actual") | sed 's/^/  /' >&2 || true
  fi
  owners=$(dpkg-deb -c "${deb[$package]}" | awk '{ print $2 }' | sort -u)
  [ "$owners" = root/root ] || fail "$package: files are owned by $owners, not root/root"
done
shared=$(for package in $packages; do dpkg-deb -c "${deb[$package]}" | awk '$1 !~ /^d/ { print $6 }'; done | sort | uniq -d)
[ -z "$shared" ] || fail "files in two packages: $shared"

# ---- The web page: in the programs' package, the one the web build wrote, of this version ----
if [ "$web_page" = 1 ]; then
  page=usr/share/zarvo-address/zarvo-address.html
  dpkg-deb -c "${deb[zarvo-address]}" | grep -qE -- "^-rw-r--r-- root/root .* \./$page\$" ||
    fail "zarvo-address does not hold /$page"
  if [ -f "$root/$page" ]; then
    cmp -s "$root/$page" "$binary_dir/web-page/web/zarvo-address.html" || fail "the packaged web page is not the one the build wrote"
    head -c 15 "$root/$page" | grep -qx '<!doctype html>' || fail "the packaged web page is no HTML page"
    grep -qF "<small>$version</small>" "$root/$page" || fail "the packaged web page does not say version $version"
  fi
fi

# ---- lintian, at every level of its findings ----
# Tolerated: libzarvo.so has no checked string or memory call although it is built with them, because
# every copy it makes goes into a caller's buffer whose size the compiler cannot know; and the web page,
# which lintian takes for documentation as it takes every HTML file, is a program (in /usr/share/doc,
# which many systems leave out when they install, it would be lost).
if [ "$sanitized" -eq 0 ]; then
  lintian_status=0
  lintian --pedantic --display-info --display-experimental --show-overrides --tag-display-limit 0 \
    "${deb[@]}" >"$scratch/lintian.txt" 2>&1 || lintian_status=$?
  if [ "$lintian_status" -gt 1 ]; then
    fail "lintian fails to run: $(cat "$scratch/lintian.txt")"
  else
    tags=$(grep -E '^[EWIPXO]: ' "$scratch/lintian.txt" |
      grep -vxF -e "I: libzarvo1: hardening-no-fortify-functions [usr/lib/$triplet/libzarvo.so.$version]" \
        -e "I: zarvo-address: package-contains-documentation-outside-usr-share-doc [usr/share/zarvo-address/zarvo-address.html]" ||
      true)
    [ -z "$tags" ] || fail "lintian finds:"$'\n'"$tags"
  fi
fi

# ---- Copyright and changelog: the About box's holder and words, this version ----
about=$source_dir/ui/about_box.cpp
holder=$(sed -n 's/.*kCredits = "(c) \(.*\)";/\1/p' "$about")
terms=$(sed -n 's/^ *"\(It[^"]*\)\\r\\n";\{0,1\}$/\1/p' "$about")
for package in $packages; do
  doc=$root/usr/share/doc/$package
  cmp -s "$doc/copyright" "$source_dir/packaging/linux/copyright" || fail "$package: the copyright file is not packaging/linux/copyright"
  zcat "$doc/changelog.gz" >"$scratch/changelog"
  [ "$(dpkg-parsechangelog -l "$scratch/changelog" -S Source)/$(dpkg-parsechangelog -l "$scratch/changelog" -S Version)" = \
    "zarvo-address/$version" ] || fail "$package: the changelog's newest entry is not zarvo-address $version: $(head -n 1 "$scratch/changelog")"
done
copyright=$source_dir/packaging/linux/copyright
head -n 1 "$copyright" | grep -x 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' >/dev/null ||
  fail "the copyright file is not in the machine-readable format"
grep -qxF "Copyright: $holder" "$copyright" || fail "the copyright file does not name '$holder', as the About box does"
[ "$(wc -l <<<"$terms")" -eq 2 ] || fail "the About box's terms are not two lines: $terms"
while read -r line; do
  tr -s ' \n' ' ' <"$copyright" | grep -F "$line" >/dev/null || fail "the copyright file does not quote the About box: '$line'"
done <<<"$terms"

# ---- The programs and the library: stripped, and every library they link is a dependency ----
for binary in usr/bin/zarvo-address:zarvo-address usr/bin/zarvo-address-cli:zarvo-address \
              "usr/lib/$triplet/libzarvo.so.$version:libzarvo1"; do
  package=${binary##*:}
  file=$root/${binary%:*}
  name=$(basename "$file")
  kept=$(readelf -S -W "$file" | { grep -oE ' \.(symtab|debug_[a-z]+|comment|note) ' || true; } | tr -d ' ' | sort -u | tr '\n' ' ')
  [ -z "$kept" ] || fail "$name is not stripped as Debian strips: it keeps $kept"
  missing=$(LD_LIBRARY_PATH=$root/usr/lib/$triplet ldd "$file" | grep 'not found' || true)
  [ -z "$missing" ] || fail "$name: libraries not found: $missing"
  # The package holding each library linked directly must be in Depends.
  for soname in $(readelf -d "$file" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    path=$(ldd "$file" | awk -v so="$soname" '$1 == so { print $3 }')
    [ -n "$path" ] || { fail "$name: ldd does not resolve $soname"; continue; }
    owner=$(dpkg -S "$(readlink -f "$path")" 2>/dev/null | head -n 1 | cut -d: -f1 || true)
    [ -z "$owner" ] && owner=$(dpkg -S "$path" 2>/dev/null | head -n 1 | cut -d: -f1 || true)
    if [ -z "$owner" ]; then
      fail "$name: no installed package holds $path ($soname)"
    elif ! grep -qxF "$owner" <<<"${depends_names[$package]}"; then
      fail "$name links $soname from $owner, which $package's Depends does not name"
    fi
  done
done

# ---- libzarvo1: its SONAME in shlibs, and a symbols file that covers every symbol it exports ----
library=$root/usr/lib/$triplet/libzarvo.so.$version
dpkg-deb --ctrl-tarfile "${deb[libzarvo1]}" | tar -x -C "$scratch" ./shlibs ./symbols ./triggers 2>/dev/null ||
  fail "libzarvo1 lacks one of shlibs, symbols and triggers"
[ "$(readelf -d "$library" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')" = libzarvo.so.1 ] || fail "the SONAME is not libzarvo.so.1"
grep -qE '^libzarvo 1 libzarvo1 \(>= [0-9.]+\)$' "$scratch/shlibs" || fail "shlibs says: $(cat "$scratch/shlibs")"
grep -qx 'activate-noawait ldconfig' "$scratch/triggers" || fail "libzarvo1 does not trigger ldconfig"
exported_nodes=$(readelf --dyn-syms -W "$library" | awk '$7 != "UND" && $8 ~ /@@?/ { sub(/.*@@?/, "", $8); print $8 }' | sort -u)
listed_nodes=$(sed -n 's/^ (symver)\([^ ]*\) .*/\1/p' "$scratch/symbols" | sort -u)
[ -n "$exported_nodes" ] && [ "$exported_nodes" = "$listed_nodes" ] ||
  fail "the library exports the version nodes '$(tr '\n' ' ' <<<"$exported_nodes")', its symbols file lists '$(tr '\n' ' ' <<<"$listed_nodes")'"
unversioned=$(readelf --dyn-syms -W "$library" | awk '$7 != "UND" && $8 ~ /^zarvo_/ && $8 !~ /@/ { print $8 }')
[ -z "$unversioned" ] || fail "exported without a version node: $unversioned"

cli=$root/usr/bin/zarvo-address-cli
[ "$("$cli" --version)" = "zarvo-address-cli $version" ] || fail "the packaged converter says '$("$cli" --version)'"

# ---- libzarvo-dev and python3-zarvo as installed: programs built against them, the module converting ----
if [ "$sanitized" -eq 1 ]; then
  note "a build with the sanitizers: nothing is built against its library, and no Python loads it"
else
  "$source_dir/tests/libzarvo/consumers.sh" "$root/usr" "$source_dir" "$scratch/consumers" ||
    fail "programs built against libzarvo-dev fail"
  # Found through the loader's path as on an installed system (no ZARVO_LIBRARY), from this root.
  imported=$(cd "$scratch" && env -u ZARVO_LIBRARY LD_LIBRARY_PATH="$root/usr/lib/$triplet" \
    PYTHONPATH="$root/usr/lib/python3/dist-packages" PYTHONDONTWRITEBYTECODE=1 python3 -c '
import sys, zarvo
maps = [line.split()[-1] for line in open("/proc/self/maps") if "libzarvo" in line]
print(zarvo.__file__.startswith(sys.argv[1]), sorted(set(maps)) == [sys.argv[2]], zarvo.to_pc("808000").field)' \
    "$root/" "$(readlink -f "$library")" 2>&1 || true)
  [ "$imported" = "True True 000000" ] || fail "the packaged Python module does not convert from the root: $imported"
fi

# ---- The window program as unpacked: it draws its first window (on Qt's offscreen screen here), and told
# to end it saves its settings and exits with 0 ----
gui=$root/usr/bin/zarvo-address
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

# ---- Desktop entry and metainfo, validated as the desktop reads them and composed as software centres do ----
desktop=$root/usr/share/applications/zarvo-address.desktop
metainfo=$root/usr/share/metainfo/org.example.zarvo_address.metainfo.xml
desktop-file-validate "$desktop" >&2 || fail "desktop-file-validate rejects the desktop entry"
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
[ -x "$root/usr/bin/${exec_line%% *}" ] || fail "the desktop entry starts '$exec_line', which the package lacks"
icon=$(sed -n 's/^Icon=//p' "$desktop")
for size in 16 32 48 64 128 256; do
  png=$root/usr/share/icons/hicolor/${size}x$size/apps/$icon.png
  [ "$(file -b "$png" 2>/dev/null | cut -d, -f1,2)" = "PNG image data, $size x $size" ] ||
    fail "the desktop entry's icon '$icon' is not a ${size}x$size PNG: $(file -b "$png" 2>&1)"
done
appstreamcli validate --no-net "$metainfo" >&2 || fail "appstreamcli rejects the metainfo"
appstreamcli validate-tree --no-net "$root" >&2 || fail "appstreamcli rejects the unpacked tree"
grep -qF "<release version=\"$version\"" "$metainfo" || fail "the metainfo has no release $version"
for binary in $(sed -n 's:.*<binary>\(.*\)</binary>.*:\1:p' "$metainfo"); do
  [ -x "$root/usr/bin/$binary" ] || fail "the metainfo provides $binary, which the package lacks"
done
# A software centre's catalogue: the component with its icons, and nothing to remark.
if appstreamcli compose --no-net --no-color --print-report=full --origin=zarvo-address \
     --result-root="$scratch/compose" "$root" >"$scratch/compose.log" 2>&1; then
  catalog=$(zcat "$scratch/compose/usr/share/swcatalog/xml/zarvo-address.xml.gz")
  grep -qF '<id>org.example.zarvo_address</id>' <<<"$catalog" || fail "the composed catalogue lacks the component"
  for size in 64 128; do
    grep -qF "<icon type=\"cached\" width=\"$size\" height=\"$size\">" <<<"$catalog" ||
      fail "the composed catalogue has no ${size}x$size icon"
  done
  if grep -qE '^ +[EWIP]: ' "$scratch/compose.log"; then fail "appstreamcli compose remarks: $(cat "$scratch/compose.log")"; fi
else
  fail "appstreamcli compose rejects the unpacked tree: $(cat "$scratch/compose.log")"
fi

# ---- The manual pages: rendered without a warning, titled with the version ----
# One very long line, so that no word is hyphenated or broken; groff's warnings are roff mistakes.
render() {
  zcat "$1" >"$scratch/$2.roff"
  groff -man -Tascii -ww -P-cbou -rLL=2000n "$scratch/$2.roff" >"$scratch/$2.txt" 2>"$scratch/$2.groff" ||
    fail "groff cannot render the man page of $2"
  [ -s "$scratch/$2.groff" ] && fail "groff warns about the man page of $2: $(cat "$scratch/$2.groff")"
  grep -q "^\.TH ${2^^} \"1\" .* \"$2 $version\"" "$scratch/$2.roff" ||
    fail "the man page's title line of $2 lacks the version: $(grep '^\.TH' "$scratch/$2.roff")"
  for heading in NAME SYNOPSIS DESCRIPTION OPTIONS "SEE ALSO" "${@:3}"; do
    grep -qx "$heading" "$scratch/$2.txt" || fail "the man page of $2 has no $heading section"
  done
}
render "$root/usr/share/man/man1/zarvo-address.1.gz" zarvo-address FILES
render "$root/usr/share/man/man1/zarvo-address-cli.1.gz" zarvo-address-cli EXAMPLES
# The converter's page says every word of --help, in order, apart from the headings that become the
# page's own sections.
"$cli" --help | tr -s ' \t\n' '\n\n\n' | grep -vxE 'Usage:|or:|Options:|' >"$scratch/help.words"
tr -s ' \t\n' '\n\n\n' <"$scratch/zarvo-address-cli.txt" | grep -vx '' >"$scratch/man.words"
unmatched=$(awk 'NR == FNR { help[++n] = $0; next } i < n && $0 == help[i + 1] { i++ }
                 END { if (i < n) printf "after %d of %d words, \"%s\"", i, n, help[i + 1] }' \
                "$scratch/help.words" "$scratch/man.words")
[ -z "$unmatched" ] || fail "the man page does not say what --help says: $unmatched is missing"
# The first example shows a line of output: the one the packaged converter prints, tabs as two spaces.
shown=$(grep -A3 -F 'zarvo-address-cli 808000' "$scratch/zarvo-address-cli.txt" | grep -E '^ +[0-9A-F]{6}  SNES' | sed -E 's/^ +//' || true)
printed=$("$cli" 808000 | sed 's/\t/  /g')
[ "$shown" = "$printed" ] || fail "the man page shows '$shown' for 808000, the converter prints '$printed'"

if [ "$failures" -gt 0 ]; then
  echo "deb-check: $failures failures; the packages stay in $scratch" >&2
  exit 1
fi
rm -rf "$scratch"
note "PASS"
