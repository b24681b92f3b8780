#!/usr/bin/env python3
"""Writes a document of the suite in one platform's words.

The technician's documents are written once: where Linux and Windows say the same, the
text stands once; where they differ, the Linux words are marked and the Windows words
follow them in a comment, which a Markdown reader does not show:

    the port <!--L-->/dev/ttyS3<!--W COM3--> is in use

Read as it is (or written with --platform linux) that says "/dev/ttyS3"; written with
--platform windows it says "COM3". An empty Windows part leaves the Linux words out on
Windows (a line left empty by that goes too); `<!--L--><!--W words-->` says words on
Windows only. For Windows the column "Tests" of a table is left out: it names the
developers' test programs, which the Windows package does not carry.

    tools/platform-doc.py --platform windows docs/FAULTS.md out/FAULTS.md
"""
import argparse
import re
import sys

MARK = re.compile(r"<!--L-->(.*?)<!--W(?: (.*?))?-->", re.S)


def words(text, platform):
    if platform == "linux":
        return MARK.sub(lambda m: m.group(1), text)
    return MARK.sub(lambda m: m.group(2) or "", text)


def cells(line):
    return line.strip().strip("|").split("|")


def drop_tests_column(lines):
    out = []
    cut = False
    for line in lines:
        if line.startswith("|"):
            row = cells(line)
            if not cut and row[-1].strip() == "Tests":
                cut = True
            if cut:
                line = "|" + "|".join(row[:-1]) + "|"
        else:
            cut = False
        out.append(line)
    return out


def render(text, platform):
    lines = []
    for line in text.split("\n"):
        said = words(line, platform)
        if said.strip() == "" and line.strip() != "":
            continue
        lines.append(said)
    if platform == "windows":
        lines = drop_tests_column(lines)
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--platform", choices=["linux", "windows"], required=True)
    parser.add_argument("source")
    parser.add_argument("output")
    args = parser.parse_args()
    with open(args.source, encoding="utf-8") as f:
        text = f.read()
    if MARK.sub("", text).count("<!--L-->") or MARK.sub("", text).count("<!--W"):
        sys.exit(f"{args.source}: a <!--L--> without its <!--W ...--> on the same line")
    with open(args.output, "w", encoding="utf-8", newline="\r\n" if args.platform == "windows" else "\n") as f:
        f.write(render(text, args.platform))


if __name__ == "__main__":
    main()
