import sys
import os
import _console
import vyr
import vyrmath


class CatchIO:
    def __init__(self, method):
        self.method = method

    def write(self, txt):
        self.method(txt, VYR_IDENT)

    def flush(self):
        self.method("\n", VYR_IDENT)


sys.stdout = CatchIO(_console.out)
sys.stdout.buffer = sys.stdout
sys.stderr = CatchIO(_console.err)
sys.stderr.buffer = sys.stderr

_help = help


def help(arg=None):
    """Get help on an object, class, or module. With no arguments it will show a general help message."""
    if not arg:
        print(VYR_HELP_MSG)
        return
    _help(arg)


def hints():
    """Get various hints about scripting and the console."""
    print(VYR_HINTS_MSG)


del os._exit
