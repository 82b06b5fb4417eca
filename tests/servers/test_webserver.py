"""Protocol tests of the web-service test server, against vectors written
out by hand from the protocol text (blob coding, request and reply
envelopes, the functions' replies) and over real loopback connections."""

import contextlib
import io
import os
import select
import socket
import subprocess
import sys
import time
import unittest
from urllib.parse import quote

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import webproto  # noqa: E402
import webserver  # noqa: E402

IO_TIMEOUT_S = 5.0


def raw_exchange(port, request_bytes, timeout=IO_TIMEOUT_S):
    """Sends raw bytes and reads until the server closes (bounded in time
    and size). Returns (header text, body bytes, closed)."""
    data = bytearray()
    closed = False
    deadline = time.monotonic() + timeout
    with socket.create_connection(("127.0.0.1", port), timeout=timeout) as sock:
        sock.sendall(request_bytes)
        while len(data) < (4 << 20):
            left = deadline - time.monotonic()
            if left <= 0:
                break
            sock.settimeout(left)
            try:
                piece = sock.recv(65536)
            except socket.timeout:
                break
            if not piece:
                closed = True
                break
            data += piece
    head, _, body = bytes(data).partition(b"\r\n\r\n")
    return head.decode("latin-1"), body, closed


def get(port, path, text, version="1", with_version=True, timeout=IO_TIMEOUT_S):
    query = "b=" + webproto.encode_blob(text.encode())
    if with_version:
        query += "&v=" + version
    request = "GET %s?%s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n\r\n" % (path, query, port)
    return raw_exchange(port, request.encode(), timeout)


def post(port, path, text, version="1"):
    body = ("b=%s&v=%s" % (webproto.encode_blob(text.encode()), quote(version))).encode()
    request = ("POST %s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nContent-type: application/x-www-form-urlencoded\r\n"
               "Content-length: %d\r\n\r\n" % (path, port, len(body))).encode() + body
    return raw_exchange(port, request)


class BlobCodingTest(unittest.TestCase):
    # Worked by hand: "f" is 0x66, low six bits 38 ("c"), high two bits 1 ("w").
    GOLDEN = [
        (b"", ""),
        (b"f", "cw"),
        (b"f|", "cE9"),
        (b"f|1", "cEdam"),            # a multiple of three: one extra zero character
        (b"f|1|", "cEdaZw"),
        (b"f|1|i|7|v|1.0|", "cEdaZAbGLX8oZNpTXX9"),
    ]

    def test_golden_vectors_both_ways(self):
        for data, blob in self.GOLDEN:
            with self.subTest(data=data):
                self.assertEqual(webproto.encode_blob(data), blob)
                self.assertEqual(webproto.decode_blob(blob), data)

    def test_every_byte_round_trips(self):
        data = bytes(range(256))
        for n in (1, 2, 3, 4, 255, 256):
            self.assertEqual(webproto.decode_blob(webproto.encode_blob(data[:n])), data[:n])

    def test_character_outside_alphabet_is_refused(self):
        for blob in ("c=", "c w", "c%"):
            with self.assertRaises(webproto.ProtocolError):
                webproto.decode_blob(blob)


class EnvelopeTest(unittest.TestCase):
    def test_request_text(self):
        r = webproto.parse_request_text("f|15|i|7|u|bob|p|secret|un|1|u|other|")
        self.assertEqual((r.kind, r.function_id), ("f", 15))
        self.assertEqual(r.get("u"), "bob")   # the first of a repeated key
        self.assertEqual(r.redacted()[1:3], [("u", "bob"), ("p", "***")])   # the login's "u" is a name
        self.assertEqual(webproto.parse_request_text("f|16|i|7|u|token|").redacted(), [("i", "7"), ("u", "***")])
        self.assertEqual(webproto.parse_request_text("g|112|i|7|u|x|").function_id, 612)

    def test_bad_request_texts(self):
        for text in ("", "x|1|", "f|one|", "f|15|i|", "f"):
            with self.subTest(text=text), self.assertRaises(webproto.ProtocolError):
                webproto.parse_request_text(text)

    def test_reply_text(self):
        self.assertEqual(webproto.reply_text(15, True), "f|15|r|s|")
        self.assertEqual(webproto.reply_text(1, False, [101, "min", "2.0"]), "f|1|r|e|101|min|2.0|")
        self.assertEqual(webproto.reply_text(612, True, ["n"]), "g|112|r|s|n|")


class ServerTestCase(unittest.TestCase):
    service_args = {"qti": 7, "script_version": "1", "lobby_address": "127.0.0.1:7000"}

    def setUp(self):
        self.server = webserver.start_web_server(**self.service_args)
        self.addCleanup(self.server.stop)
        self.port = self.server.port
        self.fn = webserver.FUNCTION_PATH

    def call(self, text, **kw):
        head, body, _ = get(self.port, self.fn, text, **kw)
        self.assertTrue(head.startswith("HTTP/1.1 200"), head)
        return body.decode()

    def login(self, name, password):
        reply = self.call("f|15|i|7|u|%s|p|%s|o|1|un|1|n|1|l|EN|velune|1|" % (name, password))
        tokens = reply.split("|")
        self.assertEqual(tokens[:5], ["f", "15", "r", "s", "u"], reply)
        return tokens[5]


class ConfigurationTest(ServerTestCase):
    def test_configuration_reply(self):
        head, body, closed = get(self.port, webserver.CONFIG_PATH, "f|1|i|7|v|1.0|", with_version=False)
        self.assertEqual(body.decode(),
                         "f|1|r|s|configured|1|KestrelURL|http://127.0.0.1:%d/ope/Kestrel.php|type|1|"
                         "KSPHPVerNo|1|KestrelMPURL|127.0.0.1:7000|" % self.port)
        self.assertIn("Content-Length: %d" % len(body), head)
        self.assertTrue(closed)

    def test_configuration_refusals(self):
        cases = [("f|1|i|8|v|1.0|", "f|1|r|e|4|"),         # another game id
                 ("f|1|i|7|", "f|1|r|e|4|"),               # no game version
                 ("f|15|i|7|u|a|p|b|", "f|15|r|e|99|")]     # not a configuration function
        for text, want in cases:
            with self.subTest(text=text):
                self.assertEqual(get(self.port, webserver.CONFIG_PATH, text, with_version=False)[1].decode(), want)
        for query in ("", "b=c%3D"):
            with self.subTest(query=query):
                body = raw_exchange(self.port, ("GET %s?%s HTTP/1.1\r\nHost: x\r\n\r\n"
                                                % (webserver.CONFIG_PATH, query)).encode())[1]
                self.assertEqual(body, b"f|0|r|e|2|")


class OldGameTest(ServerTestCase):
    service_args = {"qti": 7, "min_version": "1.10", "latest_version": "1.12"}

    def test_old_game_gets_101_with_versions(self):
        self.assertEqual(get(self.port, webserver.CONFIG_PATH, "f|1|i|7|v|1.9|", with_version=False)[1],
                         b"f|1|r|e|101|min|1.10|latest|1.12|")
        self.assertTrue(get(self.port, webserver.CONFIG_PATH, "f|1|i|7|v|1.10|", with_version=False)[1]
                        .startswith(b"f|1|r|s|configured|1|"))


class AccountTest(ServerTestCase):
    def test_register_login_keep_alive_and_lobby(self):
        self.assertEqual(self.call("f|11|i|7|u|alice|p|pw one|e||c|FR|ef|0|o|1|ver|1.0|velune|1|"), "f|11|r|s|")
        self.assertEqual(self.call("f|11|i|7|u|alice|p|x|e||c|FR|ef|0|o|1|velune|1|"), "f|11|r|e|10|")
        uid = self.login("alice", "pw one")
        self.assertEqual(self.call("f|15|i|7|u|alice|p|pw one|un|1|n|1|velune|1|").split("|")[6:12],
                         ["t", "1", "un", "1001", "n", "alice"])
        self.assertEqual(self.call("f|16|i|7|u|%s|" % uid), "f|16|r|s|t|2|")
        self.assertEqual(self.call("f|16|i|7|u|%s|" % uid), "f|16|r|s|t|3|")
        self.assertEqual(self.call("f|107|i|7|u|%s|" % uid), "f|107|r|s|127.0.0.1:7000|")

    def test_refusals(self):
        self.server.service.add_account("bob", "right")
        uid = self.login("bob", "right")
        cases = [
            ("f|15|i|7|u|bob|p|wrong|", "f|15|r|e|12|"),
            ("f|15|i|7|u|nobody|p|right|", "f|15|r|e|12|"),   # same code: names are not revealed
            ("f|11|i|7|u|x|p|y|c|FR|", "f|11|r|e|2|"),        # no e-mail key
            ("f|11|i|7|u||p|y|e||c|FR|", "f|11|r|e|11|"),
            ("f|11|i|7|u|sixteen_letters_|p|y|e||c|FR|", "f|11|r|e|11|"),
            ("f|16|i|7|u|bob|", "f|16|r|e|3|"),                # a name is not a session
            ("f|107|i|7|u|stale|", "f|107|r|e|3|"),
            ("f|97|i|7|u|%s|a|4|" % uid, "f|97|r|e|22|"),
            ("f|15|i|8|u|bob|p|right|", "f|15|r|e|4|"),        # another game id
            ("f|14|i|7|u|%s|n|new|" % uid, "f|14|r|e|99|"),    # not served
            ("g|114|i|7|u|%s|t|0|" % uid, "g|114|r|e|99|"),       # best player: not served
            ("g|112|i|7|u|stale|l|0|sl|0|p|10|x|0|", "g|112|r|e|3|"),
        ]
        for text, want in cases:
            with self.subTest(text=text):
                self.assertEqual(self.call(text), want)
        self.assertEqual(get(self.port, self.fn, "f|16|i|7|u|%s|" % uid, version="2")[1], b"f|16|r|e|4|")
        self.assertEqual(get(self.port, self.fn, "f|16|i|7|u|%s|" % uid, with_version=False)[1],
                         b"f|16|r|e|4|")
        self.assertEqual(get(self.port, webserver.FUNCTION_PATH, "f|1|i|7|v|1.0|")[1], b"f|1|r|e|99|")

    def test_passwords_are_salted_hashes_and_never_recorded(self):
        self.call("f|11|i|7|u|ann|p|same|e||c|FR|ef|0|o|1|velune|1|")
        self.call("f|11|i|7|u|ben|p|same|e||c|FR|ef|0|o|1|velune|1|")
        self.login("ann", "same")
        a, b = (self.server.service.accounts[n] for n in ("ann", "ben"))
        self.assertNotEqual(a.salt, b.salt)
        self.assertNotEqual(a.digest, b.digest)
        self.assertEqual(a.digest, webserver.hash_password("same", a.salt))
        self.assertNotIn(b"same", repr(vars(a)).encode())
        for fid, pairs in self.server.service.requests:
            self.assertNotIn(("p", "same"), pairs)
            self.assertIn(("p", "***"), pairs)

    def test_post_form_is_served_like_get(self):
        self.server.service.add_account("carl", "pw")
        head, body, _ = post(self.port, self.fn, "f|15|i|7|u|carl|p|pw|un|1|n|1|velune|1|")
        self.assertTrue(body.startswith(b"f|15|r|s|u|"), body)
        oversized = ("POST %s HTTP/1.1\r\nHost: x\r\nContent-length: %d\r\n\r\n"
                     % (self.fn, webserver.MAX_REQUEST_BYTES + 1)).encode()
        self.assertTrue(raw_exchange(self.port, oversized)[0].startswith("HTTP/1.1 413"))

    def test_nothing_secret_reaches_the_log(self):
        captured = io.StringIO()
        with contextlib.redirect_stderr(captured), contextlib.redirect_stdout(captured):
            self.call("f|11|i|7|u|dora|p|hunter2|e||c|FR|ef|0|o|1|velune|1|")
            self.login("dora", "hunter2")
            self.call("f|15|i|7|u|dora|p|bad|")
        self.assertEqual(captured.getvalue(), "")


class FriendsAvatarMessageTest(ServerTestCase):
    def setUp(self):
        super().setUp()
        service = self.server.service
        self.numbers = [service.add_account(n, "pw") for n in ("ana", "bea", "cid")]
        self.ana = self.login("ana", "pw")
        self.bea = self.login("bea", "pw")

    def test_friend_request_and_list(self):
        self.assertEqual(self.call("f|61|i|7|u|%s|a|0|c|0|" % self.ana), "f|61|r|s|c|0|l|")
        self.assertEqual(self.call("f|59|i|7|u|%s|n|bea|" % self.ana), "f|59|r|s|")
        self.assertEqual(self.call("f|59|i|7|u|%s|un|%d|" % (self.ana, self.numbers[2])), "f|59|r|s|")
        self.assertEqual(self.call("f|59|i|7|u|%s|n|bea|" % self.ana), "f|59|r|s|")   # no duplicate
        self.assertEqual(self.call("f|97|i|7|u|%s|a|3|" % self.bea), "f|97|r|s|")
        self.server.service.set_avatar("bea", "k7", "2026-01-02", "QUJD")
        self.assertEqual(self.call("f|61|i|7|u|%s|a|0|c|0|" % self.ana),
                         "f|61|r|s|c|2|l|1002^bea^FR^0,0,0^0^3^^0^EN^k7^2026-01-02|"
                         "1003^cid^FR^0,0,0^0^0^^0^EN^^|")
        self.assertEqual(self.call("f|61|i|7|u|%s|a|0|c|0|" % self.bea),
                         "f|61|r|s|c|1|l|1001^ana^FR^0,0,0^0^0^^0^EN^^|")
        for text in ("f|59|i|7|u|%s|n|zed|", "f|59|i|7|u|%s|n|ana|", "f|59|i|7|u|%s|un|x|"):
            with self.subTest(text=text):
                self.assertEqual(self.call(text % self.ana), "f|59|r|e|20|")

    def test_avatar_record_and_data(self):
        self.assertEqual(self.call("f|70|i|7|u|%s|" % self.ana), "f|70|r|s|")
        self.assertEqual(self.call("f|70|i|7|u|%s|n|bea|" % self.ana), "f|70|r|s|n|bea|")
        self.server.service.set_avatar("ana", "own", "t1", "AAAA")
        self.server.service.set_avatar("bea", "hers", "t2", "BBBB")
        cases = [("f|70|i|7|u|%s|", "f|70|r|s|d|own|t|t1|"),
                 ("f|70|i|7|u|%s|n|bea|", "f|70|r|s|n|bea|d|hers|t|t2|"),
                 ("f|70|i|7|u|%s|un|1002|", "f|70|r|s|n|bea|d|hers|t|t2|"),
                 ("f|70|i|7|u|%s|n|zed|", "f|70|r|e|20|"),
                 ("f|101|i|7|u|%s|d|own|", "f|101|r|s|AAAA|"),
                 ("f|101|i|7|u|%s|d|hers|", "f|101|r|s|n|bea|BBBB|"),
                 ("f|101|i|7|u|%s|d||", "f|101|r|e|21|"),
                 ("f|101|i|7|u|%s|d|none|", "f|101|r|e|21|")]
        for text, want in cases:
            with self.subTest(text=text):
                self.assertEqual(self.call(text % self.ana), want)
        with self.assertRaises(ValueError):
            self.server.service.set_avatar("ana", "k", "t", "a|b")

    def test_online_message(self):
        self.assertEqual(self.call("f|77|i|7|u|%s|t|8|l||o||n|bea|" % self.ana), "f|77|r|s|")
        self.assertEqual(self.call("f|77|i|7|u|%s|t|2|l|hi|o|body|un|1002|" % self.ana), "f|77|r|s|")
        self.assertEqual(self.server.service.inbox_of("bea"), [(1001, 8, "", ""), (1001, 2, "hi", "body")])
        self.assertEqual(self.call("f|77|i|7|u|%s|t|8|l||o||n|zed|" % self.ana), "f|77|r|e|20|")
        self.assertEqual(self.call("f|77|i|7|u|%s|t|x|l||o||n|bea|" % self.ana), "f|77|r|e|2|")


class LeaderboardTest(ServerTestCase):
    def setUp(self):
        super().setUp()
        self.uid = {}
        for name in ("ana", "bea", "cid", "dora"):
            self.server.service.add_account(name, "pw")
            self.uid[name] = self.login(name, "pw")

    def post_call(self, name, text):
        return post(self.port, self.fn, text % self.uid[name])[1].decode()

    def test_scores_and_rankings(self):
        # Elo steps worked by hand: an even match moves 16; a win over a
        # player rated 200 above moves 32 * (1 - 1 / (1 + 10 ** 0.5)) = 24.
        for name, opponent, win in (("ana", 1500, 1), ("bea", 1500, 0), ("cid", 1700, 1)):
            self.assertEqual(self.call("g|101|i|7|u|%s|l|4|sl|0|oprating|%d|win|%d|"
                                       % (self.uid[name], opponent, win)), "g|101|r|s|")
        entries = "1|cid|FR|1524|1|1|2|ana|FR|1516|1|1|3|bea|FR|1484|1|0|"
        top = "g|112|i|7|u|%s|l|4|sl|0|p|20|x|0|"
        self.assertEqual(self.post_call("ana", top), "g|112|r|s|y|2|1001|FR|1516|1|1|-1|0|0|" + entries)
        self.assertEqual(self.post_call("ana", "g|145|i|7|u|%s|l|0|sl|0|playingrating|1580|playingrace|2|"
                                               "playingmode|1|"), "g|145|r|s|")
        self.assertEqual(self.post_call("ana", top), "g|112|r|s|y|2|1001|FR|1516|1|1|1580|2|1|" + entries)
        self.assertEqual(self.post_call("dora", top), "g|112|r|s|y|n|" + entries)
        self.assertEqual(self.post_call("ana", "g|112|i|7|u|%s|l|4|sl|1|p|1|x|0|"), "g|112|r|s|y|n|")
        self.assertEqual(self.post_call("cid", "g|112|i|7|u|%s|l|4|sl|0|p|1|x|0|"),
                         "g|112|r|s|y|1|1003|FR|1524|1|1|-1|0|0|1|cid|FR|1524|1|1|")
        around = "g|113|i|7|u|%s|l|4|sl|0|p|%s|"
        self.assertEqual(self.post_call("bea", around % ("%s", 1)), "g|113|r|s|3|bea|FR|1484|1|0|")
        # A window of two holds the player and the one above.
        self.assertEqual(self.post_call("bea", around % ("%s", 2)),
                         "g|113|r|s|2|ana|FR|1516|1|1|3|bea|FR|1484|1|0|")
        self.assertEqual(self.post_call("ana", around % ("%s", 2)),
                         "g|113|r|s|1|cid|FR|1524|1|1|2|ana|FR|1516|1|1|")
        self.assertEqual(self.post_call("dora", around % ("%s", 2)),
                         "g|113|r|s|1|cid|FR|1524|1|1|2|ana|FR|1516|1|1|")
        self.assertEqual(self.post_call("ana", around % ("%s", "x")), "g|113|r|e|31|")
        self.assertEqual(self.call("g|101|i|7|u|%s|l|4|sl|0|oprating||win|1|" % self.uid["ana"]), "g|101|r|e|31|")

    def test_a_race_board_result_counts_on_the_overall_board(self):
        upload = "g|101|i|7|u|%s|l|2|sl|%d|oprating|1500|win|%d|"
        self.assertEqual(self.call(upload % (self.uid["ana"], 3, 1)), "g|101|r|s|")
        self.assertEqual(self.call(upload % (self.uid["ana"], 1, 0)), "g|101|r|s|")
        self.assertEqual(self.call(upload % (self.uid["bea"], 0, 1)), "g|101|r|s|")
        top = "g|112|i|7|u|%s|l|2|sl|%d|p|5|x|0|"
        # Overall: ana +16 then -17 against 1500 (from 1516 the loss weighs more).
        self.assertEqual(self.post_call("ana", top % ("%s", 0)),
                         "g|112|r|s|y|2|1001|FR|1499|2|1|-1|0|0|1|bea|FR|1516|1|1|2|ana|FR|1499|2|1|")
        self.assertEqual(self.post_call("ana", top % ("%s", 3)), "g|112|r|s|y|1|1001|FR|1516|1|1|-1|0|0|1|ana|FR|1516|1|1|")
        self.assertEqual(self.post_call("bea", top % ("%s", 3)), "g|112|r|s|y|n|1|ana|FR|1516|1|1|")
        # A playing rating of -1 clears the match being played.
        rating = "g|145|i|7|u|%s|l|0|sl|0|playingrating|%d|playingrace|3|playingmode|2|"
        self.assertEqual(self.post_call("ana", rating % ("%s", 1516)), "g|145|r|s|")
        self.assertIn("|1499|2|1|1516|3|2|", self.post_call("ana", top % ("%s", 0)))
        self.assertEqual(self.post_call("ana", rating % ("%s", -1)), "g|145|r|s|")
        self.assertIn("|1499|2|1|-1|0|0|", self.post_call("ana", top % ("%s", 0)))


class FramingAndFaultTest(ServerTestCase):
    def config(self, **kw):
        return get(self.port, webserver.CONFIG_PATH, "f|1|i|7|v|1.0|", with_version=False, **kw)

    def test_framings_carry_the_same_body(self):
        _, want, _ = self.config()
        self.server.set_framing("chunked")
        head, body, closed = self.config()
        self.assertIn("Transfer-Encoding: chunked", head)
        self.assertNotIn("Content-Length", head)
        half = len(want) // 2
        self.assertEqual(body, b"%x\r\n%s\r\n%x\r\n%s\r\n0\r\n\r\n"
                         % (half, want[:half], len(want) - half, want[half:]))
        self.server.set_framing("close")
        head, body, closed = self.config()
        self.assertNotIn("Content-Length", head)
        self.assertNotIn("Transfer-Encoding", head)
        self.assertEqual((body, closed), (want, True))
        with self.assertRaises(ValueError):
            self.server.set_framing("gzip")

    def test_fault_modes(self):
        self.server.service.add_account("eve", "pw")
        login = "f|15|i|7|u|eve|p|pw|"
        self.server.set_fault("wrong_id")
        self.assertTrue(get(self.port, self.fn, login)[1].startswith(b"f|16|r|s|u|"))
        self.server.set_fault("truncated")
        head, body, closed = self.config()
        announced = int(head.split("Content-Length: ")[1].split("\r\n")[0])
        self.assertEqual((len(body), closed), (announced // 2, True))
        self.server.set_fault("oversize")
        head, body, _ = self.config()
        self.assertEqual(len(body), (1 << 20) + 1)
        self.assertIn("Content-Length: %d" % len(body), head)
        self.assertTrue(body.startswith(b"f|1|r|s|"))
        self.server.set_fault("oversize", 64)
        self.assertEqual(len(self.config()[1]), 64)
        self.server.set_fault("down")
        self.assertEqual(self.config(), ("", b"", True))
        self.server.set_fault("none")
        self.assertTrue(self.config()[1].startswith(b"f|1|r|s|"))
        with self.assertRaises(ValueError):
            self.server.set_fault("flaky")

    def test_slow_reply_holds_and_stop_releases_it(self):
        self.server.set_fault("slow", 0.2)
        self.assertTrue(self.config()[1].startswith(b"f|1|r|s|"))
        self.server.set_fault("slow")                  # longer than any client waits
        self.assertEqual(self.config(timeout=0.3), ("", b"", False))
        started = time.monotonic()
        self.server.stop()
        self.assertLess(time.monotonic() - started, 5.0)


class HelperProcessTest(unittest.TestCase):
    def read_line(self, proc):
        ready, _, _ = select.select([proc.stdout], [], [], IO_TIMEOUT_S)
        self.assertTrue(ready, "the helper said nothing")
        return proc.stdout.readline().strip()

    def test_port_line_commands_and_exit_at_end_of_input(self):
        script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "webserver.py")
        proc = subprocess.Popen([sys.executable, script, "--qti", "9", "--framing", "chunked"],
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        try:
            words = self.read_line(proc).split()
            self.assertEqual(words[:2], ["web-server", "port"])
            port = int(words[2])
            head, body, _ = get(port, webserver.CONFIG_PATH, "f|1|i|9|v|1.0|", with_version=False)
            self.assertIn("Transfer-Encoding: chunked", head)
            for command, want in (("last", "request 1 i=9 v=1.0"), ("account fay pw", "ok"),
                                  ("fault down", "ok"), ("fault bogus", "error"),
                                  ("framing close", "ok"), ("launch", "error unknown command")):
                proc.stdin.write(command + "\n")
                proc.stdin.flush()
                self.assertTrue(self.read_line(proc).startswith(want), command)
            self.assertEqual(get(port, webserver.CONFIG_PATH, "f|1|i|9|v|1.0|", with_version=False)[1], b"")
            for command in ("fault none", "framing close"):
                proc.stdin.write(command + "\n")
                proc.stdin.flush()
                self.assertEqual(self.read_line(proc), "ok")
            self.assertTrue(get(port, webserver.FUNCTION_PATH, "f|15|i|9|u|fay|p|pw|")[1].startswith(b"f|15|r|s|u|"))
            proc.stdin.write("last\n")
            proc.stdin.flush()
            self.assertEqual(self.read_line(proc), "request 15 i=9 u=fay p=***")
            proc.stdin.close()
            self.assertEqual(proc.wait(timeout=IO_TIMEOUT_S), 0)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait(timeout=IO_TIMEOUT_S)
            proc.stdout.close()


if __name__ == "__main__":
    unittest.main()
