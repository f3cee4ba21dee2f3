#!/usr/bin/python3
"""Drives a desktop program through the accessibility bus (AT-SPI) and X11.

Runs inside a desktop session made by e2e.sh (DISPLAY and DBUS_SESSION_BUS_ADDRESS
of that session in the environment). Needs /usr/bin/python3 with
gi.repository.Atspi and python-xlib (Debian: python3-pyatspi gir1.2-atspi-2.0
python3-xlib).

As a module:

    import kwdrive as kw
    app = kw.app_of(pid)                                  # waits until it registered
    frame = kw.find(app, role="frame", name="Kitewave - Fast Nearby File Share")
    kw.click(kw.find(app, role="push button", name="Send"))
    kw.wait_for(lambda: kw.text(label) == "Done", 5, "the label says Done")

As a command (one action per call, exit status 0 when it succeeded, 1 when
what it waited for did not come in time, 2 for a usage error):

    kwdrive.py bus-ready | tray-ready | tree --pid P
    kwdrive.py find|press|click|text --pid P --role R --name N [--timeout S]
    kwdrive.py type --pid P --role R --name N --text T   (puts T into a text field)
    (find, gone, press, click, text and type take --inside NAME [--inside-role R]:
    look only below the first object with that name, e.g. a dialog, or with
    --inside-role alone below the first object of that role; --name may be
    given several times: an object with any of those names; --matching RE
    instead of --name: an object whose whole name matches the regular
    expression RE)
    kwdrive.py key --pid P --title T --key K [--key K ...]
                                          (presses keys in that window: Right, Escape ...)
    kwdrive.py window --pid P --title T --state shown|hidden|gone|not-shown
    kwdrive.py close-window --pid P --title T
    kwdrive.py tray-icon --pid P          (waits for it; prints its geometry)
    kwdrive.py tray-click --pid P [--button 1|3]
    kwdrive.py tray-menu --pid P --item LABEL
    kwdrive.py tray-menu-checked --pid P --item LABEL   (prints checked or unchecked)
    kwdrive.py pointer --to X,Y [--steps N] [--down | --up]
                                          (moves the pointer from where it is to the screen
                                          point X,Y in N steps, then presses or releases
                                          button 1 there; the button stays down between
                                          calls, so a drag is a --down, moves and an --up)

Every wait polls with a bounded time; nothing sleeps blindly.
"""

import argparse
import re
import sys
import time
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402
from Xlib import XK, X, Xatom, display, error, protocol  # noqa: E402
from Xlib.ext import xtest  # noqa: E402
from Xlib.support import unix_connect  # noqa: E402

# The per-interface getters (get_action_iface, get_text_iface and the
# Action's get_action_name) are marked deprecated, but the library of Debian 12
# offers no other way to name an action; their warnings only bury the output.
warnings.filterwarnings("ignore", message=r"Atspi\..* is deprecated", category=DeprecationWarning)

DEFAULT_TIMEOUT = 10.0
POLL_S = 0.02
MAX_NODES = 20000  # bound on one walk of an accessible tree


class Timeout(Exception):
    pass


def wait_for(predicate, timeout, what):
    """Polls predicate() until it returns something truthy; returns that value.
    Raises Timeout naming `what` after `timeout` seconds. Errors of the
    accessibility bus while an object comes and goes count as "not yet"."""
    end = time.monotonic() + timeout
    while True:
        try:
            value = predicate()
        except GLib.Error:
            value = None
        if value:
            return value
        if time.monotonic() >= end:
            raise Timeout(f"timed out after {timeout:g} s waiting for {what}")
        time.sleep(POLL_S)


# ------------------------------------------------------------ accessibility bus


def _fresh(app):
    # Without a main loop the library never hears about changes, so its cache
    # would answer with old states and names: ask the program every time. (The
    # mask is set per application and covers all of its objects.)
    app.set_cache_mask(Atspi.Cache.NONE)
    return app


def desktop():
    desk = Atspi.get_desktop(0)
    desk.clear_cache()
    return desk


def bus_ready(timeout=DEFAULT_TIMEOUT):
    """Starts the accessibility bus and its registry (both are activated on
    first use) and waits until the registry answers."""
    return wait_for(lambda: desktop().get_child_count() is not None, timeout, "the accessibility registry")


def applications():
    desk = desktop()
    apps = []
    for i in range(desk.get_child_count()):
        child = desk.get_child_at_index(i)
        if child is not None:
            apps.append(_fresh(child))
    return apps


def app_of(pid, timeout=DEFAULT_TIMEOUT):
    """The application object of process `pid`, once it has registered."""

    def look():
        for a in applications():
            try:
                if a.get_process_id() == pid:
                    return a
            except GLib.Error:
                continue
        return None

    return wait_for(look, timeout, f"process {pid} on the accessibility bus")


def is_showing(node):
    return node.get_state_set().contains(Atspi.StateType.SHOWING)


def walk(root, showing_only=False):
    """Yields root's descendants breadth first. With showing_only, a subtree
    whose root is not SHOWING is not entered (a page under a pushed page keeps
    reporting its children as SHOWING, so prune from the top)."""
    queue = [root]
    seen = 0
    while queue and seen < MAX_NODES:
        node = queue.pop(0)
        try:
            count = node.get_child_count()
        except GLib.Error:
            continue
        for i in range(count):
            try:
                child = node.get_child_at_index(i)
            except GLib.Error:
                continue
            if child is None:
                continue
            seen += 1
            if showing_only and not is_showing(child):
                continue
            yield child
            queue.append(child)


def matches(node, role=None, name=None, contains=None, pattern=None):
    if role is not None and node.get_role_name() != role:
        return False
    if name is not None and node.get_name() not in (name if isinstance(name, tuple) else (name,)):
        return False
    if contains is not None and contains not in (node.get_name() or ""):
        return False
    if pattern is not None and re.fullmatch(pattern, node.get_name() or "") is None:
        return False
    return True


def find_now(root, role=None, name=None, contains=None, showing=True, pattern=None):
    for node in walk(root, showing_only=showing):
        if matches(node, role, name, contains, pattern):
            return node
    return None


def _described(role, name, contains, pattern):
    return " ".join(p for p in (role and f"role={role!r}", name and f"name={name!r}",
                                contains and f"name containing {contains!r}",
                                pattern and f"name matching {pattern!r}") if p)


def find(root, role=None, name=None, contains=None, showing=True, timeout=DEFAULT_TIMEOUT, pattern=None):
    """Waits for a descendant with this role and name (exact, containing
    `contains`, or all of it matching the regular expression `pattern`); with
    showing, only among what is on screen."""
    what = _described(role, name, contains, pattern)
    return wait_for(lambda: find_now(root, role, name, contains, showing, pattern), timeout, what)


def gone(root, role=None, name=None, contains=None, showing=True, timeout=DEFAULT_TIMEOUT, pattern=None):
    what = f"{_described(role, name, contains, pattern)} to disappear"
    return wait_for(lambda: find_now(root, role, name, contains, showing, pattern) is None, timeout, what)


FIELD_ROLES = ("text", "password text", "entry")


def text(node):
    """What a label or text field shows. A text field answers with its Text
    interface (its name is its hint); Qt Quick labels answer that interface
    with nothing, and their name is their text."""
    iface = node.get_text_iface()
    shown = iface.get_text(0, iface.get_character_count()) if iface is not None else ""
    if shown or node.get_role_name() in FIELD_ROLES or node.get_state_set().contains(Atspi.StateType.EDITABLE):
        return shown
    return node.get_name()


def extents(node):
    r = node.get_extents(Atspi.CoordType.SCREEN)
    return r.x, r.y, r.width, r.height


def press(node, action_names=("press", "click", "toggle", "activate")):
    """Runs the node's press action. (Qt Quick buttons need
    Accessible.onPressAction for it to click.)"""
    iface = node.get_action_iface()
    if iface is None:
        raise RuntimeError(f"{node.get_role_name()} {node.get_name()!r} has no actions")
    for i in range(iface.get_n_actions()):
        if iface.get_action_name(i).lower() in action_names:
            return iface.do_action(i)
    raise RuntimeError(f"{node.get_role_name()} {node.get_name()!r} has no press action")


def click(node, button=1):
    """Clicks the middle of the node's on-screen extents, as a user would."""
    x, y, w, h = extents(node)
    if w <= 0 or h <= 0:
        raise RuntimeError(f"{node.get_role_name()} {node.get_name()!r} has no extents")
    x_click(x + w // 2, y + h // 2, button)


def set_text(node, value, timeout=DEFAULT_TIMEOUT):
    """Types `value` into a text field as a user would: a click gives the
    field the focus, Ctrl+A selects what it holds, and the characters are
    typed over it with X key events. Waits until the field reads `value`.
    (Qt 6.4 offers no EditableText interface for Qt Quick fields.)"""
    click(node)
    wait_for(lambda: node.get_state_set().contains(Atspi.StateType.FOCUSED), timeout,
             f"{node.get_role_name()} {node.get_name()!r} to take the focus")
    x_select_all_and_type(value)
    return wait_for(lambda: text(node) == value, timeout, f"the field to read {value!r}")


def dump(node, depth=0, out=sys.stdout):
    """Writes the tree below node, one line per object: role, name, [S] when
    showing, screen extents."""
    try:
        st = "S" if is_showing(node) else "-"
        x, y, w, h = extents(node) if depth else (0, 0, 0, 0)
        out.write(f"{'  ' * depth}{node.get_role_name()} {node.get_name()!r} [{st}] {w}x{h}+{x}+{y}\n")
        for i in range(node.get_child_count()):
            child = node.get_child_at_index(i)
            if child is not None:
                dump(child, depth + 1, out)
    except GLib.Error as e:
        out.write(f"{'  ' * depth}<gone: {e}>\n")


# ----------------------------------------------------------------------- X11

_display = None
_unix_socket = unix_connect._get_unix_socket


def _abstract_first(address):
    # A session's X server listens only on an abstract socket, private to its
    # network namespace. Like libxcb, try that first: python-xlib alone would
    # take a file socket of the same display number, which may belong to a
    # server of another namespace.
    if not address.startswith("\0"):
        try:
            return _unix_socket("\0" + address)
        except OSError:
            pass
    return _unix_socket(address)


unix_connect._get_unix_socket = _abstract_first


def xdisplay():
    global _display
    if _display is None:
        _display = display.Display()
    return _display


def _atom(name):
    return xdisplay().intern_atom(name)


def _prop(win, name, kind=X.AnyPropertyType):
    try:
        p = win.get_full_property(_atom(name), kind)
    except error.XError:
        return None
    return p.value if p is not None else None


def x_title(win):
    v = _prop(win, "_NET_WM_NAME", _atom("UTF8_STRING"))
    if v is None:
        v = _prop(win, "WM_NAME", Xatom.STRING)
    if v is None:
        return None
    return v.decode("utf-8", "replace") if isinstance(v, bytes) else str(v)


def x_pid(win):
    v = _prop(win, "_NET_WM_PID", Xatom.CARDINAL)
    return int(v[0]) if v is not None and len(v) else None


def x_windows(root=None):
    """Every window below root (default: the screen's root), depth first,
    as (window, parent) pairs."""
    root = root or xdisplay().screen().root
    stack = [root]
    out = []
    while stack and len(out) < MAX_NODES:
        w = stack.pop()
        try:
            children = w.query_tree().children
        except error.XError:
            continue
        for c in children:
            out.append((c, w))
            stack.append(c)
    return out


def x_windows_of(pid):
    """(window, title) of every titled window of process `pid`."""
    out = []
    for w, _parent in x_windows():
        try:
            if x_pid(w) == pid:
                t = x_title(w)
                if t is not None:
                    out.append((w, t))
        except error.XError:
            continue
    return out


def x_window_of(pid, title):
    """The window of process `pid` titled exactly `title`, or None."""
    for w, t in x_windows_of(pid):
        if t == title:
            return w
    return None


def x_viewable(win):
    try:
        return win.get_attributes().map_state == X.IsViewable
    except error.XError:
        return False


def x_close(win):
    """Asks the window to close, as a window manager does when the user clicks
    its close button: a WM_PROTOCOLS client message carrying WM_DELETE_WINDOW.
    (Destroying or unmapping the window would not be a request.)"""
    d = xdisplay()
    protocols = _prop(win, "WM_PROTOCOLS", Xatom.ATOM) or []
    delete = _atom("WM_DELETE_WINDOW")
    if delete not in protocols:
        raise RuntimeError("the window does not take WM_DELETE_WINDOW")
    ev = protocol.event.ClientMessage(window=win, client_type=_atom("WM_PROTOCOLS"),
                                      data=(32, [delete, X.CurrentTime, 0, 0, 0]))
    win.send_event(ev, event_mask=X.NoEventMask)
    d.sync()


def x_click(x, y, button=1):
    d = xdisplay()
    xtest.fake_input(d, X.MotionNotify, x=int(x), y=int(y))
    d.sync()
    xtest.fake_input(d, X.ButtonPress, button)
    d.sync()
    xtest.fake_input(d, X.ButtonRelease, button)
    d.sync()


# Between two steps of a pointer move: long enough for the program to handle
# each position (X11 programs merge queued motion events), short enough that a
# drag across the screen takes well under a second.
POINTER_STEP_S = 0.02


def x_pointer():
    p = xdisplay().screen().root.query_pointer()
    return p.root_x, p.root_y


def x_move(x, y, steps=1):
    """Moves the pointer from where it is to (x, y) in `steps` even steps, as
    a hand moving a mouse does (a drag starts only after the pointer moved a
    few pixels with the button down, and a drop target sees the drag pass)."""
    d = xdisplay()
    x0, y0 = x_pointer()
    steps = max(1, int(steps))
    for i in range(1, steps + 1):
        xtest.fake_input(d, X.MotionNotify, x=round(x0 + (x - x0) * i / steps), y=round(y0 + (y - y0) * i / steps))
        d.sync()
        if i < steps:
            time.sleep(POINTER_STEP_S)


def x_button(down, button=1):
    d = xdisplay()
    xtest.fake_input(d, X.ButtonPress if down else X.ButtonRelease, button)
    d.sync()


def tray_ready(timeout=DEFAULT_TIMEOUT):
    """Waits until a system tray host owns the tray selection of screen 0."""
    sel = _atom("_NET_SYSTEM_TRAY_S0")
    return wait_for(lambda: xdisplay().get_selection_owner(sel) != X.NONE, timeout, "a tray host")


def tray_icon_of(pid):
    """Root coordinates (x, y, w, h) of the tray icon of process `pid`: its
    window that the tray host has embedded (a window of the process whose
    parent is not the root window), or None."""
    d = xdisplay()
    root = d.screen().root
    for w, parent in x_windows():
        try:
            if parent.id == root.id or x_pid(w) != pid or not x_viewable(w):
                continue
            g = w.get_geometry()
            pos = w.translate_coords(root, 0, 0)
            return -pos.x, -pos.y, g.width, g.height
        except error.XError:
            continue
    return None


# Longer than the toolkit's double-click interval (400 ms).
DOUBLE_CLICK_S = 0.5


def tray_click(pid, button=1, timeout=DEFAULT_TIMEOUT):
    x, y, w, h = wait_for(lambda: tray_icon_of(pid), timeout, f"the tray icon of process {pid}")
    # A click on the icon soon after the one before is the second half of a
    # double click, which neither toggles the window nor opens the menu. Each
    # command is a process of its own, so every tray click waits this out.
    time.sleep(DOUBLE_CLICK_S)
    x_click(x + w // 2, y + h // 2, button)


MENU_ITEM_ROLES = ("menu item", "check menu item", "radio menu item")


def x_key(keysym_name):
    d = xdisplay()
    code = d.keysym_to_keycode(XK.string_to_keysym(keysym_name))
    if not code:
        raise RuntimeError(f"the keyboard map has no key {keysym_name!r}")
    xtest.fake_input(d, X.KeyPress, code)
    d.sync()
    xtest.fake_input(d, X.KeyRelease, code)
    d.sync()


def x_focus(win):
    """Gives `win` the keyboard focus, as a window manager does when the user
    clicks into a window (Xvfb has none)."""
    win.set_input_focus(X.RevertToParent, X.CurrentTime)
    xdisplay().sync()


def press_keys(pid, title, names, timeout=DEFAULT_TIMEOUT):
    """Presses the keys `names` (X keysym names: Right, Escape, a ...) one
    after the other in the window of process `pid` titled `title`. The window
    gets the keyboard focus first, and the keys go once the program reports
    the window active (keys sent before would be lost)."""
    win = wait_for(lambda: x_window_of(pid, title), timeout, f"window {title!r}")
    frame = find(app_of(pid, timeout), "frame", title, timeout=timeout)

    def active():
        return frame.get_state_set().contains(Atspi.StateType.ACTIVE)

    if not active():
        x_focus(win)
        wait_for(active, timeout, f"window {title!r} to be active")
    for name in names:
        x_key(name)


def _keysym_of(char):
    if char == "\n":
        return XK.string_to_keysym("Return")
    # Latin-1 characters are their own keysyms.
    if 0x20 <= ord(char) <= 0xFF:
        return ord(char)
    raise RuntimeError(f"cannot type {char!r} with the keyboard map")


def x_type(value):
    """Types `value` with X key events into the focused window, pressing
    Shift where the keyboard map has the character on its second level."""
    d = xdisplay()
    shift = d.keysym_to_keycode(XK.string_to_keysym("Shift_L"))
    for char in value:
        sym = _keysym_of(char)
        code = d.keysym_to_keycode(sym)
        if not code:
            raise RuntimeError(f"the keyboard map has no key for {char!r}")
        shifted = d.keycode_to_keysym(code, 0) != sym and d.keycode_to_keysym(code, 1) == sym
        if shifted:
            xtest.fake_input(d, X.KeyPress, shift)
        xtest.fake_input(d, X.KeyPress, code)
        xtest.fake_input(d, X.KeyRelease, code)
        if shifted:
            xtest.fake_input(d, X.KeyRelease, shift)
        d.sync()


def x_select_all_and_type(value):
    """Ctrl+A, then types `value` over the selection."""
    d = xdisplay()
    ctrl = d.keysym_to_keycode(XK.string_to_keysym("Control_L"))
    a = d.keysym_to_keycode(XK.string_to_keysym("a"))
    xtest.fake_input(d, X.KeyPress, ctrl)
    xtest.fake_input(d, X.KeyPress, a)
    xtest.fake_input(d, X.KeyRelease, a)
    xtest.fake_input(d, X.KeyRelease, ctrl)
    d.sync()
    x_type(value)


def _pump():
    ctx = GLib.MainContext.default()
    while ctx.pending():
        ctx.iteration(False)


def _item_named(menu, label):
    for i in range(menu.get_child_count()):
        child = menu.get_child_at_index(i)
        if child is not None and child.get_role_name() in MENU_ITEM_ROLES and child.get_name() == label:
            return child
    return None


def open_menu_item(open_menu, label, timeout=DEFAULT_TIMEOUT):
    """Runs open_menu() (which pops a menu up) and returns the item `label` of
    the menu that appeared. Qt leaves pop-up menus out of its application's
    tree, so the menu is found through the focus event of its first item,
    which the Down key selects."""
    focused = []

    def on_focus(event):
        if event.detail1:
            focused.append(event.source)

    listener = Atspi.EventListener.new(on_focus)
    listener.register("object:state-changed:focused")
    try:
        open_menu()
        nudged = [time.monotonic() - 1]

        def look():
            _pump()
            for source in reversed(focused):
                if source.get_role_name() in MENU_ITEM_ROLES:
                    item = _item_named(source.get_parent(), label)
                    if item is not None:
                        return item
            # Until a focus event arrives (the program may not have heard of
            # this listener yet), move the selection again.
            if time.monotonic() - nudged[0] >= 0.5:
                nudged[0] = time.monotonic()
                x_key("Down")
            return None

        return wait_for(look, timeout, f"menu item {label!r}")
    finally:
        listener.deregister("object:state-changed:focused")


def tray_menu(pid, label, timeout=DEFAULT_TIMEOUT):
    """Opens the tray icon's menu with a right click and clicks the item `label`."""
    app_of(pid, timeout)
    click(open_menu_item(lambda: tray_click(pid, 3, timeout), label, timeout))


def _closed(item):
    try:
        return not is_showing(item)
    except GLib.Error:
        return True  # the menu and its items are gone


def tray_menu_checked(pid, label, timeout=DEFAULT_TIMEOUT):
    """Opens the tray icon's menu, reads whether the item `label` is checked,
    and closes the menu again with Escape."""
    app_of(pid, timeout)
    item = open_menu_item(lambda: tray_click(pid, 3, timeout), label, timeout)
    checked = item.get_state_set().contains(Atspi.StateType.CHECKED)
    x_key("Escape")
    wait_for(lambda: _closed(item), timeout, "the menu to close")
    return checked


# ---------------------------------------------------------------- command line


def _window_state(pid, title):
    win = x_window_of(pid, title)
    if win is None:
        return "gone"
    return "shown" if x_viewable(win) else "hidden"


def _scope(a):
    """Where find and its kin look: the application, or the object named by
    --inside within it."""
    app = app_of(a.pid, a.timeout)
    if a.inside is None and a.inside_role is None:
        return app
    return find(app, a.inside_role, a.inside, None, not a.all, a.timeout)


def main(argv):
    p = argparse.ArgumentParser(prog="kwdrive.py", description=__doc__.split("\n\n")[0])
    p.add_argument("command", choices=["bus-ready", "tray-ready", "tree", "find", "gone", "press",
                                       "click", "text", "type", "key", "window", "close-window",
                                       "tray-icon", "tray-click", "tray-menu", "tray-menu-checked",
                                       "pointer"])
    p.add_argument("--pid", type=int)
    p.add_argument("--role")
    p.add_argument("--name", action="append", help="may be given several times: any of them")
    p.add_argument("--contains")
    p.add_argument("--matching", help="a regular expression the whole name matches")
    p.add_argument("--title")
    p.add_argument("--text", help="what type puts into the field")
    p.add_argument("--key", action="append", help="an X keysym name; may be given several times")
    p.add_argument("--state", choices=["shown", "hidden", "gone", "not-shown"])
    p.add_argument("--item")
    p.add_argument("--button", type=int, default=1)
    p.add_argument("--inside", help="look only below the object with this name")
    p.add_argument("--inside-role", help="the role of the --inside object")
    p.add_argument("--all", action="store_true", help="also look at what is not on screen")
    p.add_argument("--timeout", type=float, default=DEFAULT_TIMEOUT)
    p.add_argument("--to", help="pointer: the screen point X,Y to move to")
    p.add_argument("--steps", type=int, default=1, help="pointer: in how many steps")
    button = p.add_mutually_exclusive_group()
    button.add_argument("--down", action="store_true", help="pointer: press button 1 at the end")
    button.add_argument("--up", action="store_true", help="pointer: release button 1 at the end")
    a = p.parse_args(argv)
    if a.name is not None:
        a.name = a.name[0] if len(a.name) == 1 else tuple(a.name)

    needs_pid = a.command not in ("bus-ready", "tray-ready", "pointer")
    if needs_pid and a.pid is None:
        p.error(f"{a.command} needs --pid")
    if a.command in ("window", "close-window", "key") and a.title is None:
        p.error(f"{a.command} needs --title")
    if a.command == "window" and a.state is None:
        p.error("window needs --state")
    if a.command in ("tray-menu", "tray-menu-checked") and a.item is None:
        p.error(f"{a.command} needs --item")
    if a.command == "type" and a.text is None:
        p.error("type needs --text")
    if a.command == "key" and not a.key:
        p.error("key needs --key")
    if a.command == "pointer":
        m = re.fullmatch(r"(-?\d+),(-?\d+)", a.to or "")
        if m is None:
            p.error("pointer needs --to X,Y")
        a.to = (int(m.group(1)), int(m.group(2)))
    if a.matching is not None:
        try:
            re.compile(a.matching)
        except re.error as e:
            p.error(f"--matching: {e}")
    if a.command in ("find", "gone", "press", "click", "text", "type") and not (
            a.role or a.name or a.contains or a.matching):
        p.error(f"{a.command} needs --role, --name, --contains or --matching")

    try:
        if a.command == "bus-ready":
            bus_ready(a.timeout)
        elif a.command == "tray-ready":
            tray_ready(a.timeout)
        elif a.command == "tree":
            dump(app_of(a.pid, a.timeout), 0, sys.stdout)
        elif a.command in ("find", "press", "click", "text", "type"):
            node = find(_scope(a), a.role, a.name, a.contains, not a.all, a.timeout, a.matching)
            if a.command == "find":
                x, y, w, h = extents(node)
                print(f"{node.get_role_name()}\t{node.get_name()}\t{w}x{h}+{x}+{y}")
            elif a.command == "press":
                if not press(node):
                    raise RuntimeError("the press action reported failure")
            elif a.command == "click":
                click(node, a.button)
            elif a.command == "type":
                set_text(node, a.text, a.timeout)
            else:
                print(text(node))
        elif a.command == "gone":
            gone(_scope(a), a.role, a.name, a.contains, not a.all, a.timeout, a.matching)
        elif a.command == "key":
            press_keys(a.pid, a.title, a.key, a.timeout)
        elif a.command == "window":
            wanted = ("hidden", "gone") if a.state == "not-shown" else (a.state,)
            wait_for(lambda: _window_state(a.pid, a.title) in wanted, a.timeout,
                     f"window {a.title!r} of process {a.pid} to be {a.state}")
        elif a.command == "close-window":
            win = wait_for(lambda: x_window_of(a.pid, a.title), a.timeout,
                           f"window {a.title!r}")
            x_close(win)
        elif a.command == "tray-icon":
            x, y, w, h = wait_for(lambda: tray_icon_of(a.pid), a.timeout,
                                  f"the tray icon of process {a.pid}")
            print(f"{w}x{h}+{x}+{y}")
        elif a.command == "tray-click":
            tray_click(a.pid, a.button, a.timeout)
        elif a.command == "tray-menu":
            tray_menu(a.pid, a.item, a.timeout)
        elif a.command == "tray-menu-checked":
            print("checked" if tray_menu_checked(a.pid, a.item, a.timeout) else "unchecked")
        elif a.command == "pointer":
            x_move(a.to[0], a.to[1], a.steps)
            if a.down or a.up:
                x_button(a.down)
    except Timeout as e:
        print(f"kwdrive: {e}", file=sys.stderr)
        if a.command in ("window", "close-window", "key"):
            titles = [t for _w, t in x_windows_of(a.pid)]
            print(f"kwdrive: windows of process {a.pid}: {titles!r}", file=sys.stderr)
        return 1
    except (RuntimeError, error.XError, GLib.Error) as e:
        print(f"kwdrive: {a.command}: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
