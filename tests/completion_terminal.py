#!/usr/bin/env python3
"""Types into an interactive bash on a pseudo-terminal, as a user at a keyboard would.

Usage: completion_terminal.py RCFILE WAIT KEYS [WAIT KEYS...]
Starts `bash --rcfile RCFILE -i` on a new terminal; for each pair, waits until the
terminal shows WAIT (searched in what came after the previous keys), then types KEYS
(bytes as given: a tab is the Tab key, a carriage return the Enter key). Then waits for
the shell to end: the last KEYS should end it. Status 0 when every WAIT showed and the
shell ended in time; otherwise 1, with what the terminal showed on standard error
(2: wrong usage).
"""
import fcntl
import os
import pty
import select
import signal
import struct
import sys
import termios
import time

DELAI = 60.0  # seconds at most for each WAIT, and for the shell to end: a loaded machine is slow


def lire(maitre, ecran, fin):
    """Appends what the terminal shows to ecran until fin; False at the end of output."""
    reste = fin - time.monotonic()
    if reste <= 0:
        return True
    prets, _, _ = select.select([maitre], [], [], reste)
    if not prets:
        return True
    try:
        morceau = os.read(maitre, 4096)
    except OSError:  # EIO: the shell ended and closed the terminal
        return False
    if not morceau:
        return False
    ecran.extend(morceau)
    return True


def attendre(maitre, ecran, debut, texte):
    """Reads until texte shows after position debut; its end position, or None."""
    fin = time.monotonic() + DELAI
    while True:
        position = ecran.find(texte, debut)
        if position >= 0:
            return position + len(texte)
        if time.monotonic() >= fin or not lire(maitre, ecran, fin):
            return None


def terminer(pid, maitre, ecran):
    """Waits for the shell to end; its status, or None when it had to be killed."""
    fin = time.monotonic() + DELAI
    while time.monotonic() < fin:
        termine, statut = os.waitpid(pid, os.WNOHANG)
        if termine:
            return statut
        if not lire(maitre, ecran, min(fin, time.monotonic() + 0.1)):
            time.sleep(0.01)
    os.killpg(pid, signal.SIGKILL)
    os.waitpid(pid, 0)
    return None


def main():
    if len(sys.argv) < 4 or len(sys.argv) % 2:
        sys.stderr.write(__doc__)
        return 2
    rcfile = sys.argv[1]
    paires = [(os.fsencode(sys.argv[i]), os.fsencode(sys.argv[i + 1]))
              for i in range(2, len(sys.argv), 2)]
    pid, maitre = pty.fork()
    if pid == 0:
        try:
            os.execvp("bash", ["bash", "--noprofile", "--rcfile", rcfile, "-i"])
        finally:
            os._exit(127)
    # Wide enough that no command line of the tests wraps.
    fcntl.ioctl(maitre, termios.TIOCSWINSZ, struct.pack("HHHH", 50, 500, 0, 0))
    ecran = bytearray()
    position = 0
    for attendu, touches in paires:
        position = attendre(maitre, ecran, position, attendu)
        if position is None:
            os.killpg(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
            sys.stderr.write(f"never showed: {attendu!r}\nthe terminal showed: {bytes(ecran)!r}\n")
            return 1
        os.write(maitre, touches)
    if terminer(pid, maitre, ecran) is None:
        sys.stderr.write(f"the shell did not end\nthe terminal showed: {bytes(ecran)!r}\n")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
