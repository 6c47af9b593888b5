"""The PNG writer the icon scripts share: one colour at every pixel, the
alpha read from a coverage function. Standard library only."""
import struct
import zlib


def png(colour, coverage, size=16):
    """An 8-bit RGBA PNG, size x size; coverage(x, y) is the pixel's alpha, 0 to 1."""
    rows = b""
    for y in range(size):
        row = bytearray([0])
        for x in range(size):
            row += bytes(colour) + bytes([round(255 * coverage(x, y))])
        rows += bytes(row)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")
