"""Code page 437: the glyph a PC text screen shows for each code, and back.

Codes 0x80-0xFF follow the standard code page 437 mapping; 0x01-0x1F and 0x7F
are the display glyphs of the PC character set (smileys, suits, arrows, the
house). Code 0 is written as U+2400 in screen sources, code 255 as U+00A0.
"""

_LOW = [
    0x2400, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
]


def glyph(code):
    """Source character of a code (code 0 as U+2400, 255 as U+00A0)."""
    if code < 32:
        return chr(_LOW[code])
    if code == 0x7F:
        return "\u2302"
    if code < 0x80:
        return chr(code)
    return bytes([code]).decode("cp437")


_REVERSE = {glyph(c): c for c in range(256)}


def code_of(ch):
    """Code page 437 code of a source character; KeyError if it has none."""
    return _REVERSE[ch]
