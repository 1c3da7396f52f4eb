#!/usr/bin/env python3
"""Checks that the includes of src/ point one way: a subsystem includes its
own headers and those of the subsystems below it, never a header of one above
it (apart from the narrow headers listed below), and only the platform layer
includes the headers of SDL, FreeType, fontconfig and FFmpeg.

It also refuses a loop of modules across folders:

- A module is a header together with the sources of its folder that define a
  function it declares: its own-name source, and any other source of the
  folder that defines a function the header declares (a declaration or a
  definition that starts a line, type first; variables and members are not
  matched). A header that no source
  implements, and a source that implements no header, is a module alone.
- A header listed in DECLARATION_MODULES is a declaration module: a narrow
  header with no source of its own name, a module alone whichever sources of
  the higher folder implement it. It is the interface the lower subsystem
  calls; the code behind it uses the lower subsystems as any higher code does,
  while the header itself includes only what it may (its own includes are
  edges of the graph like any other). Every other narrow header belongs to
  the module of its sources, so a loop through it counts. A listed header
  that is not a narrow header without a source, or without whose entry no
  loop would close, is a fault.
- A module depends on the module of every header its files include. The files
  of REACH_ALL take no part: their job is to reach every subsystem.
- A strongly connected set of modules that spans more than one folder is a
  loop across folders (sound and movie, one level, count as two folders). It
  is refused and printed as one cycle through it, each step with the include
  that makes it. Loops inside one folder are that folder's own affair.

So a subsystem's script commands live in a module of their own (as
graphics/chr_commands.cpp beside graphics/chr.cpp) whenever lower layers read
the service they drive: the commands reach the interpreter, the interpreter
reaches the service, and the two in one module would close a loop.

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
# each other (sound and movie are one subsystem), though no module loop may
# run between them.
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
    "effects/anim_channels.h": "the animation channels' states and step lists, and the steps' flags, the message layer reads and finishes; their block of the state image",
    "effects/effects_view.h": "the extended draw slots' parameters and routines and the chip view after a rebuild",
    "effects/saved_effects.h": "what the page layer saves and restores of the effects: the extended draw slots' records, the thumbnails and their source, the colour filter a build log replays",
    "effects/saved_chip.h": "the chip record the page layer's state image keeps, its writer and its restore",
    "shell/cursor_state.h": "the cursor's state and shape the composition draws, and the cursor file a restore loads",
    "shell/cursor_warp.h": "moving the mouse cursor, which the menus ask for",
    "text/font_lifecycle.h": "the fonts the script engine's start-up builds and its shutdown deletes",
    "progress/skip.h": "the skip and replay mode word the text layer tests",
    "progress/replay_words.h": "the page replay's context, marked page and page number",
    "sound/voice_chr.h": "the characters' names and colour values the text layer draws",
    "menus/menu_set.h": "the Menu set of the sprite menus, which every state image keeps",
    "simulation/evt_lists.h": "the five event lists and the map markers, which every state image keeps",
    "simulation/freedb_tables.h": "the FreeDB table loader and element look-up the stand pictures read their placement table with",
    "progress/pending_load.h": "the load ILoad leaves in the EventWord, which the interpreter's per-step runner runs first",
}

# Narrow headers that are declaration modules: a header with no source of its
# own name, which the loop check takes as a module alone although the sources
# behind it, in the higher folder, reach the lower one again. Each is a lower
# subsystem calling up into code that uses it; a listed header whose module
# no longer closes a loop is a fault too, so the list only shrinks.
# header: why the code behind it reaches back
DECLARATION_MODULES = {
    "shell/app_caption.h": "the application information lives with the window, which reaches the sound layer",
    "shell/cursor_state.h": "the cursor's shape is worked out by the cursor overlay, which draws through graphics",
    "shell/cursor_warp.h": "the input layer behind the warp takes the window's events, which reach the popup menus",
    "effects/effects_view.h": "the extended draw routines and slots draw and blend through graphics and text",
    "text/font_lifecycle.h": "the fonts draw through graphics, whose commands run on the interpreter",
    "progress/pending_load.h": "a load restores every subsystem's state, the interpreter's among them",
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


def source_files(src):
    """(path relative to src, its lines) of every header and source, in order."""
    for dirpath, _, files in sorted(os.walk(src)):
        for name in sorted(files):
            if name.endswith((".h", ".cpp")):
                path = os.path.join(dirpath, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    yield os.path.relpath(path, src).replace(os.sep, "/"), f.readlines()


def check_tree(src):
    faults = []
    used_exceptions = set()
    for rel, lines in source_files(src):
        folder = rel.split("/")[0] if "/" in rel else ""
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
    return faults + module_loops(src)


def module_loops(src):
    """The loops across folders, and the listed declaration modules that are
    not what the list says or that no loop needs."""
    files = read_sources(src)
    listed = set(DECLARATION_MODULES) & set(files)
    faults = [f"src/{h}: listed as a declaration module but does not exist" for h in sorted(set(DECLARATION_MODULES) - listed)]
    for header in sorted(listed):
        if header not in NARROW_HEADERS or header.rsplit(".", 1)[0] + ".cpp" in files:
            faults.append(f"src/{header}: listed as a declaration module but is no narrow header without a source")
    loops = loops_across_folders(files, listed)
    if loops:
        return faults + loops
    for header in sorted(listed):
        if not loops_across_folders(files, listed - {header}):
            faults.append(f"src/{header}: closes no module loop: remove it from the declaration modules")
    return faults


# A function declared at the start of a line of a header, and defined at the
# start of a line of a source: a type, then the name and its parenthesis.
FUNCTION = re.compile(
    r"^(?!(?:static|inline|constexpr|template|typedef|using|struct|class|enum|union|namespace|return|extern)\b)"
    r"[A-Za-z_][\w:<>,\s*&]*?[\s*&]([A-Za-z_]\w*)\s*\(")


def read_sources(src):
    """{path relative to src: (includes as (header, line number), declared or defined function names)}."""
    files = {}
    for rel, lines in source_files(src):
        includes, functions = [], set()
        for number, line in enumerate(lines, 1):
            m = INCLUDE.match(line)
            if m and m.group(1) == '"':
                includes.append((m.group(2), number))
                continue
            m = FUNCTION.match(line)
            # In a header such a line declares; in a source it defines, unless
            # it ends in ';'.
            if m and (rel.endswith(".h") or not line.split("//")[0].rstrip().endswith(";")):
                functions.add(m.group(1))
        files[rel] = (includes, functions)
    return files


def module_map(files, declaration_modules):
    """{file: module name}: a header and the sources that implement it are one module."""
    def stem(rel):
        return rel.rsplit(".", 1)[0]

    parent = {}

    def find(x):
        while parent.get(x, x) != x:
            x = parent[x]
        return x

    headers = [rel for rel in files if rel.endswith(".h")]
    for source, (_, defined) in files.items():
        if not source.endswith(".cpp") or source in REACH_ALL:
            continue
        folder = os.path.dirname(source)
        for header in headers:
            if os.path.dirname(header) != folder or stem(header) == stem(source):
                continue
            if header in declaration_modules:
                continue  # a declaration module stays alone
            if defined & files[header][1]:
                a, b = find(stem(source)), find(stem(header))
                if a != b:
                    parent[a] = b
    # The name of a module: its members, the one with a header first.
    members = {}
    for rel in files:
        members.setdefault(find(stem(rel)), set()).add(stem(rel))
    names = {}
    for root, stems in members.items():
        with_header = sorted(x for x in stems if x + ".h" in files)
        names[root] = " + ".join(with_header + sorted(stems - set(with_header)))
    return {rel: names[find(stem(rel))] for rel in files}


def loops_across_folders(files, declaration_modules):
    """One fault per loop of modules across folders, printed as a cycle."""
    module = module_map(files, declaration_modules)
    edges = {}  # module -> {module: the first include that makes the step}
    for rel, (includes, _) in sorted(files.items()):
        if rel in REACH_ALL:
            continue
        here = edges.setdefault(module[rel], {})
        for header, number in includes:
            if header in files and header not in REACH_ALL and module[header] != module[rel]:
                here.setdefault(module[header], f"src/{rel}:{number}")

    # Tarjan's strongly connected components, iteratively.
    index, low, on_stack, stack, components = {}, {}, set(), [], []
    for start in sorted(edges):
        if start in index:
            continue
        work = [(start, iter(sorted(edges.get(start, {}))))]
        index[start] = low[start] = len(index)
        stack.append(start)
        on_stack.add(start)
        while work:
            node, successors = work[-1]
            for nxt in successors:
                if nxt not in index:
                    index[nxt] = low[nxt] = len(index)
                    stack.append(nxt)
                    on_stack.add(nxt)
                    work.append((nxt, iter(sorted(edges.get(nxt, {})))))
                    break
                if nxt in on_stack:
                    low[node] = min(low[node], index[nxt])
            else:
                work.pop()
                if work:
                    low[work[-1][0]] = min(low[work[-1][0]], low[node])
                if low[node] == index[node]:
                    component = []
                    while True:
                        member = stack.pop()
                        on_stack.discard(member)
                        component.append(member)
                        if member == node:
                            break
                    components.append(component)

    def folder(name):
        return name.split("/")[0]

    faults = []
    for component in components:
        inside = set(component)
        if len({folder(m) for m in component}) < 2:
            continue
        # A shortest cycle through a step that changes folder.
        best = None
        for a in sorted(inside):
            for b in sorted(edges[a]):
                if b not in inside or folder(a) == folder(b):
                    continue
                back = {b: None}  # breadth-first from b back to a
                queue = [b]
                while queue and a not in back:
                    node = queue.pop(0)
                    for nxt in sorted(edges[node]):
                        if nxt in inside and nxt not in back:
                            back[nxt] = node
                            queue.append(nxt)
                way, node = [], a  # a, its predecessor, ... back to b
                while node != b:
                    way.append(node)
                    node = back[node]
                cycle = [a, b] + way[:0:-1]
                if best is None or len(cycle) < len(best):
                    best = cycle
        steps = [f"{m} ({edges[m][best[(i + 1) % len(best)]]})" for i, m in enumerate(best)]
        faults.append(f"module loop across folders ({len(component)} modules): "
                      + " -> ".join(steps) + f" -> {best[0]}")
    return faults


def self_test():
    """A clean scratch tree passes; each planted fault is reported."""
    # Each case: the files it writes over the clean tree, and the words its
    # fault holds.
    loop = "module loop across folders"
    cases = {
        "up": ({"script/planted.cpp": '#include "shell/startup.h"\n'}, "points up"),
        "library": ({"base/planted.cpp": "#include <SDL.h>\n"}, "library header"),
        "unknown": ({"resources/planted.cpp": '#include "tests/fixture.h"\n'}, "not a header of a subsystem"),
        "surfaces from the interpreter": ({"script/planted.cpp": '#include "graphics/surface.h"\n'}, "points up"),
        "graphics into the VM": ({"graphics/planted.cpp": '#include "script/vm.h"\n'}, "internal to script/"),
        # The interpreter runs in the Chr table, whose source stops the Chr's
        # script: the loop that runs through a narrow header with a source.
        "a narrow header's source calls back": (
            {"graphics/chr.cpp": '#include "graphics/chr.h"\n#include "script/chr_scripts.h"\n'}, loop),
        # The same through a source that defines what chr.h declares.
        "a header's source under another name": (
            {"graphics/chr_table.cpp": '#include "script/chr_scripts.h"\nint FreeChr(int id) {\n  return id;\n}\n'},
            loop),
        # A header-only narrow header that is not listed belongs to its source.
        "an unlisted declaration module": ({
            "shell/cursor_state.h": "void UpdateCursorShape();\n",
            "shell/cursor.cpp": '#include "shell/cursor_state.h"\n#include "graphics/compose.h"\n'
                                "void UpdateCursorShape() {\n}\n",
            "graphics/compose.h": "",
            "graphics/compose.cpp": '#include "graphics/compose.h"\n#include "shell/cursor_state.h"\n',
        }, loop),
        "sound and movie are two folders": ({
            "sound/sound.h": "", "sound/sound.cpp": '#include "sound/sound.h"\n#include "movie/movie.h"\n',
            "movie/movie.h": "", "movie/movie.cpp": '#include "movie/movie.h"\n#include "sound/sound.h"\n',
        }, loop),
        # The listed declaration module no longer closes a loop.
        "a stale declaration module": (
            {"effects/half_size.cpp": '#include "effects/effects_view.h"\nint BlitHalfSize(int a) {\n  return a;\n}\n'},
            "closes no module loop"),
    }
    saved_declarations = dict(DECLARATION_MODULES)
    DECLARATION_MODULES.clear()
    DECLARATION_MODULES["effects/effects_view.h"] = "planted"
    ok = True
    with tempfile.TemporaryDirectory() as root:
        def write(rel, text):
            path = os.path.join(root, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)

        def read(rel):
            path = os.path.join(root, rel)
            if not os.path.exists(path):
                return None
            with open(path) as f:
                return f.read()

        # Every listed exception present, and includes that are allowed.
        for rel, header in KNOWN_EXCEPTIONS:
            write(rel, f'#include "{header}"\n')
        write("shell/startup.cpp", '#include "script/vm.h"\n#include "platform/window.h"\n')
        write("platform/window.cpp", "#include <SDL.h>\n")
        # The Chr table with its commands apart: the interpreter reads the
        # table, the commands reach the interpreter. A loop inside script/ is
        # script's own affair.
        write("script/vm.h", "")
        write("script/vm.cpp", '#include "script/vm.h"\n#include "script/chr_scripts.h"\n#include "graphics/chr.h"\n'
              '#include "base/run_state.h"\n#include "shell/message_box.h"\n')
        write("script/chr_scripts.h", "")
        write("script/chr_scripts.cpp", '#include "script/chr_scripts.h"\n#include "script/vm.h"\n#include "graphics/chr.h"\n')
        write("graphics/chr.h", "int FreeChr(int id);\n")
        write("graphics/chr.cpp", '#include "graphics/chr.h"\n#include "script/operands.h"\n')
        write("graphics/chr_commands.cpp", '#include "graphics/chr.h"\n#include "script/chr_scripts.h"\n')
        # A listed declaration module: graphics calls the effects routine,
        # whose source draws through graphics.
        write("effects/effects_view.h", "int BlitHalfSize(int a);\n")
        write("effects/half_size.cpp", '#include "effects/effects_view.h"\n#include "graphics/blit.h"\n'
              "int BlitHalfSize(int a) {\n  return a;\n}\n")
        write("graphics/blit.h", "")
        write("graphics/blit.cpp", '#include "graphics/blit.h"\n#include "effects/effects_view.h"\n')
        if check_tree(root):
            print("check-includes self-test: the clean tree was refused:", *check_tree(root), sep="\n  ")
            ok = False
        for what, (planted, expected) in cases.items():
            before = {rel: read(rel) for rel in planted}
            for rel, text in planted.items():
                write(rel, text)
            faults = check_tree(root)
            for rel, text in before.items():
                if text is None:
                    os.remove(os.path.join(root, rel))
                else:
                    write(rel, text)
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
    DECLARATION_MODULES.clear()
    DECLARATION_MODULES.update(saved_declarations)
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
        print(f"check-includes: {len(faults)} fault(s): includes against the direction or module loops")
        return 1
    print("check-includes: every include points one way, and no module loop crosses folders")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
