#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Makes the pseudo-language from a catalogue of the launcher's texts: every text given accented
letters and made about 40 % longer, so that a text left untranslated, joined from pieces or cut
off shows at once. Place markers (%1, %n, %L1), accelerators (&), line breaks and the texts'
words' order stay. The source texts are the same in every catalogue; any shipped one serves.

    pseudo-language.py CATALOGUE.ts PSEUDO.ts

lrelease then makes the .qm that the tests load (tests/launcher/startup/CMakeLists.txt)."""

import math
import re
import sys
import xml.etree.ElementTree as ET

ACCENTED = dict(zip(
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ",
    "áƀçďéḟĝĥíĵķļḿñóṕʠŕšţúṽŵẋýžÁḂÇĎÉḞĜĤÍĴĶĻḾÑÓṔǪŔŠŢÚṼŴẌÝŽ"))
# Filler words that make a text longer, in accented letters of about the average width.
FILLER = "ļóŕéḿ íṕšúḿ ďóļóŕ šíţ áḿéţ çóñšéçţéţúŕ áďíṕíšçíñĝ éļíţ"
# Place markers, which must stay as they are. Ampersands (an accelerator's, or an escaped one)
# and line breaks are no letters and stay anyway; an accelerator's letter is accented as the rest.
KEEP = re.compile(r"%L?\d+|%n|%Ln")


def accented(text):
    return "".join(ACCENTED.get(char, char) for char in text)


def pseudo(text):
    """The pseudo-language's text for an English one: "[Ŕéšóļúţíóñ ļóŕé]"."""
    if not text:
        return text
    parts = []
    position = 0
    for kept in KEEP.finditer(text):
        parts.append(accented(text[position:kept.start()]))
        parts.append(kept.group())
        position = kept.end()
    parts.append(accented(text[position:]))
    body = "".join(parts)
    # The brackets and a blank count towards the 40 %.
    extra = max(0, math.ceil(len(text) * 0.4) - 3)
    filler = (FILLER * (1 + extra // len(FILLER)))[:extra].rstrip()
    return "[" + body + (" " + filler if filler else "") + "]"


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: pseudo-language.py CATALOGUE.ts PSEUDO.ts")
    tree = ET.parse(sys.argv[1])
    root = tree.getroot()
    root.set("language", "en")
    for message in root.iter("message"):
        source = message.find("source").text or ""
        translation = message.find("translation")
        translation.attrib.pop("type", None)
        if message.get("numerus") == "yes":
            for form in list(translation):
                translation.remove(form)
            for _ in range(2):  # English has two forms: one, other
                ET.SubElement(translation, "numerusform").text = pseudo(source)
        else:
            translation.text = pseudo(source)
    tree.write(sys.argv[2], encoding="utf-8", xml_declaration=True)


if __name__ == "__main__":
    main()
