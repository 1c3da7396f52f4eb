#!/usr/bin/env python3
"""Checks that the includes of src/ point one way: a subsystem includes its
own headers and those of the subsystems below it, never a header of one above
it (apart from the narrow headers listed below), and only the platform layer
includes the headers of SDL, FreeType, fontconfig and FFmpeg.

Usage: check-includes.py [SRC_DIR]     check the tree (default: src/ of this repository)
       check-includes.py --self-test   plant violations in a scratch tree and check they are caught
Exits 0 when every include is allowed, 1 otherwise (one line per fault).
"""
import os
import re
import sys
import tempfile

# Subsystem folders from low to high; a folder may include its own headers
# and those of every folder on a lower level. Folders on one level may include
# each other (sound and movie are one subsystem).
LEVELS = [
    ["platform"],
    ["base"],
    ["resources"],
    ["script"],
    ["graphics"],
    ["text"],
    ["sound", "movie"],
    ["progress"],
    ["menus"],
    ["effects"],
    ["simulation"],
    ["shell"],
]

# Narrow headers of a higher subsystem that lower ones may include, to ask it
# for one service.
NARROW_HEADERS = {
    "shell/message_box.h": "the modal message box with the application title",
    "shell/app_caption.h": "storing the caption entry of the application information",
    "progress/file_catalogue.h": "the scenario file catalogue's look-ups: keys of pictures, music and scripts",
    "progress/page_state.h": "the current page and a running replay: read before, page word and flags, voice, name-plate word, replay slots",
    "progress/surf_build_log.h": "the saved surface list and the build log the surface commands keep",
    "progress/global_save.h": "the global flags and values the settings live in",
    "progress/global_numbers.h": "the numbers of the global flags and values the engine reads",
    "graphics/chr.h": "the Chr records, which the interpreter runs its contexts in",
    "text/text_view.h": "the hide words and the page-wait state the composition and the cursor read",
    "movie/movie_frames.h": "a movie surface's frame lock and the composition's movie poll",
    "effects/anim_channels.h": "the animation channels' states and step lists, and the steps' flags, the message layer reads and finishes",
    "effects/effects_view.h": "the extended draw slots' parameters and routines and the chip view after a rebuild",
    "effects/saved_effects.h": "what the page layer saves and restores of the effects: the extended draw slots' records, the thumbnails and their source, the colour filter a build log replays",
    "shell/cursor_state.h": "the cursor's state and shape the composition draws",
    "text/font_lifecycle.h": "the fonts the script engine's start-up builds and its shutdown deletes",
    "progress/skip.h": "the skip and replay mode word the text layer tests",
    "progress/replay_words.h": "the page replay's context, marked page and page number",
    "sound/voice_chr.h": "the characters' names and colour values the text layer draws",
}

# Headers of a lower subsystem that a higher one must not include, because
# they are its internals: (including folder, header): why.
INTERNAL_HEADERS = {
    # Graphics holds the Chr records and reaches the interpreter through its
    # run-handler interface (script/operands.h) and script/chr_scripts.h only.
    ("graphics", "script/vm.h"): "the interpreter's VM",
    ("graphics", "script/flow.h"): "the interpreter's flow control",
    ("graphics", "script/script_slots.h"): "the interpreter's script slots",
}

# Files that reach into every subsystem by their job.
REACH_ALL = {
    "main.cpp",
    "script/command_handlers.cpp",  # the command table's handler column
}

# Known exceptions, each to be removed when its issue lands; a listed pair
# that no longer occurs is a fault too, so the list only shrinks.
# (including file, included header): why
KNOWN_EXCEPTIONS = {}

# Library headers only the platform layer may include (<...> includes).
PLATFORM_ONLY_LIBRARIES = re.compile(r"^(SDL|SDL2/|ft2build\.h|freetype|fontconfig/|libav|libsw)")
PLATFORM_FOLDER = "platform"

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')


def level_of(folder):
    for i, names in enumerate(LEVELS):
        if folder in names:
            return i
    return None


def check_tree(src):
    faults = []
    used_exceptions = set()
    for dirpath, _, files in sorted(os.walk(src)):
        for name in sorted(files):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(dirpath, name)
            rel = os.path.relpath(path, src).replace(os.sep, "/")
            folder = rel.split("/")[0] if "/" in rel else ""
            with open(path, encoding="utf-8", errors="replace") as f:
                lines = f.readlines()
            for number, line in enumerate(lines, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                kind, header = m.group(1), m.group(2)
                where = f"src/{rel}:{number}"
                if kind == "<":
                    if PLATFORM_ONLY_LIBRARIES.match(header) and folder != PLATFORM_FOLDER:
                        faults.append(f"{where}: <{header}> is a library header only src/platform/ may include")
                    continue
                target = header.split("/")[0] if "/" in header else folder
                if rel in REACH_ALL or target == folder:
                    continue
                if (folder, header) in INTERNAL_HEADERS:
                    faults.append(f'{where}: "{header}" is {INTERNAL_HEADERS[(folder, header)]}, internal to {target}/')
                    continue
                if (rel, header) in KNOWN_EXCEPTIONS:
                    used_exceptions.add((rel, header))
                    continue
                if header in NARROW_HEADERS:
                    continue
                own, other = level_of(folder), level_of(target)
                if own is None:
                    faults.append(f'{where}: "{header}" from a folder that is no subsystem ({folder or "src"}/)')
                elif other is None:
                    faults.append(f'{where}: "{header}" is not a header of a subsystem')
                elif other > own:
                    faults.append(f'{where}: "{header}" points up ({folder}/ is below {target}/)')
    for rel, header in sorted(set(KNOWN_EXCEPTIONS) - used_exceptions):
        faults.append(f'src/{rel}: the listed exception for "{header}" is no longer needed: remove it from the table')
    return faults


def self_test():
    """A clean scratch tree passes; each planted fault is reported."""
    cases = {
        "up": ("script/planted.cpp", '#include "shell/startup.h"\n', "points up"),
        "library": ("base/planted.cpp", "#include <SDL.h>\n", "library header"),
        "unknown": ("resources/planted.cpp", '#include "tests/fixture.h"\n', "not a header of a subsystem"),
        "surfaces from the interpreter": ("script/planted.cpp", '#include "graphics/surface.h"\n', "points up"),
        "graphics into the VM": ("graphics/planted.cpp", '#include "script/vm.h"\n', "internal to script/"),
    }
    ok = True
    with tempfile.TemporaryDirectory() as root:
        def write(rel, text):
            path = os.path.join(root, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)

        # Every listed exception present, and includes that are allowed.
        for rel, header in KNOWN_EXCEPTIONS:
            write(rel, f'#include "{header}"\n')
        write("shell/startup.cpp", '#include "script/vm.h"\n#include "platform/window.h"\n')
        write("script/vm.cpp", '#include "graphics/chr.h"\n#include "base/run_state.h"\n#include "shell/message_box.h"\n')
        write("graphics/chr.cpp", '#include "script/chr_scripts.h"\n#include "script/operands.h"\n')
        write("platform/window.cpp", "#include <SDL.h>\n")
        if check_tree(root):
            print("check-includes self-test: the clean tree was refused:", *check_tree(root), sep="\n  ")
            ok = False
        for what, (rel, text, expected) in cases.items():
            path = os.path.join(root, rel)
            write(rel, text)
            faults = check_tree(root)
            os.remove(path)
            if not any(expected in f for f in faults):
                print(f"check-includes self-test: planted fault '{what}' was not caught")
                ok = False
        # A stale exception is reported.
        KNOWN_EXCEPTIONS[("script/planted_exception.cpp", "shell/startup.h")] = "planted"
        write("script/planted_exception.cpp", '#include "shell/startup.h"\n')
        if check_tree(root):
            print("check-includes self-test: a listed exception was refused")
            ok = False
        os.remove(os.path.join(root, "script/planted_exception.cpp"))
        if not any("no longer needed" in f for f in check_tree(root)):
            print("check-includes self-test: a stale exception was not reported")
            ok = False
        del KNOWN_EXCEPTIONS[("script/planted_exception.cpp", "shell/startup.h")]
    return ok


def main(argv):
    if len(argv) > 1 and argv[1] == "--self-test":
        if not self_test():
            return 1
        print("check-includes self-test: passed")
        return 0
    src = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src")
    faults = check_tree(os.path.normpath(src))
    for f in faults:
        print(f)
    if faults:
        print(f"check-includes: {len(faults)} include(s) against the direction")
        return 1
    print("check-includes: every include points one way")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
