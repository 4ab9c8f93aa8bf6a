"""A copy of the program in a folder of the test's own, as an unpacked copy stands."""

import os
import shutil

# The launcher becomes these programs: the window when a window is wanted, the portal's capture
# for a capture on Wayland. They lie beside the launcher in the build tree, and so they do beside
# the copy.
WINDOW_PROGRAM = "glimmerbox-window"
COMPANIONS = (WINDOW_PROGRAM, "glimmerbox-portal-capture")


def copy_program(executable, path):
    """Copies the executable to path, and the programs it becomes beside it where it has them."""
    shutil.copy(executable, path)
    if os.path.basename(executable) in COMPANIONS:
        return
    for companion in COMPANIONS:
        found = os.path.join(os.path.dirname(os.path.abspath(executable)), companion)
        if os.path.exists(found):
            shutil.copy(found, os.path.join(os.path.dirname(path), companion))
