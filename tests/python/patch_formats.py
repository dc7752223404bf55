"""IPS, UPS and BPS patches written byte by byte, for the tests of the Python module and the fuzz
targets' seeds (fuzz/make-seeds.py)."""

import zlib


def number(value):
    """The UPS and BPS number: seven bits a byte, the last byte marked by bit 7, each further byte
    counting from where the shorter numbers end."""
    out = bytearray()
    while True:
        low = value & 0x7F
        value >>= 7
        if value == 0:
            return bytes(out + bytes([0x80 | low]))
        out.append(low)
        value -= 1


def footer(body, source, target):
    """The three CRC32s of UPS and BPS: source, target, then the patch's own over all before it."""
    body = body + zlib.crc32(source).to_bytes(4, "little") + zlib.crc32(target).to_bytes(4, "little")
    return body + zlib.crc32(body).to_bytes(4, "little")


def ips_record(offset, data):
    return offset.to_bytes(3, "big") + len(data).to_bytes(2, "big") + data


def ips_run(offset, count, value):
    return offset.to_bytes(3, "big") + b"\0\0" + count.to_bytes(2, "big") + bytes([value])


def ips(records, end=b""):
    """An IPS patch of (offset, data) records, and what follows "EOF" (a size to cut to)."""
    return b"PATCH" + b"".join(ips_record(offset, data) for offset, data in records) + b"EOF" + end


def ups(source, target):
    """A UPS patch from source to target, one hunk for each run of differing bytes."""
    body = bytearray(b"UPS1" + number(len(source)) + number(len(target)))
    at = lambda b, i: b[i] if i < len(b) else 0
    position, i = 0, 0
    while i < len(target):
        if at(source, i) == at(target, i):
            i += 1
            continue
        body += number(i - position)
        while i < len(target) and at(source, i) != at(target, i):
            body.append(at(source, i) ^ at(target, i))
            i += 1
        body.append(0)
        position = i + 1
    return footer(bytes(body), source, target)


def bps(source, target, actions, metadata=b""):
    """A BPS patch of actions: ("read", n) from the source at the same place, ("literal", bytes),
    ("copy", n, relative) from the source, ("repeat", n, relative) from the target."""
    body = bytearray(b"BPS1" + number(len(source)) + number(len(target)) + number(len(metadata)) + metadata)
    kinds = {"read": 0, "literal": 1, "copy": 2, "repeat": 3}
    for action in actions:
        length = len(action[1]) if action[0] == "literal" else action[1]
        body += number((length - 1) << 2 | kinds[action[0]])
        if action[0] == "literal":
            body += action[1]
        elif action[0] in ("copy", "repeat"):
            relative = action[2]
            body += number(abs(relative) << 1 | (1 if relative < 0 else 0))
    return footer(bytes(body), source, target)
