// The album art on the main screen's artwork page: the candidates of the
// current track, the art item made from the current one (a picture from the
// tags or an image file), its place in the art area, its fade-in, the
// navigation arrows and the swipe between candidates.
//
// Ownership: the player holds one reference of the art item and of the
// icon; the art layer holds its own once the item hangs on it. The arrows
// are the art layer's; the player only borrows them.
//
// Threads: main thread, under the global player lock.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>

#include "fs/file_dispatch.h"
#include "gfx/image/image_decoders.h"
#include "online/install.h"
#include "online/task_processor.h"
#include "online/task_records.h"
#include "ovixgfx/group.h"
#include "ovixgfx/gui.h"
#include "ovixgfx/input_event.h"
#include "ovixgfx/material.h"
#include "ovixgfx/primitives.h"
#include "ovixgfx/texture.h"
#include "oxalib/file.h"
#include "oxalib/interfaces.h"
#include "oxalib/memory.h"
#include "oxalib/memory_file.h"
#include "oxalib/oxalcp/log.h"
#include "player/core/player_instance.h"
#include "player/core/task_body_helpers.h"
#include "player/host/interface_screens.h"
#include "player/host/screens_part_data.h"
#include "player/lists/album_art.h"
#include "player/ports/platform_callbacks.h"
#include "player/ports/update_target.h"
#include "playlists/play_list.h"
#include "services/agp_processor.h"
#include "services/app_log.h"
#include "sfx/sound.h"
#include "sfx/tag_collection.h"
#include "sfx/tag_item.h"
#include "sfxmini/sfx_mini.h"
#include "ui/screens/main/layout_tests.h"
#include "ui/screens/main/main_screen.h"
#include "ui/screens/main/main_screen_calls.h"
#include "ui/screens/main/picture_refusal.h"
#include "ui/widgets/panels/play_ctrl.h"
#include "ui/widgets/panels/playing_now.h"
#include "ui/widgets/widget_host.h"
#include "uikit/image_items.h"
#include "util/files/art_files.h"
#include "util/places/source_path.h"
#include "util/places/url_schemes.h"
#include "util/user_data.h"

namespace ovix::mp {

namespace {

namespace gfx = ovix::gfx;
using task_bodies::CurrentSoundObject;

// The art's colour: white, nearly opaque, so the fade and the background
// blend with it.
constexpr float kArtColour[4] = {1, 1, 1, 0.99f};
// Margins around the art in the art area when the background takes the
// art's colour.
constexpr float kColourMargin = 50;
constexpr float kWideMargin = 100;
constexpr float kIconSize = 50;
constexpr float kFadeInMs = 400;
constexpr float kBackgroundFadeMs = 300;
constexpr int32_t kNavigationRefreshMs = 16;
constexpr float kArrowSize[2] = {16, 32};
// The pointer's capture kinds a swipe holds: release, hold and move.
constexpr uint32_t kSwipeCaptureKinds[] = {1, 2, 3};
// The art item's default images, shown for a track without a picture or
// with one that cannot be shown: the artwork page's, and the playing-now
// card's while the card is open.
constexpr const char* kDefaultArtImage = "art.png";
constexpr const char* kCardDefaultArtImage = "art_fs.png";

// The artwork page's layer the art hangs on, or null without a screen.
gfx::IRenderableGroup* ArtLayer() { return ui::MainScreen().artworkLinker; }

// The art area in the art layer's units, from the frame the layout set.
void ArtArea(const CPlayerInterface& player, float area[4]) {
    area[0] = 0;
    area[1] = 0;
    area[2] = player.InterfacePorts().Art().frame.size[0];
    area[3] = player.InterfacePorts().Art().frame.size[1];
}

// The main screen's copy of a remote picture: the lock screen's job
// downloads it on the task processor, never the main thread, so the screen
// keeps drawing while a slow server sends it. Only the newest asked-for
// picture is waited for. Main thread.
struct SRemoteArt {
    std::string url;    // asked for, empty before
    std::string local;  // its copy once it came
    bool failed = false;
    uint64_t track = 0;  // the track it was asked for
    bool again = false;  // asked once more: the copy had gone
};
SRemoteArt g_remoteArt;

// The pictures beside a track in a folder on a share or a server: the
// folder is listed on the task processor (an artwork load), never on the
// main thread, which would wait for the server there (for an SMB one also
// behind another thread's call into the library). One listing a track's
// sound; its answer counts only while that sound still plays, and is kept
// for it: a later refresh (the library's art reset after a scan) finds the
// same pictures without asking the server again. Main thread.
struct SFolderArt {
    uint64_t track = 0;
    uint32_t sound = 0;     // 0 before the first listing
    bool answered = false;  // the listing's pictures are in `found`
    SArtCandidates found;
};
SFolderArt g_folderArt;

// What the listing is asked for, and what it found (the task's).
struct SFolderArtAsk final : ovix::IDestroyable {
    std::string path;
    uint64_t track = 0;
    uint32_t sound = 0;
    void Destroy() override { delete this; }
};
struct SFolderArtFound final : UserData {
    SArtCandidates found;
    uint32_t sound = 0;
};

// The key that makes a later answer replace one still queued.
const char kFolderArtKey = 0;

// The listing's answer: shown while the sound it was asked for still plays
// and nothing else (the tags, the server) gave the track art meanwhile.
void FolderArtListed(const UserDataList& args) {
    CPlayerInterface* player = GetPlayerPart<CPlayerInterface>();
    const auto* answer =
        args.empty() ? nullptr : dynamic_cast<const SFolderArtFound*>(args.front().get());
    if (player == nullptr || answer == nullptr) return;
    const SArtCandidates& found = answer->found;
    const uint32_t sound = answer->sound;
    if (sound == 0 || sound != player->InterfacePorts().CurrentSound() ||
        sound != g_folderArt.sound || found.trackId != g_folderArt.track ||
        found.trackId !=
            static_cast<uint64_t>(player->InterfacePorts().PlayerLists().GetCurrentTrackId()) ||
        CurrentSoundObject(player->InterfacePorts().State()) == nullptr)
        return;
    g_folderArt.answered = true;
    g_folderArt.found = found;
    if (!player->InterfacePorts().Art().candidates.entries.empty() || found.entries.empty()) return;
    player->InterfacePorts().Art().candidates = found;
    player->InterfacePorts().Art().sound = sound;
    player->LoadAlbumArt();
}

void OnListFolderArt(CTaskProcessor&, oxautil::EventObject& task) {
    auto* record = TaskPayload<SLoadArtworkTask>(task, kBgLoadArtwork);
    if (record == nullptr) return;
    auto* ask = dynamic_cast<SFolderArtAsk*>(record->handler);
    CPlayerInterface* player = GetPlayerPart<CPlayerInterface>();
    if (ask == nullptr || player == nullptr) return;
    auto found = std::make_unique<SFolderArtFound>();
    player->InterfacePorts().PlayerLists().CollectFolderImages(ask->path, found->found);
    found->found.trackId = ask->track;
    found->sound = ask->sound;
    UserDataList out;
    out.emplace_back(found.release());
    player->InterfacePorts().PostCall(&FolderArtListed, &kFolderArtKey, std::move(out), true, 0);
}

// Asks for the listing of the folder of `path`; false when it cannot be.
bool PostFolderArtListing(const std::string& path, uint64_t track, uint32_t sound) {
    CTaskProcessor* processor = online::GetTaskProcessor();
    if (processor == nullptr) return false;
    auto ask = std::make_unique<SFolderArtAsk>();
    ask->path = path;
    ask->track = track;
    ask->sound = sound;
    SLoadArtworkTask record;
    record.head.handler = &OnListFolderArt;
    record.handler = ask.get();
    oxautil::EventObject* task = NewTask(kBgLoadArtwork, record);
    if (task == nullptr) return false;
    ask.release();  // the task's from here on
    processor->Post(task);
    return true;
}

// The playing-now card, while open, shows the art instead of the artwork
// page: it takes a reference of its own and places the item in its layer
// (the player keeps its own, and lays the art out again when the card goes).
bool HandArtToPlayingNow(CPlayerInterface&, gfx::ITexture* item) {
    auto* card = dynamic_cast<ui::IPlayingNowInfoWidget*>(ui::WidgetHost().GetPlayingNowWidget());
    if (card == nullptr) return false;
    if (item != nullptr) {
        item->AddRef();
        item->SetVisible(1);
    }
    card->SetAlbumArt(item);
    return true;
}

// The art's size limit inside the area, less the margins, and never past
// the box its item is made for.
void ArtLimit(const CPlayerInterface& player, float limit[2]) {
    float area[4];
    ArtArea(player, area);
    float margin = player.UseArtColourBackground() ? kColourMargin : 0;
    if (ui::CurrentMainLayout().wide) margin = kWideMargin;
    limit[0] = std::max(
        1.0f, std::min(area[2] - area[0] - margin, player.InterfacePorts().Art().frame.itemBox[0]));
    limit[1] = std::max(
        1.0f, std::min(area[3] - area[1] - margin, player.InterfacePorts().Art().frame.itemBox[1]));
}

void SetAlpha(gfx::IRenderable* item, float alpha) {
    if (item == nullptr) return;
    gfx::SMaterial* m = item->GetMaterial();
    if (m == nullptr) return;
    gfx::SMaterial copy = *m;
    copy.colour[3] = alpha;
    item->SetMaterial(&copy);
}

void Colour(gfx::IRenderable* item, const float colour[4]) {
    if (item == nullptr) return;
    gfx::SMaterial* m = item->GetMaterial();
    if (m == nullptr) return;
    gfx::SMaterial copy = *m;
    std::copy(colour, colour + 4, copy.colour);
    item->SetMaterial(&copy);
}

// A texture of the picture or file, fitted into `limit` keeping its aspect
// ratio; one reference, or null. The file is the load's once it succeeds.
gfx::ITexture* TextureFrom(ovix::IFile* file, const ovix::SIdRecord& type, const float limit[2],
                           uint32_t flags) {
    if (file == nullptr) return nullptr;
    gfx::ITexture* texture =
        util::CreateTextureFromFile(file, type, limit, nullptr, 0, nullptr, nullptr, flags);
    if (texture == nullptr) file->Release();
    return texture;
}

ovix::IFile* OpenArtFile(const std::string& path) {
    return fs::OpenFile(path.c_str(), static_cast<uint32_t>(path.size()), "rb", nullptr);
}

// Without an interface (no window, or before its first frame) the picture is
// not drawn, but the desktop's now-playing record shows it all the same: the
// tag's bytes or the file on this device. `picture` is the tag picture's
// file (null for a file candidate), which the caller keeps.
void HandArtWithoutInterface(CPlayerInterface& player, uint64_t signature,
                             const std::string& source, ovix::IFile* picture, const uint8_t* bytes,
                             uint32_t size) {
    screens::SArtState& art = player.InterfacePorts().Art();
    // A picture on a server is downloaded once, for the interface and the
    // record together: without an interface the record shows the default,
    // as the interface does until the download has come. Only a picture
    // whose header reads: what the interface would refuse leaves the default.
    const bool remote = picture == nullptr && !fs::IsLocalKind(fs::ClassifyUrl(source.c_str()));
    ovix::IFile* file = picture != nullptr ? picture : remote ? nullptr : OpenArtFile(source);
    const bool readable = file != nullptr && PictureRefusal(file) == nullptr;
    if (file != nullptr && file != picture) file->Release();
    if (!readable) {
        art.handed = {};
        if (art.defaultArt.NoteShown()) platform::SetLockScreenArtwork("LOGO", nullptr, 0);
        return;
    }
    art.handed = {signature, source};
    art.defaultArt.NoteOtherArt();
    if (picture == nullptr)
        platform::SetLockScreenArtwork(source.c_str(), nullptr, 0);
    else
        platform::SetLockScreenArtwork(nullptr, bytes, size);
}

// The tag picture the candidate stands for, by its place among the
// pictures and its signature; null when the tags no longer hold it.
const ovix::sfx::STagPicture* FindPicture(ovix::sfx::ITagCollection* tags,
                                          const SArtCandidate& candidate) {
    const ovix::sfx::STagPicture* found = nullptr;
    ForEachTagPicture(tags, [&](const ovix::sfx::STagPicture& picture, int32_t ordinal) {
        if (ordinal != candidate.picture) return true;
        if (EmbeddedPictureSignature(picture.bytes, picture.byte_count) == candidate.signature)
            found = &picture;
        return false;
    });
    return found;
}

// The path the current sound plays from (its stream's, else its name).
std::string CurrentSoundPath(ovix::sfx::ISound* sound) {
    if (sound == nullptr) return {};
    ovix::sfx::SSoundStreamInfo info{};
    info.selector = sizeof info;
    if (sound->GetStreamInfo(&info, sizeof info) == 0 && info.path != nullptr && *info.path)
        return info.path;
    const char* name = sound->GetName();
    return name != nullptr ? name : std::string();
}

// Whether the path lies in a folder that can be listed: not a web stream
// and not the device library, which has no folders here.
bool HasFolderToList(const fs::SSourcePath& path) {
    if (path.path.empty()) return false;
    return !path.Is(fs::kSourceHttp) && !path.Is(fs::kSourceDeviceLibrary);
}

// Runs the art's per-frame steps while the interface is up.
class CArtFrameStep final : public IUpdateTarget {
public:
    explicit CArtFrameStep(CPlayerInterface& player) : player_(player) {}
    void Update(uint32_t deltaMs) override { StepAlbumArt(player_, deltaMs); }

private:
    CPlayerInterface& player_;
};

gfx::SEventAnswer OnArtItemEvent(void* event, gfx::IObject* object) {
    CPlayerInterface* player = GetPlayerPart<CPlayerInterface>();
    auto* e = static_cast<gfx::SGUIEvent*>(event);
    if (player == nullptr || e == nullptr || object == nullptr) return {0, 0};
    if (!player->OnArtSwipe(*e)) return {0, 0};
    return {1, object->GetId()};
}

// The navigation refresh's posted body.
void RefreshArtNavigation(const UserDataList&) {
    if (CPlayerInterface* player = GetPlayerPart<CPlayerInterface>()) player->UpdateArtNavigation();
}

const char* ArrowName(bool next) { return next ? "Tri[AART-NEXT]" : "Tri[AART-PREV]"; }

// A navigation arrow on the art layer (a triangle, the next one mirrored);
// null when it cannot be made.
gfx::IRectangle* NewArrow(bool next) {
    gfx::IRenderableGroup* layer = ArtLayer();
    if (layer == nullptr) return nullptr;
    float colour[4];
    ui::MainAccentColour(0.8f, colour);
    const float origin[2] = {0, 0};
    gfx::IRectangle* arrow = util::CreateTriangleItem(kArrowSize, colour, origin);
    if (arrow == nullptr) return nullptr;
    arrow->SetName(ArrowName(next));
    if (!next) {
        const gfx::vec3 mirrored = {-1, 1, 1};
        arrow->SetScale(&mirrored);
    }
    arrow->SetVisible(0);
    if (layer->Add(arrow, 0) != gfx::result::ok) {
        arrow->Release();
        return nullptr;
    }
    return arrow;
}

}  // namespace

void CPlayerInterface::RefreshAlbumArtItem() {
    ovix::sfx::ISound* sound = CurrentSoundObject(InterfacePorts().State());
    if (sound == nullptr) {
        InterfacePorts().Art().candidates.Clear();
        return;
    }
    const auto track = static_cast<uint64_t>(InterfacePorts().PlayerLists().GetCurrentTrackId());
    // The candidates are made once per track: a refresh of the same track
    // keeps the one the user swiped to.
    if (InterfacePorts().Art().candidates.entries.empty() ||
        InterfacePorts().Art().candidates.trackId != track ||
        InterfacePorts().Art().sound != InterfacePorts().CurrentSound()) {
        InterfacePorts().Art().candidates.Clear();
        InterfacePorts().Art().candidates.trackId = track;
        if (CollectEmbeddedPictures(sound->GetTags(), InterfacePorts().Art().candidates)) {
            InterfacePorts().PlayerLists().SortArtCandidates(InterfacePorts().Art().candidates);
        } else {
            // A media server's track plays from its resource's web address:
            // the picture the server names for it is found by the track's
            // own "upnp://" path.
            std::string source;
            InterfacePorts().GetSoundSourceName(InterfacePorts().CurrentSound(), source);
            const fs::SSourcePath sound_path(CurrentSoundPath(sound));
            const std::string& path = sound_path.path;
            if (!CollectServerArt(source, InterfacePorts().Art().candidates) &&
                HasFolderToList(sound_path)) {
                if (fs::IsLocalKind(sound_path.kind)) {
                    InterfacePorts().PlayerLists().CollectFolderImages(
                        path, InterfacePorts().Art().candidates);
                } else if (g_folderArt.sound != InterfacePorts().CurrentSound() ||
                           g_folderArt.track != track) {
                    // The default art shows until the listing answers.
                    g_folderArt = {track, InterfacePorts().CurrentSound(), false, {}};
                    if (!PostFolderArtListing(path, track, InterfacePorts().CurrentSound()))
                        g_folderArt = {};
                } else if (g_folderArt.answered) {
                    InterfacePorts().Art().candidates = g_folderArt.found;
                }
            }
        }
        InterfacePorts().Art().sound = InterfacePorts().CurrentSound();
    }
    if (InterfacePorts().Art().candidates.entries.empty()) {
        if (InterfacePorts().GuiRoot() != nullptr) {
            ShowDefaultAlbumArt(DefaultAlbumArtImage());
            return;
        }
        if (InterfacePorts().Art().item != nullptr) StartAlbumArtFade(nullptr);
        // The desktop's now-playing record drops the track before's picture.
        InterfacePorts().Art().handed = {};
        if (InterfacePorts().Art().defaultArt.NoteShown())
            platform::SetLockScreenArtwork("LOGO", nullptr, 0);
        return;
    }
    LoadAlbumArt();
}

void CPlayerInterface::OnRemoteArtCopy(const std::string& url, const std::string& local) {
    if (g_remoteArt.url != url) return;
    g_remoteArt.local = local;
    g_remoteArt.failed = local.empty();
    LoadAlbumArt();
}

const char* CPlayerInterface::DefaultAlbumArtImage() {
    return PlayingNowShowsArt() ? kCardDefaultArtImage : kDefaultArtImage;
}

bool CPlayerInterface::ShowDefaultAlbumArt(const char* name) {
    if (InterfacePorts().GuiRoot() == nullptr || name == nullptr) return false;
    float limit[2];
    ArtLimit(*this, limit);
    if (InterfacePorts().Art().item != nullptr && !InterfacePorts().Art().pending &&
        InterfacePorts().Art().shown.Same(kDefaultArtSignature, name)) {
        RepositionAlbumArt(limit);
    } else {
        const ovix::auto_deref_ptr<gfx::ITexture> item(
            util::CreateImageItem(util::PlayerDevice(), name, limit));
        if (!item) return false;
        Colour(item.get(), kArtColour);
        item->SetName("Img[ALBUM-ART]");
        item->SetVisible(0);
        // The play controls' list button shows no icon of the default.
        if (InterfacePorts().Art().icon != nullptr) InterfacePorts().Art().icon->Release();
        InterfacePorts().Art().icon = nullptr;
        InstallAlbumArt(item.get(), name, kDefaultArtSignature);
    }
    InterfacePorts().Art().handed = {};
    if (InterfacePorts().Art().defaultArt.NoteShown())
        platform::SetLockScreenArtwork("LOGO", nullptr, 0);
    return true;
}

void RefuseAlbumArt(CPlayerInterface& player, uint64_t signature, const std::string& source,
                    const char* why) {
    const auto track =
        static_cast<uint64_t>(player.InterfacePorts().PlayerLists().GetCurrentTrackId());
    if (player.InterfacePorts().Art().refusedTrack != track ||
        !player.InterfacePorts().Art().refused.Same(signature, source)) {
        player.InterfacePorts().Art().refusedTrack = track;
        player.InterfacePorts().Art().refused = {signature, source};
        if (oxalcp::CLog* log = util::GetLogger())
            log->information("MP",
                             "album art of track %llu: the picture %s is %s; the default art shows",
                             static_cast<unsigned long long>(track),
                             source.empty() ? "in the tags" : source.c_str(), why);
    }
    player.ShowDefaultAlbumArt(CPlayerInterface::DefaultAlbumArtImage());
}

void CPlayerInterface::LoadAlbumArt() {
    SArtCandidates& list = InterfacePorts().Art().candidates;
    if (list.entries.empty()) return;
    if (list.index < 0 || list.index >= static_cast<int32_t>(list.entries.size())) list.index = 0;
    const SArtCandidate& candidate = list.entries[static_cast<size_t>(list.index)];
    const bool built = InterfacePorts().GuiRoot() != nullptr;

    std::string source;
    uint64_t signature = 0;
    ovix::SIdRecord type = {0, 0, 0};
    ovix::IFile* file = nullptr;
    const uint8_t* lockBytes = nullptr;
    uint32_t lockSize = 0;
    if (list.files) {
        if (candidate.name.empty()) return;
        source = candidate.name;
        signature = kArtFileSignature;
    } else {
        if (list.trackId !=
            static_cast<uint64_t>(InterfacePorts().PlayerLists().GetCurrentTrackId()))
            return;
        ovix::sfx::ISound* sound = CurrentSoundObject(InterfacePorts().State());
        const ovix::sfx::STagPicture* picture =
            sound != nullptr ? FindPicture(sound->GetTags(), candidate) : nullptr;
        if (picture == nullptr || picture->bytes == nullptr || picture->byte_count == 0) return;
        signature = candidate.signature;
        const SImageType detected =
            DetectImageType(picture->mime, picture->bytes, picture->byte_count);
        if (!detected.found) {
            if (built) RefuseAlbumArt(*this, signature, source, "of no known kind");
            return;
        }
        type = detected.type;
        lockBytes = picture->bytes;
        lockSize = picture->byte_count;
        // A copy: the tags may change while the texture is made.
        file = ovix::OpenMemoryFile(picture->bytes, picture->byte_count, "rb", true);
        if (file == nullptr) return;
    }
    const auto dropFile = [&file] {
        if (file != nullptr) file->Release();
        file = nullptr;
    };

    if (!built) {
        // Remembered for the first load once the interface exists.
        if (!InterfacePorts().Art().shown.Same(signature, source)) {
            InterfacePorts().Art().shown = {signature, source};
            if (InterfacePorts().Art().item != nullptr) InterfacePorts().Art().item->SetVisible(0);
            InterfacePorts().Art().pending = true;
            HandArtWithoutInterface(*this, signature, source, file, lockBytes, lockSize);
        }
        dropFile();
        return;
    }
    if (!InterfacePorts().Art().pending && InterfacePorts().Art().item != nullptr &&
        InterfacePorts().Art().shown.Same(signature, source)) {
        dropFile();
        float limit[2];
        ArtLimit(*this, limit);
        RepositionAlbumArt(limit);
        return;
    }

    // A picture refused for this track stays refused: no second decode.
    if (InterfacePorts().Art().refusedTrack ==
            static_cast<uint64_t>(InterfacePorts().PlayerLists().GetCurrentTrackId()) &&
        InterfacePorts().Art().refused.Same(signature, source)) {
        dropFile();
        ShowDefaultAlbumArt(DefaultAlbumArtImage());
        return;
    }

    float limit[2];
    ArtLimit(*this, limit);
    // What the picture's file is opened from: a remote one's local copy.
    std::string from = source;
    const bool remote = list.files && !fs::IsLocalKind(fs::ClassifyUrl(source.c_str()));
    if (list.files) {
        type = util::ImageClassByExtension(util::GetFileExtension(source.c_str()));
        if (type.class_id == 0) return;
        const auto track =
            static_cast<uint64_t>(InterfacePorts().PlayerLists().GetCurrentTrackId());
        if (remote) {
            // A copy made for another track's picture of the same address
            // serves too; a failed one is tried again for a new track.
            if (g_remoteArt.url != source || (g_remoteArt.failed && g_remoteArt.track != track)) {
                g_remoteArt = {source, {}, false, track, false};
                if (InterfacePorts().PostLockScreenArtFetch(source, true)) {
                    // The picture before (perhaps the song before's) does
                    // not stay while this one is on its way.
                    ShowDefaultAlbumArt(DefaultAlbumArtImage());
                    return;
                }
                // Without the background download, the file is read here.
                g_remoteArt = {};
            } else if (g_remoteArt.local.empty() && !g_remoteArt.failed) {
                return;  // on its way
            } else {
                from = g_remoteArt.local;
            }
        }
        if (!from.empty()) file = OpenArtFile(from);
        if (file == nullptr && remote && from != source && !g_remoteArt.failed &&
            !g_remoteArt.again) {
            // The copy is gone (temporary files were cleared): once more.
            g_remoteArt = {source, {}, false, track, true};
            if (InterfacePorts().PostLockScreenArtFetch(source, true)) return;
            g_remoteArt = {};
        }
        if (file == nullptr) {
            RefuseAlbumArt(*this, signature, source, "unreadable");
            return;
        }
    }
    if (const char* why = PictureRefusal(file)) {
        dropFile();
        RefuseAlbumArt(*this, signature, source, why);
        return;
    }
    // The small copy the play controls' list button shows, made whether or
    // not the controls are up yet: made only while they were, a picture
    // loaded before them (a start's first song) never reached the button.
    ovix::IFile* iconFile =
        list.files ? OpenArtFile(from) : ovix::OpenMemoryFile(lockBytes, lockSize, "rb", true);
    // Unpadded: the average colour is the picture's own, not diluted by the
    // padding a power-of-two size would add.
    const ovix::auto_deref_ptr<gfx::ITexture> item(
        TextureFrom(file, type, limit, util::kTextureAverageColour | util::kTextureNoPadding));
    file = nullptr;
    if (!item) {
        // A picture whose header reads but whose pixels do not.
        if (iconFile != nullptr) iconFile->Release();
        RefuseAlbumArt(*this, signature, source, "damaged");
        return;
    }
    Colour(item.get(), kArtColour);
    item->SetName("Img[ALBUM-ART]");
    item->SetVisible(0);
    const float iconLimit[2] = {kIconSize, kIconSize};
    gfx::ITexture* icon = TextureFrom(iconFile, type, iconLimit, 0);
    if (InterfacePorts().Art().icon != nullptr) InterfacePorts().Art().icon->Release();
    InterfacePorts().Art().icon = icon;
    InstallAlbumArt(item.get(), source, signature);
    InterfacePorts().Art().defaultArt.NoteOtherArt();

    // The picture handed over while no interface was built has not changed.
    if (std::exchange(InterfacePorts().Art().handed, {}).Same(signature, source)) return;
    if (list.files) {
        // A remote picture's copy is one of the lock screen's downloads; a
        // remote picture read here has none to hand over.
        if (!remote || from != source) platform::SetLockScreenArtwork(from.c_str(), nullptr, 0);
    } else {
        platform::SetLockScreenArtwork(nullptr, lockBytes, lockSize);
    }
}

void CPlayerInterface::InstallAlbumArt(gfx::ITexture* item, const std::string& source,
                                       uint64_t signature) {
    StartAlbumArtFade(item);
    if (item == nullptr) return;
    InterfacePorts().Art().shown = {signature, source};
    InterfacePorts().Art().pending = false;
    InterfacePorts().Art().sound = InterfacePorts().CurrentSound();
    if (!HandArtToPlayingNow(*this, item)) LayoutAlbumArt();
    PostArtNavigationRefresh();
}

void CPlayerInterface::PostArtNavigationRefresh() {
    InterfacePorts().PostCall(&RefreshArtNavigation, &InterfacePorts().Art().candidates, {}, true,
                              kNavigationRefreshMs);
}

void CPlayerInterface::SetAlbumArtFrame() {
    const ui::SMainLayout l = ui::CurrentMainLayout();
    SArtLayout layout;
    layout.width = static_cast<float>(l.artWidth);
    layout.height = static_cast<float>(l.artHeight);
    layout.verticalScale = l.excessY;
    layout.nearSquare = CurrentLayoutTests().nearSquare;
    ArtFrameFor(InterfacePorts().ScreensPart().LayoutKind(), layout, InterfacePorts().Art().frame);
}

void CPlayerInterface::LayoutAlbumArt() {
    SetAlbumArtFrame();
    gfx::IRenderableGroup* layer = ArtLayer();
    if (InterfacePorts().Art().item == nullptr || layer == nullptr ||
        !InterfacePorts().Art().item->IsReady()) {
        if (InterfacePorts().Art().item != nullptr) ClearAlbumArt();
        return;
    }
    if (!InterfacePorts().Art().item->HasParent()) {
        InterfacePorts().Art().item->AddRef();
        // Below the arrows.
        if (layer->Add(InterfacePorts().Art().item, 1) != gfx::result::ok) {
            InterfacePorts().Art().item->Release();
            return;
        }
        InterfacePorts().Art().item->SetEventCallback(&OnArtItemEvent);
    }
    int32_t w = 0, h = 0;
    InterfacePorts().Art().item->GetSize(&w, &h);
    InterfacePorts().Art().size[0] = static_cast<float>(w);
    InterfacePorts().Art().size[1] = static_cast<float>(h);
    // Touches on the picture reach its swipe handler. A touch box is in
    // layout units, which a screen whose sides scale unlike stretches along
    // one axis, while the picture is drawn at the display's one scale: the
    // box takes the picture's drawn size in layout units.
    const ui::SMainLayout l = ui::CurrentMainLayout();
    InterfacePorts().Art().item->eventBox[0] = InterfacePorts().Art().item->eventBox[1] = 0;
    InterfacePorts().Art().item->eventBox[2] = InterfacePorts().Art().size[0] / l.excessX;
    InterfacePorts().Art().item->eventBox[3] = InterfacePorts().Art().size[1] / l.excessY;
    InterfacePorts().Art().item->AddFlags(gfx::DIRTY_EVENT_BOX);
    float limit[2];
    ArtLimit(*this, limit);
    RepositionAlbumArt(limit);
    AnimateAlbumArt();
    if (ui::IPlayCtrlWidget* controls =
            dynamic_cast<ui::IPlayCtrlWidget*>(InterfacePorts().ScreensPart().PlayControls())) {
        controls->SetListButtonImage(InterfacePorts().Art().icon);
        controls->SyncAlbumArtOffset();
    }
    InterfacePorts().Art().item->SetVisible(1);
    UpdateArtNavigation();
    if (!InterfacePorts().Art().frameStep)
        InterfacePorts().Art().frameStep = std::make_unique<CArtFrameStep>(*this);
    if (!InterfacePorts().Art().frameStep->registered)
        InterfacePorts().AddUpdateTarget(InterfacePorts().Art().frameStep.get());
}

void CPlayerInterface::RepositionAlbumArt(const float size[2]) {
    if (InterfacePorts().Art().item == nullptr) return;
    float area[4];
    ArtArea(*this, area);
    // The item fits the limit keeping its aspect ratio (the texture was made
    // to it); a smaller picture is scaled up to it.
    float scale = InterfacePorts().Art().baseScale;
    if (InterfacePorts().Art().size[0] > 0 && InterfacePorts().Art().size[1] > 0 && size != nullptr)
        scale *= std::min(size[0] / InterfacePorts().Art().size[0],
                          size[1] / InterfacePorts().Art().size[1]);
    const float pulse = ArtPulseFactor(InterfacePorts().PlayerHost().RowValues().ArtPulsation,
                                       InterfacePorts().Art().pulseLevelDb);
    const float shown[2] = {InterfacePorts().Art().size[0] * scale * pulse,
                            InterfacePorts().Art().size[1] * scale * pulse};
    const gfx::vec3 s = {scale * pulse, scale * pulse, 1};
    InterfacePorts().Art().item->SetScale(&s);
    // Centred in the area, which is in layout units: where the two sides
    // scale unlike, a layout unit of the stretched axis is wider than the
    // display's scale draws the picture's units.
    const ui::SMainLayout l = ui::CurrentMainLayout();
    const float across[2] = {shown[0] / l.excessX, shown[1] / l.excessY};
    const float x = std::round(area[0] + (area[2] - area[0] - across[0]) / 2);
    const float y = std::round(area[1] + (area[3] - area[1] - across[1]) / 2);
    if (!InterfacePorts().Art().swiping) {
        InterfacePorts().Art().position[0] = x;
        InterfacePorts().Art().position[1] = y;
        const gfx::vec3 at = {x, y, 0};
        InterfacePorts().Art().item->SetPosition(&at);
    }
}

void CPlayerInterface::UpdateArtNavigation() {
    gfx::IRenderableGroup* layer = ArtLayer();
    if (layer == nullptr) return;
    const int32_t count = static_cast<int32_t>(InterfacePorts().Art().candidates.entries.size());
    const bool shown =
        InterfacePorts().Art().item != nullptr && InterfacePorts().Art().item->IsVisible() != 0;
    const bool navigable = count >= 2 && shown;
    float area[4];
    ArtArea(*this, area);
    const float middle = (area[1] + area[3]) / 2 - kArrowSize[1] / 2;
    // The arrows are the layer's: found by name each time, so a screen
    // built again never leaves the player holding old ones.
    for (const bool next : {false, true}) {
        auto* arrow = dynamic_cast<gfx::IRectangle*>(layer->FindByName(ArrowName(next)));
        if (arrow == nullptr && navigable) arrow = NewArrow(next);
        if (arrow == nullptr) continue;
        const float x = next ? area[2] - 8 - kArrowSize[0] : area[0] + 8 + kArrowSize[0];
        const gfx::vec3 at = {x, middle, 0};
        arrow->SetPosition(&at);
        const bool visible =
            navigable && (next ? InterfacePorts().Art().candidates.index < count - 1
                               : InterfacePorts().Art().candidates.index > 0);
        arrow->SetVisible(visible ? 1 : 0);
    }
}

bool ArtTakesSwipeAt(CPlayerInterface& player, int32_t x, int32_t y) {
    if (player.InterfacePorts().Art().item == nullptr ||
        player.InterfacePorts().Art().candidates.entries.size() < 2 ||
        player.InterfacePorts().Art().item->IsVisible() == 0 ||
        !player.InterfacePorts().Art().item->HasParent())
        return false;
    player.InterfacePorts().Art().item->UpdateEventBox();
    const float* b = player.InterfacePorts().Art().item->absEventBox;
    const auto fx = static_cast<float>(x), fy = static_cast<float>(y);
    return fx >= b[0] && fx <= b[2] && fy >= b[1] && fy <= b[3];
}

// The art item's event callback's body: true when the event was the art's.
bool CPlayerInterface::OnArtSwipe(const gfx::SGUIEvent& event) {
    if (InterfacePorts().Art().item == nullptr ||
        InterfacePorts().Art().candidates.entries.size() < 2)
        return false;
    float area[4];
    ArtArea(*this, area);
    const uint64_t id = InterfacePorts().Art().item->GetId();
    if ((event.flags & gfx::GUIEVENT_PRESS) != 0) {
        // The release, hold and move of this touch come to the art.
        if (event.pointer != nullptr)
            for (uint32_t kind : kSwipeCaptureKinds) event.pointer->SetCapture(kind, id);
        InterfacePorts().Art().swiping = true;
        InterfacePorts().Art().swipeStartX = static_cast<float>(event.x);
        return true;
    }
    if (!InterfacePorts().Art().swiping) return false;
    const float moved = static_cast<float>(event.x) - InterfacePorts().Art().swipeStartX;
    if ((event.flags & (gfx::GUIEVENT_RELEASE | gfx::GUIEVENT_POINTER_HIDE)) != 0) {
        if (event.pointer != nullptr)
            for (uint32_t kind : kSwipeCaptureKinds)
                if (event.pointer->IsCapturing(kind, id)) event.pointer->SetCapture(kind, 0);
        InterfacePorts().Art().swiping = false;
        const int32_t next = ArtIndexAfterSwipe(
            InterfacePorts().Art().candidates.index,
            static_cast<int32_t>(InterfacePorts().Art().candidates.entries.size()), moved,
            area[2] - area[0]);
        // The item snaps back; another candidate replaces it in place.
        const gfx::vec3 back = {InterfacePorts().Art().position[0],
                                InterfacePorts().Art().position[1], 0};
        InterfacePorts().Art().item->SetPosition(&back);
        if (next != InterfacePorts().Art().candidates.index) ShowArtCandidate(*this, next);
        return true;
    }
    if ((event.flags & gfx::GUIEVENT_MOVE) == 0) return true;
    const gfx::vec3 at = {InterfacePorts().Art().position[0] + moved,
                          InterfacePorts().Art().position[1], 0};
    InterfacePorts().Art().item->SetPosition(&at);
    return true;
}

void ShowArtCandidate(CPlayerInterface& player, int32_t index) {
    SArtCandidates& candidates = player.InterfacePorts().Art().candidates;
    const int32_t count = static_cast<int32_t>(candidates.entries.size());
    if (count == 0 || player.InterfacePorts().Art().swipeGuard) return;
    candidates.index = std::clamp(index, 0, count - 1);
    player.InterfacePorts().Art().swipeGuard = true;
    player.LoadAlbumArt();
    player.InterfacePorts().Art().swipeGuard = false;
    player.UpdateArtNavigation();
}

void CPlayerInterface::RestartArtFadeIn() {
    InterfacePorts().Art().fadeAlpha = 0;
    SetAlpha(InterfacePorts().Art().item, 0);
}

void CPlayerInterface::StartAlbumArtFade(gfx::ITexture* item) {
    if (item != InterfacePorts().Art().item) {
        if (InterfacePorts().Art().item != nullptr) {
            if (gfx::IPositional* parent = InterfacePorts().Art().item->GetParent()) {
                if (auto* layer = dynamic_cast<gfx::IRenderableGroup*>(parent)) {
                    if (layer->Remove(InterfacePorts().Art().item) == gfx::result::ok)
                        InterfacePorts().Art().item->Release();
                }
            }
            InterfacePorts().Art().item->Release();
        }
        InterfacePorts().Art().item = item;
        if (InterfacePorts().Art().item != nullptr) InterfacePorts().Art().item->AddRef();
    }
    if (InterfacePorts().GuiRoot() != nullptr) RestartArtFadeIn();
    // Whatever comes next loads again.
    InterfacePorts().Art().shown = {};
    if (item == nullptr) {
        InterfacePorts().Art().pending = false;
        InterfacePorts().Art().backgroundTarget = InterfacePorts().Art().backgroundAlpha = 0;
        if (gfx::IRectangle* background = ui::MainScreen().artworkBackground)
            background->SetVisible(0);
        if (InterfacePorts().Art().icon != nullptr) {
            if (ui::IPlayCtrlWidget* controls = dynamic_cast<ui::IPlayCtrlWidget*>(
                    InterfacePorts().ScreensPart().PlayControls()))
                controls->SetListButtonImage(nullptr);
            InterfacePorts().Art().icon->Release();
            InterfacePorts().Art().icon = nullptr;
        }
        if (InterfacePorts().Art().frameStep && InterfacePorts().Art().frameStep->registered)
            InterfacePorts().RemoveUpdateTarget(InterfacePorts().Art().frameStep.get());
    }
    if (!InterfacePorts().PlayerHost().InterfaceSuspended() &&
        InterfacePorts().Art().item != nullptr)
        InterfacePorts().Art().item->SetVisible(0);
    if (InterfacePorts().GuiRoot() != nullptr) UpdateArtNavigation();
}

void CPlayerInterface::ClearAlbumArt() {
    InterfacePorts().PostCall(
        [](const UserDataList&) {
            if (CPlayerInterface* player = GetPlayerPart<CPlayerInterface>())
                player->StartAlbumArtFade(nullptr);
        },
        &InterfacePorts().Art().item, {}, true, 0);
}

void StepAlbumArt(CPlayerInterface& player, uint32_t deltaMs) {
    if (player.InterfacePorts().Art().item == nullptr) return;
    if (player.InterfacePorts().Art().fadeAlpha < kArtColour[3]) {
        player.InterfacePorts().Art().fadeAlpha =
            std::min(kArtColour[3],
                     player.InterfacePorts().Art().fadeAlpha + kArtColour[3] * deltaMs / kFadeInMs);
        SetAlpha(player.InterfacePorts().Art().item, player.InterfacePorts().Art().fadeAlpha);
    }
    gfx::IRectangle* background = ui::MainScreen().artworkBackground;
    if (background != nullptr && player.InterfacePorts().Art().backgroundAlpha !=
                                     player.InterfacePorts().Art().backgroundTarget) {
        const float step = static_cast<float>(deltaMs) / kBackgroundFadeMs;
        player.InterfacePorts().Art().backgroundAlpha =
            player.InterfacePorts().Art().backgroundAlpha <
                    player.InterfacePorts().Art().backgroundTarget
                ? std::min(player.InterfacePorts().Art().backgroundTarget,
                           player.InterfacePorts().Art().backgroundAlpha + step)
                : std::max(player.InterfacePorts().Art().backgroundTarget,
                           player.InterfacePorts().Art().backgroundAlpha - step);
        SetAlpha(background, player.InterfacePorts().Art().backgroundAlpha);
    }
    if (std::fabs(player.InterfacePorts().PlayerHost().RowValues().ArtPulsation) > 1e-6f) {
        // The pulse follows the level the analysis measured last; without
        // sound playing the art rests at its own size.
        float meanSquare = 0.0f;
        const bool measured = player.InterfacePorts().IsPlaying() &&
                              player.InterfacePorts().PlayerDsp().ReadMeterLevel(meanSquare);
        player.InterfacePorts().Art().pulseLevelDb =
            measured ? CAGPProcessor::MeanSquareDb(meanSquare) : CAGPProcessor::kSilentDb;
        float limit[2];
        ArtLimit(player, limit);
        player.RepositionAlbumArt(limit);
    }
}

bool IsAlbumArtSettling(const CPlayerInterface& player) {
    // Only the frame step fades: art it does not step (the playing-now
    // card's before the artwork page ever laid it out) stays as it is.
    if (player.InterfacePorts().Art().item == nullptr || !player.InterfacePorts().Art().frameStep ||
        !player.InterfacePorts().Art().frameStep->registered)
        return false;
    if (player.InterfacePorts().Art().fadeAlpha < kArtColour[3]) return true;
    return ui::MainScreen().artworkBackground != nullptr &&
           player.InterfacePorts().Art().backgroundAlpha !=
               player.InterfacePorts().Art().backgroundTarget;
}

// The largest picture shown: 4096 x 4096 pixels (picture_refusal.h).
constexpr int64_t kLargestArtPixels = int64_t{4096} * 4096;

const char* PictureRefusal(ovix::IFile* file) {
    uint8_t head[8] = {};
    if (!file->Seek(0, ovix::kSeekBegin)) return "unreadable";
    const uint32_t got = file->Read(head, sizeof head);
    const gfx::ImageDecoder decoder = gfx::ChooseDecoderByContent(head, got);
    if (decoder == nullptr || !file->Seek(0, ovix::kSeekBegin)) return "of no known kind";
    // The header alone: no pixel is decoded.
    int32_t width = 0, height = 0;
    gfx::SImageDecodeJob job;
    job.file = file;
    job.width = &width;
    job.height = &height;
    job.dimensions_only = 1;
    uint8_t* pixels = nullptr;
    uint32_t bytes = 0;
    const uint32_t result = decoder(&pixels, &bytes, &job);
    if (pixels != nullptr) oxa::memory::aligned_free(pixels);
    if (!file->Seek(0, ovix::kSeekBegin) || result != gfx::kImageOk || width <= 0 || height <= 0)
        return "damaged";
    if (int64_t{width} * height > kLargestArtPixels) return "too large";
    return nullptr;
}

}  // namespace ovix::mp
