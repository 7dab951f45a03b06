#!/usr/bin/python3
# A GTK 3 program that copies the text of a file, says "copied" once it owns the
# clipboard, and quits after the given milliseconds, asking the clipboard
# manager to store its clipboard as GTK programs do at exit.
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

with open(sys.argv[1], encoding="utf-8") as source:
    text = source.read()
clipboard = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD)
clipboard.set_text(text, -1)
print("copied", flush=True)
GLib.timeout_add(int(sys.argv[2]), Gtk.main_quit)
Gtk.main()
clipboard.store()
