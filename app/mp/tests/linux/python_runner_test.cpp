// The tests' Python scripts run in one interpreter a test process keeps
// (kestrov::testing::RunPython): each script must see and leave what a
// python3 of its own would, so each check compares with python3 itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kestrov/testing.h"

namespace ovix::mp::host::testing {
namespace {

namespace kt = kestrov::testing;

std::string Text(const std::string& path) {
    const kt::Bytes bytes = kt::ReadFile(path);
    return std::string(bytes.begin(), bytes.end());
}

// What a script sees of its start: names, arguments, paths, the working
// folder, the environment, standard input, a module beside it, the
// interpreter's warning settings, a library module's value, numpy's error
// handling and printing.
constexpr char kProbe[] = R"(import os, sys, warnings
import beside
print('name', __name__, 'file', __file__)
print('argv', sys.argv)
print('path0', sys.path[0], 'cwd', os.getcwd())
print('env', os.environ.get('KESTROV_PROBE'), 'spoiled', os.environ.get('KESTROV_SPOILED'))
print('stdin', repr(sys.stdin.read()))
print('beside', beside.VALUE)
warnings.showwarning = lambda message, *where: print('shown:', message)
try:
    warnings.warn('a probe')
except UserWarning:
    print('raised')
import zipfile
print('zip entries', zipfile.ZIP_FILECOUNT_LIMIT)
try:
    import numpy
    print('numpy', sorted(numpy.geterr().items()), numpy.array([1 / 3]))
except ImportError:
    print('numpy none')
sys.stdout.flush()
os.system('echo child')
)";

// Changes all of that, and leaves a file it wrote open behind a function
// (a cycle with its names): the file must be whole when RunPython returns.
constexpr char kSpoiler[] = R"(import os, sys, warnings
os.environ['KESTROV_SPOILED'] = '1'
del os.environ['KESTROV_PROBE']
os.chdir('/')
sys.path.insert(0, '/nowhere')
warnings.simplefilter('error')
import zipfile
zipfile.ZIP_FILECOUNT_LIMIT = 0
try:
    import numpy
    numpy.seterr(all='raise')
    numpy.set_printoptions(precision=2)
except ImportError:
    pass
import beside
out = open(sys.argv[1], 'w')
out.write('x' * 100000)
def keep():
    return out
)";

TEST(PythonScripts, AScriptSeesWhatPython3GivesItAfterAnotherChangedTheInterpreter) {
    kt::TempDir dir("python-runner");
    const std::string probe = dir.File("probe.py");
    const std::string spoiler = dir.File("spoiler.py");
    ASSERT_TRUE(kt::WriteFile(probe, std::string(kProbe)));
    ASSERT_TRUE(kt::WriteFile(spoiler, std::string(kSpoiler)));
    ASSERT_TRUE(kt::WriteFile(dir.File("beside.py"), std::string("VALUE = 1\n")));
    const std::string input = dir.File("input.txt");
    ASSERT_TRUE(kt::WriteFile(input, std::string("line one\nline two\n")));
    ::setenv("KESTROV_PROBE", "a value", 1);
    const std::vector<std::string> args = {"x y", "--flag", "\xc3\xa9t\xc3\xa9"};

    std::vector<std::string> argv = {probe};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> own = {"/usr/bin/python3"};
    own.insert(own.end(), argv.begin(), argv.end());
    const std::string expected = dir.File("expected.txt");
    ASSERT_TRUE(kt::Run(own, expected, input));

    const std::string first = dir.File("first.txt");
    ASSERT_TRUE(kt::RunPython(argv, first, input));
    EXPECT_EQ(Text(first), Text(expected));

    const std::string left_open = dir.File("left-open.txt");
    ASSERT_TRUE(kt::RunPython({spoiler, left_open}));
    EXPECT_EQ(Text(left_open).size(), 100000u) << "the file it left open was not closed";
    // The module beside the script changed: read again, as python3 would.
    // (Of another size: python3 takes its cached compiled module for the
    // source when both the size and the second of the change agree, and this
    // change comes within the second of the first writing.)
    ASSERT_TRUE(kt::WriteFile(dir.File("beside.py"), std::string("VALUE = 22\n")));
    ASSERT_TRUE(kt::Run(own, expected, input));
    const std::string again = dir.File("again.txt");
    ASSERT_TRUE(kt::RunPython(argv, again, input));
    EXPECT_EQ(Text(again), Text(expected));
    EXPECT_NE(Text(again), Text(first));
    ::unsetenv("KESTROV_PROBE");

    // The code given with "-c" and a module by "-m", as python3 runs them.
    for (const std::vector<std::string>& code :
         {std::vector<std::string>{"-c", "import sys; print(sys.argv, sys.path[0] == '')", "a"},
          std::vector<std::string>{"-m", "json.tool", input + ".json"}}) {
        ASSERT_TRUE(kt::WriteFile(input + ".json", std::string("{\"b\": [1, 2]}")));
        std::string ours, theirs;
        std::vector<std::string> command = {"/usr/bin/python3"};
        command.insert(command.end(), code.begin(), code.end());
        ASSERT_TRUE(kt::RunCapture(command, theirs));
        ASSERT_TRUE(kt::RunPythonCapture(code, ours)) << code[1];
        EXPECT_EQ(ours, theirs) << code[1];
    }
}

TEST(PythonScripts, ExitStatusesAndErrorsAreThoseOfPython3AndTheInterpreterIsKept) {
    struct Case {
        const char* code;
        const char* in_error;  // in standard error, both ways
    };
    const Case cases[] = {
        {"pass", ""},
        {"import sys; sys.exit(0)", ""},
        {"import sys; sys.exit(3)", ""},
        {"import sys; sys.exit('the message')", "the message"},
        {"raise ValueError('the value')", "ValueError: the value"},
        {"import sys; print('to error', file=sys.stderr)", "to error"},
        // Ends the interpreter: the script runs again in a python3 of its own.
        {"import os; os._exit(0)", ""},
        {"import os; os._exit(4)", ""},
        {"import subprocess; subprocess.run(['sh', '-c', 'echo from a child'])", ""},
    };
    for (const Case& c : cases) {
        std::string ours, our_error, theirs, their_error;
        const bool ok = kt::RunPythonCapture({"-c", c.code}, ours, &our_error);
        const bool expected =
            kt::RunCapture({"/usr/bin/python3", "-c", c.code}, theirs, &their_error);
        EXPECT_EQ(ok, expected) << c.code;
        EXPECT_EQ(ours, theirs) << c.code;
        EXPECT_NE(their_error.find(c.in_error), std::string::npos) << c.code << ": " << their_error;
        EXPECT_NE(our_error.find(c.in_error), std::string::npos) << c.code << ": " << our_error;
    }
    // One interpreter for the scripts after all that: the reason it is kept.
    std::string one, two;
    ASSERT_TRUE(kt::RunPythonCapture({"-c", "import os; print(os.getpid())"}, one));
    ASSERT_TRUE(kt::RunPythonCapture({"-c", "import os; print(os.getpid())"}, two));
    EXPECT_EQ(one, two);
}

}  // namespace
}  // namespace ovix::mp::host::testing
