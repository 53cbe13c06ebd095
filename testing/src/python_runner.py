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
sys.path[0] as python3 sets them, and the state a script may change
(environment, working folder, sys.path, the modules of the tree, warning
filters, numpy's error handling) is put back before the next one.
"""
import gc
import os
import runpy
import sys
import traceback
import types
import warnings

SYSTEM = ('/usr/', sys.prefix + '/', sys.base_prefix + '/')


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


def run(argv, main_module):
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
    base_modules = set(sys.modules)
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
            numpy = sys.modules.get('numpy')
            errors = numpy.geterr() if numpy else None
            main_module = types.ModuleType('__main__')
            with warnings.catch_warnings():
                status = run(argv, main_module)
            # What the script left open (a file written and never closed) is
            # closed now, as its end would have: its names go, and with them
            # the cycles its functions make with them.
            main_module.__dict__.clear()
            del main_module
            gc.collect()
            # What stays (modules read for the next script) is left out of
            # the next collections, which then walk only what a script made.
            gc.freeze()
            if numpy is None:
                numpy = sys.modules.get('numpy')
            if numpy is not None:
                numpy.seterr(**(errors or {'all': 'warn', 'under': 'ignore'}))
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
            # The tree's own modules (a script's helpers beside it) are read
            # again by the next script, as a new interpreter would.
            for name, module in list(sys.modules.items()):
                where = getattr(module, '__file__', None) or ''
                if name not in base_modules and where and not where.startswith(SYSTEM):
                    del sys.modules[name]
        answers.write(b'%d\n' % status)
        answers.flush()


if __name__ == '__main__':
    main()
