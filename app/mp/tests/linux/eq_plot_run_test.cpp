// The main screen's equaliser plot in the real program, headless at 480x800
// and 800x480 (the display page brought into view by its page key), with a
// one-band preset (a +9 dB peak at 1 kHz) as the only one in the preset
// file: in the plot's region of the picture, the curve's outline in the
// band's colour follows scipy's response of the textbook peaking biquad of
// that band over the plot's logarithmic axis (20 Hz to the Nyquist
// frequency, 0 dB on the middle line, the gain range's span twice over the
// height), column by column. One start per orientation. With the first
// start's preset, whose bands are all flat, the curve is the 0 dB line
// across the plot, and the idle sweep's markers one row over the bars.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "kestrov/testing.h"
#include "program_sandbox.h"
#include "run_support.h"
#include "start_checks.h"

namespace ovix::mp::host::eq_plot_run {
namespace {

namespace kt = kestrov::testing;
using testing::FileText;
using testing::ProgramSandbox;
using testing::ScriptWord;
using testing::WriteText;

constexpr char kPreset[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<eqp version=\"5\">\n"
    "\t<preset id=\"1\" name=\"Peak\" bind=\"0\" lock=\"0\" preamp=\"0.000000\">\n"
    "\t\t<band type=\"PEAKEQ\" gain=\"9\" freq=\"1000\" Q=\"1.41\" />\n"
    "\t</preset>\n</eqp>\n";

// Arguments: the shot, the plot's left and top pixel, its width and height,
// the rate. Prints the columns checked, those off by more than two pixels,
// and the expected and found rows of the peak (pixels from the top).
constexpr char kCheck[] = R"(
import sys, math
import numpy as np
from PIL import Image
from scipy.signal import freqz
shot, left, top, width, height, rate = sys.argv[1], *map(int, sys.argv[2:7])
img = np.asarray(Image.open(shot).convert('RGB')).astype(int)
# The textbook peaking section of the band.
f0, gain, q = 1000.0, 9.0, 1.41
a = 10 ** (gain / 40)
w0 = 2 * math.pi * f0 / rate
alpha = math.sin(w0) / (2 * q)
b = [1 + alpha * a, -2 * math.cos(w0), 1 - alpha * a]
den = [1 + alpha / a, -2 * math.cos(w0), 1 - alpha / a]
# The plot's columns: geometric from 20 Hz up to the Nyquist frequency.
n = width
top_f = rate // 2
freqs = 20.0 * (top_f / 20.0) ** (np.arange(n) / (n - 1))
_, h = freqz(b, den, worN=freqs, fs=rate)
db = 20 * np.log10(np.abs(h))
# 0 dB on the middle line; the span is twice the -12..12 gain range.
expected = top + height - (db * height / 48 + math.trunc(height) / 2)
checked = off = 0
found_peak = None
for i in range(n):
    column = img[top:top + height, left + i]
    red = [y for y in range(height)
           if column[y][0] > 150 and column[y][1] < 110 and column[y][2] < 110]
    if not red:
        continue
    checked += 1
    row = top + red[0]
    # Where the curve climbs steeply the outline joins this column's top to
    # the previous one's, and a column's place may round to its neighbour's:
    # its highest pixel lies among its neighbours' tops.
    near = expected[max(i - 1, 0):i + 2]
    low, high = min(near), max(near)
    if row < low - 2 or row > high + 2:
        off += 1
    if found_peak is None or row < found_peak:
        found_peak = row
print(checked, off, round(float(expected.min())), found_peak)
)";

// Arguments: the shot, the plot's left and top pixel, its width and height.
// Prints the columns, those whose highest lit pixel (any channel above 100:
// the curve's outline, not its dim fill or the bars) is not on the 0 dB row,
// and that row (pixels from the top). The peak markers over the bars are
// white at a fraction of full alpha, grey on the dark plot, and are left to
// a line of their own: the number of rows holding grey pixels, the row with
// the most, how many columns it lights, how far it lies above the plot's
// bottom and its brightest grey.
constexpr char kFlatCheck[] = R"(
import sys, math
import numpy as np
from PIL import Image
shot, left, top, width, height = sys.argv[1], *map(int, sys.argv[2:6])
img = np.asarray(Image.open(shot).convert('RGB')).astype(int)
plot = img[top:top + height, left:left + width]
bright = plot.max(axis=2) > 100
grey = bright & (plot.max(axis=2) - plot.min(axis=2) <= 12)
lit_rows = bright & ~grey
row = top + height - math.trunc(height) // 2
off = 0
for i in range(width):
    lit = np.nonzero(lit_rows[:, i])[0]
    if len(lit) == 0 or abs(top + lit[0] - row) > 1:
        off += 1
per_row = grey.sum(axis=1)
marker = int(per_row.argmax())
print(width, off, row, int((per_row > 0).sum()), top + marker, int(per_row[marker]),
      height - marker, int(plot[marker][grey[marker]].max(initial=0)))
)";

// The display page's shot, with the preset file `preset` (none: the first
// start's own presets); `sweepLit`: taken after the idle sweep's first step,
// which comes at the first whole second of frames (the first steady picture
// may come before it: the sweep never rests, so no picture waits for it).
std::string PlotShot(ProgramSandbox& box, const std::string& size, const char* toDisplayPage,
                     const char* preset, bool sweepLit = false) {
    if (preset != nullptr) WriteText(box.LibraryFolder() + "/eq_presets.xml", preset);
    const std::string shot = box.root.File("plot.png");
    std::string script = sweepLit ? "frames 90\n" : "frames 5\n";
    if (toDisplayPage != nullptr) script += std::string("key ") + toDisplayPage + "\nframes 40\n";
    script += "shot " + ScriptWord(shot) + "\n";
    const std::string steps = box.root.File("steps.txt");
    WriteText(steps, script);
    std::string out, err;
    const bool ran = kt::RunCapture(
        testing::HeadlessCommand(box, {"--size", size, "--audio", "null", "--rate", "48000",
                                       "--script", steps, "--run-ms", "60000", "--log", box.Log()}),
        out, &err);
    const std::string log = FileText(box.Log());
    EXPECT_TRUE(ran) << out << err << log;
    EXPECT_NE(log.find("script done: stopping"), std::string::npos) << log;
    return ran ? shot : std::string();
}

void CheckOrientation(const std::string& size, const char* toDisplayPage, int left, int top,
                      int width) {
    ProgramSandbox box("kestrovpx-eq-plot-" + size);
    ASSERT_TRUE(box.root.ok());
    ASSERT_EQ(testing::MakeLibraryFirst(box), 0) << testing::ReadWholeFile(box.Log());
    const std::string shot = PlotShot(box, size, toDisplayPage, kPreset);
    ASSERT_FALSE(shot.empty());
    std::string err;

    // The plot is 262 units high on a portrait screen and 316 in landscape.
    const int height = toDisplayPage != nullptr ? 316 : 262;
    std::string report;
    ASSERT_TRUE(kt::RunPythonCapture({"-c", kCheck, shot, std::to_string(left), std::to_string(top),
                                      std::to_string(width), std::to_string(height), "48000"},
                                     report, &err))
        << report << err;
    std::istringstream in(report);
    int checked = 0, off = 0, expectedPeak = 0, foundPeak = 0;
    in >> checked >> off >> expectedPeak >> foundPeak;
    ASSERT_FALSE(in.fail()) << report;
    // The outline runs the whole width, at 0 dB far from the peak too.
    EXPECT_GE(checked, width * 19 / 20) << report;
    EXPECT_LE(off, checked / 50) << report;
    EXPECT_NEAR(expectedPeak, foundPeak, 2) << report;
}

TEST(EqPlotRun, PortraitCurveFollowsThePeakingResponse) {
    CheckOrientation("480x800", nullptr, 7, 85, 465);
}

TEST(EqPlotRun, LandscapeCurveFollowsThePeakingResponse) {
    KESTROV_SKIP_UNDER_SANITIZERS("the portrait run draws the same curve");
    CheckOrientation("800x480", "Left", 10, 40, 330);
}

TEST(EqPlotRun, FlatPresetDrawsTheLineAtZeroDecibels) {
    ProgramSandbox box("kestrovpx-eq-plot-flat");
    ASSERT_TRUE(box.root.ok());
    ASSERT_EQ(testing::MakeLibraryFirst(box), 0) << testing::ReadWholeFile(box.Log());
    const std::string shot = PlotShot(box, "480x800", nullptr, nullptr, true);
    ASSERT_FALSE(shot.empty());
    std::string report, err;
    ASSERT_TRUE(
        kt::RunPythonCapture({"-c", kFlatCheck, shot, "7", "85", "465", "262"}, report, &err))
        << report << err;
    std::istringstream in(report);
    int columns = 0, off = 0, row = 0, markerRows = 0, markerRow = 0, markerColumns = 0;
    int markerHeight = 0, markerGrey = 0;
    in >> columns >> off >> row >> markerRows >> markerRow >> markerColumns >> markerHeight >>
        markerGrey;
    ASSERT_FALSE(in.fail()) << report;
    EXPECT_EQ(465, columns);
    EXPECT_LE(off, columns / 100) << report;
    // Nothing has played: the idle sweep lights one segment of every bar,
    // one row over the bars (their one-pixel gaps left dark), white at half
    // alpha. It starts at the bars' top segment and walks down a segment a
    // second, so after the start it lies in the plot's upper half, on a
    // segment's line: the bars' lines are two pixels apart from the bottom.
    EXPECT_EQ(1, markerRows) << report;
    EXPECT_GE(markerColumns, columns * 3 / 4) << report;
    EXPECT_LT(markerRow, row) << report;
    EXPECT_GE(markerRow, 85) << report;
    EXPECT_EQ(0, markerHeight % 2) << report;
    EXPECT_NEAR(128, markerGrey, 8) << report;
}

}  // namespace
}  // namespace ovix::mp::host::eq_plot_run
