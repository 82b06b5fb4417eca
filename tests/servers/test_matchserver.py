"""The match server program as the lobby runs it: its port line, its answer
to a client's discovery on loopback, its own ends (end of input, lifetime,
bad options), and the lobby starting one per launched room and naming it
in the launch push. The match itself is tested with the program's own
tests; KV_MATCH_SERVER names the program (ctest sets it)."""

import os
import select
import socket
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import lobbyserver  # noqa: E402
import onlineservers  # noqa: E402
from lobbyproto import Reader, Writer  # noqa: E402
from test_lobbyserver import Client, create_frame, login_frame, web_call  # noqa: E402

PROGRAM = os.environ.get("KV_MATCH_SERVER", "")
IO_TIMEOUT_S = 5.0
# The transport's discovery datagram: its game key, least significant byte first.
DISCOVERY = bytes.fromhex("3147564b")


def discovery_answered(port):
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as sock:
        sock.bind(("127.0.0.1", 0))
        sock.settimeout(0.2)
        deadline = time.monotonic() + IO_TIMEOUT_S
        while time.monotonic() < deadline:
            sock.sendto(DISCOVERY, ("127.0.0.1", port))
            try:
                answer, sender = sock.recvfrom(2048)
            except socket.timeout:
                continue
            return sender == ("127.0.0.1", port) and len(answer) > 13
    return False


@unittest.skipUnless(PROGRAM, "KV_MATCH_SERVER names no match server program")
class ProgramTest(unittest.TestCase):
    def start(self, *args):
        proc = subprocess.Popen([PROGRAM] + list(args), stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)
        self.addCleanup(self.reap, proc)
        return proc

    def reap(self, proc):
        if proc.poll() is None:
            proc.kill()
        proc.wait(timeout=IO_TIMEOUT_S)
        for stream in (proc.stdin, proc.stdout, proc.stderr):
            stream.close()

    def port_of(self, proc):
        ready, _, _ = select.select([proc.stdout], [], [], IO_TIMEOUT_S)
        self.assertTrue(ready, "no port line")
        words = proc.stdout.readline().decode().split()
        self.assertEqual(words[:2], ["match-server", "port"])
        return int(words[2])

    def test_answers_discovery_on_loopback_and_ends_with_its_input(self):
        proc = self.start("--players", "2", "--level", "3")
        port = self.port_of(proc)
        self.assertTrue(discovery_answered(port))
        proc.stdin.close()
        self.assertEqual(proc.wait(timeout=IO_TIMEOUT_S), 0)

    def test_ends_by_itself(self):
        cases = [
            (["--lifetime", "1"], 0),            # nobody came within its lifetime
            (["--players", "9"], 2),             # refused options
            (["--patch-db", "/nonexistent/file"], 2),
            (["--bogus"], 2),
        ]
        for args, status in cases:
            with self.subTest(args=args):
                proc = self.start(*args)
                started = time.monotonic()
                self.assertEqual(proc.wait(timeout=IO_TIMEOUT_S), status)
                self.assertLess(time.monotonic() - started, 4.0)


@unittest.skipUnless(PROGRAM, "KV_MATCH_SERVER names no match server program")
class LaunchTest(unittest.TestCase):
    def test_a_launched_room_gets_its_own_match_server(self):
        launcher = onlineservers.MatchServerProcesses(PROGRAM, lifetime_s=60, check_names=True)
        servers = onlineservers.start_online_servers(match_launcher=launcher)
        self.addCleanup(servers.stop)
        ann, bob = Client(self, servers.lobby.port), Client(self, servers.lobby.port)
        for name, client in (("ann", ann), ("bob", bob)):
            servers.add_account(name, "pw-" + name)
            user_id = web_call(servers.web.port, "f|15|i|7|u|%s|p|pw-%s|un|1|n|1|velune|1|" % (name, name))[5]
            client.send(login_frame(user_id))
            client.expect(6, 0)
        ann.send(create_frame("ann", game_param="6|12"))
        room_id = ann.expect(12, 0).int()
        bob.send(Writer(15).int(room_id).byte(2).blob("2|2|0"))
        bob.expect(16, 0)
        ann.expect(17)
        bob.send(Writer(39).byte(3))
        bob.expect(40, 0)
        ann.expect(41)
        ann.send(Writer(42))
        ann.expect(43, 0)
        bob.expect(44)
        pushes = [c.expect(50) for c in (ann, bob)]
        servers_named = {(r.string(), r.short(), r.short() & 0xFFFF, r.int()) for r in pushes}
        self.assertEqual(len(servers_named), 1)
        address, number, port, pushed_room = servers_named.pop()
        self.assertEqual((address, number, pushed_room), (b"127.0.0.1", 1, room_id))
        started = list(launcher.started)
        self.assertEqual([(room, p) for room, p, _ in started], [(room_id, port)])
        args = started[0][2].args
        self.assertEqual([args[i + 1] for i, a in enumerate(args) if a == "--player"], ["ann", "bob"])
        self.assertEqual(started[0][2].args[started[0][2].args.index("--level") + 1], "12")
        self.assertTrue(discovery_answered(port))
        servers.stop()
        self.assertIsNotNone(started[0][2].poll(), "the match server ends with the lobby")

    def test_a_program_that_prints_no_port_fails_the_launch(self):
        launcher = onlineservers.MatchServerProcesses("/bin/true")
        room = lobbyserver.Room(1, "custom", None, 2, b"6|1")
        with self.assertRaises(RuntimeError):
            launcher(room)
        self.assertEqual(launcher.started, [])


if __name__ == "__main__":
    unittest.main()
