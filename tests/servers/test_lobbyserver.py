"""Protocol tests of the lobby test server, against frames written out by
hand from the protocol text, and over real loopback connections."""

import logging
import os
import select
import socket
import struct
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import lobbyproto  # noqa: E402
import lobbyserver  # noqa: E402
import onlineservers  # noqa: E402
import webproto  # noqa: E402
from lobbyproto import Reader, Writer  # noqa: E402

IO_TIMEOUT_S = 5.0
QUIET_S = 0.25


def hexbytes(text):
    return bytes.fromhex(text.replace(" ", ""))


class CodingTest(unittest.TestCase):
    def test_frames_written_by_hand(self):
        cases = [
            # A message without fields is its length 6, the markers and the type.
            (Writer(9), "00 06 01 02 00 00 00 09"),
            (Writer(10).int(0), "00 0a 01 02 00 00 00 0a 00 00 00 00"),
            # The only little-endian field.
            (Writer(1).float(1.0), "00 0a 01 02 00 00 00 01 00 00 80 3f"),
            (Writer(6).int(0).string("ann").string(""), "00 11 01 02 00 00 00 06 00 00 00 00 00 03 61 6e 6e 00 00"),
            (Writer(50).string("10.0.0.1").short(1).ushort(40000).int(3),
             "00 18 01 02 00 00 00 32 00 08 31 30 2e 30 2e 30 2e 31 00 01 9c 40 00 00 00 03"),
            (Writer(14).int(0).int(0), "00 0e 01 02 00 00 00 0e 00 00 00 00 00 00 00 00"),
        ]
        for writer, want in cases:
            with self.subTest(want=want):
                self.assertEqual(writer.frame(), hexbytes(want))

    def test_parameter_sets(self):
        # Index 1 holds "7" with type code 1: count 1, then [01 01 00 01 37].
        self.assertEqual(lobbyproto.pack_parameter_set({1: (1, "7")}), hexbytes("01 01 01 00 01 37"))
        self.assertEqual(lobbyproto.pack_parameter_set({}), b"")
        body = hexbytes("01 02 00 00 00 0d 02 00 02 00 01 33 01 02 00 00")
        r = Reader(body)
        self.assertEqual(r.type, 13)
        self.assertEqual(r.parameter_set(), {0: (2, b"3"), 1: (2, b"")})
        self.assertEqual(Reader(hexbytes("01 02 00 00 00 0b 00")).parameter_set(), {})   # the byte 0: none
        self.assertEqual(Reader(hexbytes("01 02 00 00 00 0b")).parameter_set(), {})      # left out: none

    def test_reads_past_the_end_are_refused(self):
        bad = [
            ("01 02 00 00", lambda r: None),                          # no room for the type
            ("01 02 00 00 00 05 00 07", lambda r: r.int()),
            ("01 02 00 00 00 05 00 09 61", lambda r: r.string()),     # length 9, one byte
            ("01 02 00 00 00 0b 0b", lambda r: r.parameter_set()),    # 11 entries: more than a set holds
            ("01 02 00 00 00 0b 01 0a 02 00 00", lambda r: r.parameter_set()),   # index 10
            ("01 02 00 00 00 0b 01 00 02 00 05 31", lambda r: r.parameter_set()),
        ]
        for text, read in bad:
            with self.subTest(frame=text):
                with self.assertRaises(lobbyproto.ProtocolError):
                    read(Reader(hexbytes(text)))

    def test_assembler_limits_and_byte_by_byte(self):
        assembler = lobbyproto.FrameAssembler()
        frame = Writer(6).int(0).string("ann").frame()
        bodies = []
        for i in range(len(frame)):
            bodies += assembler.feed(frame[i:i + 1])
        self.assertEqual(bodies, [frame[2:]])
        # Two frames in one read, then the largest frame that is accepted.
        self.assertEqual(len(assembler.feed(Writer(9).frame() * 2)), 2)
        self.assertEqual(assembler.feed(b"\x10\x00" + b"\x01\x02" + b"\0" * 4094), [b"\x01\x02" + b"\0" * 4094])
        with self.assertRaises(lobbyproto.ProtocolError):
            lobbyproto.FrameAssembler().feed(b"\x10\x01")


class Client:
    """A raw lobby connection with bounded reads."""

    def __init__(self, test, port):
        self.test = test
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=IO_TIMEOUT_S)
        self.buffer = b""
        test.addCleanup(self.sock.close)

    def send(self, data):
        self.sock.sendall(data.frame() if isinstance(data, Writer) else data)

    def _fill(self, need, timeout):
        deadline = time.monotonic() + timeout
        while len(self.buffer) < need:
            left = deadline - time.monotonic()
            if left <= 0:
                return False
            ready, _, _ = select.select([self.sock], [], [], left)
            if not ready:
                return False
            piece = self.sock.recv(65536)
            if not piece:
                return False
            self.buffer += piece
        return True

    def frame(self, timeout=IO_TIMEOUT_S):
        """The next whole frame's bytes, or None."""
        if not self._fill(2, timeout):
            return None
        length = struct.unpack(">H", self.buffer[:2])[0]
        if not self._fill(2 + length, timeout):
            return None
        frame, self.buffer = self.buffer[:2 + length], self.buffer[2 + length:]
        return frame

    def expect(self, message_type, result=None):
        frame = self.frame()
        self.test.assertIsNotNone(frame, "no frame %d" % message_type)
        reader = Reader(frame[2:])
        self.test.assertEqual(reader.type, message_type)
        if result is not None:
            self.test.assertEqual(reader.int(), result)
        return reader

    def quiet(self):
        self.test.assertIsNone(self.frame(QUIET_S))

    def closed(self, timeout=IO_TIMEOUT_S):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            ready, _, _ = select.select([self.sock], [], [], deadline - time.monotonic())
            if ready:
                try:
                    piece = self.sock.recv(65536)
                except ConnectionResetError:
                    return True
                if not piece:
                    return True
                self.buffer += piece
        return False


def login_frame(user_id, qti=7):
    return Writer(5).int(qti).string(user_id).byte(0)


def create_frame(name, game_param="0|3", player_param="1|1|0", max_players=4, params=b""):
    return (Writer(11).string(name).byte(1).byte(1).short(max_players).blob(game_param).blob(player_param)
            .raw(params or b"\x00"))


class LobbyTestCase(unittest.TestCase):
    match = ("10.1.2.3", 1, 40000)
    service_args = {}

    def setUp(self):
        self.launches = []
        args = {"qti": 7, "launcher": self.launch}
        args.update(self.service_args)
        self.server = lobbyserver.start_lobby_server(**args)
        self.addCleanup(self.server.stop)
        for n, name in enumerate(("ann", "bob", "cy", "dee")):
            self.server.add_user("uid-%s-secret" % name, name, "al%d" % n)

    def launch(self, room):
        self.launches.append((room.id, sorted(p.name.decode() for p in room.members)))
        return self.match

    def player(self, name):
        client = Client(self, self.server.port)
        client.send(Writer(1).int(12345))
        self.assertEqual(client.frame(), hexbytes("00 06 01 02 00 00 00 02"))
        client.send(login_frame("uid-%s-secret" % name))
        reader = client.expect(6, 0)
        self.assertEqual(reader.string(), name.encode())
        return client

    def room_with(self, *names):
        """The first player creates a room that the others join; returns
        the clients and the room id, with the pushes read."""
        clients = [self.player(n) for n in names]
        clients[0].send(create_frame(names[0]))
        room_id = clients[0].expect(12, 0).int()
        for i, c in enumerate(clients[1:], start=1):
            c.send(Writer(15).int(room_id).byte(2).blob("2|2|0"))
            c.expect(16, 0)
            for earlier in clients[:i]:
                earlier.expect(17)
        return clients, room_id


class LoginTest(LobbyTestCase):
    def test_login_frames(self):
        client = Client(self, self.server.port)
        # Establish, then the login as the client writes it: game id 7, the
        # user id "uid-ann-secret" (14 bytes), option 0.
        client.send(hexbytes("00 0a 01 02 00 00 00 01 00 00 30 39"))
        self.assertEqual(client.frame(), hexbytes("00 06 01 02 00 00 00 02"))
        client.send(hexbytes("00 1b 01 02 00 00 00 05 00 00 00 07 00 0e") + b"uid-ann-secret" + b"\x00")
        self.assertEqual(client.frame(), hexbytes("00 14 01 02 00 00 00 06 00 00 00 00 00 03 61 6e 6e 00 03 61 6c 30"))
        client.send(hexbytes("00 06 01 02 00 00 00 09"))
        self.assertEqual(client.frame(), hexbytes("00 0a 01 02 00 00 00 0a 00 00 00 00"))
        client.send(hexbytes("00 0a 01 02 00 00 00 03 00 00 00 01"))
        self.assertEqual(client.frame(), hexbytes("00 06 01 02 00 00 00 04"))
        self.assertTrue(client.closed())

    def test_refused_logins_and_requests_before_login(self):
        cases = [
            (login_frame("uid-nobody"), 6),
            (login_frame("uid-ann-secret", qti=8), 6),
            (Writer(5).int(7).byte(0), 6),          # an empty login text is written as nothing
            (create_frame("ann"), 12),
            (Writer(101), 102),
        ]
        client = Client(self, self.server.port)
        for frame, answer in cases:
            with self.subTest(answer=answer):
                client.send(frame)
                client.expect(answer, lobbyserver.E_NOT_LOGGED_IN)

    def test_second_login_of_an_account_pushes_80_to_the_first(self):
        first = self.player("ann")
        first.send(create_frame("ann"))
        first.expect(12, 0)
        self.player("ann")
        first.expect(80)
        self.assertTrue(first.closed())
        with self.server.lock:
            self.assertEqual(self.server.service.rooms, {})

    def test_user_id_is_neither_logged_nor_recorded(self):
        with self.assertLogs("lobby", level="INFO") as logs:
            self.player("ann")
            client = Client(self, self.server.port)
            client.send(login_frame("uid-nobody-secret"))
            client.expect(6)
        text = " ".join(logs.output)
        with self.server.lock:
            text += repr(self.server.service.requests)
        self.assertNotIn("secret", text)


class RoomTest(LobbyTestCase):
    def test_create_list_and_join(self):
        ann, bob = self.player("ann"), self.player("bob")
        # Create as the client writes it: the room set holds parameter 0 = "3".
        ann.send(create_frame("ann", params=hexbytes("01 00 01 00 01 33")))
        room_id = ann.expect(12, 0).int()
        # A version-2 list with the condition parameter 0 equal to "3".
        bob.send(Writer(128).int(1002).byte(10).int(-5).raw(hexbytes("01 00 02 00 01 33")).byte(1))
        self.assertEqual(bob.frame(), hexbytes(
            "00 31 01 02 00 00 00 81 00 00 00 00 00 00 00 01"
            "00 00 00 %02x 00 03 61 6e 6e 00 03 61 6c 30 04 00 01 01 00 00 00 01 00 00 00 00"
            "00 03 30 7c 33 00 00 00 00" % room_id))
        # Version 0 lacks the parameter text and list number; another level finds nothing.
        bob.send(Writer(13).int(1002).byte(0).int(0).byte(0).byte(1))
        r = bob.expect(14, 0)
        self.assertEqual((r.int(), r.int(), r.string()), (1, room_id, b"ann"))
        r.string(), r.raw(4), r.int(), r.int()
        r.end()
        bob.send(Writer(96).int(1002).byte(5).int(0).raw(hexbytes("01 00 02 00 01 34")).byte(1))
        self.assertEqual(bob.frame(), hexbytes("00 0e 01 02 00 00 00 61 00 00 00 00 00 00 00 00"))
        # By master name and among friends.
        bob.send(Writer(97).int(0).byte(0).int(0).blob("ann"))
        self.assertEqual(bob.expect(98, 0).int(), 1)
        bob.send(Writer(132).int(1002).byte(2).int(0).byte(1).byte(2).raw(b"\x00\x02cy\x00\x03ann").byte(0).byte(1))
        self.assertEqual(bob.expect(133, 0).int(), 1)
        bob.send(Writer(54).int(1002).byte(1).int(0).byte(1).byte(1).raw(b"\x00\x02cy"))
        self.assertEqual(bob.expect(55, 0).int(), 0)
        # Join: both records come back; the master hears of the newcomer.
        bob.send(Writer(15).int(room_id).byte(2).blob("2|2|0"))
        r = bob.expect(16, 0)
        self.assertEqual(r.int(), 2)
        self.assertEqual([(r.string(), r.string(), r.byte(), r.string()) for _ in range(2)],
                         [(b"ann", b"al0", 2, b"1|1|0"), (b"bob", b"al1", 2, b"2|2|0")])
        r.end()
        self.assertEqual(ann.frame(), hexbytes("00 18 01 02 00 00 00 11 00 03 62 6f 62 00 03 61 6c 31 02 00 05 32 7c 32 7c 30"))
        bob.send(Writer(22).int(room_id))
        r = bob.expect(23, 0)
        self.assertEqual((r.string(), r.blob()), (b"ann", b"0|3"))

    def test_join_refusals(self):
        (ann, bob), room_id = self.room_with("ann", "bob")
        cy = self.player("cy")
        ann.send(Writer(33).blob("0|3"))            # no set: the parameters stay
        ann.expect(34, 0)
        bob.expect(35)
        cases = [(cy, Writer(15).int(999).byte(2).blob(""), lobbyserver.E_NO_ROOM),
                 (bob, Writer(15).int(room_id).byte(2).blob(""), lobbyserver.E_CREATE_FAILED),
                 (bob, Writer(42), lobbyserver.E_MASTER_ONLY),
                 (bob, Writer(24).string("ann"), lobbyserver.E_MASTER_ONLY),
                 (bob, Writer(33).blob("0|9"), lobbyserver.E_MASTER_ONLY),
                 (ann, Writer(24).string("nobody"), lobbyserver.E_BAD_REQUEST),
                 (cy, Writer(24).string("ann"), lobbyserver.E_NOT_IN_ROOM),
                 (cy, Writer(39).byte(3), lobbyserver.E_NOT_IN_ROOM)]
        for sender, frame, code in cases:
            with self.subTest(code=code, request=Reader(frame.frame()[2:]).type):
                sender.send(frame)
                sender.expect(Reader(frame.frame()[2:]).type + 1, code)
        small = self.player("dee")
        small.send(create_frame("dee", max_players=1))
        small_id = small.expect(12, 0).int()
        cy.send(Writer(15).int(small_id).byte(2).blob(""))
        cy.expect(16, lobbyserver.E_ROOM_FULL)
        cy.send(Writer(15).int(small_id).byte(4).blob(""))   # a spectator still fits
        cy.expect(16, 0)
        small.expect(17)

    def test_parameters_ready_and_launch(self):
        (ann, bob), room_id = self.room_with("ann", "bob")
        bob.send(Writer(36).blob("3|2|0"))
        bob.expect(37, 0)
        r = ann.expect(38)
        self.assertEqual((r.string(), r.string(), r.blob()), (b"bob", b"al1", b"3|2|0"))
        ann.send(Writer(42))
        ann.expect(43, lobbyserver.E_NOT_READY)
        bob.send(Writer(39).byte(3))
        bob.expect(40, 0)
        r = ann.expect(41)
        self.assertEqual((r.string(), r.string(), r.byte()), (b"bob", b"al1", 3))
        ann.send(Writer(42))
        ann.expect(43, 0)
        bob.expect(44)
        push = Writer(50).string("10.1.2.3").short(1).ushort(40000).int(room_id).frame()
        self.assertEqual(ann.frame(), push)
        self.assertEqual(bob.frame(), push)
        self.assertEqual(self.launches, [(room_id, ["ann", "bob"])])
        # Playing rooms are not listed; a rejoin after the match opens the room again.
        bob.send(Writer(13).int(0).byte(5).int(0).byte(0).byte(1))
        self.assertEqual(bob.expect(14, 0).int(), 0)
        bob.send(Writer(45).int(0))
        r = bob.expect(46, 0)
        self.assertEqual((r.string(), r.byte(), r.byte(), r.byte(), r.blob(), r.byte(), r.blob(), r.short(),
                          r.short(), r.int()), (b"ann", 1, 1, 4, b"0|3", 0, b"", 0, 0, 2))

    def test_launch_without_a_match_server_fails(self):
        self.match = None
        (ann, bob), _ = self.room_with("ann", "bob")
        bob.send(Writer(39).byte(3))
        bob.expect(40, 0)
        ann.expect(41)
        ann.send(Writer(42))
        ann.expect(43, lobbyserver.E_LAUNCH_FAILED)
        bob.quiet()

    def test_kick_leave_and_new_master(self):
        (ann, bob, cy), room_id = self.room_with("ann", "bob", "cy")
        ann.send(Writer(24).string("cy"))
        ann.expect(25, 0)
        removed = Writer(32).string("ann").string("cy").frame()
        for c in (ann, bob, cy):
            self.assertEqual(c.frame(), removed)
        ann.send(Writer(19))
        ann.expect(20, 0)
        self.assertEqual(bob.frame(), Writer(21).string("bob").string("ann").frame())
        bob.send(Writer(33).blob("0|5"))
        bob.expect(34, 0)
        bob.send(Writer(19))
        bob.expect(20, 0)
        with self.server.lock:
            self.assertEqual(self.server.service.rooms, {})

    def test_counters_and_closed_connection_leaves_the_room(self):
        (ann, bob), _ = self.room_with("ann", "bob")
        self.player("cy").send(Writer(101))
        bob.sock.close()
        self.assertEqual(ann.frame(), Writer(21).string("ann").string("bob").frame())
        ann.send(Writer(101))
        r = ann.expect(102, 0)
        self.assertEqual([r.int() for _ in range(4)], [2, 1, 1, 0])


class MatchmakingTest(LobbyTestCase):
    service_args = {"ranked_sizes": {2: 2}}

    def test_automatic_match_pairs_two_players(self):
        ann, bob = self.player("ann"), self.player("bob")
        request = Writer(56).blob("1|4").short(-1).short(-1).blob("1|0|1500").int(1500).int(100).short(10)
        ann.send(request)
        ann.expect(57, lobbyserver.E_MATCH_WAITING)
        bob.send(Writer(56).blob("1|9").short(-1).short(-1).blob("2|0|1480").int(1480).int(100).short(10))
        bob.expect(57, 0)
        for me, other in ((ann, b"bob"), (bob, b"ann")):
            r = me.expect(76)
            room_id = r.int()
            self.assertEqual((r.string(), r.string(), r.byte(), r.byte()), (b"ann", b"al0", 2, 0))
            r.raw(10)
            self.assertEqual(r.blob(), b"1|4")
            self.assertEqual(me.expect(17).string(), other)
            me.expect(44)
            self.assertEqual(me.expect(50).string(), b"10.1.2.3")
        self.assertEqual(self.launches, [(room_id, ["ann", "bob"])])

    def test_cancelled_automatic_match_is_not_paired(self):
        ann, bob = self.player("ann"), self.player("bob")
        ann.send(Writer(56).blob("1|4").short(-1).short(-1).blob("").int(0).int(100).short(10))
        ann.expect(57, lobbyserver.E_MATCH_WAITING)
        ann.send(Writer(74))
        ann.expect(75, 0)
        bob.send(Writer(56).blob("1|4").short(-1).short(-1).blob("").int(0).int(100).short(10))
        bob.expect(57, lobbyserver.E_MATCH_WAITING)
        ann.quiet()

    def test_ranked_queue_and_predefined_room_launch_when_full(self):
        ann, bob = self.player("ann"), self.player("bob")
        ann.send(Writer(105).blob("2|7").blob("1|0|1500").short(2))
        r = ann.expect(106, 0)
        room_id = r.int()
        self.assertEqual((r.string(), r.string(), r.byte()), (b"ann", b"al0", 2))
        bob.send(Writer(105).blob("2|8").blob("2|0|1500").short(2))
        r = bob.expect(106, 0)
        self.assertEqual(r.int(), room_id)
        r.raw(2 + 3 + 2 + 3 + 4 + 8)
        r.blob()
        self.assertEqual(r.int(), 2)
        self.assertEqual(ann.expect(17).string(), b"bob")
        for c in (ann, bob):
            self.assertEqual(c.expect(50).raw(10)[2:], b"10.1.2.3")
        ann.send(Writer(105).blob("").blob("").short(7))
        ann.expect(106, lobbyserver.E_BAD_REQUEST)

        cy, dee = self.player("cy"), self.player("dee")
        for c in (cy, dee):
            c.send(Writer(103).blob("duel").blob("1|1|0").short(2).byte(0).raw(hexbytes("01 00 01 00 01 35")))
        predefined = cy.expect(104, 0).int()
        self.assertEqual(dee.expect(104, 0).int(), predefined)
        self.assertEqual(cy.expect(17).string(), b"dee")
        self.assertEqual(dee.expect(17).string(), b"cy")
        cy.expect(50)
        dee.expect(50)

    def test_teams_of_two_and_singles_meet_in_a_team_game(self):
        ann, bob, cy, dee = (self.player(n) for n in ("ann", "bob", "cy", "dee"))
        ann.send(Writer(107).blob("").blob("1|0|0").short(2))
        self.assertEqual(ann.expect(108, 0).string(), b"ann")
        bob.send(Writer(109).blob("2|0|0").blob("nobody"))
        bob.expect(110, lobbyserver.E_NO_TEAM)
        bob.send(Writer(109).blob("2|0|0").blob("ann"))
        r = bob.expect(110, 0)
        self.assertEqual((r.string(), r.string(), r.int(), r.int()), (b"ann", b"al0", 2, 2))
        self.assertEqual(ann.expect(111).string(), b"bob")
        bob.send(Writer(118).blob("").blob("").short(4).byte(0).byte(0))
        bob.expect(119, lobbyserver.E_NOT_TEAM_LEAD)
        ann.send(Writer(118).blob("1|0|0").blob("3|5").short(4).byte(0).byte(0))
        ann.expect(119, 0)
        cy.send(Writer(120).blob("3|0|0").blob("3|6").short(4).byte(0).byte(0))
        cy.expect(121, 0)
        dee.send(Writer(120).blob("4|0|0").blob("3|6").short(4).byte(0).byte(0))
        dee.expect(121, 0)
        for c in (ann, bob, cy, dee):
            c.expect(122)
            r = c.expect(16, 0)
            self.assertEqual(r.int(), 4)
            teams = {}
            for _ in range(4):
                name, _, _, _, team = r.string(), r.string(), r.byte(), r.string(), r.byte()
                teams[name] = team
            self.assertEqual(teams, {b"ann": 1, b"bob": 1, b"cy": 2, b"dee": 2})
            c.expect(44)
            c.expect(50)

    def test_leaving_teams(self):
        ann, bob = self.player("ann"), self.player("bob")
        ann.send(Writer(107).blob("").blob("").short(2))
        ann.expect(108, 0)
        bob.send(Writer(109).blob("").blob("ann"))
        bob.expect(110, 0)
        ann.expect(111)
        bob.send(Writer(114))
        self.assertEqual(bob.frame(), Writer(115).frame())      # no result code
        self.assertEqual(ann.expect(116).string(), b"bob")
        bob.send(Writer(109).blob("").blob("ann"))
        bob.expect(110, 0)
        ann.expect(111)
        ann.send(Writer(114))
        ann.expect(115)
        bob.expect(117)


class HostileInputTest(LobbyTestCase):
    def test_malformed_requests_are_answered_and_the_lobby_goes_on(self):
        ann = self.player("ann")
        cases = [
            (Writer(11).string("ann").byte(1), 12),                               # truncated create
            (create_frame("ann", params=hexbytes("c8 00 01 00 01 33")), 12),      # 200 entries
            (Writer(13).int(0).byte(1).int(0).raw(hexbytes("01 00 05 00 01 33")).byte(1), 14),  # compare 5
            (Writer(39).byte(9), 40),
        ]
        for frame, answer in cases:
            with self.subTest(answer=answer):
                ann.send(frame)
                self.assertNotEqual(ann.expect(answer).int(), 0)
        ann.send(Writer(77777))        # unknown type: no answer
        ann.quiet()
        ann.send(Writer(9))
        ann.expect(10, 0)

    def test_a_peer_that_reads_nothing_is_dropped(self):
        service = lobbyserver.LobbyService()
        player = lobbyserver.Player(None)
        frame = Writer(35).blob(b"x" * 1000).frame()
        for _ in range(lobbyserver.MAX_OUTPUT // len(frame) + 1):
            service.push(player, frame)
        self.assertTrue(player.closing)
        self.assertLessEqual(len(player.out), lobbyserver.MAX_OUTPUT)

    def test_frame_above_4096_closes_the_connection(self):
        ann = self.player("ann")
        ann.send(b"\x10\x01" + b"\x01\x02" + b"\0" * 4095)
        self.assertTrue(ann.closed())
        bob = self.player("bob")
        bob.send(Writer(9))
        bob.expect(10, 0)


class FaultTest(LobbyTestCase):
    def test_fault_modes(self):
        keep_alive = Writer(10).int(0).frame()
        for fault in lobbyserver.FAULTS:
            with self.subTest(fault=fault):
                ann = self.player("ann")
                self.server.set_fault(fault, 0.3 if fault == "slow" else None)
                if fault == "down":
                    self.assertTrue(Client(self, self.server.port).closed())
                else:
                    ann.send(Writer(9))
                if fault in ("none", "split"):
                    self.assertEqual(ann.frame(), keep_alive)
                elif fault == "silent":
                    ann.quiet()
                elif fault == "close":
                    self.assertTrue(ann.closed())
                elif fault == "broken":
                    self.assertEqual(ann.frame(), Writer(10).frame())
                elif fault == "oversize":
                    self.assertTrue(ann._fill(2, IO_TIMEOUT_S))
                    self.assertEqual(ann.buffer, b"\x10\x01")
                elif fault == "truncated":
                    self.assertTrue(ann.closed())
                    self.assertEqual(ann.buffer, keep_alive[:6])
                elif fault == "slow":
                    started = time.monotonic()
                    self.assertEqual(ann.frame(), keep_alive)
                    self.assertGreaterEqual(time.monotonic() - started, 0.25)
                self.server.set_fault("none")


def web_call(port, text):
    """One GET to the web service's function path; the reply's tokens."""
    query = "b=%s&v=1" % webproto.encode_blob(text.encode())
    with socket.create_connection(("127.0.0.1", port), timeout=IO_TIMEOUT_S) as sock:
        sock.sendall(("GET /ope/Kestrel.php?%s HTTP/1.1\r\nHost: x\r\n\r\n" % query).encode())
        data = b""
        while True:
            piece = sock.recv(65536)
            if not piece:
                break
            data += piece
    return data.partition(b"\r\n\r\n")[2].decode().split("|")


class LinkedServicesTest(unittest.TestCase):
    def test_lobby_login_takes_the_web_session(self):
        with onlineservers.start_online_servers(match_launcher=lobbyserver.FixedMatchServer("127.0.0.1", 41000)) as s:
            s.add_account("fay", "pw1")
            tokens = web_call(s.web.port, "f|15|i|7|u|fay|p|pw1|un|1|n|1|velune|1|")
            self.assertEqual(tokens[:5], ["f", "15", "r", "s", "u"])
            user_id = tokens[5]
            tokens = web_call(s.web.port, "f|107|i|7|u|%s|" % user_id)
            self.assertEqual(tokens[:4], ["f", "107", "r", "s"])
            self.assertEqual(tokens[4], s.lobby.address)
            client = Client(self, s.lobby.port)
            client.send(login_frame(user_id))
            r = client.expect(6, 0)
            self.assertEqual((r.string(), r.string()), (b"fay", b"FR"))
            stranger = Client(self, s.lobby.port)
            stranger.send(login_frame(user_id[::-1]))
            stranger.expect(6, lobbyserver.E_NOT_LOGGED_IN)


class HelperProcessTest(unittest.TestCase):
    def read_line(self, proc):
        ready, _, _ = select.select([proc.stdout], [], [], IO_TIMEOUT_S)
        self.assertTrue(ready, "the helper said nothing")
        return proc.stdout.readline().strip()

    def test_port_line_commands_and_exit_at_end_of_input(self):
        script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "lobbyserver.py")
        proc = subprocess.Popen([sys.executable, script, "--qti", "9", "--match", "127.0.0.1:41000"],
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        try:
            words = self.read_line(proc).split()
            self.assertEqual(words[:2], ["lobby-server", "port"])
            port = int(words[2])

            def say(line):
                proc.stdin.write(line + "\n")
                proc.stdin.flush()
                return self.read_line(proc)

            self.assertEqual(say("user tok-1 ann"), "ok")
            client = Client(self, port)
            client.send(login_frame("tok-1", qti=9))
            client.expect(6, 0)
            client.send(create_frame("ann"))
            client.expect(12, 0)
            self.assertEqual(say("rooms"), "rooms 1:ann:1:0")
            self.assertEqual(say("last"), "request 11 ann")
            self.assertTrue(say("fault nonsense").startswith("error"))
            self.assertEqual(say("launch"), "error unknown command")
            proc.stdin.close()
            self.assertEqual(proc.wait(timeout=IO_TIMEOUT_S), 0)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait(timeout=IO_TIMEOUT_S)
            proc.stdout.close()


if __name__ == "__main__":
    logging.basicConfig(level=logging.CRITICAL)
    unittest.main()
