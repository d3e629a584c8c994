"""Writes the screen sources screens/vistel2.men.txt and screens/percola.men.txt.

    python3 screens/gen/make_screens.py

The two .txt files are the result of this script; change the screens here
and run it again. It also prints the check value of help screen 1, which
designer/main/helpcheck.h must hold as kHelpCheck.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import percola_screens  # noqa: E402
import vistel2_screens  # noqa: E402
from screenlib import check_value, write_source  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
SCREENS = os.path.dirname(HERE)

HEAD = """# {what}
# Written by screens/gen/make_screens.py: change the screens there and run
#     python3 screens/gen/make_screens.py
# Format: screens/FORMAT.md. Each text row is one screen row of 80 cells; the
# attr rows give each cell's attribute through the legend below them.
"""


def main():
    v = vistel2_screens.screens()
    write_source(os.path.join(SCREENS, "vistel2.men.txt"),
                 HEAD.format(what="VISTEL2.MEN: the help screens of the screen designer (10 records)."),
                 v)
    p = percola_screens.screens()
    write_source(os.path.join(SCREENS, "percola.men.txt"),
                 HEAD.format(what="PERCOLA.MEN: help pages, notice frame, forms and menu of percola (5 records)."),
                 p)
    print(f"check value of help screen 1: {check_value(v[0])}")


if __name__ == "__main__":
    main()
