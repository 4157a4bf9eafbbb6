#!/usr/bin/env python3
"""Writes the golden player files of tests/gamedata/base/player_files_golden_test.cpp.

An independent writer of the four binary files of "UserData/" (the key map,
the read marks, the share data and a save slot), written from the file
formats in docs/formats.md and the records of script values, variable
tables, scene states and the message log as the file formats describe them.
It shares no code with the engine. It prints each file as hex lines, to be
pasted into the test; the test holds the printed bytes and checks that the
engine reads back every value written here. This script is kept so that
anyone can see how the files were made and make them again.

    python3 tests/game/golden/make_player_files.py

A change of a scrambler's seed, mask, addend or check constant in the engine
makes the test fail: files players already have would become unreadable.
"""

import struct

MASK = 0xFFFFFFFF

# --- The constants of docs/formats.md -----------------------------------------

NIB_SEED, NIB_MASK, NIB_ADD = 0x5A3C9E17, 0x0FF00FF0, 0x3B9ACA07
ROT_SEED, ROT_SUB = 0x2D4F6B81, 0x1F3D5B79
SWAP_SEED, SWAP_MASK, SWAP_ADD = 0x6E21C4B3, 0x00FF00FF, 0x6C8E9CF5
PLAY_CHECK, SHARE_CHECK = 0x4B92D60E, 0x7E1A55C3


def step_nibbles(s, p):
    return (((((s >> 4) ^ (s << 4)) & NIB_MASK) ^ (s << 4)) + p + NIB_ADD) & MASK


def step_rotate(s, p):
    return ((((s << 16) | (s >> 16)) & MASK) + p - ROT_SUB) & MASK


def step_swap(s, p):
    return (((((s >> 8) ^ (s << 8)) & SWAP_MASK) ^ (s << 8)) + p + SWAP_ADD) & MASK


def encode(step, data, seed):
    """Stores p XOR (state AND 0xFF), then advances the state from p."""
    s, out = seed, bytearray()
    for p in data:
        out.append(p ^ (s & 0xFF))
        s = step(s, p)
    return bytes(out), s


# --- Records ----------------------------------------------------------------

def u32(v):
    return struct.pack("<I", v & MASK)


def i32(v):
    return struct.pack("<i", v)


def text(s):
    return (s.encode("cp932") if isinstance(s, str) else s) + b"\0"


BOOL, INT, FLOAT, COLOR, STRING, LIST = 1, 2, 3, 5, 6, 102


def value(kind, v, element=None):
    """A value record: the type record, then the payload."""
    if kind == BOOL:
        return i32(BOOL) + bytes([1 if v else 0])
    if kind == INT:
        return i32(INT) + i32(v)
    if kind == FLOAT:
        return i32(FLOAT) + struct.pack("<d", v)
    if kind == COLOR:
        return i32(COLOR) + u32(v)
    if kind == STRING:
        return i32(STRING) + text(v)
    if kind == LIST:  # list of the element kind: kind, one sub-type, count, elements
        return i32(LIST) + i32(1) + i32(element) + i32(len(v)) + b"".join(value(element, e) for e in v)
    raise ValueError(kind)


def variable_table(entries):
    """Entries in name order: the name, the declared kind alone, the value."""
    out = i32(len(entries))
    for name, kind, v, *element in sorted(entries, key=lambda e: e[0].encode("cp932")):
        out += text(name) + i32(kind) + value(kind, v, *element)
    return out


def persistent(entries):
    out = i32(len(entries))
    for name, kind, v in sorted(entries, key=lambda e: e[0].encode("cp932")):
        out += text(name) + value(kind, v)
    return out


def time_stamp(sec, minute, hour, mday, mon, year, wday, yday, isdst):
    return b"".join(i32(v) for v in (sec, minute, hour, mday, mon, year, wday, yday, isdst))


def scene_state(scene, position, page, label, items, episode, scene_id):
    out = text(scene) + i32(position) + i32(page) + text(label) + u32(len(items))
    out += b"".join(text(t) for t in items)
    return out + text(episode) + u32(scene_id)


def rect(l, t, r, b):
    return i32(l) + i32(t) + i32(r) + i32(b)


def log(total_height, entries):
    out = u32(100) + i32(total_height) + u32(len(entries))
    for e in entries:
        kind = e[0]
        out += u32(kind)
        if kind == 104:
            continue
        out += rect(*e[1]) + i32(e[2])
        if kind in (100, 102):
            out += text(e[3])
        elif kind == 103:
            names, face, words, voices, text_rect = e[3:]
            out += u32(len(names)) + b"".join(text(n) for n in names) + text(face) + text(words)
            out += u32(len(voices)) + b"".join(text(v) for v in voices) + rect(*text_rect)
    return out


def double_block(step, seed, check, payload):
    first, v = encode(step, u32(check) + payload, seed)
    second, _ = encode(step, first, v)
    return u32(len(second)) + u32(v) + second


# --- The four files -----------------------------------------------------------

def key_map():
    codes = [2, 1, 8, 9, 2, 2, 2, 4, 7, 9, 1, 8, 1, 1, 10, 3, 8, 8, 12, 11, 1, 1, 16, 17, 18, 14, 15, 1, 1, 1]
    codes[16] = 1   # Esc: none
    codes[2] = 13   # right click: config
    return b"SVKeyMap" + u32(101) + b"".join(u32(c) for c in codes)


def read_marks():
    scripts = [  # byte-wise path order, labels ascending, pages ascending
        ("Scenario\\a.txt", [(-2, [("Main", [0])]), (1, [("Main", [4, 7])])]),
        ("Scenario\\b.txt", [(3, [("Main", [1]), ("Sub", [2])])]),
    ]
    payload = u32(len(scripts))
    for path, labels in scripts:
        payload += text(path) + u32(len(labels))
        for label, blocks in labels:
            payload += i32(label) + u32(len(blocks))
            for block, pages in blocks:
                payload += text(block) + u32(len(pages)) + b"".join(i32(p) for p in pages)
    scrambled, check = encode(step_nibbles, payload, NIB_SEED)
    return b"PassData" + u32(101) + u32(len(payload)) + u32(check) + scrambled


def share_data():
    payload = variable_table([
        ("I", INT, 7),
        ("S", STRING, "名前"),
        ("F", FLOAT, 1.5),
        ("B", BOOL, True),
        ("C", COLOR, 0xFF102030),
    ])
    payload += bytes([1])                                      # title reached
    payload += u32(123456) + u32(3) + u32(2) + u32(1)          # play time, boots, saves, loads
    payload += time_stamp(5, 4, 3, 2, 0, 126, 5, 1, 0)         # last save
    for ids in ([1, 5], [], [2]):                              # viewed graphics, scenes, music
        payload += u32(len(ids)) + b"".join(i32(i) for i in ids)
    for names in (["General\\cg\\a.png"], [], ["defA"], ["Song"]):  # images, sounds, definitions, music
        payload += u32(len(names)) + b"".join(text(n) for n in names)
    payload += u32(1) + text("Scenario\\a.txt") + u32(1) + i32(3) + u32(2) + i32(9) + i32(10)  # choice marks
    payload += i32(4)                                          # save and load page
    payload += i32(1) + i32(2) + i32(3) + i32(4)               # gallery
    return b"SV_SHARE" + u32(102) + double_block(step_swap, SWAP_SEED, SHARE_CHECK, payload)


def save_slot():
    block1 = i32(7)                                            # save number
    block1 += time_stamp(30, 20, 10, 15, 5, 125, 0, 165, 0)    # saved 2025-06-15 10:20:30
    block1 += u32(2) + u32(1) + u32(0xFF102030) + u32(0x80405060)  # a 2 x 1 thumbnail
    block1 += u32(654321)                                      # play time
    block1 += scene_state("Scene2", 3, 5, "", ["choiceA"], "Ep1", 2)
    block2 = variable_table([("N", INT, 4), ("L", LIST, [1, 2], INT)]) + u32(3)  # scene start
    block2 += u32(1)                                           # one scene record
    block2 += scene_state("Scene1", 1, -1, "", [], "Ep1", 1) + persistent([("N", INT, 1)]) + u32(0)
    block2 += log(250, [
        (100, (0, 50, 600, 90), 90, "Ep1"),
        (102, (0, 90, 600, 120), 120, "line"),
        (103, (0, 120, 600, 250), 250, ["Aki"], "None", "「hi」", ["v.ogg"], (10, 130, 590, 240)),
    ])
    return (b"SV__PLAY" + u32(100) + double_block(step_rotate, ROT_SEED, PLAY_CHECK, block1) +
            double_block(step_rotate, ROT_SEED, PLAY_CHECK, block2))


def main():
    for name, data in (("KeyMap", key_map()), ("Pass", read_marks()), ("Share", share_data()),
                       ("Slot", save_slot())):
        print("// %d bytes" % len(data))
        print("const char* const kGolden%s[] = {" % name)
        for at in range(0, len(data), 48):
            print('    "%s",' % data[at:at + 48].hex())
        print("};")


if __name__ == "__main__":
    main()
