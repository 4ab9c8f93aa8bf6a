"""A copy of the program in a folder of the test's own, as an unpacked copy stands."""

import os
import shutil

# The launcher becomes this program when a window is wanted; it lies beside the launcher in the
# build tree, and so it does beside the copy.
WINDOW_PROGRAM = "glimmerbox-window"


def copy_program(executable, path):
    """Copies the executable to path, and the window program beside it when it has one."""
    shutil.copy(executable, path)
    window = os.path.join(os.path.dirname(os.path.abspath(executable)), WINDOW_PROGRAM)
    if os.path.basename(executable) != WINDOW_PROGRAM and os.path.exists(window):
        shutil.copy(window, os.path.join(os.path.dirname(path), WINDOW_PROGRAM))
