#!/usr/bin/python3
# A GTK 3 window with an entry whose whole text is selected, to drag the text
# from as from any GTK program. Says "ready" once the selection shows, says
# which action the drop target chose ("copy", "move" or "none") when the drag
# ends, then serves the text a little longer and quits.
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

window = Gtk.Window(title="gtkdrag")
window.set_default_size(400, 60)
window.move(760, 660)  # clear of the main window of the tests
entry = Gtk.Entry()
entry.set_text(sys.argv[1])
window.add(entry)


def shown(*_):
    entry.grab_focus()
    entry.select_region(0, -1)
    print("ready", flush=True)
    return False


def drag_ended(_widget, context):
    action = context.get_selected_action()
    names = {Gdk.DragAction.COPY: "copy", Gdk.DragAction.MOVE: "move"}
    print(names.get(action, "none"), flush=True)
    GLib.timeout_add(3000, Gtk.main_quit)


window.connect("map-event", lambda *_: GLib.timeout_add(200, shown))
window.connect("destroy", Gtk.main_quit)
entry.connect("drag-end", drag_ended)
window.show_all()
GLib.timeout_add(int(sys.argv[2]) if len(sys.argv) > 2 else 60000, Gtk.main_quit)
Gtk.main()
