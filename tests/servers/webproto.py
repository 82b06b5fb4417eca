"""Wire format of the online web service, written from the protocol text.

A request is a text of tokens, each followed by "|": "f", the function id,
then key and value tokens ("i" game id, "u" user id or name, ...). The
client sends it as the value of the query or form key "b", coded in 6-bit
groups taken least significant bit first over a 64-character alphabet that
the service and its clients share. Replies are plain text: "f|<id>|r|s|..."
on success, "f|<id>|r|e|<code>|..." on failure.
"""

# The alphabet the service shares with its clients: index 0..63 to character.
ALPHABET = "mw-x5Nb92FITa_hujlsJzned0qO6BorGW3MpQAc8HPtRig4fXEy1UCvLYSD7ZVkK"
_VALUE_OF = {c: i for i, c in enumerate(ALPHABET)}

# Request keys whose values are secrets: never logged, never recorded. "u"
# is the session's user id except in the functions where it is the user
# name (configuration, registration, login).
SECRET_KEYS = ("p",)
NAME_IN_U = (1, 11, 15)


class ProtocolError(ValueError):
    """A request the service cannot read."""


def encode_blob(data: bytes) -> str:
    """Codes bytes into blob text: 6-bit groups, low bits first, no padding,
    and one extra zero character when the bits end exactly on a group."""
    out = []
    acc = 0
    bits = 0
    for byte in data:
        acc |= byte << bits
        bits += 8
        while bits >= 6:
            out.append(ALPHABET[acc & 63])
            acc >>= 6
            bits -= 6
    if bits:
        out.append(ALPHABET[acc & 63])
    elif data:
        out.append(ALPHABET[0])
    return "".join(out)


def decode_blob(blob: str) -> bytes:
    """The inverse of encode_blob: len(blob) * 6 // 8 bytes, leftover bits
    dropped. A character outside the alphabet is a protocol error."""
    acc = 0
    bits = 0
    out = bytearray()
    limit = len(blob) * 6 // 8
    for ch in blob:
        value = _VALUE_OF.get(ch)
        if value is None:
            raise ProtocolError("blob character outside the alphabet")
        acc |= value << bits
        bits += 6
        while bits >= 8 and len(out) < limit:
            out.append(acc & 0xFF)
            acc >>= 8
            bits -= 8
    return bytes(out)


class Request:
    """A decoded request: kind ("f" or "g"), function number and the
    key/value pairs after it (the first value of a repeated key is kept)."""

    def __init__(self, kind, number, fields, order):
        self.kind = kind
        self.number = number
        self.fields = fields
        self.order = order

    @property
    def function_id(self):
        return self.number + 500 if self.kind == "g" else self.number

    def get(self, key, default=None):
        return self.fields.get(key, default)

    def redacted(self):
        """The pairs in request order with every secret value masked."""
        def secret(key):
            return key in SECRET_KEYS or (key == "u" and self.function_id not in NAME_IN_U)
        return [(k, "***" if secret(k) else v) for k, v in self.order]


def parse_request_text(text: str) -> Request:
    tokens = text.split("|")
    # Every token is followed by "|", so the text ends in an empty piece.
    if tokens and tokens[-1] == "":
        tokens.pop()
    if len(tokens) < 2 or tokens[0] not in ("f", "g"):
        raise ProtocolError("request does not start with f or g")
    try:
        number = int(tokens[1])
    except ValueError:
        raise ProtocolError("function number is not a number") from None
    if len(tokens) % 2:
        raise ProtocolError("a key has no value")
    fields = {}
    order = []
    for i in range(2, len(tokens), 2):
        key, value = tokens[i], tokens[i + 1]
        order.append((key, value))
        fields.setdefault(key, value)
    return Request(tokens[0], number, fields, order)


def parse_form(text: str) -> dict:
    """Query or form text "k=v&k=v". The blob alphabet needs no escaping,
    and the version is a plain token, so only %XX is undone."""
    from urllib.parse import unquote
    out = {}
    for piece in text.split("&"):
        if not piece:
            continue
        key, _, value = piece.partition("=")
        out.setdefault(unquote(key), unquote(value))
    return out


def reply_text(function_id: int, ok: bool, tokens=()) -> str:
    """The reply envelope. Leaderboard functions (above 500) answer with
    "g" and the number the client sent."""
    kind, number = ("g", function_id - 500) if function_id > 500 else ("f", function_id)
    parts = [kind, str(number), "r", "s" if ok else "e"]
    parts.extend(str(t) for t in tokens)
    return "|".join(parts) + "|"
