#!/usr/bin/env python3
"""Writes vector.cvb: a one-block container computed straight from the format's formulas, independent
of the C++ writer. Run it from this folder; the test compares the writer's bytes and the reader's
plaintext with it."""
import hashlib
import struct


def H(*parts):
    return hashlib.sha256(b"".join(parts)).digest()


def crc(data):
    # The reflected CRC-32 started at 0 and without its final inversion.
    register = 0
    for byte in data:
        register ^= byte
        for _ in range(8):
            register = (register >> 1) ^ (0xEDB88320 if register & 1 else 0)
    return register


assert crc(b"abc") == 0xCA6598D0 and crc(b"123456789") == 0x2DFD2D88

LABEL = b"vector label"
GENERATOR_SECRET = b"vector secret"
KEY = bytes(range(0x40, 0x60))
RANDOM = bytes(range(96))  # 64 header bytes, then the final block's 32 bytes of fill

pairing = bytes(range(0xA0, 0xC0))
metadata = struct.pack(">IBBBII", 1, 3, 44, 2, 0b1010, 1) + pairing + struct.pack(">H", 0x1234)
metadata += struct.pack(">I", crc(metadata))
assert len(metadata) == 53
image = b"independent vector image bytes, 45 in total!!"
assert len(image) == 45
plaintext = metadata + image

# Crypto header and stream.
r64, fill = RANDOM[:64], bytearray(RANDOM[64:])
full = len(plaintext) // 32 * 32
k = len(plaintext) - full
final = bytearray(fill)
final[:k] = plaintext[full:]
final[31] = 32 - k
blocks = [plaintext[i:i + 32] for i in range(0, full, 32)] + [bytes(final)]
digest = H(*blocks, KEY)
masked = bytes(a ^ b for a, b in zip(r64[:32], digest))
challenge = H(masked + r64)
response = H(LABEL, challenge, GENERATOR_SECRET)
crypto_header = masked + r64 + H(response, KEY)
counter = int.from_bytes(H(crypto_header, response, KEY), "little")
cipher = b""
for block in blocks:
    keystream = H(counter.to_bytes(32, "little"))
    cipher += bytes(a ^ b for a, b in zip(block, keystream))
    counter = (counter + 1) % (1 << 256)
payload = crypto_header + cipher


def description(text):
    return text.ljust(64, b"\0")


block_header = b"CVBB" + b"PLLMCP01" + struct.pack("<II", len(payload), crc(payload)) + description(b"vector block")
block_header += struct.pack("<I", crc(block_header))
total = 256 + 88 + len(payload)
main_header = b"CVBF" + struct.pack("<II", 1, total) + description(b"vector container") + struct.pack("<I", 3) + bytes(108)
main_header += struct.pack("<I", crc(main_header)) + bytes(64)
assert len(main_header) == 256 and len(block_header) == 88

with open("vector.cvb", "wb") as out:
    out.write(main_header + block_header + payload)
with open("vector_plaintext.bin", "wb") as out:
    out.write(plaintext)
