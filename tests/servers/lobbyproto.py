"""Wire format of the online lobby, written from the protocol text.

A frame is an unsigned 16-bit big-endian length of the rest, the marker
bytes 01 02, a signed 32-bit big-endian message type, then the fields.
Fields: byte (unsigned), short and int (signed, big-endian), float (IEEE
single, least significant byte first), short string and blob (16-bit
big-endian length, then the bytes), raw bytes (no length).

Two habits of the client shape the reader: a short string that is empty
is written as nothing at all (not even its length), and a parameter set
that is absent is written as the single byte 0. A parameter set is a count
byte, then per entry [index, type or compare code, 16-bit length, text].

Nothing here trusts a length: every read checks what the frame holds.
"""

import struct

MAX_FRAME = 4096          # a length field above this ends the connection
MARKERS = b"\x01\x02"
MAX_PARAMETERS = 10       # entries of a parameter set


class ProtocolError(ValueError):
    """A frame or field the server cannot read."""


class Writer:
    """Builds one frame: Writer(type).int(0).string(b"name").frame()."""

    def __init__(self, message_type):
        self._body = bytearray(MARKERS + struct.pack(">i", message_type))

    def byte(self, value):
        self._body += struct.pack(">B", value & 0xFF)
        return self

    def short(self, value):
        self._body += struct.pack(">h", value)
        return self

    def ushort(self, value):
        self._body += struct.pack(">H", value)
        return self

    def int(self, value):
        self._body += struct.pack(">i", value)
        return self

    def float(self, value):
        self._body += struct.pack("<f", value)
        return self

    def string(self, data):
        """A short string: the server always writes the length, 0 included."""
        data = _as_bytes(data)
        self._body += struct.pack(">H", len(data)) + data
        return self

    def blob(self, data):
        return self.string(data)

    def raw(self, data):
        self._body += data
        return self

    def frame(self):
        if len(self._body) > 0xFFFF:
            raise ProtocolError("frame too long for its length field")
        return struct.pack(">H", len(self._body)) + bytes(self._body)


class Reader:
    """Reads the fields of one received frame body (the bytes after the
    length field): markers and type first."""

    def __init__(self, body):
        self._data = bytes(body)
        self._at = 0
        if len(self._data) < 6:
            raise ProtocolError("frame shorter than its markers and type")
        self._at = 2      # the markers are not checked, as the client does not
        self.type = self.int()

    def remaining(self):
        return len(self._data) - self._at

    def _take(self, count):
        if count < 0 or count > self.remaining():
            raise ProtocolError("field runs past the end of the frame")
        piece = self._data[self._at:self._at + count]
        self._at += count
        return piece

    def byte(self):
        return self._take(1)[0]

    def short(self):
        return struct.unpack(">h", self._take(2))[0]

    def int(self):
        return struct.unpack(">i", self._take(4))[0]

    def float(self):
        return struct.unpack("<f", self._take(4))[0]

    def string(self):
        return self._take(struct.unpack(">H", self._take(2))[0])

    def blob(self):
        return self.string()

    def raw(self, count):
        return self._take(count)

    def parameter_set(self):
        """A packed set, or the byte 0 for none: {index: (code, text)}.
        Absent altogether (end of frame) reads as no set too."""
        if self.remaining() == 0:
            return {}
        count = self.byte()
        if count > MAX_PARAMETERS:
            raise ProtocolError("parameter set of %d entries" % count)
        entries = {}
        for _ in range(count):
            index, code = self.byte(), self.byte()
            if index >= MAX_PARAMETERS:
                raise ProtocolError("parameter index %d" % index)
            entries[index] = (code, self.string())
        return entries

    def name_list(self, count):
        return [self.string() for _ in range(count)]

    def end(self):
        if self.remaining():
            raise ProtocolError("%d bytes after the last field" % self.remaining())


def pack_parameter_set(entries):
    """The packed form of {index: (code, text)}, or b"" when empty (the
    caller then writes the byte 0 in its place)."""
    if not entries:
        return b""
    out = bytearray([len(entries)])
    for index in sorted(entries):
        code, text = entries[index]
        text = _as_bytes(text)
        out += struct.pack(">BBH", index, code, len(text)) + text
    return bytes(out)


def _as_bytes(data):
    if data is None:
        return b""
    if isinstance(data, str):
        return data.encode("utf-8")
    return bytes(data)


class FrameAssembler:
    """Cuts a byte stream into frame bodies; refuses a length above
    MAX_FRAME (the connection is then to be closed)."""

    def __init__(self):
        self._buffer = bytearray()

    def feed(self, data):
        self._buffer += data
        bodies = []
        while len(self._buffer) >= 2:
            length = struct.unpack(">H", self._buffer[:2])[0]
            if length > MAX_FRAME:
                raise ProtocolError("frame length %d above %d" % (length, MAX_FRAME))
            if len(self._buffer) < 2 + length:
                break
            bodies.append(bytes(self._buffer[2:2 + length]))
            del self._buffer[:2 + length]
        return bodies
