"""The online web service for tests and manual play: the configuration
endpoint and the account, friend, avatar, state, message and leaderboard
functions,
over plain HTTP on a loopback port chosen at run time.

Accounts live in memory only. A password is kept as a salted scrypt hash;
no password, user id or request blob reaches the log or the request record.

Start it in-process with start_web_server(), or as a helper process:
    python3 webserver.py [--qti N] [--framing length|chunked|close]
which prints "web-server port <n>" on its first line, then reads commands
on standard input and answers each with one line ("ok", "error ..."):
    fault <mode> [seconds|bytes]   fault none
    framing length|chunked|close
    account <name> <password>      avatar <name> <key> <time> <data>
    last        the last request: "request <id> key=value ..." with the
                password and session user id shown as ***, or "none"
    quit
It stops at end of input, so it never outlives the process that started it.
"""

import hashlib
import hmac
import http.server
import secrets
import socketserver
import sys
import threading

from webproto import ProtocolError, decode_blob, parse_form, parse_request_text, reply_text

CONFIG_PATH = "/ope/ServerConfig.php"
FUNCTION_PATH = "/ope/Kestrel.php"

FRAMINGS = ("length", "chunked", "close")
# slow: the reply waits (default longer than the client's 18 s limit);
# wrong_id: the reply names another function; truncated: the connection
# closes after half the announced body; oversize: a body of the given size
# (default one byte over the client's 1 MiB cap); down: the connection closes
# with no reply at all.
FAULTS = ("none", "slow", "wrong_id", "truncated", "oversize", "down")
DEFAULT_SLOW_S = 20.0
DEFAULT_OVERSIZE = (1 << 20) + 1
# Bounds of what the server accepts from a client.
MAX_REQUEST_BYTES = 16 * 1024
MAX_NAME = 15
READ_TIMEOUT_S = 5.0

# Error codes of this service (the client passes them on unchanged).
E_BAD_REQUEST = 2        # unreadable request or a required key missing
E_NOT_LOGGED_IN = 3      # "u" is not a live session
E_WRONG_VERSION = 4      # script version or game id does not match
E_NAME_TAKEN = 10        # registration: the user name exists
E_BAD_NAME = 11          # registration: empty, too long or bad characters
E_LOGIN_REFUSED = 12     # unknown user or wrong password (one code for both)
E_NO_USER = 20           # the addressed user does not exist
E_NO_AVATAR = 21         # no avatar under that key
E_BAD_STATE = 22         # user state other than 2 or 3
E_NO_LOBBY = 30          # no lobby server is configured
E_NOT_A_NUMBER = 31      # a leaderboard value is not a number
E_UNKNOWN_FUNCTION = 99
E_OLD_GAME = 101         # configuration: the game version is below "min"

SCRYPT_N, SCRYPT_R, SCRYPT_P = 1 << 14, 8, 1

# Leaderboards: every player starts at this score; a match moves it by an
# Elo step against the opponent's rating.
START_SCORE = 1500
ELO_K = 32
MAX_RANKING_COUNT = 100


def hash_password(password: str, salt: bytes) -> bytes:
    return hashlib.scrypt(password.encode("utf-8"), salt=salt, n=SCRYPT_N, r=SCRYPT_R, p=SCRYPT_P, dklen=32)


def _version_tuple(text):
    out = []
    for piece in text.split("."):
        digits = "".join(ch for ch in piece if ch.isdigit())
        out.append(int(digits) if digits else 0)
    return tuple(out)


class Account:
    def __init__(self, number, name, salt, digest, email, country):
        self.number = number
        self.name = name
        self.salt = salt
        self.digest = digest
        self.email = email
        self.country = country
        self.state = 0
        self.friends = []          # user numbers, in the order they were added
        self.avatar_key = ""
        self.avatar_time = ""
        self.avatar_data = ""
        self.inbox = []            # (from number, type, title, body)
        self.boards = {}           # (board, sub-board) -> [score, matches, wins]
        self.playing = None        # (rating, race, mode) once sent


class WebService:
    """The service's state and its function handlers, apart from HTTP."""

    def __init__(self, qti=7, script_version="1", min_version="", latest_version="", lobby_address=""):
        self.qti = qti
        self.script_version = script_version
        self.min_version = min_version
        self.latest_version = latest_version
        self.lobby_address = lobby_address
        self.base_url = ""
        self.lock = threading.Lock()
        self.accounts = {}         # name -> Account
        self.by_number = {}        # user number -> Account
        self.sessions = {}         # user id -> [user number, t number]
        self.next_number = 1001
        self.requests = []         # (function id, redacted pairs), for tests

    # -- accounts ---------------------------------------------------------

    def add_account(self, name, password, email="", country="FR"):
        """Creates an account directly (fixtures); returns its user number."""
        with self.lock:
            return self._create(name, password, email, country)

    def _create(self, name, password, email, country):
        salt = secrets.token_bytes(16)
        account = Account(self.next_number, name, salt, hash_password(password, salt), email, country)
        self.next_number += 1
        self.accounts[name] = account
        self.by_number[account.number] = account
        return account.number

    def set_avatar(self, name, key, time_text, data):
        if any("|" in t for t in (key, time_text, data)):
            raise ValueError("an avatar field cannot hold '|'")
        with self.lock:
            account = self.accounts[name]
            account.avatar_key, account.avatar_time, account.avatar_data = key, time_text, data

    def lobby_identity(self, user_id):
        """(name, alias) of the live session with this user id, or None:
        how the lobby checks a login text."""
        with self.lock:
            session = self.sessions.get(user_id)
            if session is None:
                return None
            account = self.by_number[session[0]]
            return account.name, account.country or account.name

    def inbox_of(self, name):
        with self.lock:
            return list(self.accounts[name].inbox)

    def friends_of(self, name):
        with self.lock:
            return [self.by_number[n].name for n in self.accounts[name].friends]

    # -- dispatch ---------------------------------------------------------

    def handle(self, path, form):
        """Answers one request: path and its decoded form or query pairs.
        Returns the reply text."""
        blob = form.get("b")
        if blob is None:
            return reply_text(0, False, [E_BAD_REQUEST])
        try:
            request = parse_request_text(decode_blob(blob).decode("utf-8"))
        except (ProtocolError, UnicodeDecodeError):
            return reply_text(0, False, [E_BAD_REQUEST])
        fid = request.function_id
        with self.lock:
            self.requests.append((fid, request.redacted()))
            if path == CONFIG_PATH:
                if fid != 1:
                    return reply_text(fid, False, [E_UNKNOWN_FUNCTION])
                return self._config(request)
            if path != FUNCTION_PATH or fid == 1:
                return reply_text(fid, False, [E_UNKNOWN_FUNCTION])
            if request.get("i") != str(self.qti) or form.get("v") != self.script_version:
                return reply_text(fid, False, [E_WRONG_VERSION])
            handler = self._HANDLERS.get(fid)
            if handler is None:
                return reply_text(fid, False, [E_UNKNOWN_FUNCTION])
            return handler(self, request)

    def _config(self, request):
        if request.get("i") != str(self.qti) or not request.get("v"):
            return reply_text(1, False, [E_WRONG_VERSION])
        pairs = []
        if self.min_version:
            pairs += ["min", self.min_version]
        if self.latest_version:
            pairs += ["latest", self.latest_version]
        if self.min_version and _version_tuple(request.get("v")) < _version_tuple(self.min_version):
            return reply_text(1, False, [E_OLD_GAME] + pairs)
        pairs = ["configured", "1", "KestrelURL", self.base_url + FUNCTION_PATH, "type", "1",
                 "KSPHPVerNo", self.script_version] + pairs
        if self.lobby_address:
            pairs += ["KestrelMPURL", self.lobby_address]
        return reply_text(1, True, pairs)

    def _session(self, request):
        return self.sessions.get(request.get("u", ""))

    def _addressed(self, request):
        """The user named by "un" (user number) or "n" (user name)."""
        if "un" in request.fields:
            try:
                return self.by_number.get(int(request.get("un")))
            except ValueError:
                return None
        if "n" in request.fields:
            return self.accounts.get(request.get("n"))
        return None

    def _register(self, request):
        name, password = request.get("u"), request.get("p")
        if name is None or password is None or request.get("e") is None or request.get("c") is None:
            return reply_text(11, False, [E_BAD_REQUEST])
        if not name or len(name) > MAX_NAME or not name.isprintable() or "^" in name or not password:
            return reply_text(11, False, [E_BAD_NAME])
        if name in self.accounts:
            return reply_text(11, False, [E_NAME_TAKEN])
        self._create(name, password, request.get("e"), request.get("c"))
        return reply_text(11, True)

    def _login(self, request):
        account = self.accounts.get(request.get("u", ""))
        password = request.get("p", "")
        # The hash is computed for an unknown name too, so both refusals cost the same.
        salt = account.salt if account else b"\0" * 16
        digest = hash_password(password, salt)
        if account is None or not hmac.compare_digest(digest, account.digest):
            return reply_text(15, False, [E_LOGIN_REFUSED])
        user_id = secrets.token_hex(12)
        self.sessions[user_id] = [account.number, 1]
        return reply_text(15, True, ["u", user_id, "t", 1, "un", account.number, "n", account.name])

    def _keep_alive(self, request):
        session = self._session(request)
        if session is None:
            return reply_text(16, False, [E_NOT_LOGGED_IN])
        session[1] += 1
        return reply_text(16, True, ["t", session[1]])

    def _logged_in(handler):
        def wrapped(self, request):
            session = self._session(request)
            if session is None:
                return reply_text(request.function_id, False, [E_NOT_LOGGED_IN])
            return handler(self, request, self.by_number[session[0]])
        return wrapped

    @_logged_in
    def _lobby_server(self, request, account):
        if not self.lobby_address:
            return reply_text(107, False, [E_NO_LOBBY])
        return reply_text(107, True, [self.lobby_address])

    @_logged_in
    def _set_state(self, request, account):
        if request.get("a") not in ("2", "3"):
            return reply_text(97, False, [E_BAD_STATE])
        account.state = int(request.get("a"))
        return reply_text(97, True)

    @_logged_in
    def _add_friend(self, request, account):
        other = self._addressed(request)
        if other is None or other is account:
            return reply_text(59, False, [E_NO_USER])
        # Confirmation is never sent by the client, so a request befriends both.
        for a, b in ((account, other), (other, account)):
            if b.number not in a.friends:
                a.friends.append(b.number)
        return reply_text(59, True)

    @_logged_in
    def _friend_list(self, request, account):
        records = []
        for number in account.friends:
            f = self.by_number[number]
            records.append("^".join([str(f.number), f.name, f.country, "0,0,0", "0", str(f.state),
                                     "", "0", "EN", f.avatar_key, f.avatar_time]))
        return reply_text(61, True, ["c", len(records), "l"] + records)

    @_logged_in
    def _avatar_record(self, request, account):
        if "un" in request.fields or "n" in request.fields:
            other = self._addressed(request)
            if other is None:
                return reply_text(70, False, [E_NO_USER])
            tokens = ["n", other.name]
            target = other
        else:
            tokens, target = [], account
        if target.avatar_key:
            tokens += ["d", target.avatar_key, "t", target.avatar_time]
        return reply_text(70, True, tokens)

    @_logged_in
    def _avatar_data(self, request, account):
        key = request.get("d", "")
        if key and key == account.avatar_key:
            return reply_text(101, True, [account.avatar_data])
        for other in self.accounts.values():
            if key and other.avatar_key == key:
                return reply_text(101, True, ["n", other.name, other.avatar_data])
        return reply_text(101, False, [E_NO_AVATAR])

    @_logged_in
    def _message(self, request, account):
        other = self._addressed(request)
        if other is None:
            return reply_text(77, False, [E_NO_USER])
        try:
            kind = int(request.get("t", ""))
        except ValueError:
            return reply_text(77, False, [E_BAD_REQUEST])
        other.inbox.append((account.number, kind, request.get("l", ""), request.get("o", "")))
        return reply_text(77, True)

    # -- leaderboards ----------------------------------------------------

    def _numbers(self, request, keys):
        try:
            return [int(request.get(k, "")) for k in keys]
        except ValueError:
            return None

    def _ranked(self, board):
        """(account, [score, matches, wins]) of every player who has played
        on the board, best first."""
        rows = [(a, a.boards[board]) for a in self.accounts.values() if a.boards.get(board, [0, 0])[1] > 0]
        rows.sort(key=lambda row: (-row[1][0], -row[1][2], row[0].name))
        return rows

    @staticmethod
    def _entries(rows, first):
        tokens = []
        for i, (a, (score, matches, wins)) in enumerate(rows):
            tokens += [first + i, a.name, a.country, score, matches, wins]
        return tokens

    @_logged_in
    def _upload_score(self, request, account):
        values = self._numbers(request, ("l", "sl", "oprating", "win"))
        if values is None:
            return reply_text(601, False, [E_NOT_A_NUMBER])
        board, sub, opponent, win = values
        won = 1 if win else 0
        # A race's board (sub-boards 1 to 3) also counts on the game mode's
        # overall board (sub-board 0), where the rating of ranked play is read.
        for key in [(board, sub)] + ([(board, 0)] if sub != 0 else []):
            row = account.boards.setdefault(key, [START_SCORE, 0, 0])
            expected = 1.0 / (1.0 + 10.0 ** ((opponent - row[0]) / 400.0))
            row[0] += int(round(ELO_K * (won - expected)))
            row[1] += 1
            row[2] += won
        return reply_text(601, True)

    @_logged_in
    def _playing_rating(self, request, account):
        values = self._numbers(request, ("playingrating", "playingrace", "playingmode"))
        if values is None:
            return reply_text(645, False, [E_NOT_A_NUMBER])
        # A rating of -1 says that no match is being played any more.
        account.playing = tuple(values) if values[0] != -1 else None
        return reply_text(645, True)

    @_logged_in
    def _ranking_top(self, request, account):
        values = self._numbers(request, ("l", "sl", "p"))
        if values is None:
            return reply_text(612, False, [E_NOT_A_NUMBER])
        board, count = (values[0], values[1]), max(1, min(values[2], MAX_RANKING_COUNT))
        rows = self._ranked(board)
        own = [i for i, (a, _) in enumerate(rows) if a is account]
        if own:
            score, matches, wins = rows[own[0]][1]
            rating, race, mode = account.playing or (-1, 0, 0)
            tokens = ["y", own[0] + 1, account.number, account.country, score, matches, wins, rating, race, mode]
        else:
            tokens = ["y", "n"]
        return reply_text(612, True, tokens + self._entries(rows[:count], 1))

    @_logged_in
    def _ranking_around(self, request, account):
        values = self._numbers(request, ("l", "sl", "p"))
        if values is None:
            return reply_text(613, False, [E_NOT_A_NUMBER])
        board, count = (values[0], values[1]), max(1, min(values[2], MAX_RANKING_COUNT))
        rows = self._ranked(board)
        own = [i for i, (a, _) in enumerate(rows) if a is account]
        start = max(0, min(own[0] - count // 2, len(rows) - count)) if own else 0
        return reply_text(613, True, self._entries(rows[start:start + count], start + 1))

    _HANDLERS = {11: _register, 15: _login, 16: _keep_alive, 59: _add_friend, 61: _friend_list,
                 70: _avatar_record, 77: _message, 97: _set_state, 101: _avatar_data, 107: _lobby_server,
                 601: _upload_score, 612: _ranking_top, 613: _ranking_around, 645: _playing_rating}
    del _logged_in


class _Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    timeout = READ_TIMEOUT_S

    def log_message(self, format, *args):
        # The request line carries the blob, which holds the password: never logged.
        pass

    def do_GET(self):
        path, _, query = self.path.partition("?")
        self._answer(path, parse_form(query))

    def do_POST(self):
        path = self.path.partition("?")[0]
        try:
            length = int(self.headers.get("Content-Length", ""))
        except ValueError:
            length = -1
        if length < 0 or length > MAX_REQUEST_BYTES:
            self._send(b"", status=413)
            return
        body = self.rfile.read(length)
        self._answer(path, parse_form(body.decode("latin-1")))

    def _answer(self, path, form):
        server = self.server
        fault, arg = server.fault
        if fault == "down":
            self.close_connection = True
            return
        text = server.service.handle(path, form)
        if fault == "slow":
            if server.stopping.wait(arg if arg is not None else DEFAULT_SLOW_S):
                self.close_connection = True
                return
        elif fault == "wrong_id":
            kind, number, rest = text.split("|", 2)
            text = "|".join([kind, str(int(number) + 1), rest])
        body = text.encode("utf-8")
        if fault == "oversize":
            size = arg if arg is not None else DEFAULT_OVERSIZE
            body = (body + b"x" * size)[:size]
        self._send(body, truncated=(fault == "truncated"))

    def _send(self, body, status=200, truncated=False):
        framing = self.server.framing
        self.send_response(status)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Connection", "close")
        if framing == "length" or truncated:
            self.send_header("Content-Length", str(len(body)))
        elif framing == "chunked":
            self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        self.close_connection = True
        if truncated:
            self.wfile.write(body[: len(body) // 2])
        elif framing == "chunked":
            # Two chunks when there is enough to split, to exercise reassembly.
            half = len(body) // 2
            for piece in (body[:half], body[half:]):
                if piece:
                    self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
            self.wfile.write(b"0\r\n\r\n")
        else:
            self.wfile.write(body)


class _HttpServer(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


class WebServer:
    """A running web service on 127.0.0.1, port chosen by the system."""

    def __init__(self, **service_args):
        self.service = WebService(**service_args)
        self._http = _HttpServer(("127.0.0.1", 0), _Handler)
        self._http.service = self.service
        self._http.framing = "length"
        self._http.fault = ("none", None)
        self._http.stopping = threading.Event()
        self.port = self._http.server_address[1]
        self.service.base_url = "http://127.0.0.1:%d" % self.port
        self._thread = threading.Thread(target=self._http.serve_forever, kwargs={"poll_interval": 0.05},
                                        name="web-server", daemon=True)
        self._thread.start()

    @property
    def config_url(self):
        return self.service.base_url + CONFIG_PATH

    @property
    def function_url(self):
        return self.service.base_url + FUNCTION_PATH

    def set_framing(self, framing):
        if framing not in FRAMINGS:
            raise ValueError("unknown framing " + framing)
        self._http.framing = framing

    def set_fault(self, fault, arg=None):
        """Chooses how the following replies go wrong; "none" restores them.
        arg: seconds for slow, body bytes for oversize."""
        if fault not in FAULTS:
            raise ValueError("unknown fault " + fault)
        self._http.fault = (fault, arg)

    def stop(self):
        """Stops serving and releases a held slow reply; safe to call twice."""
        if self._http.stopping.is_set():
            return
        self._http.stopping.set()
        self._http.shutdown()
        self._http.server_close()
        self._thread.join(timeout=5)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


def start_web_server(**service_args):
    """Fixture entry: starts the service and returns the WebServer (use it
    as a context manager, or call stop())."""
    return WebServer(**service_args)


def _command(server, line):
    words = line.split()
    if not words:
        return "ok"
    try:
        if words[0] == "fault" and len(words) in (2, 3):
            arg = None
            if len(words) == 3:
                arg = float(words[2]) if words[1] == "slow" else int(words[2])
            server.set_fault(words[1], arg)
        elif words[0] == "framing" and len(words) == 2:
            server.set_framing(words[1])
        elif words[0] == "avatar" and len(words) == 5:
            server.service.set_avatar(words[1], words[2], words[3], words[4])
        elif words[0] == "account" and len(words) == 3:
            server.service.add_account(words[1], words[2])
        elif words[0] == "last" and len(words) == 1:
            with server.service.lock:
                if not server.service.requests:
                    return "none"
                fid, pairs = server.service.requests[-1]
            return " ".join(["request %d" % fid] + ["%s=%s" % pair for pair in pairs])
        else:
            return "error unknown command"
    except (ValueError, KeyError) as error:
        return "error %s" % error
    return "ok"


def main(argv):
    import argparse
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--qti", type=int, default=7)
    parser.add_argument("--script-version", default="1")
    parser.add_argument("--min-version", default="")
    parser.add_argument("--latest-version", default="")
    parser.add_argument("--lobby", default="", help="lobby server address, host:port")
    parser.add_argument("--framing", choices=FRAMINGS, default="length")
    args = parser.parse_args(argv)
    server = WebServer(qti=args.qti, script_version=args.script_version, min_version=args.min_version,
                       latest_version=args.latest_version, lobby_address=args.lobby)
    server.set_framing(args.framing)
    try:
        print("web-server port %d" % server.port, flush=True)
        for line in sys.stdin:
            if line.strip() == "quit":
                break
            print(_command(server, line), flush=True)
    except KeyboardInterrupt:
        pass
    finally:
        server.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
