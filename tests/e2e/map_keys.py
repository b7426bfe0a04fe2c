#!/usr/bin/env python3
"""Gives each character of argv[1] a key of its own in the X keymap.

xdotool types a character missing from the keymap by remapping a spare key for a moment; a program
that reads the keymap a little late then sees another character. With the characters mapped before
the program starts, xdotool finds them and never remaps.
"""
import sys

from Xlib import display

d = display.Display()
first = d.display.info.min_keycode
count = d.display.info.max_keycode - first + 1
mapping = d.get_keyboard_mapping(first, count)
spare = [first + i for i, syms in enumerate(mapping) if not any(syms)]
# Latin-1 keysyms are the code points themselves; every other character has its Unicode keysym.
wanted = [ord(c) if ord(c) <= 0xFF else 0x01000000 + ord(c) for c in dict.fromkeys(sys.argv[1])]
if len(wanted) > len(spare):
    sys.exit("not enough spare keys in the keymap")
for keycode, keysym in zip(spare, wanted):
    d.change_keyboard_mapping(keycode, [(keysym, keysym)])
d.sync()
