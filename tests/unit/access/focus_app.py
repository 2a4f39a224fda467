#!/usr/bin/env python3
# A GTK 3 window for the accessibility tests: a button "Gravar", an entry
# and a disabled check box "Avisar" (ticked). Lines on stdin move the focus
# or change the entry; after each one the app answers "ok <monotonic time>"
# so a test knows the change was made and when.
#   button | entry        give that widget the focus
#   text <words>          set the entry's text
#   where button|check    print that widget's screen rectangle: x y w h
#   quit
import sys
import time

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402

win = Gtk.Window(title="Janela de teste")
box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=6)
button = Gtk.Button(label="Gravar")
entry = Gtk.Entry()
entry.get_accessible().set_name("Nome do arquivo")
check = Gtk.CheckButton(label="Avisar")
check.set_active(True)
check.set_sensitive(False)
for w in (button, entry, check):
    box.pack_start(w, False, False, 0)
win.add(box)
win.move(0, 0)
win.show_all()


def answer(text):
    sys.stdout.write(text + "\n")
    sys.stdout.flush()


def on_line(channel, condition):
    line = sys.stdin.readline()
    if not line:
        Gtk.main_quit()
        return False
    cmd, _, arg = line.rstrip("\n").partition(" ")
    if cmd == "button":
        button.grab_focus()
    elif cmd == "entry":
        entry.grab_focus()
    elif cmd == "text":
        entry.set_text(arg)
    elif cmd == "where":
        widget = button if arg == "button" else check
        origin = widget.get_window().get_origin()
        alloc = widget.get_allocation()
        answer("%d %d %d %d" % (origin.x + alloc.x, origin.y + alloc.y, alloc.width, alloc.height))
        return True
    elif cmd == "quit":
        Gtk.main_quit()
        return False
    answer("ok %.6f" % time.monotonic())
    return True


def ready():
    win.present()
    answer("ready")
    return False


GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.IO_IN | GLib.IO_HUP, on_line)
GLib.timeout_add(200, ready)
Gtk.main()
