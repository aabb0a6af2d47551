#!/usr/bin/python3
"""Stand-ins for the GNOME end-to-end test, run with the system's Python (GObject introspection):

  gnome_helpers.py locale1 LAYOUT      owns org.freedesktop.locale1 on the session bus with that X11
                                      layout (mutter reads its keymap there), until killed
  gnome_helpers.py keyboard            a stand-in physical keyboard: a session of mutter's own remote
                                      desktop, held until killed, that taps Shift once (the seat has
                                      no keyboard until a first key, so windows get no focus) and
                                      prints "ready"
  gnome_helpers.py receiver FILE       a GTK 3 text view (native Wayland) that writes its whole text
                                      to FILE on every change and appends "in"/"out" to FILE.focus
                                      on every focus change, until killed
  gnome_helpers.py consent share|cancel
                                      waits for the portal's "Remote desktop" dialog on the
                                      accessibility bus and answers it as a person would: ticks
                                      "Allow remote interaction" and presses Share, or presses Cancel
"""
import os
import sys
import time

import gi


def locale1(layout):
    from gi.repository import Gio, GLib

    xml = """<node><interface name="org.freedesktop.locale1">
      <property name="Locale" type="as" access="read"/>
      <property name="X11Layout" type="s" access="read"/>
      <property name="X11Model" type="s" access="read"/>
      <property name="X11Variant" type="s" access="read"/>
      <property name="X11Options" type="s" access="read"/>
      <property name="VConsoleKeymap" type="s" access="read"/>
      <property name="VConsoleKeymapToggle" type="s" access="read"/>
    </interface></node>"""
    values = {"Locale": GLib.Variant("as", ["LANG=C.UTF-8"]), "X11Layout": GLib.Variant("s", layout),
              "X11Model": GLib.Variant("s", "pc105"), "X11Variant": GLib.Variant("s", ""),
              "X11Options": GLib.Variant("s", ""), "VConsoleKeymap": GLib.Variant("s", layout),
              "VConsoleKeymapToggle": GLib.Variant("s", "")}
    info = Gio.DBusNodeInfo.new_for_xml(xml).interfaces[0]

    def acquired(connection, name):
        connection.register_object("/org/freedesktop/locale1", info, None,
                                   lambda c, s, p, i, prop: values[prop], None)

    Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.locale1", Gio.BusNameOwnerFlags.NONE,
                     acquired, None, None)
    GLib.MainLoop().run()


def keyboard(_unused):
    from gi.repository import Gio, GLib

    bus = Gio.bus_get_sync(Gio.BusType.SESSION)

    def call(path, interface, method, args=None):
        return bus.call_sync("org.gnome.Mutter.RemoteDesktop", path, interface, method, args, None,
                             Gio.DBusCallFlags.NONE, 10000, None)

    session = call("/org/gnome/Mutter/RemoteDesktop", "org.gnome.Mutter.RemoteDesktop",
                   "CreateSession").unpack()[0]
    interface = "org.gnome.Mutter.RemoteDesktop.Session"
    call(session, interface, "Start")
    for pressed in (True, False):
        call(session, interface, "NotifyKeyboardKeysym", GLib.Variant("(ub)", (0xffe1, pressed)))
    print("ready", flush=True)
    GLib.MainLoop().run()


def receiver(path):
    gi.require_version("Gtk", "3.0")
    from gi.repository import Gtk

    def save(buffer):
        text = buffer.get_text(buffer.get_start_iter(), buffer.get_end_iter(), True)
        with open(path + ".new", "w", encoding="utf-8") as out:
            out.write(text)
        os.rename(path + ".new", path)

    def focus(_widget, _event, what):
        with open(path + ".focus", "a") as out:
            out.write("%s %.3f\n" % (what, time.time()))
        return False

    window = Gtk.Window(title="glidra-gtk-receiver")
    window.set_default_size(500, 300)
    view = Gtk.TextView()
    view.get_buffer().connect("changed", save)
    window.connect("notify::is-active",
                   lambda w, _p: focus(w, None, "in" if w.is_active() else "out"))
    window.add(view)
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    view.grab_focus()
    save(view.get_buffer())
    Gtk.main()


def consent(answer):
    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi

    def find(node, test, depth=0):
        if node is None or depth > 30:
            return None
        try:
            if test(node):
                return node
            for i in range(node.get_child_count()):
                found = find(node.get_child_at_index(i), test, depth + 1)
                if found:
                    return found
        except Exception:  # the dialog's tree changes while it is walked
            return None
        return None

    def role(node, name):
        return node.get_role_name() == name

    deadline = time.monotonic() + 60
    while True:
        desktop = Atspi.get_desktop(0)
        dialog = None
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            if app is not None and app.get_name() == "xdg-desktop-portal-gnome":
                dialog = find(app, lambda n: role(n, "frame") and n.get_name() == "Remote desktop")
        box = dialog and find(dialog, lambda n: role(n, "check box"))
        share = dialog and find(dialog, lambda n: role(n, "push button") and "Share" in n.get_name())
        cancel = dialog and find(dialog, lambda n: role(n, "push button") and "Cancel" in n.get_name())
        if box and share and cancel:
            break
        if time.monotonic() > deadline:
            sys.exit("no Remote desktop dialog")
        time.sleep(0.05)
    if answer == "cancel":
        cancel.get_action_iface().do_action(0)
        return
    box.get_action_iface().do_action(0)
    while not share.get_state_set().contains(Atspi.StateType.SENSITIVE):
        if time.monotonic() > deadline:
            sys.exit("Share stayed insensitive")
        time.sleep(0.02)
    share.get_action_iface().do_action(0)


if __name__ == "__main__":
    {"locale1": locale1, "keyboard": keyboard, "receiver": receiver,
     "consent": consent}[sys.argv[1]](sys.argv[2] if len(sys.argv) > 2 else "")
