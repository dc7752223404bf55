#!/usr/bin/env bash
# Smoke test of the real Linux program on a virtual display of its own, driven by real key presses.
#
#   tests/smoke/smoke.sh [--wm openbox] PROGRAM ARTIFACT_DIR
#
# A first run (fresh settings, and Qt's own options -reverse, -style and -platform on the command line, which the
# program must not hand to Qt) opens the Expanded layout; F4 gives the strip, where 808000 is typed into the SNES
# field; F3, F1 and F2 go through the other layouts. In each layout a screenshot is kept in ARTIFACT_DIR
# ({expanded,large,medium,small}.png), its size is checked against the template, and both fields are read back
# through the clipboard (Tab to a field, Ctrl+C); a layout switch must refill the same window. In the Small layout the
# X selection is pasted with the middle button. In the Expanded layout, Tab and Shift+Tab have to leave a visible
# mark on the focused mode button (expanded-focus.png), and a screen reader's view over AT-SPI is checked
# (atspi_check.py: roles, names, an action and a text set through it), then read back through the clipboard.
#
# Without --wm there is no window manager: plain Xvfb, as in CI. Esc then ends the program, which has to
# exit with 0 and leave its settings with the typed text and the layout chosen last. The program then runs once
# more with Cantarell (GNOME's UI font) as the desktop font: cantarell-{expanded,large,medium,small}.png.
#
# With --wm openbox the same runs under Openbox, as on a desktop, and then: Top Most is the window
# manager's "always on top", and it offers no Maximize; a right-click on the window opens the system menu, whose "&Expanded Mode"
# switches the layout (system-menu.png keeps the screen with the menu open); the window is dragged by its
# title bar and closed with the frame's close button. A second run has to open where the window was left,
# in the layout and with the text of the first, keep that place across a layout switch, and save it
# again unchanged when Alt+F4 (the window manager's close key) ends it.
#
# Every wait is bounded; the display, the window manager and the program go away on every path out.
set -euo pipefail

wm=""
if [ "${1:-}" = --wm ]; then
  wm=${2:-}
  shift 2 || true
fi
if [ $# -ne 2 ] || { [ -n "$wm" ] && [ "$wm" != openbox ]; }; then
  echo "usage: $0 [--wm openbox] PROGRAM ARTIFACT_DIR" >&2
  exit 2
fi
program=$1
artifacts=$2

fail() {
  echo "smoke: FAIL: $*" >&2
  exit 1
}
note() { echo "smoke: $*"; }

for tool in Xvfb xdotool xclip xwininfo xprop import identify compare timeout dbus-daemon dbus-send fc-match $wm; do
  command -v "$tool" >/dev/null || fail "$tool is missing; run scripts/install-deps native"
done
# The system's Python, which python3-gi and the AT-SPI bindings are installed for.
python=/usr/bin/python3
"$python" -c 'import gi; gi.require_version("Atspi", "2.0")' 2>/dev/null ||
  fail "no AT-SPI bindings for $python; run scripts/install-deps native"
[ -x "$program" ] || fail "no program at $program"

work=$(mktemp -d "${TMPDIR:-/tmp}/zarvo-smoke.XXXXXX")
xvfb_pid=""
wm_pid=""
app_pid=""
bus_pid=""
a11y_pid=""

# shellcheck source=../../scripts/lib/xvfb.sh
source "$(dirname "$0")/../../scripts/lib/xvfb.sh"

# Stops whatever is still running, gently first; then removes the scratch folder.
cleanup() {
  local status=$?
  trap - EXIT INT TERM HUP
  stop_process "$app_pid"
  stop_process "$wm_pid"
  stop_process "$a11y_pid"
  stop_process "$bus_pid"
  stop_process "$xvfb_pid"
  if [ $status -ne 0 ] && [ -s "$work/program.err" ]; then
    echo "smoke: the program's stderr:" >&2
    sed 's/^/  /' "$work/program.err" >&2
  fi
  if [ $status -ne 0 ] && [ -s "$work/wm.log" ]; then
    echo "smoke: the window manager's output:" >&2
    sed 's/^/  /' "$work/wm.log" >&2
  fi
  rm -rf "$work"
  exit $status
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

mkdir -p "$artifacts" "$work/config" "$work/runtime"
chmod 700 "$work/runtime"
rm -f "$artifacts"/*.png "$artifacts"/*.conf

# wait_for SECONDS WHAT COMMAND...: polls COMMAND until it succeeds; fails the test after SECONDS, or at
# once if the program has ended meanwhile.
wait_for() {
  local seconds=$1 what=$2
  shift 2
  local tries=$((seconds * 10)) i
  for ((i = 0; i < tries; i++)); do
    "$@" && return 0
    if [ -n "$app_pid" ] && ! kill -0 "$app_pid" 2>/dev/null; then fail "the program ended while waiting for $what"; fi
    sleep 0.1
  done
  fail "no $what within $seconds s"
}

# ---- The display ----
start_xvfb "$work" || fail "$xvfb_error"
unset XAUTHORITY
export XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime
note "display $DISPLAY, settings in $XDG_CONFIG_HOME"

# A session bus of its own, on which the accessibility bus starts when the first client asks for it; the program's
# Qt talks AT-SPI on it whether or not a screen reader has said it runs.
: >"$work/bus"
dbus-daemon --session --nofork --nosyslog --print-address=3 3>"$work/bus" >"$work/bus.log" 2>&1 &
bus_pid=$!
bus_ready() { grep -q '^unix:' "$work/bus"; }
for ((i = 0; i < 100; i++)); do bus_ready && break; sleep 0.05; done
bus_ready || fail "no session bus: $(cat "$work/bus.log")"
export DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$work/bus")
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1

x() { timeout 10 "$@"; }  # no X client may hang the test

# The window manager, with its own default configuration, ready once it names itself on the root window.
if [ -n "$wm" ]; then
  openbox --sm-disable >"$work/wm.log" 2>&1 &
  wm_pid=$!
  wm_ready() {
    kill -0 "$wm_pid" 2>/dev/null || fail "$wm ended at start-up"
    x xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep 'window id' >/dev/null
  }
  wait_for 15 "$wm on the display" wm_ready
  note "window manager: $wm"
fi

# ---- Windows, focus and screenshots ----
visible_windows() { x xdotool search --onlyvisible --name '^Zarvo Address$' 2>/dev/null || true; }

window=""
window_size=""
size_of() { x xwininfo -id "$1" 2>/dev/null | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w "x" h}'; }
# Waits for the one main window, and for the keyboard focus to be in it: no window manager hands it over, the program
# has to take it. A layout switch (given the window and size before it) refills that same window in place, at the
# size of the new layout.
switched_window() {
  local old=$1 old_size=$2 ids
  ids=$(visible_windows)
  [ -n "$ids" ] && [ "$(wc -l <<<"$ids")" -eq 1 ] || return 1
  [ -z "$old" ] || [ "$ids" = "$old" ] || fail "a layout switch replaced the window $old by $ids: one window is kept"
  window_size=$(size_of "$ids")
  [ -n "$old" ] && [ "$window_size" = "$old_size" ] && return 1
  window=$ids
}
has_focus() { [ "$(x xdotool getwindowfocus 2>/dev/null)" = "$window" ]; }
await_window() {
  local old=$1 what=$2
  wait_for 15 "$what window" switched_window "$old" "$window_size"
  wait_for 10 "keyboard focus in the $what window" has_focus
}

# A screenshot counts once two shots in a row are the same (drawing has settled; a caret blink only costs
# a retry) and it shows more than a few colours (the window's contents, not a bare background).
# settled_shot OUT [IMPORT_ARGS...]: by default of the main window.
settled_shot() {
  local out=$1
  shift
  [ $# -gt 0 ] || set -- -window "$window"
  x import "$@" "$work/a.png" 2>/dev/null || return 1
  sleep 0.2
  x import "$@" "$work/b.png" 2>/dev/null || return 1
  x compare -metric AE "$work/a.png" "$work/b.png" null: 2>/dev/null || return 1
  [ "$(x identify -format %k "$work/b.png")" -ge 8 ] || return 1
  cp "$work/b.png" "$out"
}
screenshot() {
  wait_for 15 "settled screenshot of the $1 window" settled_shot "$artifacts/$1.png"
  note "$1: $(identify -format '%wx%h' "$artifacts/$1.png") pixels -> $artifacts/$1.png"
}

# ---- Reading a field back: Tab to it, Ctrl+A, Ctrl+C ----
clipboard_is() { [ "$(x xclip -o -selection clipboard 2>/dev/null)" = "$1" ]; }
copy_expect() {
  local what=$1 expected=$2
  x xdotool key --delay 40 ctrl+a ctrl+c
  wait_for 5 "text \"$expected\" from the $what (clipboard holds \"$(x xclip -o -selection clipboard 2>/dev/null || true)\")" \
    clipboard_is "$expected"
}
press() { x xdotool key --delay 40 "$@"; }

# The fields as every layout must show them after 808000 was typed into the SNES field: the LoROM
# address $80:8000 is the first byte of the ROM, which with the $200 copier header on (the first-run
# setting) and Format Results on lies at $00:0200 in the file.
typed=808000
converted='$00:0200'
# check_fields LAYOUT TABS: with the focus on the window's first tab stop, TABS presses reach the left field.
check_fields() {
  local layout=$1 tabs=$2 i
  for ((i = 0; i < tabs; i++)); do press Tab; done
  copy_expect "left (SNES) field in $layout" "$typed"
  press Tab
  copy_expect "right (PC) field in $layout" "$converted"
}

# ---- Template proportions ----
# The size of each screenshot, checked against the window's.
declare -A px_w px_h
measure() {
  read -r "px_w[$1]" "px_h[$1]" < <(identify -format '%w %h\n' "$artifacts/$1.png")
  local geometry
  geometry=$(x xwininfo -id "$window" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w" "h}')
  [ "$geometry" = "${px_w[$1]} ${px_h[$1]}" ] || fail "$1: screenshot is ${px_w[$1]}x${px_h[$1]}, window is $geometry"
}

# check_proportions PREFIX: one dialog unit has the same size in pixels in the four layouts PREFIX{expanded,large,
# medium,small}, and is about square (sizes in dialog units; the Large window adds its menu bar above its 33 units).
check_proportions() {
  local p=$1
  awk -v ew="${px_w[${p}expanded]}" -v eh="${px_h[${p}expanded]}" -v mw="${px_w[${p}medium]}" -v mh="${px_h[${p}medium]}" \
      -v sw="${px_w[${p}small]}" -v sh="${px_h[${p}small]}" -v lw="${px_w[${p}large]}" -v lh="${px_h[${p}large]}" -v p="$p" '
  function abs(v) { return v < 0 ? -v : v }
  function check(name, w, h, duw, duh,   aspect) {
    # The window ratio over the template ratio is the shape of one dialog unit; within 6% of the
    # Expanded one (a pixel of rounding on the 12-unit strip is about 4%).
    aspect = (w / h) / (duw / duh)
    printf "smoke: %-18s %4dx%-4d  ratio %.3f, template %.3f, unit shape %.3f\n", p name, w, h, w / h, duw / duh, aspect
    if (aspect < 0.75 || aspect > 1.33) { printf "smoke: FAIL: %s: dialog units of shape %.3f are far from square\n", p name, aspect; bad = 1 }
    if (name != "expanded" && abs(aspect / base - 1) > 0.06) { printf "smoke: FAIL: %s is out of proportion with the Expanded window\n", p name; bad = 1 }
  }
  BEGIN {
    ux = ew / 194; uy = eh / 211; base = ux / uy
    check("expanded", ew, eh, 194, 211)
    check("medium", mw, mh, 123, 30)
    check("small", sw, sh, 86, 12)
    # Large: the width by the template, the height by the template plus a menu bar of a plausible height.
    menu = lh - 33 * uy
    check("large", lw, lh - menu, 130, 33)
    if (abs(lw - 130 * ux) > 2) { printf "smoke: FAIL: %slarge is %d pixels wide, the template says %.0f\n", p, lw, 130 * ux; bad = 1 }
    if (menu < 12 || menu > 48) { printf "smoke: FAIL: %slarge has %.0f pixels above its 33 units, no menu bar\n", p, menu; bad = 1 }
    else printf "smoke: %slarge has a %.0f-pixel menu bar above its client area\n", p, menu
    exit bad
  }' || fail "${p}window sizes do not keep the templates' proportions"
}

# ---- Starting and ending the program ----
# start_program [ARGS...]
start_program() {
  "$program" "$@" >>"$work/program.out" 2>>"$work/program.err" &
  app_pid=$!
}
exited() { ! kill -0 "$app_pid" 2>/dev/null; }
# await_exit HOW: the program ends by itself within 10 s, with 0.
await_exit() {
  local how=$1 status=0
  wait_for 10 "exit after $how" exited
  wait "$app_pid" || status=$?
  app_pid=""
  [ "$status" -eq 0 ] || fail "the program exited with $status after $how"
  note "$how ended the program with 0"
}

# ---- Under a window manager: the frame around the window ----
# frame: fx fy fw fh the frame's outer rectangle, ft the height of its top edge (title bar and border).
frame() {
  local extents geometry
  extents=$(x xprop -id "$window" _NET_FRAME_EXTENTS 2>/dev/null) || return 1
  [[ $extents =~ =\ ([0-9]+),\ ([0-9]+),\ ([0-9]+),\ ([0-9]+) ]] || return 1
  local left=${BASH_REMATCH[1]} right=${BASH_REMATCH[2]} top=${BASH_REMATCH[3]} bottom=${BASH_REMATCH[4]}
  geometry=$(x xwininfo -id "$window" | awk '/Absolute upper-left X:/{x=$4} /Absolute upper-left Y:/{y=$4}
                                             /Width:/{w=$2} /Height:/{h=$2} END{print x, y, w, h}')
  read -r fx fy fw fh <<<"$geometry"
  fx=$((fx - left)) fy=$((fy - top)) fw=$((fw + left + right)) fh=$((fh + top + bottom)) ft=$top
  [ "$ft" -ge 10 ]  # a title bar to hold
}
# expect_frame_at X Y WHAT: the frame's top-left corner is at X,Y.
expect_frame_at() {
  wait_for 5 "frame around the $3 window" frame
  [ "$fx,$fy" = "$1,$2" ] || fail "the $3 window's frame is at $fx,$fy, not at $1,$2"
}
# Top Most (on at the first start) is the window manager's "always on top".
expect_above() {
  x xprop -id "$window" _NET_WM_STATE | grep _NET_WM_STATE_ABOVE >/dev/null ||
    fail "Top Most is on, but the window manager does not keep the $1 window above others: $(x xprop -id "$window" _NET_WM_STATE)"
}

# ---- Settings: the typed text, the layout chosen last, the SNES side edited last, the position ----
conf=$work/config/Kestrane/ZarvoAddress.conf
dword() { sed -n "s/^\"$1\"=dword:\([0-9a-fA-F]\{8\}\)\$/\1/p" "$conf"; }
# check_settings NAME LAYOUT [X Y]: the settings left by a run, kept in ARTIFACT_DIR as NAME.conf.
check_settings() {
  local name=$1 layout=$2 options x_pos y_pos
  [ -f "$conf" ] || fail "no settings saved at $conf"
  cp "$conf" "$artifacts/$name.conf"
  grep -qxF '"LastConversion"="808000"' "$conf" || fail "LastConversion is not \"808000\": $(grep LastConversion "$conf" || echo missing)"
  options=$(dword Options)
  [ -n "$options" ] || fail "no Options dword in $conf"
  options=$((16#$options))
  [ $(((options >> 20) & 0xF)) -eq "$layout" ] || fail "Options $(printf %08X $options) does not hold the layout $layout chosen last"
  [ $((options & 0x8)) -eq 0 ] || fail "Options $(printf %08X $options) says the PC side was edited last"
  [ $((options & 0xFE0)) -eq $((0xFE0)) ] || fail "Options $(printf %08X $options) lacks the constant bits 5 to 11"
  x_pos=$(dword X) y_pos=$(dword Y)
  [ -n "$x_pos" ] && [ -n "$y_pos" ] || fail "no window position saved"
  x_pos=$((16#$x_pos)) y_pos=$((16#$y_pos))
  if [ $# -eq 4 ] && [ "$x_pos,$y_pos" != "$3,$4" ]; then
    fail "the position saved is $x_pos,$y_pos, the window was left at $3,$4"
  fi
  note "settings saved: Options $(printf %08X $options), X $x_pos, Y $y_pos, LastConversion \"808000\""
}

# ---- The first run: the four layouts ----
# Qt would mirror the window, change its style and draw it off the display, were it handed these.
start_program -reverse -style windows -platform offscreen

await_window "" "first"
screenshot first-run
if [ -n "$wm" ]; then
  expect_above first
  # A window of one fixed size offers no Maximize.
  ! x xprop -id "$window" _NET_WM_ALLOWED_ACTIONS | grep MAXIMIZE >/dev/null ||
    fail "the window manager offers to maximise the window: $(x xprop -id "$window" _NET_WM_ALLOWED_ACTIONS)"
fi

press F4
await_window "$window" "Small"
# A new window starts with the focus on its first tab stop, the left field, its whole text selected.
x xdotool type --delay 40 "$typed"
screenshot small
measure small
check_fields Small 0
# The X selection pasted with the middle button where the pointer is, as in every field on the desktop; what goes in
# keeps to the field's rules (upper case, no control character).
press Tab ctrl+a Delete
printf 'c0\t8000' | x xclip -selection primary
x xdotool mousemove --window "$window" 4 4 click 2
copy_expect "left field after a middle-click paste" "C08000"
press ctrl+a
x xdotool type --delay 40 "$typed"
note "the middle button pasted the X selection"

press F3
await_window "$window" "Medium"
screenshot medium
measure medium
check_fields Medium 0

press F1
await_window "$window" "Expanded"
screenshot expanded
measure expanded
# The focus, on the first mode button, is not marked until a key moves it: Tab and Shift+Tab bring it back there,
# marked now as the Qt style marks keyboard focus.
press Tab shift+Tab
focus_marked() {
  settled_shot "$work/marked.png" || return 1
  ! x compare -metric AE "$artifacts/expanded.png" "$work/marked.png" null: 2>/dev/null
}
wait_for 10 "mark on the focused mode button after Tab and Shift+Tab (unchanged from expanded.png)" focus_marked
cp "$work/marked.png" "$artifacts/expanded-focus.png"
note "focus marked after Tab and Shift+Tab -> $artifacts/expanded-focus.png"
# Expanded: the first tab stop is the first mode button; the three push buttons and check boxes before
# the fields are tabbed past (Auto-Detect, About, Copier Header, Top Most, Format Results).
check_fields Expanded 6

# What a screen reader finds and does. Its actions are clicks on the mode buttons, which leave the focus on the
# first one again; the fields read back through the program's own copy show what AT-SPI saw.
timeout 60 "$python" "$(dirname "$0")/atspi_check.py" || fail "the window as AT-SPI shows it (above)"
a11y_pid=$(x dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.GetConnectionUnixProcessID \
  string:org.a11y.Bus 2>/dev/null | awk '/uint32/{print $2}' || true)
check_fields "Expanded after AT-SPI" 6

press F2
await_window "$window" "Large"
screenshot large
measure large
check_fields Large 0

# ---- Proportions: one dialog unit has the same size in pixels in every layout, and is about square ----
check_proportions ""

if [ -z "$wm" ]; then
  press Escape
  await_exit Esc
  check_settings ZarvoAddress 2

  # ---- Once more with Cantarell as the desktop's UI font: the four layouts, grown to fit it ----
  cat >"$work/fonts.conf" <<'XML'
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <include ignore_missing="yes">/etc/fonts/fonts.conf</include>
  <match target="pattern"><test name="family"><string>Sans Serif</string></test>
    <edit name="family" mode="prepend" binding="strong"><string>Cantarell</string></edit></match>
  <match target="pattern"><test name="family"><string>sans-serif</string></test>
    <edit name="family" mode="prepend" binding="strong"><string>Cantarell</string></edit></match>
</fontconfig>
XML
  export FONTCONFIG_FILE=$work/fonts.conf
  fc-match 'Sans Serif' | grep Cantarell >/dev/null || fail "Cantarell is not installed: $(fc-match 'Sans Serif')"
  start_program
  await_window "" "Cantarell run's first"  # the Large layout, chosen last
  for layout in expanded:F1 medium:F3 small:F4 large:F2; do
    press "${layout#*:}"
    await_window "$window" "Cantarell ${layout%:*}"
    screenshot "cantarell-${layout%:*}"
    measure "cantarell-${layout%:*}"
  done
  check_proportions cantarell-
  press Escape
  await_exit "Esc (Cantarell run)"
  unset FONTCONFIG_FILE
  note "PASS"
  exit 0
fi

# ---- Under the window manager: the system menu by a right-click beside the fields ----
popup=""
menu_open() {
  local id
  for id in $(x xdotool search --onlyvisible --classname '^zarvo-address$' 2>/dev/null); do
    if [ "$id" != "$window" ]; then popup=$id; return 0; fi
  done
  return 1
}
read -r large_w large_h < <(x xwininfo -id "$window" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w, h}')
x xdotool mousemove --window "$window" 3 $((large_h - 3)) click 3
wait_for 5 "system menu after a right-click on the Large window" menu_open
# The screen around the window and its menu.
wait_for 5 "frame around the Large window" frame
read -r mx my mw mh < <(x xwininfo -id "$popup" | awk '/Absolute upper-left X:/{x=$4} /Absolute upper-left Y:/{y=$4}
                                                     /Width:/{w=$2} /Height:/{h=$2} END{print x, y, w, h}')
left=$((fx < mx ? fx : mx)) top=$((fy < my ? fy : my))
right=$((fx + fw > mx + mw ? fx + fw : mx + mw)) bottom=$((fy + fh > my + mh ? fy + fh : my + mh))
# Once the menu is drawn it also holds the keyboard, which its key goes to.
wait_for 15 "settled screenshot of the system menu" settled_shot "$artifacts/system-menu.png" \
  -window root -crop "$((right - left))x$((bottom - top))+$left+$top" +repage
note "system menu open -> $artifacts/system-menu.png"
press e  # "&Expanded Mode"
await_window "$window" "Expanded (chosen in the system menu)"
expect_above Expanded

# ---- Dragged by the title bar, then closed with the frame's close button ----
target_x=200 target_y=150
wait_for 5 "frame around the Expanded window" frame
grab_x=$((fx + fw / 3)) grab_y=$((fy + ft / 2))
x xdotool mousemove "$grab_x" "$grab_y" mousedown 1 sleep 0.2 mousemove $((grab_x + 20)) $((grab_y + 20)) sleep 0.2 \
  mousemove $((grab_x + target_x - fx)) $((grab_y + target_y - fy)) sleep 0.2 mouseup 1
at_target() { frame && [ "$fx,$fy" = "$target_x,$target_y" ]; }
wait_for 5 "window dragged by its title bar to $target_x,$target_y" at_target
note "dragged to $target_x,$target_y"
# The close button is the last one on the title bar, a square as high as the bar, at the right.
close_x=$((fx + fw - ft / 2 - 1)) close_y=$((fy + ft / 2))
x xdotool mousemove "$close_x" "$close_y" click 1
await_exit "a click on the frame's close button at $close_x,$close_y"
check_settings first-run 3 "$target_x" "$target_y"

# ---- The second run: where the first left it, in its layout and with its text ----
start_program
await_window "" "second run's first"
expect_frame_at "$target_x" "$target_y" "second run's first"
size=$(x xwininfo -id "$window" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w "x" h}')
[ "$size" = "${px_w[expanded]}x${px_h[expanded]}" ] || fail "the second run opened a ${size} window, not the Expanded one"
check_fields "Expanded (second run)" 6
press F4
await_window "$window" "Small (second run)"
expect_frame_at "$target_x" "$target_y" "Small (second run)"
press alt+F4  # the window manager's close key
await_exit Alt+F4
check_settings second-run 0 "$target_x" "$target_y"
note "PASS"
