"""The program's windows as assistive technology sees them (AT-SPI): the main dialog's fields,
buttons and status texts, and the message boxes it opens.

Controls are found by role and accessible name, as a screen reader finds them: the edit fields by
their labels' texts, the buttons by theirs. The two status texts have no label of their own; each
is the text right after its caption ("Recieved :", "DLL converter :"). Every read asks the program
afresh, since the driver runs no event loop that would keep a cache current.
"""

import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

from .wait import wait_until  # noqa: E402

# Milliseconds a call into the program may take; a sanitizer build under load is slow.
CALL_TIMEOUT_MS = 10000

_connected = False


def connect():
    """Joins the accessibility bus of the session in this process's environment."""
    global _connected
    if not _connected:
        Atspi.init()
        Atspi.set_timeout(CALL_TIMEOUT_MS, CALL_TIMEOUT_MS)
        _connected = True


def _children(accessible):
    """The children of accessible; one that goes while they are listed is left out."""
    accessible.clear_cache()
    children = (accessible.get_child_at_index(i) for i in range(accessible.get_child_count()))
    return [child for child in children if child is not None]


def _windows(application):
    """The application's windows as (role, accessible); one that closes meanwhile is left out."""
    windows = []
    for window in _children(application):
        try:
            windows.append((window.get_role_name(), window))
        except GLib.Error:
            continue
    return windows


def _name(accessible):
    accessible.clear_cache()
    return accessible.get_name()


def _do_action(accessible, action):
    # get_action_name is this library version's only way to an action's name.
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        names = [Atspi.Action.get_action_name(accessible, i)
                 for i in range(Atspi.Action.get_n_actions(accessible))]
    if action not in names:
        raise LookupError(f"{accessible.get_role_name()} {_name(accessible)!r} cannot {action}")
    Atspi.Action.do_action(accessible, names.index(action))


def _find(accessible, role, name):
    """The first descendant with this role and name, depth first."""
    for child in _children(accessible):
        if child.get_role_name() == role and _name(child) == name:
            return child
        found = _find(child, role, name)
        if found is not None:
            return found
    return None


class MessageBox:
    def __init__(self, accessible):
        self._accessible = accessible

    @property
    def caption(self):
        return _name(self._accessible)

    @property
    def text(self):
        labels = [_name(child) for child in _children(self._accessible)
                  if child.get_role_name() == "label"]
        return "\n".join(label for label in labels if label)

    def press_ok(self):
        _do_action(_find(self._accessible, "push button", "OK"), "Press")


class ProgramWindow:
    """The main dialog of the program with process id pid."""

    def __init__(self, application, dialog):
        self._application = application
        self._dialog = dialog

    @classmethod
    def find(cls, pid, title, timeout, still_running):
        """Waits until the process shows its dialog titled title; still_running() is asked on every
        look, so that a program that died is reported at once."""
        connect()

        def look():
            if not still_running():
                raise RuntimeError(f"the program (process {pid}) ended before its window showed")
            for application in _children(Atspi.get_desktop(0)):
                if application.get_process_id() != pid:
                    continue
                for role, window in _windows(application):
                    if role == "dialog" and _name(window) == title:
                        return cls(application, window)
            return None

        return wait_until(look, timeout, f"the window {title!r} of process {pid}")

    def _control(self, role, name):
        for child in _children(self._dialog):
            if child.get_role_name() == role and _name(child) == name:
                return child
        raise LookupError(f"no {role} {name!r} in the dialog")

    def _text_after(self, caption):
        children = _children(self._dialog)
        for index, child in enumerate(children[:-1]):
            if child.get_role_name() == "label" and _name(child) == caption:
                return _name(children[index + 1])
        raise LookupError(f"no label {caption!r} in the dialog")

    def press(self, button):
        _do_action(self._control("push button", button), "Press")

    def set_field(self, label, text):
        Atspi.EditableText.set_text_contents(self._control("text", label), text)

    def field(self, label):
        return Atspi.Text.get_text(self._control("text", label), 0, -1)

    def extents(self, role=None, name=None):
        """(x, y, width, height) on the screen of the dialog, or of its control role/name."""
        accessible = self._dialog if role is None else self._control(role, name)
        rect = Atspi.Component.get_extents(accessible, Atspi.CoordType.SCREEN)
        return rect.x, rect.y, rect.width, rect.height

    def checked(self, check_box):
        control = self._control("check box", check_box)
        control.clear_cache()
        return control.get_state_set().contains(Atspi.StateType.CHECKED)

    def status(self):
        return self._text_after("Recieved :")

    def converter(self):
        return self._text_after("DLL converter :")

    def wait_status(self, expected, timeout):
        wait_until(lambda: self.status() == expected, timeout,
                   f"the status {expected!r} (last seen {self.status()!r})")

    def message_box(self):
        """The message box the program shows, or None."""
        for role, window in _windows(self._application):
            if role == "alert":
                return MessageBox(window)
        return None

    def wait_message_box(self, timeout):
        return wait_until(self.message_box, timeout, "a message box")
