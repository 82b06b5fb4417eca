"""The online lobby for tests and manual play: login, rooms, their players,
parameters and ready states, room searches, automatic matches, ranked
queues, predefined rooms, teams for two-against-two games, and the pushes
that carry the match server's address at launch, over TCP frames on a
loopback port chosen at run time.

Who may log in: the login text is the session user id that the web
service handed out; the lobby asks its identify function for the player's
name and alias (linked to a running web service, or users added by hand).
The user id is never logged or recorded.

Where matches run: at launch the lobby asks its match launcher for the
address, number and port of a match server for the room's players; with
none (or when the launcher fails) nothing is pushed and the clients give up
by their own launch time-out.

Start it in-process with start_lobby_server(), or as a helper process:
    python3 lobbyserver.py [--qti N] [--match HOST:PORT]
which prints "lobby-server port <n>" on its first line, then reads commands
on standard input and answers each with one line ("ok", "error ..."):
    user <user id> <name> [alias]    fault <mode> [seconds]   fault none
    rooms       one line: "rooms <id>:<master>:<players>:<in game> ..."
    last        the last request: "request <type> <name>", or "none"
    quit
It stops at end of input, so it never outlives the process that started it.
"""

import logging
import selectors
import socket
import sys
import threading
import time

from lobbyproto import FrameAssembler, ProtocolError, Reader, Writer

log = logging.getLogger("lobby")
# Quiet inside tests; the helper process logs to standard error.
log.addHandler(logging.NullHandler())

# Server result codes (the client passes them on; its texts for them are
# fixed, so each refusal picks the code whose text fits).
OK = 0
E_BAD_REQUEST = 16385      # "Undefined parameter value"
E_ROOM_FULL = 16398        # "This room is full or locked"
E_NO_ROOM = 16399          # "This room has been destroyed"
E_NOT_LOGGED_IN = 16403    # "Lost the connect, please login again"
E_MASTER_ONLY = 16409      # "This function is provide for master"
E_NOT_READY = 16416        # "Wait a moment, not all player ready"
E_LAUNCH_FAILED = 16417    # "Failed when launch game"
E_NOT_IN_ROOM = 16418      # "First you must join into a room"
E_CREATE_FAILED = 16425    # "Failed when create room"
E_MATCH_WAITING = 16433    # automatic match: queued, no opponent yet
E_NO_TEAM = 16466          # "This team not exist"
E_TEAM_FULL = 16467        # "This team is full"
E_NOT_TEAM_LEAD = 16468    # "You are not team lead"

STATUS_IN_ROOM, STATUS_READY, STATUS_SPECTATOR = 2, 3, 4
TEAM_NONE = 255
COMPARE_EQUAL = 2          # the only compare code of a search condition
MAX_NAME = 15
MAX_LIST = 50
TEAM_SIZE = 2
TEAM_GAME_SIZE = 4
# Ranked queue room size by ranked mode (1 is one-against-one).
RANKED_SIZES = {0: 4, 1: 2, 2: 4, 3: 4}
IDLE_LIMIT_S = 60.0        # the client's keep-alive comes every 10 s
MAX_CONNECTIONS = 64
MAX_OUTPUT = 1 << 20       # unsent bytes a connection may hold before it is dropped

# Faults applied to the answers of requests (pushes are left alone):
# silent: no answer; close: the connection closes instead of answering;
# broken: the answer lacks its result code; oversize: a length field of
# 4097 and nothing more; truncated: half the answer, then close; split:
# every outgoing byte in its own send; slow: answers wait the given seconds;
# down: every new connection is closed at once.
FAULTS = ("none", "silent", "close", "broken", "oversize", "truncated", "split", "slow", "down")

# Message types.
ESTABLISH, FINISH, LOGIN, KEEP_ALIVE = 1, 3, 5, 9
CREATE, JOIN, LEAVE, INFO, KICK = 11, 15, 19, 22, 24
SET_GAME, SET_PLAYER, SET_STATUS, LAUNCH, REJOIN = 33, 36, 39, 42, 45
AUTO_MATCH, CANCEL_AUTO, COUNTERS, PREDEFINED, RANKED = 56, 74, 101, 103, 105
CREATE_TEAM, JOIN_TEAM, LEAVE_TEAM, START_TEAM, START_SINGLE = 107, 109, 114, 118, 120
LIST_TYPES = {13: 0, 96: 1, 128: 2}
NAME_TYPES = {52: 0, 97: 1, 130: 2}
FRIEND_TYPES = {54: 0, 99: 1, 132: 2}
P_JOINED, P_LEFT, P_REMOVED, P_GAME_PARAM, P_PLAYER_PARAM, P_STATUS = 17, 21, 32, 35, 38, 41
P_LAUNCHED, P_GAME_SERVER, P_MATCHED, P_ELSEWHERE = 44, 50, 76, 80
P_TEAM_JOINED, P_TEAM_LEFT, P_TEAM_DROPPED, P_TEAM_ROOM = 111, 116, 117, 122


class Player:
    """One lobby connection and the player behind it."""

    def __init__(self, sock):
        self.sock = sock
        self.assembler = FrameAssembler()
        self.out = bytearray()
        self.split = False
        self.closing = False       # close once the output is sent
        self.last_heard = time.monotonic()
        self.name = b""
        self.alias = b""
        self.logged_in = False
        self.room = None
        self.last_room = None
        self.status = STATUS_IN_ROOM
        self.param = b""
        self.team_byte = TEAM_NONE
        self.queue = None          # "auto" or "team" while waiting for a match
        self.game_param = b""      # what a queued player asked to play
        self.team = None


class Room:
    def __init__(self, room_id, kind, master, max_players, game_param):
        self.id = room_id
        self.kind = kind           # custom, auto, ranked, predefined, team
        self.master = master
        self.members = []          # seated players, master first
        self.spectators = []
        self.max_players = max(1, min(max_players, 4))
        self.opt1, self.opt2 = 1, 1
        self.game_param = game_param
        self.params = {}           # index -> (type code, text)
        self.in_game = False
        self.server = (b"", 0, 0)
        self.mode = None           # ranked mode
        self.name = b""            # predefined room name
        self.team_mode = False
        self.list_number = 0

    def everyone(self):
        return self.members + self.spectators


class Team:
    def __init__(self, leader, value):
        self.leader = leader
        self.members = [leader]
        self.value = value


class FixedMatchServer:
    """A launcher that names one match server for every match."""

    def __init__(self, host, port, number=1):
        self.address = (host.encode(), number, port)

    def __call__(self, room):
        return self.address


class LobbyService:
    """The lobby's state and its message handlers, apart from sockets.
    Handlers queue frames on the players; the network loop sends them."""

    def __init__(self, qti=7, identify=None, launcher=None, ranked_sizes=None):
        self.qti = qti
        self.users = {}                       # user id -> (name, alias)
        self.identify = identify or (lambda user_id: self.users.get(user_id))
        self.launcher = launcher
        self.ranked_sizes = dict(RANKED_SIZES)
        self.ranked_sizes.update(ranked_sizes or {})
        self.players = []
        self.rooms = {}
        self.next_room = 1
        self.auto_queue = []
        self.team_queue = []                  # units: lists of players
        self.fault = ("none", None)
        self.held = []                        # (due time, player, frame) of slow answers
        self.requests = []                    # (type, player name), for tests

    # -- sending ----------------------------------------------------------

    def push(self, player, frame):
        if player.closing:
            return
        if len(player.out) + len(frame) > MAX_OUTPUT:
            # A peer that reads nothing does not make the lobby hold its pushes for ever.
            log.warning("lobby: dropping a connection that reads nothing")
            player.out.clear()
            player.closing = True
            return
        player.out += frame

    def answer(self, player, frame):
        fault, arg = self.fault
        if fault == "silent":
            return
        if fault == "close":
            player.closing = True
            return
        if fault == "broken":
            frame = Writer(Reader(frame[2:]).type).frame()
        elif fault == "oversize":
            frame = b"\x10\x01"
        elif fault == "truncated":
            self.push(player, frame[: len(frame) // 2])
            player.closing = True
            return
        elif fault == "slow":
            self.held.append((time.monotonic() + (arg if arg is not None else 20.0), player, frame))
            return
        player.split = fault == "split"
        self.push(player, frame)

    def release_held(self, now):
        due = [h for h in self.held if h[0] <= now]
        self.held = [h for h in self.held if h[0] > now]
        for _, player, frame in due:
            self.push(player, frame)

    def result(self, player, request_type, code):
        self.answer(player, Writer(request_type + 1).int(code).frame())

    # -- records ------------------------------------------------------------

    def room_record(self, w, room, version):
        w.int(room.id).string(room.master.name).string(room.master.alias)
        w.byte(room.max_players).byte(1 if room.in_game else 0).byte(room.opt1).byte(room.opt2)
        w.int(len(room.members)).int(len(room.spectators))
        if version >= 1:
            w.blob(room.game_param)
        if version == 2:
            w.int(room.list_number)
        return w

    @staticmethod
    def player_record(w, player, team_byte):
        w.string(player.name).string(player.alias).byte(player.status).string(player.param)
        if team_byte:
            w.byte(player.team_byte)
        return w

    def push_record(self, to, push_type, player, room):
        self.push(to, self.player_record(Writer(push_type), player, room.team_mode).frame())

    # -- dispatch -------------------------------------------------------------

    def handle(self, player, body):
        """Answers one received frame body."""
        try:
            reader = Reader(body)
        except ProtocolError as error:
            log.warning("lobby: unreadable frame (%s)", error)
            return
        kind = reader.type
        self.requests.append((kind, player.name.decode("utf-8", "replace")))
        handler = self._HANDLERS.get(kind)
        if handler is None:
            for table, h in ((LIST_TYPES, LobbyService._list), (NAME_TYPES, LobbyService._by_name),
                             (FRIEND_TYPES, LobbyService._by_friend)):
                if kind in table:
                    handler = lambda s, p, r, h=h, v=table[kind]: h(s, p, r, kind, v)
        if handler is None:
            log.warning("lobby: unknown message type %d", kind)
            return
        if not player.logged_in and kind not in (ESTABLISH, FINISH, LOGIN, KEEP_ALIVE):
            self.result(player, kind, E_NOT_LOGGED_IN)
            return
        try:
            handler(self, player, reader)
        except ProtocolError as error:
            log.warning("lobby: malformed message %d (%s)", kind, error)
            if kind not in (ESTABLISH, FINISH, LEAVE_TEAM):
                self.result(player, kind, E_BAD_REQUEST)

    def _establish(self, player, r):
        self.answer(player, Writer(2).frame())

    def _finish(self, player, r):
        self.answer(player, Writer(4).frame())
        player.closing = True

    def _keep_alive(self, player, r):
        self.answer(player, Writer(10).int(OK).frame())

    def _login(self, player, r):
        game_id = r.int()
        # An empty login text is written as nothing: only the option byte follows.
        user_id = r.string() if r.remaining() > 1 else b""
        r.byte()
        identity = self.identify(user_id.decode("utf-8", "replace")) if user_id else None
        if game_id != self.qti or identity is None:
            self.answer(player, Writer(6).int(E_NOT_LOGGED_IN).frame())
            return
        name, alias = (x.encode("utf-8")[:MAX_NAME] if isinstance(x, str) else bytes(x)[:MAX_NAME]
                       for x in identity)
        for other in list(self.players):
            if other is not player and other.logged_in and other.name == name:
                self.push(other, Writer(P_ELSEWHERE).string(b"").frame())
                self.drop(other)
                other.closing = True
        player.name, player.alias, player.logged_in = name, alias or name, True
        log.info("lobby: %s logged in", name.decode("utf-8", "replace"))
        self.answer(player, Writer(6).int(OK).string(player.name).string(player.alias).frame())

    # -- rooms ----------------------------------------------------------------

    def new_room(self, kind, master, max_players, game_param):
        room = Room(self.next_room, kind, master, max_players, game_param)
        self.next_room += 1
        self.rooms[room.id] = room
        return room

    def seat(self, player, room, status=STATUS_IN_ROOM, param=None):
        if param is not None:
            player.param = param
        player.status = status
        player.room = player.last_room = room
        (room.spectators if status == STATUS_SPECTATOR else room.members).append(player)

    def _create(self, player, r):
        name = r.string()
        opt1, opt2, max_players = r.byte(), r.byte(), r.short()
        game_param, player_param = r.blob(), r.blob()
        params = r.parameter_set()
        if player.room is not None or player.queue is not None or not name:
            self.result(player, CREATE, E_CREATE_FAILED)
            return
        room = self.new_room("custom", player, max_players, game_param)
        room.opt1, room.opt2, room.params = opt1, opt2, params
        self.seat(player, room, param=player_param)
        log.info("lobby: %s created room %d", player.name.decode("utf-8", "replace"), room.id)
        self.answer(player, Writer(12).int(OK).int(room.id).frame())

    @staticmethod
    def check_conditions(conditions):
        for code, _ in conditions.values():
            if code != COMPARE_EQUAL:
                raise ProtocolError("compare code %d" % code)
        return conditions

    def matches(self, room, conditions):
        for index, (code, text) in conditions.items():
            if room.params.get(index, (0, None))[1] != text:
                return False
        return True

    def open_rooms(self, conditions=None, masters=None):
        found = []
        for room in sorted(self.rooms.values(), key=lambda x: x.id):
            if room.kind != "custom" or room.in_game:
                continue
            if masters is not None and room.master.name not in masters:
                continue
            if conditions and not self.matches(room, conditions):
                continue
            found.append(room)
        return found

    def answer_list(self, player, request_type, rooms, version, offset=0, size=MAX_LIST):
        page = rooms[offset:offset + max(1, min(size, MAX_LIST))]
        w = Writer(request_type + 1).int(OK).int(len(page))
        for number, room in enumerate(page):
            room.list_number = offset + number
            self.room_record(w, room, version)
        self.answer(player, w.frame())

    def _list(self, player, r, request_type, version):
        r.int()
        size, offset = r.byte(), r.int()
        conditions = self.check_conditions(r.parameter_set())
        r.byte()
        self.answer_list(player, request_type, self.open_rooms(conditions), version, max(0, offset), size)

    def _by_name(self, player, r, request_type, version):
        r.int(), r.byte(), r.int()
        name = r.blob()
        self.answer_list(player, request_type, self.open_rooms(masters={name}), version)

    def _by_friend(self, player, r, request_type, version):
        r.int()
        r.byte()
        r.int()
        r.byte()
        names = set(r.name_list(r.byte()))
        conditions = {}
        if version == 2:
            conditions = self.check_conditions(r.parameter_set())
            r.byte()
        self.answer_list(player, request_type, self.open_rooms(conditions, masters=names), version)

    def _join(self, player, r):
        room_id, status, param = r.int(), r.byte(), r.blob()
        room = self.rooms.get(room_id)
        if room is None:
            self.result(player, JOIN, E_NO_ROOM)
            return
        if room is player.room:
            self.result(player, JOIN, E_CREATE_FAILED)
            return
        spectator = status == STATUS_SPECTATOR
        if room.in_game or (not spectator and len(room.members) >= room.max_players):
            self.result(player, JOIN, E_ROOM_FULL)
            return
        self.drop(player)
        self.seat(player, room, STATUS_SPECTATOR if spectator else STATUS_IN_ROOM, param)
        w = Writer(16).int(OK).int(len(room.everyone()))
        for p in room.everyone():
            self.player_record(w, p, room.team_mode)
        self.answer(player, w.frame())
        for other in room.everyone():
            if other is not player:
                self.push_record(other, P_JOINED, player, room)

    def _leave(self, player, r):
        self.drop(player)
        self.result(player, LEAVE, OK)

    def drop(self, player):
        """Takes the player out of every queue, team and room, telling the
        others."""
        if player in self.auto_queue:
            self.auto_queue.remove(player)
        self.team_queue = [u for u in self.team_queue if player not in u]
        player.queue = None
        if player.team is not None:
            self.leave_team(player)
        room = player.room
        if room is None:
            return
        for seats in (room.members, room.spectators):
            if player in seats:
                seats.remove(player)
        player.room = None
        self.after_leaving(room, player, P_LEFT)

    def after_leaving(self, room, gone, push_type):
        if not room.members and not room.spectators:
            del self.rooms[room.id]
            log.info("lobby: room %d closed", room.id)
            return
        if room.master is gone:
            room.master = (room.members or room.spectators)[0]
        for other in room.everyone():
            self.push(other, Writer(push_type).string(room.master.name).string(gone.name).frame())

    def _info(self, player, r):
        room = self.rooms.get(r.int())
        if room is None:
            self.result(player, INFO, E_NO_ROOM)
            return
        w = Writer(23).int(OK).string(room.master.name).blob(room.game_param).byte(room.opt1).byte(room.opt2)
        w.int(len(room.members)).int(len(room.spectators)).string(room.master.alias)
        self.answer(player, w.byte(room.max_players).byte(1 if room.in_game else 0).frame())

    def master_room(self, player, request_type):
        room = player.room
        if room is None:
            self.result(player, request_type, E_NOT_IN_ROOM)
        elif room.master is not player:
            self.result(player, request_type, E_MASTER_ONLY)
        else:
            return room
        return None

    def _kick(self, player, r):
        name = r.string() if r.remaining() else b""
        room = self.master_room(player, KICK)
        if room is None:
            return
        target = next((p for p in room.everyone() if p.name == name and p is not player), None)
        if target is None:
            self.result(player, KICK, E_BAD_REQUEST)
            return
        self.result(player, KICK, OK)
        for other in room.everyone():
            self.push(other, Writer(P_REMOVED).string(room.master.name).string(target.name).frame())
        for seats in (room.members, room.spectators):
            if target in seats:
                seats.remove(target)
        target.room = None

    def _set_game(self, player, r):
        text = r.blob()
        params = r.parameter_set() if r.remaining() else None
        room = self.master_room(player, SET_GAME)
        if room is None:
            return
        room.game_param = text
        if params is not None:
            room.params = params
        self.result(player, SET_GAME, OK)
        for other in room.everyone():
            if other is not player:
                self.push(other, Writer(P_GAME_PARAM).blob(text).frame())

    def _set_player(self, player, r):
        player.param = r.blob()
        self.result(player, SET_PLAYER, OK)
        for other in self.others_of(player):
            self.push(other, Writer(P_PLAYER_PARAM).string(player.name).string(player.alias).blob(player.param)
                      .frame())

    def others_of(self, player):
        """Who hears of the player's changes: its room, or its team."""
        if player.room is not None:
            return [p for p in player.room.everyone() if p is not player]
        if player.team is not None:
            return [p for p in player.team.members if p is not player]
        return []

    def _set_status(self, player, r):
        status = r.byte()
        if player.room is None:
            self.result(player, SET_STATUS, E_NOT_IN_ROOM)
            return
        if status not in (STATUS_IN_ROOM, STATUS_READY):
            self.result(player, SET_STATUS, E_BAD_REQUEST)
            return
        player.status = status
        self.result(player, SET_STATUS, OK)
        for other in self.others_of(player):
            self.push(other, Writer(P_STATUS).string(player.name).string(player.alias).byte(status).frame())

    def _launch(self, player, r):
        room = self.master_room(player, LAUNCH)
        if room is None:
            return
        others = [p for p in room.members if p is not player]
        if room.in_game or not others or any(p.status != STATUS_READY for p in others):
            self.result(player, LAUNCH, E_NOT_READY)
            return
        server = self.start_match(room)
        if server is None:
            self.result(player, LAUNCH, E_LAUNCH_FAILED)
            return
        self.result(player, LAUNCH, OK)
        for other in room.everyone():
            if other is not player:
                self.push(other, Writer(P_LAUNCHED).frame())
        self.push_game_server(room)

    def start_match(self, room):
        """Asks the launcher for the room's match server; None when there is
        none. Marks the room as playing."""
        try:
            server = self.launcher(room) if self.launcher else None
        except Exception as error:   # a launcher failure must not take the lobby down
            log.warning("lobby: match launcher failed for room %d (%s)", room.id, error)
            server = None
        if server is None:
            log.warning("lobby: no match server for room %d", room.id)
            return None
        address, number, port = server
        room.in_game, room.server = True, (address if isinstance(address, bytes) else address.encode(), number, port)
        log.info("lobby: room %d plays on %s:%d", room.id, room.server[0].decode(), port)
        return room.server

    def push_game_server(self, room):
        address, number, port = room.server
        frame = Writer(P_GAME_SERVER).string(address).short(number).ushort(port).int(room.id).frame()
        for p in room.everyone():
            self.push(p, frame)

    def _rejoin(self, player, r):
        room_id = r.int()
        room = self.rooms.get(room_id) if room_id else player.last_room
        if room is None or room.id not in self.rooms or player not in room.everyone():
            self.result(player, REJOIN, E_NO_ROOM)
            return
        # Rejoining after a match: the room's game is over.
        room.in_game, room.server = False, (b"", 0, 0)
        player.status = STATUS_IN_ROOM
        w = Writer(46).int(OK).string(room.master.name).byte(room.opt1).byte(room.opt2).byte(room.max_players)
        w.blob(room.game_param).byte(0).blob(b"").short(0).ushort(0).int(len(room.everyone()))
        for p in room.everyone():
            self.player_record(w, p, room.team_mode)
        self.answer(player, w.frame())

    def _counters(self, player, r):
        logged = [p for p in self.players if p.logged_in]
        w = Writer(102).int(OK).int(len(logged)).int(sum(1 for p in logged if p.room is not None))
        w.int(len(self.rooms)).int(sum(1 for x in self.rooms.values() if x.in_game))
        self.answer(player, w.frame())

    # -- matchmaking ------------------------------------------------------------

    def _auto_match(self, player, r):
        game_param = r.blob()
        r.short(), r.short()
        player_param = r.blob()
        r.int(), r.int(), r.short()
        if player.room is not None or player.queue is not None:
            self.result(player, AUTO_MATCH, E_CREATE_FAILED)
            return
        player.param = player_param
        if not self.auto_queue:
            player.queue, player.game_param = "auto", game_param
            self.auto_queue.append(player)
            self.result(player, AUTO_MATCH, E_MATCH_WAITING)
            return
        first = self.auto_queue.pop(0)
        first.queue = None
        room = self.new_room("auto", first, 2, first.game_param)
        self.seat(first, room)
        self.seat(player, room)
        self.result(player, AUTO_MATCH, OK)
        for p in room.members:
            self.push(p, self.room_record(Writer(P_MATCHED), room, 1).frame())
            for other in room.members:
                if other is not p:
                    self.push_record(p, P_JOINED, other, room)
        if self.start_match(room):
            for p in room.members:
                self.push(p, Writer(P_LAUNCHED).frame())
            self.push_game_server(room)

    def _cancel_auto(self, player, r):
        self.drop(player)
        self.result(player, CANCEL_AUTO, OK)

    def fill(self, room):
        """Starts a queue room's match once its seats are taken."""
        if len(room.members) >= room.max_players and not room.in_game and self.start_match(room):
            self.push_game_server(room)

    def _predefined(self, player, r):
        name, param, max_players = r.blob(), r.blob(), r.short()
        conditions, values = self.check_conditions(r.parameter_set()), r.parameter_set()
        if player.room is not None or not name:
            self.result(player, PREDEFINED, E_CREATE_FAILED)
            return
        room = next((x for x in sorted(self.rooms.values(), key=lambda x: x.id)
                     if x.kind == "predefined" and x.name == name and not x.in_game
                     and len(x.members) < x.max_players and self.matches(x, conditions)), None)
        if room is None:
            room = self.new_room("predefined", player, max_players, name)
            room.name, room.params = name, values
        elders = list(room.members)
        self.seat(player, room, STATUS_READY, param)
        self.answer(player, Writer(104).int(OK).int(room.id).frame())
        for other in elders:
            self.push_record(other, P_JOINED, player, room)
            self.push_record(player, P_JOINED, other, room)
        self.fill(room)

    def _ranked(self, player, r):
        game_param, param, mode = r.blob(), r.blob(), r.short()
        if mode not in self.ranked_sizes:
            self.result(player, RANKED, E_BAD_REQUEST)
            return
        if player.room is not None:
            self.result(player, RANKED, E_CREATE_FAILED)
            return
        room = next((x for x in sorted(self.rooms.values(), key=lambda x: x.id)
                     if x.kind == "ranked" and x.mode == mode and not x.in_game
                     and len(x.members) < x.max_players), None)
        if room is None:
            room = self.new_room("ranked", player, self.ranked_sizes[mode], game_param)
            room.mode = mode
        self.seat(player, room, STATUS_READY, param)
        w = self.room_record(Writer(106).int(OK), room, 1).int(len(room.members))
        for p in room.members:
            self.player_record(w, p, False)
        self.answer(player, w.frame())
        for other in room.members:
            if other is not player:
                self.push_record(other, P_JOINED, player, room)
        self.fill(room)

    # -- teams ------------------------------------------------------------------

    def _create_team(self, player, r):
        r.blob()
        param = r.blob()
        value = r.short()
        self.drop(player)
        player.param, player.status = param, 0
        player.team = Team(player, value)
        self.answer(player, Writer(108).int(OK).string(player.name).frame())

    def _join_team(self, player, r):
        param, name = r.blob(), r.blob()
        team = next((p.team for p in self.players if p.team is not None and p.team.leader is p and p.name == name),
                    None)
        if team is None:
            self.result(player, JOIN_TEAM, E_NO_TEAM)
            return
        if player in team.members or len(team.members) >= TEAM_SIZE or team.leader.queue is not None:
            self.result(player, JOIN_TEAM, E_TEAM_FULL)
            return
        if player.team is not None:
            self.leave_team(player)
        player.param, player.status, player.team = param, 0, team
        team.members.append(player)
        w = Writer(110).int(OK).string(team.leader.name).string(team.leader.alias).int(team.value)
        w.int(len(team.members))
        for p in team.members:
            self.player_record(w, p, False)
        self.answer(player, w.frame())
        for other in team.members:
            if other is not player:
                self.push(other, self.player_record(Writer(P_TEAM_JOINED), player, False).frame())

    def _leave_team(self, player, r):
        self.leave_team(player)
        self.answer(player, Writer(115).frame())

    def leave_team(self, player):
        team = player.team
        if team is None:
            return
        player.team = None
        self.team_queue = [u for u in self.team_queue if player not in u]
        team.members.remove(player)
        if team.leader is player:
            for other in team.members:
                other.team = None
                self.push(other, Writer(P_TEAM_DROPPED).frame())
            team.members = []
            return
        for other in team.members:
            self.push(other, Writer(P_TEAM_LEFT).string(player.name).string(player.alias).byte(0).blob(b"").frame())

    def _start_as(self, player, r, request_type, as_team):
        param, game_param = r.blob(), r.blob()
        r.short()
        r.parameter_set(), r.parameter_set()
        if as_team:
            team = player.team
            if team is None or team.leader is not player:
                self.result(player, request_type, E_NOT_TEAM_LEAD)
                return
            unit = list(team.members)
        else:
            if player.team is not None and len(player.team.members) > 1:
                self.result(player, request_type, E_TEAM_FULL)
                return
            unit = [player]
        if any(p.room is not None or p.queue is not None for p in unit):
            self.result(player, request_type, E_CREATE_FAILED)
            return
        player.param = param
        for p in unit:
            p.queue, p.game_param = "team", game_param
        self.team_queue.append(unit)
        self.result(player, request_type, OK)
        self.form_team_game()

    def form_team_game(self):
        """Seats four queued players, a pair never split, as teams 1 and 2."""
        chosen, count = [], 0
        for unit in self.team_queue:
            if count + len(unit) <= TEAM_GAME_SIZE:
                chosen.append(unit)
                count += len(unit)
        if count < TEAM_GAME_SIZE:
            return
        for unit in chosen:
            self.team_queue.remove(unit)
        pairs = [u for u in chosen if len(u) == TEAM_SIZE]
        singles = [p for u in chosen if len(u) == 1 for p in u]
        sides = [list(p) for p in pairs]
        while singles:
            sides.append([singles.pop(0), singles.pop(0)])
        first = sides[0][0]
        room = self.new_room("team", first, TEAM_GAME_SIZE, first.game_param)
        room.team_mode = True
        for team_number, side in enumerate(sides[:2], start=1):
            for p in side:
                p.queue, p.team_byte = None, team_number
                self.seat(p, room)
        for p in room.members:
            self.push(p, self.room_record(Writer(P_TEAM_ROOM), room, 1).frame())
            w = Writer(16).int(OK).int(len(room.members))
            for other in room.members:
                self.player_record(w, other, True)
            self.push(p, w.frame())
        if self.start_match(room):
            for p in room.members:
                self.push(p, Writer(P_LAUNCHED).frame())
            self.push_game_server(room)

    _HANDLERS = {
        ESTABLISH: _establish, FINISH: _finish, LOGIN: _login, KEEP_ALIVE: _keep_alive,
        CREATE: _create, JOIN: _join, LEAVE: _leave, INFO: _info, KICK: _kick,
        SET_GAME: _set_game, SET_PLAYER: _set_player, SET_STATUS: _set_status, LAUNCH: _launch,
        REJOIN: _rejoin, AUTO_MATCH: _auto_match, CANCEL_AUTO: _cancel_auto, COUNTERS: _counters,
        PREDEFINED: _predefined, RANKED: _ranked, CREATE_TEAM: _create_team, JOIN_TEAM: _join_team,
        LEAVE_TEAM: _leave_team,
        START_TEAM: lambda s, p, r: s._start_as(p, r, START_TEAM, True),
        START_SINGLE: lambda s, p, r: s._start_as(p, r, START_SINGLE, False),
    }

    # -- connections --------------------------------------------------------------

    def connected(self, player):
        self.players.append(player)

    def disconnected(self, player):
        self.drop(player)
        self.held = [h for h in self.held if h[1] is not player]
        if player in self.players:
            self.players.remove(player)


class LobbyServer:
    """A running lobby on 127.0.0.1, port chosen by the system, served by
    one thread; the service's state is touched under self.lock only."""

    def __init__(self, **service_args):
        self.service = LobbyService(**service_args)
        self.lock = threading.RLock()
        self._selector = selectors.DefaultSelector()
        self._listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self._listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self._listener.bind(("127.0.0.1", 0))
        self._listener.listen(16)
        self._listener.setblocking(False)
        self.port = self._listener.getsockname()[1]
        self._wake_r, self._wake_w = socket.socketpair()
        self._wake_r.setblocking(False)
        self._selector.register(self._listener, selectors.EVENT_READ, None)
        self._selector.register(self._wake_r, selectors.EVENT_READ, "wake")
        self._stopping = threading.Event()
        self._thread = threading.Thread(target=self._run, name="lobby-server", daemon=True)
        self._thread.start()

    @property
    def address(self):
        return "127.0.0.1:%d" % self.port

    def set_fault(self, fault, arg=None):
        if fault not in FAULTS:
            raise ValueError("unknown fault " + fault)
        with self.lock:
            self.service.fault = (fault, arg)
        self.wake()

    def add_user(self, user_id, name, alias=""):
        with self.lock:
            self.service.users[user_id] = (name, alias or name)

    def wake(self):
        try:
            self._wake_w.send(b"x")
        except OSError:
            pass

    def stop(self):
        """Closes every connection and the port; safe to call twice."""
        if self._stopping.is_set():
            return
        self._stopping.set()
        self.wake()
        self._thread.join(timeout=5)
        for key in list(self._selector.get_map().values()):
            key.fileobj.close()
        self._selector.close()
        self._wake_w.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()

    # -- the loop -----------------------------------------------------------------

    def _run(self):
        while not self._stopping.is_set():
            with self.lock:
                splitting = any(p.split and p.out for p in self.service.players)
                held = bool(self.service.held)
            events = self._selector.select(timeout=0.002 if splitting else (0.01 if held else 0.1))
            with self.lock:
                for key, mask in events:
                    if key.data == "wake":
                        try:
                            self._wake_r.recv(4096)
                        except BlockingIOError:
                            pass
                    elif key.data is None:
                        self._accept()
                    elif mask & selectors.EVENT_READ:
                        self._read(key.data)
                now = time.monotonic()
                self.service.release_held(now)
                for player in list(self.service.players):
                    if now - player.last_heard > IDLE_LIMIT_S:
                        log.info("lobby: dropping an idle connection")
                        self._close(player)
                    else:
                        self._flush(player)

    def _accept(self):
        try:
            sock, _ = self._listener.accept()
        except (BlockingIOError, OSError):
            return
        if self.service.fault[0] == "down" or len(self.service.players) >= MAX_CONNECTIONS:
            sock.close()
            return
        sock.setblocking(False)
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        player = Player(sock)
        self.service.connected(player)
        self._selector.register(sock, selectors.EVENT_READ, player)

    def _read(self, player):
        try:
            data = player.sock.recv(65536)
        except (BlockingIOError, InterruptedError):
            return
        except OSError:
            data = b""
        if not data:
            self._close(player)
            return
        player.last_heard = time.monotonic()
        try:
            bodies = player.assembler.feed(data)
        except ProtocolError as error:
            log.warning("lobby: closing a connection (%s)", error)
            self._close(player)
            return
        for body in bodies:
            if player.closing:
                break
            try:
                self.service.handle(player, body)
            except Exception:   # a fault of ours closes one connection, not the lobby
                log.exception("lobby: handling a message failed; closing its connection")
                self._close(player)
                return

    def _flush(self, player):
        if player.out:
            piece = player.out[:1] if player.split else player.out
            try:
                sent = player.sock.send(piece)
            except (BlockingIOError, InterruptedError):
                sent = 0
            except OSError:
                self._close(player)
                return
            del player.out[:sent]
        if player.closing and not player.out:
            self._close(player)

    def _close(self, player):
        self.service.disconnected(player)
        try:
            self._selector.unregister(player.sock)
        except (KeyError, ValueError):
            pass
        player.sock.close()


def start_lobby_server(**service_args):
    """Fixture entry: starts the lobby and returns the LobbyServer (use it
    as a context manager, or call stop())."""
    return LobbyServer(**service_args)


def command(server, line):
    """One control line of the helper process; returns its answer line."""
    words = line.split()
    if not words:
        return "ok"
    try:
        if words[0] == "fault" and len(words) in (2, 3):
            server.set_fault(words[1], float(words[2]) if len(words) == 3 else None)
        elif words[0] == "user" and len(words) in (3, 4):
            server.add_user(words[1], words[2], words[3] if len(words) == 4 else "")
        elif words[0] == "rooms" and len(words) == 1:
            with server.lock:
                rooms = sorted(server.service.rooms.values(), key=lambda x: x.id)
                return " ".join(["rooms"] + ["%d:%s:%d:%d" % (x.id, x.master.name.decode("utf-8", "replace"),
                                                             len(x.members), x.in_game) for x in rooms])
        elif words[0] == "last" and len(words) == 1:
            with server.lock:
                if not server.service.requests:
                    return "none"
                kind, name = server.service.requests[-1]
            return ("request %d %s" % (kind, name)).strip()
        else:
            return "error unknown command"
    except ValueError as error:
        return "error %s" % error
    return "ok"


def split_host_port(text):
    host, _, port = text.rpartition(":")
    return host, int(port)


def main(argv):
    import argparse
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--qti", type=int, default=7)
    parser.add_argument("--match", default="", help="the match server every launch names, host:port")
    args = parser.parse_args(argv)
    logging.basicConfig(level=logging.INFO, format="%(message)s", stream=sys.stderr)
    launcher = FixedMatchServer(*split_host_port(args.match)) if args.match else None
    server = LobbyServer(qti=args.qti, launcher=launcher)
    try:
        print("lobby-server port %d" % server.port, flush=True)
        for line in sys.stdin:
            if line.strip() == "quit":
                break
            print(command(server, line), flush=True)
    except KeyboardInterrupt:
        pass
    finally:
        server.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
