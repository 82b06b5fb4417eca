"""The whole online service on loopback for tests and manual play: the web
service, the lobby that checks its logins against the web service's
sessions, and match servers that the lobby starts for launched rooms.

In-process: start_online_servers() (one call; use it as a context manager).
As a helper process (scripts/online-servers starts it for a person):
    python3 onlineservers.py [--qti N] [--match-server PATH | --match HOST:PORT]
                             [--account NAME:PASSWORD ...]
which prints, one a line, "web-server port <n>", "config-url <url>" and
"lobby-server port <n>", then reads commands and answers each with a line:
    web <web server command>       lobby <lobby server command>
    matches     "matches <room>:<port> ..." of the match servers started
    quit
It stops at end of input, and every match server it started stops with it.
"""

import logging
import os
import re
import select
import subprocess
import sys
import threading
import time

import lobbyserver
import webserver

log = logging.getLogger("lobby")

MATCH_START_TIMEOUT_S = 10.0
MATCH_LIFETIME_S = 3600


class MatchServerProcesses:
    """A match launcher that runs one match server process per launched
    room, on a loopback port the process chooses and prints. Each process
    also ends by itself: when its match is over, when its lifetime runs
    out, and when its standard input (held here) closes."""

    def __init__(self, program, lifetime_s=MATCH_LIFETIME_S, extra_args=(), check_names=False):
        """check_names: the match server admits only devices named as the
        room's players. Off by default: a client's device name is the
        profile's login name only when one is saved (else the host name),
        and it proves nothing either way."""
        self.program = program
        self.check_names = check_names
        self.lifetime_s = lifetime_s
        self.extra_args = list(extra_args)
        self.lock = threading.Lock()
        self.started = []          # (room id, port, process)

    @staticmethod
    def game_of(room):
        """Game type and level of the room's game parameter text "type|level"
        (0 for what is not a number below 256)."""
        fields = room.game_param.split(b"|")
        values = [int(f) if f.isdigit() and int(f) < 256 else 0 for f in fields[:2]]
        return (values + [0, 0])[:2]

    def __call__(self, room):
        game_type, level = self.game_of(room)
        args = [self.program, "--port", "0", "--players", str(len(room.members)), "--level", str(level),
                "--game-type", str(game_type), "--lifetime", str(int(self.lifetime_s))]
        if self.check_names:
            for player in room.members:
                args += ["--player", player.name.decode("utf-8", "replace")]
        proc = subprocess.Popen(args + self.extra_args, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL)
        port = self._read_port(proc)
        if port is None:
            self._end(proc)
            raise RuntimeError("the match server printed no port")
        # Its log follows on standard output: read on, so that it never blocks.
        proc.drain = threading.Thread(target=self._drain, args=(proc,), name="match-server-log", daemon=True)
        proc.drain.start()
        with self.lock:
            self.started.append((room.id, port, proc))
        return ("127.0.0.1", 1, port)

    @staticmethod
    def _read_port(proc):
        deadline = time.monotonic() + MATCH_START_TIMEOUT_S
        line = b""
        while time.monotonic() < deadline and not line.endswith(b"\n"):
            ready, _, _ = select.select([proc.stdout], [], [], deadline - time.monotonic())
            if not ready:
                break
            piece = os.read(proc.stdout.fileno(), 1)
            if not piece:
                break
            line += piece
        match = re.match(rb"match-server port (\d+)\n$", line)
        return int(match.group(1)) if match else None

    @staticmethod
    def _drain(proc):
        try:
            for line in proc.stdout:
                log.debug("match server: %s", line.decode("utf-8", "replace").rstrip())
        except (OSError, ValueError):
            pass

    @staticmethod
    def _end(proc):
        """Ends its input, which ends the process; the log reader then meets
        the end of the output."""
        try:
            proc.stdin.close()
        except OSError:
            pass
        try:
            proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait(timeout=5)
        drain = getattr(proc, "drain", None)
        if drain is not None:
            drain.join(timeout=5)
        proc.stdout.close()

    def stop(self):
        with self.lock:
            started, self.started = self.started, []
        for _, _, proc in started:
            self._end(proc)


class OnlineServers:
    def __init__(self, qti=7, match_launcher=None, **web_args):
        self.match_launcher = match_launcher
        self.lobby = lobbyserver.LobbyServer(qti=qti, identify=self._identify, launcher=match_launcher)
        self.web = webserver.WebServer(qti=qti, lobby_address=self.lobby.address, **web_args)

    def _identify(self, user_id):
        return self.web.service.lobby_identity(user_id)

    @property
    def config_url(self):
        return self.web.config_url

    def add_account(self, name, password):
        return self.web.service.add_account(name, password)

    def stop(self):
        self.lobby.stop()
        self.web.stop()
        if hasattr(self.match_launcher, "stop"):
            self.match_launcher.stop()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


def start_online_servers(**args):
    """Fixture entry: the web service and the lobby, linked; pass
    match_launcher (lobbyserver.FixedMatchServer or MatchServerProcesses)
    for launches to name a match server."""
    return OnlineServers(**args)


def command(servers, line):
    words = line.split(None, 1)
    if not words:
        return "ok"
    if words[0] == "web" and len(words) == 2:
        return webserver._command(servers.web, words[1])
    if words[0] == "lobby" and len(words) == 2:
        return lobbyserver.command(servers.lobby, words[1])
    if words[0] == "matches" and len(words) == 1:
        launcher = servers.match_launcher
        started = list(getattr(launcher, "started", []))
        return " ".join(["matches"] + ["%d:%d" % (room, port) for room, port, _ in started])
    return "error unknown command"


def main(argv):
    import argparse
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--qti", type=int, default=7)
    parser.add_argument("--match-server", default="", help="the match server program to start per match")
    parser.add_argument("--match", default="", help="or one match server for every match, host:port")
    parser.add_argument("--account", action="append", default=[], help="NAME:PASSWORD, may repeat")
    args = parser.parse_args(argv)
    logging.basicConfig(level=logging.INFO, format="%(message)s", stream=sys.stderr)
    launcher = None
    if args.match_server:
        launcher = MatchServerProcesses(args.match_server)
    elif args.match:
        launcher = lobbyserver.FixedMatchServer(*lobbyserver.split_host_port(args.match))
    servers = OnlineServers(qti=args.qti, match_launcher=launcher)
    try:
        for account in args.account:
            name, _, password = account.partition(":")
            servers.add_account(name, password)
        print("web-server port %d" % servers.web.port, flush=True)
        print("config-url %s" % servers.config_url, flush=True)
        print("lobby-server port %d" % servers.lobby.port, flush=True)
        for line in sys.stdin:
            if line.strip() == "quit":
                break
            print(command(servers, line), flush=True)
    except KeyboardInterrupt:
        pass
    finally:
        servers.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
