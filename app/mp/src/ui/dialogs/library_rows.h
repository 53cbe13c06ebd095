// The rows of the library browser: the base every library row shares (group
// rows and song rows), and the group row that shows a category, a playlist,
// an artist, an album, a genre, a composer, a year, a rating, a tempo range,
// a folder, a source or a radio station: an icon (a fixed icon per kind, or
// album art loaded later), a name, an optional second line, up to three
// small counters with their icons, optional buttons (EQ, "select" switches,
// a source on/off switch, a sort icon) and the selected look of multi-select
// mode. The same class draws the group headers inside song lists.
//
// A tap opens the item in the browser, a long press its management dialog
// (or, when there is none for it, the item too). The rows reach the player
// only through the dialog host (IDialogHost's library-row block) and the
// control builders through the builder table the widgets area installs
// (SetRowBuilders), since the widgets lie above this area.
//
// Kinds are the library category numbers: 1 top-level category row, 2
// playlists, 3 genres, 4 artists, 5 albums, 6 songs, 7 queue, 8 streaming,
// 9 folders, 10 sources, 11 ratings, 12 years, 13 composers, 14 tempo
// ranges, 16 folders of the folder browser, 18 recently added, 19 recently
// played, 26 most played. The browser category of a kind (0 to 12) comes
// from util::ListKindToBrowseCategory.
//
// Threads: the main thread only, inside the player's frame and touch
// handling (album-art callbacks are delivered there too).
#pragma once

#include <cstdint>

#include "ovixgfx/gui_item.h"
#include "ovixgfx/object.h"
#include "ovixgfx/texture.h"
#include "oxalib/fstring.h"
#include "oxalib/memory.h"
#include "oxalib/reference_counted.h"
#include "ui/dialogs/list_view.h"
#include "util/tables/library_tables.h"

namespace ovix::gfx {
class IDevice;
class IGUIButton;
class IGUIManager;
class IGUITextLabel;
class IRenderable;
class IRenderableGroup;
class ITexture;
}  // namespace ovix::gfx

namespace ovix::mp {

class CPlayList;
struct PLEntry;
struct PLPosition;

// Row kinds the rows test by number.
enum ERowKind : uint32_t {
    kRowKindCategory = 1,
    kRowKindPlaylist = 2,
    kRowKindGenre = 3,
    kRowKindArtist = 4,
    kRowKindAlbum = 5,
    kRowKindSong = 6,
    kRowKindQueue = 7,
    kRowKindStreaming = 8,
    kRowKindFolder = 9,
    kRowKindSource = 10,
    kRowKindRating = 11,
    kRowKindYear = 12,
    kRowKindComposer = 13,
    kRowKindTempo = 14,
    kRowKindFolderTree = 16,
};

// Sub-kinds the browser gives a group row before Create.
enum ERowSubKind : uint32_t {
    kSubKindAllSongs = 6,    // the row for all songs of its parent item
    kSubKindFolderDir = 17,  // folder browser
    kSubKindRadioDir = 22,   // radio directory browser
    kSubKindHeader = 20,     // a group header inside a song list
};

// Row type of the base: which class a row is; every callback checks it.
enum ERowType : uint16_t {
    kRowTypeSong = 0,
    kRowTypeGroup = 1,
};

// What the multi-selection holds and tests: a group is {kind, id} with track
// 0, a song {list kind, list id} with its track id.
struct SRowKey {
    uint32_t kind = 0;
    uint64_t id = 0;
    uint64_t trackId = 0;
    bool operator==(const SRowKey&) const = default;
};

// The base of every library row. The row layer, the name (or title) label
// in the first label field and the visibility callback are the head's
// (ListView::ListEntryBase). Every reference_ptr to the row is cleared when
// it goes (pending album-art callbacks hold such pointers).
class IUIPListEntry : public ListView::ListEntryBase,
                      public oxa::pointers::reference_ptr_host_linker<IUIPListEntry> {
public:
    IUIPListEntry() = default;
    // Removes the row layer from the parent group (when set), frees the name;
    // the reference pointers are cleared, then the head releases the layer.
    ~IUIPListEntry() override;

    // The shown item: artist, album, playlist, folder, source id, the
    // category index 0-12 of a top-level row, the track id of a song row.
    uint64_t itemId = 0;
    uint32_t kind = 0;
    // The group the owner added the row layer to, or null; not a reference.
    ovix::gfx::IRenderableGroup* parentGroup = nullptr;
    // The row background (held by the row layer).
    ovix::gfx::IGUIButton* panel = nullptr;
    // "icon_sort.png" (AddSortIcon), held by the row layer.
    ovix::gfx::IRenderable* sortIcon = nullptr;
    // 'A' to 'Z' or '#', for the alphabet roller.
    unsigned short indexLetter = '#';
    uint16_t rowType = kRowTypeSong;
    oxa::strings::fstring<unsigned short> name;
    // The list a song row shows its entry of (kind 0 without one): the key
    // of its selection. Song rows keep it in step with their bound list.
    uint32_t selectionListKind = 0;
    uint64_t selectionListId = 0;
};

// The control builders the rows need (the widgets area's square button,
// panel and radio button). The widgets lie above this area, so they are
// installed: by the player when its GUI starts, by tests directly. Each
// answers the made item with its one reference added to `parent` (held by
// it), or null.
struct SRowBuilders {
    // A panel (tag "DB-GROUP"): a button whose state images are rectangles
    // of w x h in the three colours (0 and 1 the row colour, 2 the
    // highlight), no separator lines, with the click callback and owner.
    ovix::gfx::IGUIButton* (*panel)(ovix::gfx::IDevice* device, ovix::gfx::IRenderableGroup* parent,
                                    const char* tag, float w, float h, const float colours[3][4],
                                    ovix::gfx::GUIValueCallback click, void* owner) = nullptr;
    // A square button of (w, h) pixels with the image of its three states
    // tinted `tint`.
    ovix::gfx::IGUIButton* (*button)(ovix::gfx::IDevice* device,
                                     ovix::gfx::IRenderableGroup* parent, const char* image,
                                     const float tint[4], float w, float h,
                                     ovix::gfx::GUIValueCallback click, void* owner) = nullptr;
    // A radio-button switch with its label text (or null), click callback,
    // owner, initial state, position, and the images and tints of its off,
    // on and pressed states (null image: the builder's own; all-zero tint:
    // the builder's default). `label` receives the label when given.
    struct SSwitch {
        const unsigned short* text = nullptr;
        ovix::gfx::GUIValueCallback click = nullptr;
        void* owner = nullptr;
        int32_t initialState = 0;
        float position[2] = {0, 0};
        const char* images[3] = {nullptr, nullptr, nullptr};
        float tints[3][4] = {};
        ovix::gfx::IGUITextLabel** label = nullptr;
    };
    ovix::gfx::IGUIButton* (*radioSwitch)(ovix::gfx::IDevice* device,
                                          ovix::gfx::IRenderableGroup* parent,
                                          const SSwitch& params) = nullptr;
};
// Installs the builders (null: none; the rows then make no panel or button
// and Create fails).
void SetRowBuilders(const SRowBuilders* builders);
const SRowBuilders& RowBuilders();

// A group row (and a song-list group header).
class UIPListGroupEntry : public IUIPListEntry, public oxa::memory::class_linker {
public:
    // The album-art request's callback: the row through a reference pointer,
    // so that it does nothing once the row has gone.
    class SIconCallback final : public ovix::gfx::ITextureCallback,
                                public oxa::memory::class_linker {
    public:
        explicit SIconCallback(IUIPListEntry* row) { row_.reset(row); }
        ~SIconCallback() override { row_.reset(); }
        void Destroy() override { delete this; }
        void OnTextureLoaded(ovix::gfx::ITexture* texture) override;
        void OnTextureFailed(ovix::gfx::ITexture* texture) override;
        void OnLoaded(ovix::gfx::ITexture* texture) { OnTextureLoaded(texture); }
        void OnFailed(ovix::gfx::ITexture* texture) { OnTextureFailed(texture); }

    private:
        oxa::pointers::reference_ptr<IUIPListEntry> row_;
    };

    // Row flags.
    static constexpr uint32_t kArtRequested = 1u << 0;
    static constexpr uint32_t kTileMode = 1u << 1;

    // All pointers and counters zero, kind and sub-kind the argument, row
    // type 1.
    explicit UIPListGroupEntry(uint32_t kind);
    ~UIPListGroupEntry() override = default;

    // Builds the graphics: display mode 1 is the tile mode of the grid,
    // others a list row; the icon record is the list kind's standard icon or
    // empty; the tint the icon tint (the counter-icon tint for top-level
    // rows); two-line adds the sub-name label (always for albums and
    // sources). False when the layer, the panel, the name label, the
    // sub-name label or a needed counter label or icon cannot be made: the
    // caller then destroys the row (what was made goes with it).
    bool Create(int32_t displayMode, ovix::gfx::IGUIManager* gui, const util::SIconDesc& icon,
                const float tint[4], bool twoLine);
    // One counter label at the text origin in slot 0 to 2.
    bool CreateCounterLabel(const float origin[2], int32_t slot);

    // Counter texts: each does nothing without its counter label.
    void SetCountText(int32_t n);
    void SetSecondCount(int32_t n);
    void SetCounts(int32_t a, int32_t b);
    // Counter 1 shows the text, "-/-" when it is empty.
    void SetSecondText(const unsigned short* text);
    // The radio-icon items and counter 1 shown or hidden; shown, counter 1
    // takes the text.
    void ShowSecondCounter(const char* text, bool show);
    // hh:mm:ss (hours not wrapped) in the duration counter; a negative value
    // hides it and its icon.
    void SetDuration(int64_t ms);
    void ShowDuration(bool show);
    // Counter 0 the album's track count, counter 1 its data text, then its
    // total duration.
    void SetAlbumInfo(int32_t trackCount, const unsigned short* dataText, int64_t durationMs);
    // The album row and header texts: name, artist line, id and track count.
    // Without artist text (or sub-name label) the plain row text does it.
    void SetAlbumItem(const unsigned short* albumName, const unsigned short* artistText,
                      uint64_t id, int32_t count);
    // The plain row text: id, name fitted to the text width, index letter,
    // counter 0 the count (the browser's row-text operation does the same).
    void SetRowText(const unsigned short* text, uint64_t id, int32_t count);
    // The width left for the texts.
    int32_t GetTextWidth() const;
    // 'A' to 'Z' of a name's sort letter, '#' for everything else.
    static unsigned short ComputeIndexLetter(const oxa::strings::fstring<unsigned short>& text);

    // Icons: from an image record (direct: through the device at once,
    // otherwise through the texture loader with a callback), or image bytes.
    void LoadIcon(const util::SIconDesc& icon, bool direct, const float tint[4]);
    void LoadIconData(const void* bytes, uint32_t size, const float tint[4]);
    // The same for bytes of a known image class (all zero: told by content).
    void LoadIconData(const void* bytes, uint32_t size, const float tint[4],
                      const ovix::SIdRecord& imageClass);
    // Sets the icon item (its one reference passes to the row layer); null
    // removes the icon.
    void SetIcon(ovix::gfx::IRenderable* image, const float tint[4]);

    // Buttons and decorations.
    bool AddEqButton();
    // The sort icon of a group row or a song row; song rows pass their own
    // event callback (null: OnSortIcon).
    static bool AddSortIcon(IUIPListEntry* row, bool visible,
                            ovix::gfx::EventCallback callback = nullptr);
    // True at once with both select slots filled, false without text.
    bool AddSelectButton(ovix::gfx::GUIValueCallback callback, const unsigned short* text,
                         const float tint[4], ovix::gfx::IGUITextLabel** labelOut);
    // The on/off switch of a source row in place of the icon.
    bool AddStateButton(ovix::gfx::GUIValueCallback callback, int32_t state);
    // Recolours the name, counter 0 and sub-name for a source state (0 off,
    // 1 on, 2 and 3 white, -1 unavailable).
    static void ApplyState(int32_t state, IUIPListEntry* row);
    // The selection look after the selection changed; with `force` an
    // unselected row loses it.
    static void RefreshSelection(IUIPListEntry* row, bool force);

    // Callbacks (the row through the item's kind-1 user data).
    static void OnShowWithArt(ListView::ListEntryBase* entry, int32_t shown);
    static void OnShow(ListView::ListEntryBase* entry, int32_t shown);
    static void OnPanelState(uint32_t newState, uint32_t oldState, uint32_t cause,
                             ovix::gfx::IRenderable* item);
    static void OnLayerUpdate(ovix::gfx::IObject* layer, ovix::IDestroyable* data);
    static void OnCategoryClick(int32_t state, ovix::gfx::IRenderable* item);
    static void OnClick(int32_t state, ovix::gfx::IRenderable* item);
    static void OnEqButton(int32_t state, ovix::gfx::IRenderable* item);
    static ovix::gfx::SEventAnswer OnSortIcon(void* event, ovix::gfx::IObject* item);
    static void OnStateButton(int32_t state, ovix::gfx::IRenderable* item);
    static void OnLockedStateButton(int32_t state, ovix::gfx::IRenderable* item);
    static void OnPlaylistRefreshSwitch(int32_t state, ovix::gfx::IRenderable* item);
    static void OnClearButton(int32_t state, ovix::gfx::IRenderable* item);
    static void OnAiButton(int32_t state, ovix::gfx::IRenderable* item);
    static void OnStreamingRefreshButton(int32_t state, ovix::gfx::IRenderable* item);
    static void OnSourcesRefreshSwitch(int32_t state, ovix::gfx::IRenderable* item);
    static void OnRecordTargetSwitch(int32_t state, ovix::gfx::IRenderable* item);

    // Group headers in song lists: the header that stands between the
    // neighbour entry (the one the new entry follows when `forward`,
    // precedes otherwise; null at the list's edge) and the new entry, for
    // the header entry `header` (the new entry forward, else the top row's);
    // null when the group does not change there, a record is missing or the
    // row cannot be built. The header's sub-kind is left to the caller.
    // Song rows (BindHeader, OnRecycle) show it in place of a song.
    static UIPListGroupEntry* MakeListHeader(CPlayList* list, bool forward,
                                             const PLEntry* neighbour, const PLEntry* entry,
                                             const PLEntry* header);

    // The counter that shows the duration for this kind and sub-kind, or -1.
    int32_t DurationSlot() const;

    uint32_t subKind = 0;
    ovix::gfx::IRenderable* namePlate = nullptr;
    ovix::gfx::IGUITextLabel* subNameLabel = nullptr;
    ovix::gfx::IGUITextLabel* counterLabels[3] = {nullptr, nullptr, nullptr};
    ovix::gfx::IGUIButton* selectButtons[2] = {nullptr, nullptr};
    void* unused = nullptr;
    ovix::gfx::IGUIButton* eqButton = nullptr;
    ovix::gfx::IRenderable* icon = nullptr;
    // The tint the row's sign was made with: a picture that fails to load
    // gives the row back the same sign.
    float signTint[4] = {1, 1, 1, 1};
    uint32_t rowFlags = 0;
    int32_t textWidth = 0;
};

}  // namespace ovix::mp
