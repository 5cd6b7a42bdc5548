"""Writing a generated header, or checking that the committed one is current.

Shared by the table generators in this folder: each renders its text and hands
it here with its output path and command-line arguments.
"""

import sys


def write_or_check(out, text, argv):
    """With --check among argv, return 0 when `out` holds exactly `text` and 1
    (with a note on stderr) when it is stale or missing; otherwise write `text`
    to `out` and return 0."""
    if "--check" in argv[1:]:
        try:
            with open(out, encoding="utf-8") as f:
                if f.read() == text:
                    return 0
        except FileNotFoundError:
            pass
        print(f"{out} is stale; run {argv[0]}", file=sys.stderr)
        return 1
    with open(out, "w", encoding="utf-8") as f:
        f.write(text)
    return 0
