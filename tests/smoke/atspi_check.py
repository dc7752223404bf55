#!/usr/bin/python3
"""The Expanded window of the running program as a screen reader finds it over AT-SPI, and what assistive
technology may do with it.

    atspi_check.py

Run by smoke.sh with the program's Expanded window showing 808000 in the SNES field (LoROM, copier header and
Format Results on), and the keyboard's focus in it. Checks the roles and names of the mode radio buttons (children
of their group, which labels them), option check boxes and push buttons, the arrow and the fields, their
descriptions and reading order; types two characters into the SNES field (with xdotool), which a screen reader must
hear of as two insertions and nothing else; then toggles the HiROM button and sets the SNES field's text through
AT-SPI, as a screen reader's user would, and waits for the window to show what the program made of it. It leaves
the window as it found it: LoROM, 808000. Exits 0 when all holds, 1 with the reasons otherwise.
"""
import subprocess
import sys
import time
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

# The action's own name (not the localised one) is what is looked for; the bindings call that call deprecated.
warnings.filterwarnings("ignore", category=DeprecationWarning)

MODES = [
    "LoROM - PC 00:8000 - 6F:FFFF",
    "LoROM - PC 80:8000 - FF:FFFF",
    "HiROM - PC C0:0000 - FF:FFFF",
    "ExLoROM - PC 80:8000 - FF:FFFF 00:8000 - 7D:FFFF",
    "ExHiROM - PC C0:0000 - FF:FFFF 40:0000 - 7D:FFFF",
    "RAM - ZSNES Savestate 7E:0000 - 7F:FFFF",
    "VRAM - ZSNES Savestate 0000 - 7FFF",
]
OPTIONS = ["Include $200 Copier Header", "Top Most Window", "Format Results", "PC on Left Side"]
BUTTONS = ["Auto-Detect Type...", "About"]

problems = []


def fail(message):
    problems.append(message)
    print("atspi: FAIL: " + message, file=sys.stderr)


def wait_until(seconds, what, test):
    """Polls test() until it is true; notes a failure with what after seconds."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if test():
            return True
        time.sleep(0.1)
    fail("no " + what + " within %g s" % seconds)
    return False


def descendants(accessible):
    found = []
    for i in range(accessible.get_child_count()):
        child = accessible.get_child_at_index(i)
        if child is not None:
            found.append(child)
            found.extend(descendants(child))
    return found


def program():
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_name() == "Zarvo Address":
            return app
    return None


def checked(accessible):
    return accessible.get_state_set().contains(Atspi.StateType.CHECKED)


def text(accessible):
    return Atspi.Text.get_text(accessible, 0, -1)


def act(accessible, name):
    """Does the accessible's action of that name (as AT-SPI names it, in any case)."""
    for i in range(Atspi.Action.get_n_actions(accessible)):
        if Atspi.Action.get_action_name(accessible, i).lower() == name:
            Atspi.Action.do_action(accessible, i)
            return
    fail("%r offers no %s action" % (accessible.get_name(), name))


def check_structure(radios, snes, pc, everything):
    """The modes in their group, which labels them; the arrow named for what it shows; reading order by position."""
    for name, radio in radios.items():
        group = radio.get_parent()
        if group.get_name() != "SNES ROM Type":
            fail("%r is a child of %r, not of the SNES ROM Type group" % (name, group.get_name()))
        labels = [target.get_name() for relation in radio.get_relation_set()
                  if relation.get_relation_type() == Atspi.RelationType.LABELLED_BY
                  for target in (relation.get_target(i) for i in range(relation.get_n_targets()))]
        if labels != ["SNES ROM Type"]:
            fail("%r is labelled by %r, not by its group" % (name, labels))
    order = [a.get_name() for a in everything]
    arrow = [name for name in order if name.startswith("converts to the ")]
    if arrow != ["converts to the PC file offset"]:
        fail("the arrow is named %r, not for the side it converts to" % arrow)
    left_to_right = [order.index(n) for n in ("SNES address", arrow[0] if arrow else "", "PC file offset") if n in order]
    if left_to_right != sorted(left_to_right):
        fail("the fields and the arrow read in the order %r" % [order[i] for i in left_to_right])
    column = [order.index(n) for n in ("Format Results", "PC on Left Side") if n in order]
    if column != sorted(column):
        fail("the options read out of their order on screen: %r" % order)


def check_typing(snes):
    """Two characters typed into the focused field: two insertions, and no name or description change."""
    heard = []
    listener = Atspi.EventListener.new(
        lambda event: heard.append((event.type, (event.source.get_name(), event.source.get_role_name()), event.any_data)))
    kinds = ["object:text-changed:insert", "object:text-changed:delete", "object:property-change:accessible-name",
             "object:property-change:accessible-description"]
    for kind in kinds:
        listener.register(kind)
    Atspi.Component.grab_focus(snes)
    time.sleep(0.3)
    subprocess.run(["xdotool", "key", "--delay", "60", "End", "c", "0"], check=True, timeout=10)
    context = GLib.MainContext.default()
    end = time.monotonic() + 3
    while time.monotonic() < end and text(snes) != "808000C0":
        context.iteration(False)
        time.sleep(0.02)
    for _ in range(20):
        context.iteration(False)
        time.sleep(0.02)
    for kind in kinds:
        listener.deregister(kind)
    on_field = [(kind, data) for kind, source, data in heard if source == ("SNES address", "text")]
    if text(snes) != "808000C0" or on_field != [("object:text-changed:insert", "C"), ("object:text-changed:insert", "0")]:
        fail("typing c0 at the end of the SNES field gave %r and told %r, not two insertions" % (text(snes), on_field))
    else:
        print("atspi: typing c0 told %r" % on_field)
    Atspi.EditableText.set_text_contents(snes, "808000")


def main():
    app = None
    if not wait_until(15, "program on the accessibility bus", lambda: program() is not None):
        return 1
    app = program()
    everything = descendants(app)
    by_role = {}
    for accessible in everything:
        by_role.setdefault(accessible.get_role_name(), []).append(accessible)

    frames = [a.get_name() for a in by_role.get("frame", [])]
    if frames != ["Zarvo Address"]:
        fail("the window is not one frame named Zarvo Address: %r" % frames)
    radios = {a.get_name(): a for a in by_role.get("radio button", [])}
    boxes = {a.get_name(): a for a in by_role.get("check box", [])}
    pushes = {a.get_name(): a for a in by_role.get("push button", [])}
    if sorted(radios) != sorted(MODES):
        fail("radio buttons %r, not the seven modes" % sorted(radios))
    if sorted(boxes) != sorted(OPTIONS):
        fail("check boxes %r, not the four options" % sorted(boxes))
    if sorted(pushes) != sorted(BUTTONS):
        fail("push buttons %r, not %r" % (sorted(pushes), BUTTONS))
    fields = {a.get_name(): a for a in by_role.get("text", [])}
    if sorted(fields) != ["PC file offset", "SNES address"]:
        fail("fields named %r, not SNES address and PC file offset" % sorted(fields))
        return 1
    labels = [a.get_name() for a in by_role.get("label", [])]
    for name, field in fields.items():
        if field.get_description() not in labels:
            fail("the %s field's description %r is not its panel's text (%r)" % (name, field.get_description(), labels))
    if problems:
        return 1
    snes, pc = fields["SNES address"], fields["PC file offset"]
    check_structure(radios, snes, pc, everything)
    check_typing(snes)
    if text(snes) != "808000" or not checked(radios[MODES[0]]):
        fail("the window does not show 808000 in LoROM to start with (%r)" % text(snes))
        return 1

    def shows(mode, snes_text, pc_text):
        """Exactly that mode checked, and both fields as given."""
        return [checked(radios[m]) for m in MODES] == [m == mode for m in MODES] and text(snes) == snes_text and text(pc) == pc_text

    # HiROM $80:8000 is the image's byte $8000, $8200 behind the copier header.
    act(radios[MODES[2]], "toggle")
    wait_until(5, "HiROM alone checked and the PC field converted after the HiROM button's toggle action",
               lambda: shows(MODES[2], "808000", "$00:8200"))
    # Text set as a screen reader sets it: upper-cased and converted as typing it would be, no control character kept.
    Atspi.EditableText.set_text_contents(snes, "c0\t\x1b0000")
    wait_until(5, "C00000 and its conversion after setting the SNES field's text", lambda: shows(MODES[2], "C00000", "$00:0200"))
    # Back as it was.
    act(radios[MODES[0]], "toggle")
    Atspi.EditableText.set_text_contents(snes, "808000")
    wait_until(5, "LoROM and 808000 again", lambda: shows(MODES[0], "808000", "$00:0200"))
    if not problems:
        print("atspi: %d radio buttons, %d check boxes, %d push buttons, fields %s; toggle and set text went through the program"
              % (len(radios), len(boxes), len(pushes), " and ".join(sorted(fields))))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
