#include "big_library_gui.h"

#include <GLES/gl.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "db/db.h"
#include "gl_test_context.h"
#include "kestrov/testing.h"
#include "library_fixture.h"
#include "ovixgfx/module.h"
#include "ovixgfx/module_services.h"
#include "ovixgfx/primitives.h"
#include "ovixgfx/slider.h"
#include "player/host/screens_part_data.h"
#include "player/player.h"
#include "player/ports/app_entry.h"
#include "player/ports/gui_build.h"
#include "player/ports/player_hosts.h"
#include "player/state/settings_block.h"
#include "player/tasks/player_lock.h"
#include "playlists/play_list.h"
#include "ui/dialogs/list_roller.h"
#include "ui/dialogs/song_rows.h"
#include "ui/screens/main/main_screen.h"
#include "ui/widgets/controls/fast_scroll.h"
#include "uikit/screen_grid.h"
#include "uikit/screen_layout.h"

namespace ovix::mp::testing {

namespace fs = std::filesystem;

namespace {

// The all-songs category of the browser.
constexpr int32_t kAllSongs = 5;

int64_t NowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Pixels of the window per unit of the laid-out scene, along x (axis 0) and
// y (1): the layout is made for a small screen and drawn larger on a larger
// one, each axis by its own scale where the shapes differ (1080x1920 is 2.25
// across, 2.4 down). They are the scales a touch is divided by before the GUI
// tests it against an event box.
float LayoutToWindow(int axis) { return gfx::DisplayMetrics().pixelScale[axis]; }

// The event box of an item (x1 y1 x2 y2, y upwards) brought up to date.
bool EventBox(gfx::IGUIItem* item, float box[4]) {
    if (item == nullptr) return false;
    item->UpdateTransform();
    item->UpdateEventBox();
    for (int i = 0; i < 4; ++i) box[i] = item->absEventBox[i];
    return box[2] > box[0] && box[3] > box[1];
}

}  // namespace

std::string BigSongLibrary(int32_t songs) {
    // The writers' sources and this file: a change to them makes a new set.
    const fs::path root = KESTROV_SOURCE_DIR;
    const fs::path db = root / "app/mp/src/db";
    const std::vector<std::string> inputs = {
        (root / "app/mp/tests/player/big_library_gui.cpp").string(),
        (root / "app/mp/tests/db/library_fixture.cpp").string(),
        (db / "track_writer.cpp").string(),
        (db / "folder_records.cpp").string(),
        (db / "entity_records.cpp").string(),
        (db / "group_sort.cpp").string(),
        (db / "schema.cpp").string()};
    const SFixtureSize size{static_cast<uint32_t>(songs / 10), 10};
    const std::string recipe =
        "scrolling songs=" + std::to_string(songs) + " seed=" + std::to_string(kFixtureSeed);
    return kestrov::testing::SharedFixtures("big-song-library-" + std::to_string(songs), recipe,
                                            inputs, [&](const std::string& folder) {
                                                return WriteFixtureLibrary(folder, size,
                                                                           kFixtureSeed, false);
                                            });
}

struct CBigLibraryGui::SSavedGlobals {
    util::SScreenGrid grid{};
};

CBigLibraryGui::CBigLibraryGui(int32_t width, int32_t height) : width_(width), height_(height) {}
CBigLibraryGui::~CBigLibraryGui() { Close(); }

bool CBigLibraryGui::Open(const std::string& library, std::string& why, bool& skip) {
    skip = false;
    if (!gfx::testing::MakeCurrentContext(width_, height_, &why)) {
        why = "no headless OpenGL ES context: " + why;
        skip = true;
        return false;
    }
    if (!gfx::IsInitialized()) {
        const gfx::SInitParams params = {};
        if (gfx::Initialize(&params, sizeof params) != 0) {
            why = "the graphics module does not start";
            return false;
        }
    }
    opened_ = true;
    saved_ = std::make_unique<SSavedGlobals>();
    saved_->grid = util::ScreenGrid();
    util::ScreenGrid() = {};
    dir_ = std::make_unique<kestrov::testing::TempDir>("big-library-gui");
    if (!dir_->ok()) {
        why = "no scratch folder";
        return false;
    }
    folder_ = dir_->path();

    player_ = std::make_unique<CPlayer>();
    SStartValues& v = player_->StartValues();
    v.cachesFolder = folder_ + "/caches";
    // The program's own pictures and fonts: the rows' icons and texts, the
    // slider's knob.
    v.resourcesFolder = KESTROVPX_BUILT_DIR;
    v.dataFolder = folder_ + "/data";
    v.libraryFolder = folder_ + "/library";
    v.mediaFolder = KESTROV_MEDIA_DIR;
    v.tempFolder = folder_ + "/tmp";
    for (const std::string& f : {v.cachesFolder, v.dataFolder, v.libraryFolder, v.tempFolder})
        fs::create_directories(f);
    v.startLocale = "en_US";
    ui::ForgetViewSize();
    InstallPlayerHosts(*player_);
    MarkMainThread();

    std::error_code error;
    fs::copy_file(CDb::DatabasePath(library), CDb::DatabasePath(v.libraryFolder), error);
    if (error) {
        why = "the library cannot be copied: " + error.message();
        return false;
    }
    db_ = std::make_unique<CDb>();
    SetPlayerDatabase(db_.get());
    if (!db_->Open()) {
        why = "the library database does not open";
        return false;
    }
    ui::PostViewSize({width_, height_, width_, height_, 0, 0});
    if (!ui::BuildGui()) {
        why = "the main screen cannot be built here";
        skip = true;
        return false;
    }
    guiBuilt_ = true;
    ui::LayoutMainScreen(*player_, CPlayer::kLayoutPortrait);
    player_->MutableSettings().SwipeScreen = true;
    // The library page, as a drag to it leaves the screen: two pages to the
    // left, a page being the layout's width (the screen's width in pixels
    // only where the layout is not scaled).
    const int32_t page = util::ScreenGrid().gridUnit;
    util::SetMainScreenOffset(util::PackOffset(-2 * page, 0));
    if (gfx::IRenderableGroup* move = ui::MainScreen().moveLayer)
        move->SetX(static_cast<float>(-2 * page));
    if (!player_->NavigateBrowser(kAllSongs)) {
        why = "the all-songs list does not open";
        return false;
    }
    // The first frames draw the whole screen once and settle its loads.
    for (int i = 0; i < 5; ++i) Frame();
    if (ListSongs() <= 0 || SongRows() == 0) {
        why = "the all-songs list shows no songs (" + std::to_string(ListSongs()) +
              " in the list, " + std::to_string(SongRows()) + " rows)";
        return false;
    }
    return true;
}

void CBigLibraryGui::Close() {
    if (!opened_) return;
    opened_ = false;
    if (player_ != nullptr) {
        ui::ReleaseGui(false);
        player_->ReleaseOpenListsExcept(nullptr);
    }
    guiBuilt_ = false;
    SetPlayerDatabase(nullptr);
    db_.reset();
    ClearMainThreadMark();
    UninstallPlayerHosts();
    player_.reset();
    ui::ForgetViewSize();
    util::SetMainScreenOffset(util::PackOffset(-util::ScreenGrid().gridUnit, 0));
    if (saved_ != nullptr) util::ScreenGrid() = saved_->grid;
    saved_.reset();
    if (gfx::IsInitialized()) gfx::Shutdown();
    dir_.reset();
    folder_.clear();
}

int64_t CBigLibraryGui::Frame() {
    const int64_t start = NowUs();
    lastFrameStart_ = start;
    const bool drew = unseen_ ? APP_FrameUnseen() : APP_Frame();
    lastCoreUs_ = NowUs() - start;
    // The headless host's present, then the wait for the drawn surface.
    if (drew) glFlush();
    glFinish();
    return NowUs() - start;
}

int64_t CBigLibraryGui::ClearFrame() {
    const int64_t start = NowUs();
    lastFrameStart_ = start;
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glFlush();
    glFinish();
    return NowUs() - start;
}

void CBigLibraryGui::Pace(int64_t period_us) {
    const int64_t until = lastFrameStart_ + period_us;
    const int64_t now = NowUs();
    if (until > now) std::this_thread::sleep_for(std::chrono::microseconds(until - now));
}

// The core takes touches in its pixels, origin bottom-left, as a host
// converts window positions.
void CBigLibraryGui::Down(float x, float y) {
    APP_TouchDown(0, 0, x, static_cast<float>(height_) - y);
}
void CBigLibraryGui::Move(float x, float y) {
    APP_TouchMove(0, 0, x, static_cast<float>(height_) - y);
}
void CBigLibraryGui::Up(float x, float y) { APP_TouchUp(0, 0, x, static_cast<float>(height_) - y); }

ListRoller* CBigLibraryGui::Roller() const { return ui::MainScreen().listRoller; }
ui::FastScrollWidget* CBigLibraryGui::FastScroll() const { return ui::MainScreen().fastScroll; }

int32_t CBigLibraryGui::ListSongs() const {
    CPlayList* list = player_ != nullptr ? player_->SongList() : nullptr;
    return list != nullptr ? static_cast<int32_t>(list->GetEntryCount()) : -1;
}

int32_t CBigLibraryGui::TopSong() const {
    ListRoller* roller = Roller();
    if (roller == nullptr || roller->Rows().empty()) return -1;
    UIPListFileEntry* row = UIPListFileEntry::FromLayer(roller->Rows().front());
    if (row == nullptr || row->GetEntry() == nullptr) return -1;
    return row->GetEntry()->ordinal;
}

size_t CBigLibraryGui::SongRows() const {
    return player_ != nullptr ? player_->ScreensPart().SongRows().size() : 0;
}

size_t CBigLibraryGui::RollerRows() const {
    ListRoller* roller = Roller();
    return roller != nullptr ? roller->Rows().size() : 0;
}

bool CBigLibraryGui::RailBox(float box[4]) const {
    ui::FastScrollWidget* widget = FastScroll();
    if (widget == nullptr || !widget->IsShown() || widget->Track() == nullptr) return false;
    // The track drawn behind the knob spans the rail.
    gfx::IRectangle* track = widget->Track();
    track->UpdateTransform();
    track->UpdateBoundingBox();
    for (int i = 0; i < 4; ++i) box[i] = track->absBoundingBox[i] * LayoutToWindow(i % 2);
    return box[3] > box[1];
}

bool CBigLibraryGui::KnobCentre(float& x, float& y) const {
    ui::FastScrollWidget* widget = FastScroll();
    float box[4];
    // The slider's event box is its knob's, with the margins around it.
    if (widget == nullptr || !widget->IsShown() || !EventBox(widget->Slider(), box)) return false;
    x = (box[0] + box[2]) / 2 * LayoutToWindow(0);
    y = static_cast<float>(height_) - (box[1] + box[3]) / 2 * LayoutToWindow(1);
    return true;
}

bool CBigLibraryGui::BringFastScrollIn() {
    ui::FastScrollWidget* widget = FastScroll();
    // The list that moved called its slider in; nothing here calls it.
    if (widget == nullptr || !widget->IsEnabled() || !widget->IsShown()) return false;
    for (int i = 0; i < 120 && widget->IsSlidingIn(); ++i) {
        Pace(16000);
        Frame();
    }
    float box[4];
    return RailBox(box);
}

}  // namespace ovix::mp::testing
