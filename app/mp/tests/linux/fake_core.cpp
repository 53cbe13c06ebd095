/*
 * Plays the core's part behind its C entry points. Most calls append one line of text to a single
 * shared record, in the order they arrive, and the answers are either constants or values the test
 * set beforehand. Frames, surface changes and commands also run a hook from that record, so a test
 * can act in the middle of the host's loop. Surface changes and commands then call back into the
 * host through the cell it registered. Tests reset the record first and set their answers and
 * hooks afterwards, since a reset wipes both.
 */
#include "fake_core.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace ovix::mp::host::testing {

// The object is built on the first call and stays at one address; a reset assigns into it, so
// references taken earlier stay valid.
SFakeCore& FakeCore() {
    static SFakeCore core;
    return core;
}

// Recorded calls, registered callbacks and hooks all go, and the answers return to the header's
// initial values, such as 1 for the start and true for a frame.
void ResetFakeCore() { FakeCore() = SFakeCore{}; }

namespace {

void Record(const std::string& call) { FakeCore().calls.push_back(call); }

// Building a std::string from a null pointer is undefined, and the marker also keeps a null
// argument distinct from an empty one in the recorded line.
std::string Text(const char* text) { return text == nullptr ? "(null)" : text; }

// The casts drop the fraction towards zero, so 10.7 and 20.2 give "10 20"; to_string on the floats
// themselves would add six decimals.
std::string Point(float x, float y) {
    return std::to_string(static_cast<int>(x)) + " " + std::to_string(static_cast<int>(y));
}

// As the core does after every command: the boost hook.
void Boost() {
    // The cell is empty until the host registers a callback, and again after a reset; the boost is
    // then skipped.
    if (auto boost = Cell<BoostFrameRateFn>(kCallbackBoostFrameRate)) boost();
}

}  // namespace

}  // namespace ovix::mp::host::testing

using ovix::mp::host::testing::FakeCore;

namespace ovix::mp {

void SetValueCipherKey(const uint8_t* key, size_t size) {
    // The line holds only the key's length; the bytes are copied into cipher_key, so the caller's
    // buffer need not outlive the call.
    FakeCore().calls.push_back("SetValueCipherKey " + std::to_string(size));
    FakeCore().cipher_key.assign(key, key + size);
}

}  // namespace ovix::mp

extern "C" {

void APP_SetPlatformCallback(int32_t id, ovix::mp::PlatformCallback fn) {
    using namespace ovix::mp::host::testing;
    Record("SetPlatformCallback " + std::to_string(id));
    // An id outside the cells still leaves its line but stores nothing. Registering null empties a
    // cell.
    if (id >= 0 && id < ovix::mp::kPlatformCallbackCount) FakeCore().cells[id] = fn;
}

void APP_SetLogStream(FILE* stream) {
    ovix::mp::host::testing::Record(std::string("SetLogStream ") +
                                    (stream == nullptr ? "null" : "stream"));
}

int32_t APP_Start(int32_t interface_version, uint32_t platform_flags, int32_t route_mask,
                  int32_t platform_kind, const char* documents, const char* resources,
                  const char* product_data, const char* caches, const char* granted_folders,
                  const char* sources, const char* device_id, const char* reserved,
                  const char* device_description, const char* locale) {
    using namespace ovix::mp::host::testing;
    Record("Start");
    // The entries follow the parameter order, so index 4 is the documents folder and index 13 the
    // locale. A second start replaces the list.
    FakeCore().start_args = {std::to_string(interface_version),
                             std::to_string(platform_flags),
                             std::to_string(route_mask),
                             std::to_string(platform_kind),
                             Text(documents),
                             Text(resources),
                             Text(product_data),
                             Text(caches),
                             Text(granted_folders),
                             Text(sources),
                             Text(device_id),
                             Text(reserved),
                             Text(device_description),
                             Text(locale)};
    return FakeCore().start_result;
}

// The pump is not run; the line only tells whether one was given.
int32_t APP_Shutdown(void (*pump)()) {
    ovix::mp::host::testing::Record(std::string("Shutdown ") + (pump == nullptr ? "null" : "pump"));
    return 1;
}

void APP_Stop(int32_t asynchronous) {
    ovix::mp::host::testing::Record("Stop " + std::to_string(asynchronous));
}

bool APP_Frame() {
    ovix::mp::host::testing::Record("Frame");
    // The line is already recorded when the hook runs, and the answer is read after it, so a hook
    // can change what this same frame returns.
    if (FakeCore().on_frame) FakeCore().on_frame();
    return FakeCore().frame_result;
}

// Shares the hook and the answer with APP_Frame; only the recorded line tells the two apart.
bool APP_FrameUnseen() {
    ovix::mp::host::testing::Record("FrameUnseen");
    if (FakeCore().on_frame) FakeCore().on_frame();
    return FakeCore().frame_result;
}

bool APP_IsSteady() { return FakeCore().steady; }

bool APP_IsShuttingDown() { return FakeCore().shutting_down; }

bool APP_TakeShowRequest() {
    ++FakeCore().show_request_reads;
    // Reading clears the request, so setting it once yields a single true. The reads are counted
    // rather than recorded, which keeps polling out of the call list.
    return std::exchange(FakeCore().show_requested, false);
}

bool APP_OpenDialog(const char* window_id) {
    ovix::mp::host::testing::Record(std::string("OpenDialog ") + window_id);
    return false;
}

int32_t APP_VisitObjectTree(ovix::mp::ObjectTreeVisitor visitor, void* user) {
    ovix::mp::host::testing::Record("VisitObjectTree");
    // -1 means there is no GUI to walk, as opposed to 0 for a GUI without objects.
    if (!FakeCore().gui_built) return -1;
    for (const auto& o : FakeCore().objects) {
        // The item lives for one round and its texts point into the stored objects, so a visitor
        // has to copy what it keeps and must not change the object list during the walk.
        ovix::mp::SObjectTreeItem item{};
        item.depth = o.depth;
        item.kind = o.kind.c_str();
        item.role = o.role.c_str();
        item.name = o.name.c_str();
        item.debug_name = o.debug_name.c_str();
        item.visible = o.visible;
        item.shown = o.shown;
        item.enabled = o.enabled;
        std::copy(o.box, o.box + 4, item.box);
        std::copy(o.hit, o.hit + 4, item.hit);
        // A null text marks an object that has none, while an empty string is a text that happens
        // to be empty.
        item.text = o.has_text ? o.text.c_str() : nullptr;
        item.state = o.state;
        visitor(user, &item);
    }
    return static_cast<int32_t>(FakeCore().objects.size());
}

// Neither pointer is written through, so the caller's bool keeps the value it had.
int32_t APP_GetFrameInterval(void*, bool*) {
    ovix::mp::host::testing::Record("GetFrameInterval");
    return 16;
}

void APP_SurfaceExposed() { ovix::mp::host::testing::Record("SurfaceExposed"); }

int32_t APP_SetSurfaceState(int32_t keep_updater, int32_t keep_gui, int32_t shown) {
    using namespace ovix::mp::host::testing;
    Record("SetSurfaceState " + std::to_string(keep_updater) + " " + std::to_string(keep_gui) +
           " " + std::to_string(shown));
    // The hook comes before the boost, which looks up its cell afresh, so a callback the hook
    // registers is the one called.
    if (FakeCore().on_surface) FakeCore().on_surface();
    Boost();
    return 1;
}

void APP_SetViewSize(int32_t view_width, int32_t view_height, int32_t layout_width,
                     int32_t layout_height, int32_t title_bar_height, int32_t side_panel_width) {
    ovix::mp::host::testing::Record(
        "SetViewSize " + std::to_string(view_width) + " " + std::to_string(view_height) + " " +
        std::to_string(layout_width) + " " + std::to_string(layout_height) + " " +
        std::to_string(title_bar_height) + " " + std::to_string(side_panel_width));
}

// Touches as "TouchDown X Y" in the core's pixels (bottom-left origin).
void APP_TouchDown(int32_t, float, float x, float y) {
    // The first two arguments are left out of the line.
    ovix::mp::host::testing::Record("TouchDown " + ovix::mp::host::testing::Point(x, y));
}
void APP_TouchUp(int32_t, float, float x, float y) {
    ovix::mp::host::testing::Record("TouchUp " + ovix::mp::host::testing::Point(x, y));
}
void APP_TouchMove(int32_t, float, float x, float y) {
    ovix::mp::host::testing::Record("TouchMove " + ovix::mp::host::testing::Point(x, y));
}
void APP_Scroll(int32_t phase, int32_t delta) {
    ovix::mp::host::testing::Record("Scroll " + std::to_string(phase) + " " +
                                    std::to_string(delta));
}

void APP_Command(int32_t id, int32_t flags, int32_t a, int64_t b, int32_t delay_ms) {
    using namespace ovix::mp::host::testing;
    Record("Command " + std::to_string(id) + " " + std::to_string(flags) + " " + std::to_string(a) +
           " " + std::to_string(b) + " " + std::to_string(delay_ms));
    // The hook gets only the id and the first argument; the flags, the 64-bit value and the delay
    // appear in the line alone. The delay is not waited out.
    if (FakeCore().on_command) FakeCore().on_command(id, a);
    Boost();
}

bool APP_GetSetting(const char* key, char* buffer, size_t size) {
    using namespace ovix::mp::host::testing;
    Record("GetSetting " + ovix::mp::host::testing::Text(key) + " " + std::to_string(size));
    const auto found = FakeCore().settings.find(ovix::mp::host::testing::Text(key));
    // An unknown key leaves the buffer untouched.
    if (found == FakeCore().settings.end()) return false;
    // With size 0 the call only tells whether the key exists; without this check size - 1 would
    // wrap round to a huge length.
    if (size > 0) {
        // One byte is kept for the terminator: size 4 and the value "abcdef" give n = 3 and "abc",
        // and the answer is still true.
        const size_t n = std::min(size - 1, found->second.size());
        std::memcpy(buffer, found->second.data(), n);
        buffer[n] = '\0';
    }
    return true;
}

void APP_OpenUrl(const char* url) {
    ovix::mp::host::testing::Record("OpenUrl " + ovix::mp::host::testing::Text(url));
}
void APP_ShareSourceOverFtp(int32_t sourceId) {
    ovix::mp::host::testing::Record("ShareSourceOverFtp " + std::to_string(sourceId));
}
void APP_FilePicked(const char* path) {
    ovix::mp::host::testing::Record("FilePicked " + ovix::mp::host::testing::Text(path));
}
bool APP_BeginPresetFileImport(int32_t kind, int32_t target_id) {
    ovix::mp::host::testing::Record("BeginPresetFileImport " + std::to_string(kind) + " " +
                                    std::to_string(target_id));
    return ovix::mp::host::testing::FakeCore().import_begins;
}
// Nothing is written to the path buffer; only its size is recorded.
bool APP_BackupUserData(char* path, size_t size) {
    ovix::mp::host::testing::Record("BackupUserData " + std::to_string(size));
    return false;
}
bool APP_ReceiveRestoreArchive(const char* archive) {
    ovix::mp::host::testing::Record("ReceiveRestoreArchive " +
                                    ovix::mp::host::testing::Text(archive));
    return false;
}
// The whole list makes one line, such as "AddMusicFolders /a /b"; a count of 0 leaves the bare
// name and never reads the array.
void APP_AddMusicFolders(const char* const* folders, int32_t count) {
    std::string line = "AddMusicFolders";
    for (int32_t i = 0; i < count; ++i) line += " " + ovix::mp::host::testing::Text(folders[i]);
    ovix::mp::host::testing::Record(line);
}
// Reports no folders: the visitor is not called and no line is recorded.
int32_t APP_VisitSourceFolders(ovix::mp::SourceFolderVisitor, void*) { return 0; }
void APP_SetOutputDriver(int32_t kind, const char* path, uint32_t rate) {
    ovix::mp::host::testing::Record("SetOutputDriver " + std::to_string(kind) + " " +
                                    ovix::mp::host::testing::Text(path) + " " +
                                    std::to_string(rate));
}
void APP_SetCastRootsFile(const char* path) {
    ovix::mp::host::testing::Record("SetCastRootsFile " + ovix::mp::host::testing::Text(path));
}
// The pair is only recorded, not added to the settings that APP_GetSetting searches.
void APP_AddMiscSetting(const char* key, const char* value) {
    ovix::mp::host::testing::Record("AddMiscSetting " + ovix::mp::host::testing::Text(key) + " " +
                                    ovix::mp::host::testing::Text(value));
}
void APP_SetNetInterface(const char* name) {
    ovix::mp::host::testing::Record("SetNetInterface " + ovix::mp::host::testing::Text(name));
}
void APP_FolderAccess(const char* path, int32_t granted) {
    ovix::mp::host::testing::Record("FolderAccess " + ovix::mp::host::testing::Text(path) + " " +
                                    std::to_string(granted));
}

}  // extern "C"
