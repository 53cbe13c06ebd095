#!/usr/bin/env python3
"""The release check's runs (scripts/release-check.sh builds first).

    release-check.py BUILD JOBS PROGRAM...

What must hold for the Release build in BUILD:
- No unit compiled with instruction-set flags defines a weak symbol that
  another object defines too: the linker may keep that unit's copy for every
  caller, code built for any processor among them (docs/contributing.md,
  "Kernels for wider instruction sets"). Nor does it define more weak symbols
  compiled at -O0 than at -O3: what the optimiser inlined here, another
  build's level keeps out of line.
- Every CTest test of the PROGRAMs passes on this machine and under qemu-user
  as each model of MODELS, run as CTest runs it (one process a suite).
- sfxplay --rate 48000 renders 44.1 kHz FLAC made by sox (2 and 6 channels)
  with both engines to the same samples on this machine and on every model.
- The tests that compare kernel widths record what they ran (the property
  "kernels"): as a Haswell they must have run AVX2 kernels and none wider, as
  a Nehalem none but the portable ones, so that a model whose features the
  engine did not see cannot pass for one that ran its kernels.
Prints each failing run and its output's end; exits 1 if anything failed.
"""
import concurrent.futures
import json
import os
import re
import shutil
import subprocess
import sys
import time
import xml.etree.ElementTree as ET

MODELS = ["Haswell", "Nehalem"]
# Under the emulator (AVX2 code runs about 40 times slower there) the longest
# cases are left out: two resampler cases that repeat, at many more lengths,
# what the cases before them run through the same kernels, and the mixer's
# DSD periods, whose modulator kernels the DSD tests compare directly.
EMULATED_LEAVE_OUT = [
    "SoundResampler.ChannelsGiveTheirSingleChainsBitsAtEveryRunLength",
    "SoundResampler.RenderDoesNotDependOnTheBlockSize",
    "MasterMixDsdPeriods.*",
    "*/MasterMixDsd.*",
]
ISA_FLAGS = re.compile(r"\s-m(avx|fma|sse4|ssse3|pclmul|sha|bmi|f16c)")


def global_symbols(path, weak_only):
    text = subprocess.run(["nm", "--defined-only", path], capture_output=True, text=True).stdout
    kinds = "WVu" if weak_only else "TWVuDBRi"
    fields = (line.split() for line in text.splitlines())
    return {f[2] for f in fields if len(f) == 3 and f[1] in kinds}


def shared_weak_definitions(build, scratch):
    """The weak symbols of units built with instruction-set flags that other
    objects of the build define too; and those such a unit defines compiled
    at -O0 beyond what it defines at -O3 (a helper the optimiser inlined here
    but a build at another level keeps out of line)."""
    objects, units = [], {}
    for entry in json.load(open(os.path.join(build, "compile_commands.json"))):
        path = os.path.join(entry["directory"], re.search(r"\s-o\s+(\S+)", entry["command"])[1])
        if os.path.exists(path):
            objects.append(path)
            if ISA_FLAGS.search(entry["command"]):
                units[path] = entry
    owners = {}
    for path in objects:
        for sym in global_symbols(path, False):
            owners.setdefault(sym, set()).add(path)
    found = []
    os.makedirs(scratch, exist_ok=True)

    def unoptimised(item):
        index, (path, entry) = item
        plain = os.path.join(scratch, f"{index}.o")
        command = re.sub(r"\s-o\s+\S+", f" -o {plain}", entry["command"]).replace(" -O3 ", " -O0 ")
        subprocess.run(command, shell=True, cwd=entry["directory"], check=True,
                       stderr=subprocess.DEVNULL)
        return path, global_symbols(plain, True)

    with concurrent.futures.ThreadPoolExecutor(len(units) or 1) as pool:
        at_o0 = dict(pool.map(unoptimised, enumerate(sorted(units.items()))))
    for path in sorted(units):
        weak = global_symbols(path, True)
        name = os.path.relpath(path, build)
        found += [(name, sym, "is defined elsewhere too") for sym in sorted(weak)
                  if owners[sym] - {path}]
        found += [(name, sym, "is defined at -O0 only") for sym in sorted(at_o0[path] - weak)
                  if not sym.startswith("DW.ref.")]
    return len(units), found


def ctest_runs(build, programs):
    """(name, argv, working directory) of every CTest test of the programs."""
    text = subprocess.run(["ctest", "--test-dir", build, "--show-only=json-v1"],
                          capture_output=True, text=True, check=True).stdout
    runs = []
    for test in json.loads(text)["tests"]:
        argv = test.get("command", [])
        if not argv or os.path.basename(argv[0]) not in programs:
            continue
        props = {p["name"]: p["value"] for p in test.get("properties", [])}
        runs.append((test["name"], argv, props.get("WORKING_DIRECTORY", build)))
    return runs


def emulated(argv):
    """argv with the emulated runs' cases left out of its filter."""
    out = []
    for arg in argv:
        if arg.startswith("--gtest_filter="):
            sep = ":" if "-" in arg[len("--gtest_filter="):] else "-"
            arg += sep + ":".join(EMULATED_LEAVE_OUT)
        out.append(arg)
    if not any(a.startswith("--gtest_filter=") for a in argv):
        out.append("--gtest_filter=-" + ":".join(EMULATED_LEAVE_OUT))
    return out


def file_name(test):
    return re.sub(r"[^A-Za-z0-9._-]", "_", test)


def wav_samples(path):
    """The fmt and data chunks of a WAV file (its LIST chunk holds the time
    of the rendering)."""
    with open(path, "rb") as f:
        data = f.read()
    chunks, at = {}, 12
    while at + 8 <= len(data):
        tag, size = data[at:at + 4], int.from_bytes(data[at + 4:at + 8], "little")
        chunks[tag] = data[at + 8:at + 8 + size]
        at += 8 + size + (size & 1)
    return chunks.get(b"fmt "), chunks.get(b"data")


def main():
    build, jobs, programs = os.path.abspath(sys.argv[1]), int(sys.argv[2]), set(sys.argv[3:])
    failed = False
    check = os.path.join(build, "check")
    shutil.rmtree(check, ignore_errors=True)
    count, shared = shared_weak_definitions(build, os.path.join(check, "unoptimised"))
    for path, sym, why in shared:
        name = subprocess.run(["c++filt", sym], capture_output=True, text=True).stdout.strip()
        print(f"{path}: weak {name} {why}")
    print(f"== units built for other instructions: {count}, shared weak definitions: {len(shared)}")
    failed |= bool(shared) or count == 0

    inputs = os.path.join(check, "inputs")
    os.makedirs(inputs)
    subprocess.run(["sox", "-R", "-n", "-r", "44100", "-c", "2", "-b", "16",
                    os.path.join(inputs, "stereo.flac"), "synth", "1.5", "pinknoise", "sine", "997",
                    "gain", "-8"], check=True)
    subprocess.run(["sox", "-R", "-n", "-r", "44100", "-c", "6", "-b", "24",
                    os.path.join(inputs, "six.flac"), "synth", "1.5", "sine", "220", "sine", "330",
                    "pinknoise", "sine", "550", "sine", "660", "sine", "3001", "gain", "-9"],
                   check=True)
    sfxplay = os.path.join(build, "tools", "sfxplay")
    tests = ctest_runs(build, programs)

    def one(model, name, argv, cwd):
        if model != "host":
            argv = ["qemu-x86_64", "-cpu", model] + (argv if argv[0] == sfxplay else emulated(argv))
        log = os.path.join(check, "logs", f"{model}.{file_name(name)}.log")
        began = time.time()
        with open(log, "w") as out:
            code = subprocess.run(argv, cwd=cwd, stdout=out, stderr=subprocess.STDOUT).returncode
        return model, name, code, log, time.time() - began

    def runs_of(model):
        runs = []
        for name, argv, cwd in tests:
            xml = os.path.join(check, "xml", f"{model}.{file_name(name)}.xml")
            runs.append((model, name, argv + [f"--gtest_output=xml:{xml}"], cwd))
        for engine in ("64", "32"):
            for sound in ("stereo", "six"):
                into = os.path.join(check, model, engine)
                os.makedirs(into, exist_ok=True)
                runs.append((model, f"sfxplay-{engine}-{sound}",
                             [sfxplay, "--out", into, "--rate", "48000", "--engine", engine,
                              os.path.join(inputs, sound + ".flac")], build))
        return runs

    os.makedirs(os.path.join(check, "logs"))
    os.makedirs(os.path.join(check, "xml"))
    start = time.time()
    results = []
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        # The host first: the models' renderings are compared with its own.
        results += pool.map(lambda r: one(*r), runs_of("host"))
        results += pool.map(lambda r: one(*r), [r for m in MODELS for r in runs_of(m)])
    counts = {}
    for model, name, code, log, _ in results:
        counts.setdefault(model, [0, 0])[code != 0] += 1
        if code != 0:
            failed = True
            print(f"== {model} {name}: exit {code}")
            with open(log, errors="replace") as f:
                lines = f.read().splitlines()
            print("\n".join([l for l in lines if "[  FAILED  ]" in l][:10] + lines[-5:]))
    for model, (passed, failing) in counts.items():
        times = sorted(((r[4], r[1]) for r in results if r[0] == model), reverse=True)
        print(f"== {model}: {passed} runs passed, {failing} failed, in {sum(t for t, _ in times):.0f} s"
              " (the longest: " + ", ".join(f"{n} {t:.0f} s" for t, n in times[:3]) + ")")

    for model in MODELS:
        for engine in ("64", "32"):
            for sound in ("stereo", "six"):
                want = os.path.join(check, "host", engine, sound + ".wav")
                got = os.path.join(check, model, engine, sound + ".wav")
                same = (os.path.exists(want) and os.path.exists(got) and
                        wav_samples(want)[1] and wav_samples(want) == wav_samples(got))
                if not same:
                    failed = True
                    print(f"== {model}: sfxplay --rate 48000 --engine {engine} ({sound}) "
                          "differs from this machine's rendering")

    for model in MODELS:
        widths = set()
        for name in os.listdir(os.path.join(check, "xml")):
            if name.startswith(model + "."):
                for prop in ET.parse(os.path.join(check, "xml", name)).iter("property"):
                    if prop.get("name") == "kernels":
                        widths.add(prop.get("value"))
        run = " ".join(sorted(widths))
        if model == "Haswell":
            right = "avx2" in run and "avx512" not in run
        else:
            right = bool(widths) and not re.search("avx|fma", run)
        failed |= not right
        print(f"== {model}: kernels run: {', '.join(sorted(widths)) or 'none'}"
              + ("" if right else " (not this model's)"))

    print(f"== release check: ran in {time.time() - start:.0f} s")
    print("== release check: " + ("failed" if failed else "passed"))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
