#!/usr/bin/env python3
"""Takes a test object (or the tests' precompiled header) from a plain build
instead of compiling it again.

    reuse_test_object.py <this build> <ninja> <compile command...>

Run by reuse_test_object.sh, the compiler launcher of the tests' own code in
a sanitizer build, when KESTROV_TEST_OBJECTS_FROM names a plain build of the
same checkout. The tests' own code is compiled alike in both builds (nothing
of the sanitizers reaches it), so the plain build's object is the one this
command would make when:
  - the plain build's ninja has nothing to do for it (it is up to date with
    every input it read, and with its command),
  - its command is this one with the one build folder put for the other,
  - every input it read inside the plain build folder (its unit, the
    precompiled header's list, the include views) has the same bytes as the
    one this build would read in its place. A precompiled header itself is
    left out: the compiler uses one only where it stands for the header's
    text, so the object does not depend on which of the two it read. For
    the same reason a precompiled header taken from the plain build serves
    this build's units as its own would: it holds the same headers, read
    from the same checkout, under the same options.
Then the object is copied and its dependency file written as the compiler
would have, with this build's paths. Anything else (a command that differs,
a plain build not made or not finished, a ninja tool that fails) compiles
as usual. The plain build must not be building meanwhile: .ci/run starts the
sanitizer build's test code after the plain build has finished.

The plain build's answers (is it up to date, its command, the inputs it
read) are asked of its ninja once for all its objects, by the first of
these launchers to run, and kept per object in <this build>/CMakeFiles/
kestrov-plain-answers/ for the others: three ninja runs an object, each
reading the plain build's manifest and logs again, were a third of what
taking an object cost. The answers are asked again when the plain build's
manifest or logs change.

Each object taken is named in <this build>/reused-test-objects.txt.
"""
import fcntl
import filecmp
import hashlib
import json
import os
import shlex
import shutil
import subprocess
import sys
import tempfile


def ninja_output(ninja, manifest, folder, *args):
    done = subprocess.run([ninja, "-f", manifest, *args], cwd=folder, stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, text=True, check=False)
    return done.stdout if done.returncode == 0 else None


def query_manifest(this_build, plain):
    """A manifest that includes the plain build's: ninja then has no rule to
    make the manifest it reads, and a dry run answers for the object itself
    (with the build's own, a dry run stops at the step that would configure
    again, which the tree's globbed folders put in front of every run)."""
    path = os.path.join(this_build, "CMakeFiles", "kestrov-plain-build.ninja")
    text = "include " + os.path.join(plain, "build.ninja").replace("$", "$$").replace(" ", "$ ") + "\n"
    try:
        with open(path, encoding="utf-8") as old:
            if old.read() == text:
                return path
    except OSError:
        pass
    fd, tmp = tempfile.mkstemp(dir=os.path.dirname(path))
    with os.fdopen(fd, "w", encoding="utf-8") as out:
        out.write(text)
    os.replace(tmp, path)
    return path


def plain_state(plain):
    """What the plain build's answers depend on: its manifest and its logs."""
    state = []
    for name in ("build.ninja", ".ninja_log", ".ninja_deps"):
        st = os.stat(os.path.join(plain, name))
        state.append([name, st.st_size, st.st_mtime_ns])
    return state


def answer_file(folder, obj):
    return os.path.join(folder, hashlib.sha1(obj.encode("utf-8")).hexdigest() + ".json")


def ask_all(ninja, manifest, plain, folder, state):
    """The plain build's answers for every object it compiles, in three ninja
    runs, written to <folder> one file an object."""
    listing = ninja_output(ninja, manifest, plain, "-t", "targets", "all")
    if listing is None:
        return
    objs = [line.rpartition(": ")[0] for line in listing.splitlines()
            if "_COMPILER__" in line.rpartition(": ")[2]]
    if not objs:
        return
    dry = ninja_output(ninja, manifest, plain, "-n", *objs)
    # (only a build with nothing to do answers for every object at once;
    # otherwise each launcher asks for its own)
    clean = dry is not None and dry.splitlines() == ["ninja: no work to do."]
    commands = ninja_output(ninja, manifest, plain, "-t", "commands", "-s", *objs)
    deps = ninja_output(ninja, manifest, plain, "-t", "deps", *objs)
    if commands is None or deps is None:
        return
    commands = commands.splitlines()
    if len(commands) != len(objs):
        return
    blocks = {}
    for block in deps.split("\n\n"):
        head = block.lstrip("\n").partition("\n")[0]
        if head:
            blocks[head.partition(": ")[0]] = block.lstrip("\n")
    os.makedirs(folder, exist_ok=True)
    for obj, command in zip(objs, commands):
        answer = {"clean": clean, "command": command, "deps": blocks.get(obj)}
        with open(answer_file(folder, obj), "w", encoding="utf-8") as out:
            json.dump(answer, out)
    with open(os.path.join(folder, "state.json"), "w", encoding="utf-8") as out:
        json.dump(state, out)


def plain_answers(this_build, ninja, manifest, plain, obj):
    """(up to date, command, deps listing) of <obj> in the plain build, from
    the answers asked for all objects at once; None where there are none."""
    folder = os.path.join(this_build, "CMakeFiles", "kestrov-plain-answers")
    state = plain_state(plain)
    with open(folder + ".lock", "a", encoding="utf-8") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        try:
            with open(os.path.join(folder, "state.json"), encoding="utf-8") as f:
                current = json.load(f) == state
        except (OSError, ValueError):
            current = False
        if not current:
            shutil.rmtree(folder, ignore_errors=True)
            ask_all(ninja, manifest, plain, folder, state)
    try:
        with open(answer_file(folder, obj), encoding="utf-8") as f:
            answer = json.load(f)
    except (OSError, ValueError):
        return None
    return answer["clean"], answer["command"], answer["deps"]


def cache_value(folder, name):
    try:
        with open(os.path.join(folder, "CMakeCache.txt"), encoding="utf-8") as cache:
            for line in cache:
                key, _, value = line.rstrip("\n").partition("=")
                if key.split(":")[0] == name:
                    return value
    except OSError:
        pass
    return None


def option_value(command, option):
    for i, arg in enumerate(command[:-1]):
        if arg == option:
            return command[i + 1]
    return None


def reuse(this_build, ninja, command, plain_build):
    plain = cache_value(plain_build, "kestrov_BINARY_DIR")
    if not plain or plain == this_build:
        return False
    if cache_value(plain, "kestrov_SOURCE_DIR") != cache_value(this_build, "kestrov_SOURCE_DIR"):
        return False
    obj = option_value(command, "-o")
    depfile = option_value(command, "-MF")
    if not obj or not depfile or "-c" not in command or os.path.isabs(obj):
        return False

    def in_plain(arg):
        if arg == this_build:
            return plain
        return arg.replace(this_build + "/", plain + "/")

    manifest = query_manifest(this_build, plain)
    clean, made_by, listing = plain_answers(this_build, ninja, manifest, plain, obj) or (
        False, None, None)
    # Up to date in the plain build.
    if not clean:
        dry = ninja_output(ninja, manifest, plain, "-n", obj)
        if dry is None or dry.splitlines() != ["ninja: no work to do."]:
            return False
    # The same command.
    if made_by is None:
        made_by = ninja_output(ninja, manifest, plain, "-t", "commands", "-s", obj)
    if made_by is None or shlex.split(made_by) != [in_plain(a) for a in command]:
        return False
    # The same inputs.
    if listing is None:
        listing = ninja_output(ninja, manifest, plain, "-t", "deps", obj)
    if listing is None:
        return False
    head, *deps = listing.splitlines()
    if not head.startswith(obj + ":") or not head.endswith("(VALID)"):
        return False
    inputs = []
    for dep in (d.strip() for d in deps):
        if not dep:
            continue
        # (ninja keeps a path relative to the build folder where it can)
        theirs = os.path.normpath(os.path.join(plain, dep))
        if not theirs.startswith(plain + "/"):
            # Outside both builds: the very file this compile would read.
            inputs.append(os.path.relpath(theirs, this_build))
            continue
        mine = os.path.join(this_build, os.path.relpath(theirs, plain))
        if not dep.endswith(".gch"):
            if not os.path.isfile(mine) or not filecmp.cmp(mine, theirs, shallow=False):
                return False
        inputs.append(os.path.relpath(mine, this_build))

    os.makedirs(os.path.dirname(os.path.abspath(obj)), exist_ok=True)
    for source, target, write in ((os.path.join(plain, obj), obj, None),
                                  (None, depfile, inputs)):
        fd, tmp = tempfile.mkstemp(dir=os.path.dirname(os.path.abspath(target)))
        with os.fdopen(fd, "w" if write else "wb") as out:
            if write is None:
                with open(source, "rb") as src:
                    shutil.copyfileobj(src, out)
            else:
                out.write(obj + ":" + "".join(" \\\n " + p.replace(" ", "\\ ") for p in write)
                          + "\n")
        os.replace(tmp, target)
    with open(os.path.join(this_build, "reused-test-objects.txt"), "a", encoding="utf-8") as log:
        log.write(obj + "\n")
    return True


def main():
    this_build, ninja, *command = sys.argv[1:]
    # (a relative folder is taken from the checkout's root, where the scripts run)
    plain_build = os.path.join(cache_value(this_build, "kestrov_SOURCE_DIR") or "/",
                               os.environ.get("KESTROV_TEST_OBJECTS_FROM", ""))
    try:
        if reuse(this_build, ninja, command, plain_build):
            return 0
    except Exception:  # whatever went wrong, the compiler makes the object
        pass
    os.execvp(command[0], command)


if __name__ == "__main__":
    sys.exit(main())
