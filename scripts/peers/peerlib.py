"""What the readers' drivers share: throwaway homes, processes started in a
session of their own (so that ending one ends all it started, and nothing
else), waits with a deadline, and the one line each file gets.

A driver prints, for each file it was given and in that order, one line:
FILE<TAB>taken<TAB>COUNT<TAB>RRGGBB,...  or  FILE<TAB>refused|crashed<TAB>-<TAB>REASON
"""

import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

# Ended from outside (the harness interrupted, a timeout), a driver still
# ends the programs it started: SIGTERM becomes an exit, which runs the
# drivers' finally blocks.
signal.signal(signal.SIGTERM, lambda *_: sys.exit(128 + signal.SIGTERM))

# How long one file may take in any reader before it is given up on.
FILE_DEADLINE = float(os.environ.get("PEER_FILE_TIMEOUT", "120"))


def line(path, status, count="-", rest=""):
    rest = " ".join(str(rest).split()) if status != "taken" else rest
    sys.stdout.write("%s\t%s\t%s\t%s\n" % (path, status, count, rest))
    sys.stdout.flush()


def taken(path, colours):
    line(path, "taken", len(colours), ",".join("%02X%02X%02X" % tuple(c) for c in colours))


def note(text):
    sys.stderr.write("%s: %s\n" % (os.path.basename(sys.argv[0]), text))
    sys.stderr.flush()


def signal_name(returncode):
    """'SIGSEGV' for a process killed by signal 11, None for a plain exit."""
    if returncode is None or returncode >= 0:
        return None
    try:
        return signal.Signals(-returncode).name
    except ValueError:
        return "signal %d" % -returncode


def exit_reason(returncode):
    sig = signal_name(returncode)
    return "killed by %s" % sig if sig else "exited with status %d" % returncode


class Home:
    """A fresh HOME (and XDG folders inside it) for one program run, removed
    afterwards, so that no setting, cache or recovery file of the user's is
    read or left behind."""

    def __init__(self, tag):
        self.path = tempfile.mkdtemp(prefix="tintwell-peer-%s." % tag)
        # Debian's programs, with Debian's search path: a Python of the
        # contributor's own (pyenv, a virtualenv) first on PATH or named in
        # PYTHON* variables makes the Python that Krita and GIMP embed load
        # the wrong library.
        self.env = {k: v for k, v in os.environ.items()
                    if not k.startswith(("PYENV", "_PYENV", "PYTHON", "VIRTUAL_ENV", "CONDA"))}
        self.env["PATH"] = "/usr/bin:/bin"
        # Without a session bus, libdbus would start one of its own
        # (dbus-launch --autolaunch) that outlives the program; none at all,
        # unless a driver gives its program one it ends itself.
        self.env["DBUS_SESSION_BUS_ADDRESS"] = "disabled:"
        for var, sub in (("XDG_CONFIG_HOME", ".config"), ("XDG_DATA_HOME", ".local/share"),
                         ("XDG_CACHE_HOME", ".cache"), ("XDG_RUNTIME_DIR", "run")):
            os.makedirs(os.path.join(self.path, sub), mode=0o700, exist_ok=True)
            self.env[var] = os.path.join(self.path, sub)
        self.env["HOME"] = self.path

    def sub(self, *parts):
        p = os.path.join(self.path, *parts)
        os.makedirs(p, exist_ok=True)
        return p

    def remove(self):
        shutil.rmtree(self.path, ignore_errors=True)


class Proc:
    """A program started in a session of its own; end() kills that session's
    process group (the program and whatever it started there), never any
    other process."""

    def __init__(self, argv, env, log, cwd=None):
        self.log_path = log
        self.log = open(log, "wb")
        self.p = subprocess.Popen(argv, env=env, cwd=cwd, stdin=subprocess.DEVNULL,
                                  stdout=self.log, stderr=subprocess.STDOUT, start_new_session=True)
        self.pgid = self.p.pid

    def alive(self):
        return self.p.poll() is None

    def returncode(self):
        return self.p.poll()

    def log_text(self):
        self.log.flush()
        with open(self.log_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def end(self, grace=2.0):
        for sig, wait in ((signal.SIGTERM, grace), (signal.SIGKILL, 5.0)):
            try:
                os.killpg(self.pgid, sig)
            except ProcessLookupError:
                break
            deadline = time.monotonic() + wait
            while time.monotonic() < deadline:
                if self.p.poll() is not None and not group_alive(self.pgid):
                    break
                time.sleep(0.05)
            else:
                continue
            break
        self.p.poll()
        self.log.close()


def group_alive(pgid):
    try:
        os.killpg(pgid, 0)
        return True
    except ProcessLookupError:
        return False
    except PermissionError:
        return True


def poll(what, check, deadline, step=0.1):
    """check() until it returns something true or the deadline (a
    time.monotonic() value) passes; returns that value, or None."""
    while True:
        value = check()
        if value:
            return value
        if time.monotonic() >= deadline:
            return None
        time.sleep(step)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def read_ppm(data):
    """(width, height, pixel(x, y) -> (r, g, b)) of a binary PPM with
    8-bit samples."""
    fields, i = [], 0
    while len(fields) < 4:
        while data[i:i + 1].isspace():
            i += 1
        if data[i:i + 1] == b"#":
            while data[i:i + 1] not in (b"\n", b""):
                i += 1
            continue
        j = i
        while not data[j:j + 1].isspace():
            j += 1
        fields.append(data[i:j])
        i = j
    if fields[0] != b"P6" or int(fields[3]) != 255:
        raise ValueError("not an 8-bit binary PPM")
    w, h = int(fields[1]), int(fields[2])
    px = data[i + 1:]

    def at(x, y):
        k = (y * w + x) * 3
        return (px[k], px[k + 1], px[k + 2])
    return w, h, at
