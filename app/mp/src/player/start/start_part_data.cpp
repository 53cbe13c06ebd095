/*
 * Keeps the start's folders and marks in memory and turns them into calls on the port, which does
 * the saving and the rotating. The load form of the start-up pass runs ApplyLoadMarks once the
 * rows are read; the interface form later runs SaveNewDatabaseOnce, which consumes the
 * new-database mark. The folders must be stored before the library folder can be reset.
 */
#include "player/start/start_part_data.h"

#include "player/ports/start_ports.h"

namespace ovix::mp::start {

namespace {

// The orientation masks handed to the platform: any, portrait, landscape.
constexpr int32_t kRotateAny = 0;
constexpr int32_t kRotatePortrait = 1;
constexpr int32_t kRotateLandscape = 3;

}  // namespace

CStartPart::CStartPart(IStartPorts& ports) : ports_(ports) {}

CStartPart::~CStartPart() = default;

void CStartPart::StoreFolders(const std::string& documents, const std::string& resources,
                              const std::string& productData, const std::string& caches) {
    values_.documentsRoot = documents;
    values_.resourcesFolder = resources;
    values_.libraryFolder = productData;
    // Kept beside libraryFolder as the value ResetLibraryFolder copies back.
    values_.dataFolder = productData;
    values_.mediaFolder = resources + "/media";
    values_.engineLibFolder = resources + "/lib";
    values_.pluginPath = productData + "/plugins";
    values_.cachesFolder = caches;
    values_.tempFolder = caches + "/tmp";
    values_.textureFolder = caches + "/ui";
    values_.textureAbsoluteFolder = caches + "/ui_absolute";
    values_.playlistsFolder = productData + "/playlists";
}

const std::string& CStartPart::ResetLibraryFolder() {
    values_.libraryFolder = values_.dataFolder;
    return values_.libraryFolder;
}

void CStartPart::MarkNewDatabase() {
    newDatabase_ = true;
    firstRunDefaultsWanted_ = false;
}

// The defaults stay wanted after they are applied: the save that follows
// writes the row in this format, and the next start reads it.
void CStartPart::ApplyLoadMarks() {
    if (firstRunDefaultsWanted_) ports_.ApplyFirstRunDefaults();
    // The mark stays set here, since SaveNewDatabaseOnce still needs it.
    if (newDatabase_) ports_.MarkMiscRowChanged();
}

void CStartPart::SaveNewDatabaseOnce() {
    if (!newDatabase_) return;
    ports_.MarkMiscRowChanged();
    ports_.SaveSettings();
    // Cleared last, so a save that throws leaves the mark for another try.
    newDatabase_ = false;
}

int32_t CStartPart::UpdateRotationMask(bool autoRotate, bool dockLandscape) {
    // Rotation wins over the dock: true with true gives 0, false with true gives 3.
    const int32_t mask = autoRotate      ? kRotateAny
                         : dockLandscape ? kRotateLandscape
                                         : kRotatePortrait;
    // The initial -1 equals no mask, so the first call reaches the platform.
    if (mask == rotationMask_) return mask;
    rotationMask_ = mask;
    ports_.SetDockRotation(mask);
    return mask;
}

}  // namespace ovix::mp::start
