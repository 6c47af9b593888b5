#!/usr/bin/env python3
"""Writes the web export's small support pictures beside this file: the full
screen and fixed size buttons, the logo mark and the two cursors. Standard
library only; run again after editing."""
import os
import struct
import zlib

here = os.path.dirname(os.path.abspath(__file__))


def png(name, w, h, pixel):
    raw = b''.join(b'\x00' + b''.join(bytes(pixel(x, y)) for x in range(w)) for y in range(h))

    def chunk(tag, data):
        return struct.pack('>I', len(data)) + tag + data + struct.pack('>I', zlib.crc32(tag + data) & 0xffffffff)

    data = (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))
    open(os.path.join(here, name), 'wb').write(data)


def corners(inward):
    # Full screen: four outward corners; fixed size: four inward corners.
    def p(x, y):
        if inward:
            near = ((10 <= x <= 21 and 10 <= y <= 21) and (x in (10, 11, 20, 21) or y in (10, 11, 20, 21)) and
                    not (13 < x < 18 or 13 < y < 18))
            return (255, 255, 255, 230) if near else (40, 40, 40, 110)
        edge = x in (2, 3) or x in (28, 29) or y in (2, 3) or y in (28, 29)
        near = (x < 12 or x > 19) and (y < 12 or y > 19)
        return (255, 255, 255, 230) if edge and near else (40, 40, 40, 110)
    return p


def ring(x, y):
    d = ((x - 15.5) ** 2 + (y - 15.5) ** 2) ** 0.5
    return (70, 110, 170, 255) if 9 <= d <= 14 else (0, 0, 0, 0)


def gif(name, inside):
    # 16 x 16, one colour on transparency. A clear code before every second
    # pixel keeps every code three bits wide, so no table is needed.
    w = h = 16
    pixels = [1 if inside(x, y) else 0 for y in range(h) for x in range(w)]
    header = b'GIF89a' + struct.pack('<HHBBB', w, h, 0x80, 0, 0) + b'\xff\xff\xff' + b'\x20\x20\x20'
    control = b'\x21\xf9\x04\x01\x00\x00\x00\x00'
    image = b'\x2c' + struct.pack('<HHHHB', 0, 0, w, h, 0)
    clear, end = 4, 5
    codes = []
    for i, p in enumerate(pixels):
        if i % 2 == 0:
            codes.append(clear)
        codes.append(p)
    codes.append(end)
    bits, count, out = 0, 0, bytearray()
    for c in codes:
        bits |= c << count
        count += 3
        while count >= 8:
            out.append(bits & 0xff)
            bits >>= 8
            count -= 8
    if count:
        out.append(bits & 0xff)
    blocks = b''.join(bytes([len(out[i:i + 255])]) + bytes(out[i:i + 255]) for i in range(0, len(out), 255)) + b'\x00'
    open(os.path.join(here, name), 'wb').write(header + control + image + bytes([2]) + blocks + b'\x3b')


png('GoFullScreenIcon.png', 32, 32, corners(False))
png('GoFixedSizeIcon.png', 32, 32, corners(True))
png('zv_logo.png', 32, 32, ring)
gif('xr_cursor.gif', lambda x, y: (x == 7 or y == 7) and 2 <= x <= 13 and 2 <= y <= 13)
gif('xr_hand.gif', lambda x, y: 12 <= (x - 7.5) ** 2 + (y - 7.5) ** 2 <= 30)
