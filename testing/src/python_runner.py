"""Runs the tests' Python scripts one after another in this one interpreter,
for RunPython in testing.h: a test process starts it once and sends it every
script instead of starting python3 (and importing numpy and scipy) for each.

Each request comes on standard input as a count of fields, then each field
as its length and its bytes (lines "N\\n", then "LEN\\n" + bytes each): the
file for the script's standard input, output and error ("" for /dev/null,
/dev/null and this process's own error), the working folder, the
environment's entries ("NAME=VALUE") as one field each after their count,
then the arguments as python3 takes them: a script's path or "-c" and the
code, then its arguments. The answer is the exit status, a line "CODE\\n".
A script runs as python3 runs it: `__name__` is "__main__", sys.argv and
sys.path[0] as python3 sets them, and the state a script may change is put
back before the next one: the environment, the working folder, sys.path,
the warning filters, numpy's error handling and printing, and the names
bound in every module kept. Kept are the modules this interpreter had at its
start and the libraries that are slow to read (numpy, scipy, PIL), read
here before the script that names them (their own warning filters are
then there from its start), with what they import; every other
module a script reads (of the standard library or its own beside it) is
dropped after it and read again by the next, as a new python3 would.
"""
import gc
import importlib
import os
import re
import runpy
import sys
import traceback
import types
import warnings

# The libraries slow to read, which stay read from one script to the next.
KEPT = ('numpy', 'scipy', 'PIL')
IMPORTS = re.compile(r'^[ \t]*(?:from[ \t]+([\w.]+)[ \t]+import[ \t]+\(?([\w, \t]+)|'
                     r'import[ \t]+([\w., \t]+))', re.M)


def kept_names(source):
    """The modules of the kept libraries that `source` imports."""
    names = []
    for m in IMPORTS.finditer(source):
        if m.group(1):
            if m.group(1).split('.')[0] in KEPT:
                names.append(m.group(1))
                names += [m.group(1) + '.' + n.split()[0] for n in m.group(2).split(',')
                          if n.strip()]
        else:
            for n in m.group(3).split(','):
                n = n.split()[0] if n.split() else ''
                if n.split('.')[0] in KEPT:
                    names.append(n)
    return names


class Kept:
    """The modules kept from script to script, with the names each binds."""

    def __init__(self):
        self.modules = {}
        self.absent = set()
        self.take()

    def take(self):
        for name, module in list(sys.modules.items()):
            if name not in self.modules:
                self.modules[name] = module
        self.names = {name: dict(vars(module)) for name, module in self.modules.items()
                      if name not in ('sys', '__main__') and hasattr(module, '__dict__')}
        numpy = sys.modules.get('numpy')
        if numpy is not None and not hasattr(self, 'numpy'):
            self.numpy = (numpy, numpy.geterr(), numpy.get_printoptions())

    def read(self, source):
        """Reads the kept libraries `source` names, before it runs."""
        wanted = [n for n in kept_names(source) if n not in sys.modules and n not in self.absent]
        for name in wanted:
            try:
                importlib.import_module(name)
            except Exception:
                # A name imported from a module, not a module itself.
                self.absent.add(name)
        if wanted:
            self.take()

    def put_back(self):
        if hasattr(self, 'numpy'):
            numpy, errors, printing = self.numpy
            numpy.seterr(**errors)
            numpy.set_printoptions(**printing)
        late = False
        for name in [n for n in sys.modules if n not in self.modules]:
            # An extension module cannot be read twice: what a kept library
            # read late (a helper beside the script imported it) stays.
            if name.split('.')[0] in KEPT:
                self.modules[name] = sys.modules[name]
                late = True
            else:
                del sys.modules[name]
        for name, module in self.modules.items():
            sys.modules[name] = module
        for name, names in self.names.items():
            now = vars(self.modules[name])
            if len(now) == len(names) and all(now.get(k) is v for k, v in names.items()):
                continue
            for k in [k for k in now if k not in names]:
                del now[k]
            for k, v in names.items():
                if now.get(k) is not v:
                    now[k] = v
        if late:
            self.take()


def read_fields(stream):
    line = stream.readline()
    if not line:
        return None
    fields = []
    for _ in range(int(line)):
        size = int(stream.readline())
        data = stream.read(size)
        if len(data) != size:
            return None
        fields.append(os.fsdecode(data))
    return fields


def redirect(fd, path, mode, fallback):
    target = os.open(path or os.devnull, mode, 0o600) if path or fallback is None else fallback
    os.dup2(target, fd)
    if target != fallback:
        os.close(target)


def text_stream(fd, mode, like):
    """A text stream on `fd` coded as python3 codes its own."""
    return open(fd, mode, buffering=1 if like.line_buffering else -1, encoding=like.encoding,
                errors=like.errors, closefd=False)


def run(argv, main_module, kept):
    """The script's exit status, as python3 would end with it."""
    saved_main = sys.modules['__main__']
    sys.modules['__main__'] = main_module
    try:
        if argv[0] == '-m':
            sys.argv = ['-m'] + argv[2:]
            sys.path[0] = os.getcwd()
            runpy.run_module(argv[1], run_name='__main__', alter_sys=True)
            return 0
        if argv[0] == '-c':
            sys.argv = ['-c'] + argv[2:]
            sys.path[0] = ''
            source, name = argv[1], '<string>'
        else:
            sys.argv = list(argv)
            sys.path[0] = os.path.dirname(os.path.abspath(argv[0]))
            with open(argv[0], 'rb') as f:
                source, name = f.read(), argv[0]
            main_module.__file__ = os.path.abspath(argv[0])
        kept.read(source if isinstance(source, str) else source.decode('utf-8', 'replace'))
        main_module.__builtins__ = __builtins__
        main_module.__cached__ = None
        exec(compile(source, name, 'exec'), main_module.__dict__)
        return 0
    except SystemExit as end:
        if end.code is None:
            return 0
        if isinstance(end.code, int):
            return end.code & 0xff
        print(end.code, file=sys.stderr)
        return 1
    except BaseException:
        traceback.print_exc()
        return 1
    finally:
        sys.modules['__main__'] = saved_main


def main():
    # What the test process had open when it started this one (a pipe's
    # writing end, a listening socket) must not stay open here for as long
    # as the test runs.
    os.closerange(3, os.sysconf('SC_OPEN_MAX'))
    requests = os.fdopen(os.dup(0), 'rb')
    answers = os.fdopen(os.dup(1), 'wb')
    own_error = os.dup(2)
    null = os.open(os.devnull, os.O_RDWR)
    os.dup2(null, 0)
    os.dup2(null, 1)
    base_path = [p for p in sys.path[1:]]
    kept = Kept()
    base_cwd = os.getcwd()
    while True:
        fields = read_fields(requests)
        if fields is None or len(fields) < 5:
            # The test process is done with it: threads a script left
            # behind do not hold it up.
            os._exit(0)
        stdin_file, stdout_file, stderr_file, cwd = fields[:4]
        count = int(fields[4])
        environment = fields[5:5 + count]
        argv = fields[5 + count:]
        status = 1
        try:
            os.environ.clear()
            for entry in environment:
                name, _, value = entry.partition('=')
                if name:
                    os.environ[name] = value
            os.chdir(cwd or base_cwd)
            redirect(0, stdin_file, os.O_RDONLY, None)
            redirect(1, stdout_file, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, None)
            redirect(2, stderr_file, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, own_error)
            sys.stdin = text_stream(0, 'r', sys.__stdin__)
            sys.stdout = text_stream(1, 'w', sys.__stdout__)
            sys.stderr = text_stream(2, 'w', sys.__stderr__)
            sys.path[:] = [''] + base_path
            main_module = types.ModuleType('__main__')
            with warnings.catch_warnings():
                status = run(argv, main_module, kept)
            # What the script left open (a file written and never closed) is
            # closed now, as its end would have: its names go, and with them
            # the cycles its functions make with them.
            main_module.__dict__.clear()
            del main_module
            gc.collect()
            # What stays (modules read for the next script) is left out of
            # the next collections, which then walk only what a script made.
            gc.freeze()
        except BaseException:
            traceback.print_exc()
        finally:
            for stream in (sys.stdin, sys.stdout, sys.stderr):
                try:
                    stream.close()
                except BaseException:
                    pass
            sys.stdin, sys.stdout, sys.stderr = sys.__stdin__, sys.__stdout__, sys.__stderr__
            os.dup2(null, 0)
            os.dup2(null, 1)
            os.dup2(own_error, 2)
            try:
                kept.put_back()
            except BaseException:
                traceback.print_exc(file=sys.__stderr__)
        answers.write(b'%d\n' % status)
        answers.flush()


if __name__ == '__main__':
    main()
