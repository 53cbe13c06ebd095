/*
 * Builds one song row of the track list as a group of gfx objects and reuses it for whichever
 * entry scrolls into view. Create makes the objects once; after that the row alternates between
 * Bind, which shows an entry, and BindHeader, which covers the song items with a group header.
 * Both first undo the former state through Unbind and DropHeader, so the layout code can start
 * from a known look. Touches come in through static callbacks that find their row with FromLayer,
 * and OnRecycle picks what a row leaving one end of the roller shows at the other.
 */
#include "ui/dialogs/song_rows.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ovixgfx/button.h"
#include "ovixgfx/class_ids.h"
#include "ovixgfx/device.h"
#include "ovixgfx/group.h"
#include "ovixgfx/gui.h"
#include "ovixgfx/label.h"
#include "ovixgfx/primitives.h"
#include "ui/dialogs/dialog_gfx.h"
#include "ui/dialogs/dialog_helpers.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dialogs/dialog_window.h"
#include "uikit/gfx_objects.h"
#include "uikit/screen_grid.h"
#include "uikit/screen_layout.h"
#include "uikit/theme_store.h"

namespace ovix::mp {

namespace gfx = ovix::gfx;

namespace {

using dialogs::AddTo;
using dialogs::kMargin;
using dialogs::kTapMs;
using dialogs::NewTextLabel;
using dialogs::PlaceAt;
using dialogs::Stretch;
using dialogs::TintRgb;

// Panel states: 0 normal, 1 the current track; bit 2 selected.
constexpr int32_t kSelectedBit = 2;
// The browser category whose rows show the ratings themselves.
constexpr int32_t kRatingsCategory = 10;

// Create fails while this is null, so SetPlayStopBuilder has to run before the first row is made.
PlayStopBuilder g_playStop = nullptr;

// Row colours: the row itself and its highlight.
constexpr float kRowColour[4] = {0, 0, 0, 0.8f};
constexpr float kRowHighlight[4] = {115.0f / 255, 136.0f / 255, 215.0f / 255, 0.4f};
constexpr uint32_t kSecondaryText = CUITheme::kDefaultLabel1Colour;  // "label_1"

// The vertical stretch factor: design heights and y positions are divided by it, so with a factor
// of 2 an 80 unit row becomes 40 high.
float Sy() { return Stretch(1); }

using util::AddShared;
using util::RemoveShared;

// A text of 16-bit units without its terminator.
uint32_t Length(const WString& text) { return text.length(); }

// An empty text is still written to the label, because a reused row would otherwise keep the text
// of its former entry. A negative width is raised to 0 before the cast, as it would turn into a
// huge unsigned number.
void SetWide(gfx::IGUITextLabel* label, const WString& text, int32_t width) {
    if (label == nullptr) return;
    const uint32_t n = Length(text);
    if (n == 0) {
        label->SetTextA("", 0, 0);
        return;
    }
    label->SetText(text.c_str(), n, static_cast<uint32_t>(std::max(width, 0)));
}

// "12 - Title": the number, a space, "-", a space and the title.
void SetNumbered(gfx::IGUITextLabel* label, int64_t number, const WString& title, int32_t width) {
    if (label == nullptr) return;
    WString text;
    text.append_int64(number);
    // The three units have no terminator, so the append must be given their length.
    static constexpr unsigned short kDash[3] = {' ', '-', ' '};
    text.append(kDash, 3);
    text.append(title.c_str(), title.length());
    label->SetText(text.c_str(), text.length(), static_cast<uint32_t>(std::max(width, 0)));
}

// The extension of a path: what follows its last '.', when the path is
// longer than one character, the '.' does not start it, no '/' follows it
// and something does; otherwise "-/-".
std::string ExtensionOf(const std::string& path) {
    // "a/b.tar.gz" gives "gz". "a.b/c" gives "-/-", because the last '.' belongs to a folder, and
    // so does "song.", which has nothing after the '.'.
    const size_t dot = path.find_last_of('.');
    if (path.size() <= 1 || dot == std::string::npos || dot == 0 || dot + 1 >= path.size() ||
        path.find('/', dot) != std::string::npos)
        return "-/-";
    return path.substr(dot + 1);
}

// A missing label or a missing size counts as height 0, so UpdateTime can use the result without a
// test of its own.
float LabelHeight(gfx::IGUITextLabel* label) {
    const float* size = label != nullptr ? label->GetTextSize() : nullptr;
    return size != nullptr ? size[1] : 0.0f;
}

}  // namespace

void SetPlayStopBuilder(PlayStopBuilder builder) { g_playStop = builder; }
PlayStopBuilder GetPlayStopBuilder() { return g_playStop; }

// The layout's width stands in when the screen reports 0 units. A screen of 800 units with a
// margin of 10 gives 790, or 647 in the wide layout.
float SongRowWidth() {
    const SDialogLayout l = CurrentDialogLayout();
    const int32_t units = util::ScreenWidthUnits();
    const int32_t screen = units != 0 ? units : l.width;
    return static_cast<float>(screen - l.margin - (l.wide ? 143 : 0));
}

// Place steps down the list by the same 80 units; change both together, or the rows no longer
// meet. FillListView also hands this height to the roller as its row size.
float SongRowHeight() { return std::round(80 / Sy()); }

UIPListFileEntry* UIPListFileEntry::FromLayer(gfx::IObject* layer) {
    auto* data = layer != nullptr ? dynamic_cast<UserDataPtr*>(layer->GetUserData()) : nullptr;
    if (data == nullptr) return nullptr;
    // The owner is read back as IUIPListEntry, so whoever stores it must cast the row to that very
    // type first, as Create does. The rowType test then turns away entries of other kinds.
    auto* row = static_cast<IUIPListEntry*>(data->owner());
    if (row == nullptr || row->rowType != kRowTypeSong) return nullptr;
    return dynamic_cast<UIPListFileEntry*>(row);
}

UIPListFileEntry::UIPListFileEntry() {
    kind = kRowKindSong;
    rowType = kRowTypeSong;
}

// The header goes first, while rowLayer can still let go of its layer. Unbind(true) then
// unregisters the row and releases the entry without restoring a look nobody will see.
UIPListFileEntry::~UIPListFileEntry() {
    DropHeader(false);
    Unbind(true);
    list_.reset();
}

// Builds the three text lines in a block of their own, so that Bind can shift them together when
// the sort icon needs room. The out pointers may be null and are filled one by one, so after a
// null return some may already be set.
gfx::IRenderableGroup* UIPListFileEntry::CreateTextBlock(gfx::IRenderableGroup* parent,
                                                         const int32_t box[4],
                                                         gfx::IGUITextLabel** title,
                                                         gfx::IGUITextLabel** album,
                                                         gfx::IGUITextLabel** artist) {
    gfx::IGUIManager* gui =
        DialogHost().GetDevice() != nullptr ? DialogHost().GetDevice()->GetGUIManager() : nullptr;
    if (gui == nullptr) return nullptr;
    auto* block = util::CreateGfxObject<gfx::IRenderableGroup>(gfx::CLSID_RenderableGroup);
    if (block == nullptr) return nullptr;
    block->SetBoxes(static_cast<float>(box[0]), static_cast<float>(box[1]),
                    static_cast<float>(box[2]), static_cast<float>(box[3]));
    if (parent != nullptr && !AddTo(parent, block)) return nullptr;
    // y grows upwards, so the title at 54 is the top line and the artist at 10 the bottom one.
    // ThreeLineLayout repeats the 54 and the 10; the album line stays at its 32 and is merely
    // shown or hidden.
    struct {
        const char* name;
        const char* font;
        uint32_t colour;
        float y;
        gfx::IGUITextLabel** out;
    } lines[] = {
        {"Lbl[TL-NAME]", "FreeSansBold16", GetThemeStoreTextColour(), 54, title},
        {"Lbl[TL-ALBUM]", "FreeSansBold12", kSecondaryText, 32, album},
        {"Lbl[TL-ARTIST]", "FreeSans12", kSecondaryText, 10, artist},
    };
    for (auto& line : lines) {
        gfx::IGUITextLabel* label = NewTextLabel(gui, line.name, line.font, line.colour);
        if (label == nullptr) return nullptr;
        PlaceAt(label, 9, std::round(line.y / Sy()));
        if (!AddTo(block, label)) return nullptr;
        if (line.out != nullptr) *line.out = label;
    }
    return block;
}

// Returns false at the first required part that is missing, leaving the members made so far set.
// The rating bar and the sort icon may be absent from a complete row, so later code tests them for
// null.
bool UIPListFileEntry::Create(gfx::IGUIManager* panel_gui, gfx::IGUIManager* label_gui) {
    IDialogHost& host = DialogHost();
    gfx::IDevice* device = host.GetDevice();
    if (label_gui == nullptr) label_gui = panel_gui;
    if (panel_gui == nullptr || label_gui == nullptr) return false;

    // 1. The row layer.
    rowLayer = util::CreateGfxObject<gfx::IRenderableGroup>(gfx::CLSID_RenderableGroup);
    if (rowLayer == nullptr) return false;
    rowLayer->SetName("Lyr[PL-SONG]");
    // This link is what lets FromLayer get from the roller's layers back to their rows.
    rowLayer->SetUserData(new UserDataPtr(static_cast<IUIPListEntry*>(this)));
    const float w = SongRowWidth();
    const float h = SongRowHeight();
    rowLayer->SetBoxes(0, 0, w, h);
    rowLayer->SetEventCallback(&OnTouch);
    rowLayer->SetPreEventCallback(&OnPress);

    // 2. The panel.
    const SRowBuilders& builders = RowBuilders();
    if (builders.panel == nullptr) return false;
    float colours[3][4];
    std::copy(kRowColour, kRowColour + 4, colours[0]);
    std::copy(kRowColour, kRowColour + 4, colours[1]);
    std::copy(kRowHighlight, kRowHighlight + 4, colours[2]);
    panel = builders.panel(device, rowLayer, "DB-TRACK", w, h, colours, &OnClick,
                           static_cast<IUIPListEntry*>(this));
    if (panel == nullptr) return false;
    // OnClick and OnPanelState find the row through the panel's own user data, so it is added when
    // the builder has not set it.
    if (panel->GetUserData() == nullptr)
        panel->SetUserData(new UserDataPtr(static_cast<IUIPListEntry*>(this)));
    panel->SetStateCallback(&OnPanelState);

    // 3. The rating bar, only with both rating-bar options.
    if (host.GetSongRowOptions().ratingBar) {
        ratingBar = util::CreateGfxObject<gfx::IRectangle>(gfx::CLSID_Rectangle);
        if (ratingBar == nullptr) return false;
        ratingBar->SetName("Rec[RATING]");
        TintRgb(ratingBar, dialogs::ThemeAccent());
        ratingBar->SetBoxes(0, 0, 0, 0);
        ratingBar->SetVisible(0);
        if (!AddTo(rowLayer, ratingBar)) {
            // The methods below use a ratingBar that is not null, so one that never joined the row
            // must be forgotten.
            ratingBar = nullptr;
            return false;
        }
    }

    // 4. The sort icon, hidden until a sortable list binds the row. Without
    // its image the row is still a song row: it only cannot be dragged.
    UIPListGroupEntry::AddSortIcon(this, false, &OnSortIcon);

    // 5. The text block.
    const int32_t box[4] = {0, 0, static_cast<int32_t>(std::lround(w)),
                            static_cast<int32_t>(std::lround(h))};
    gfx::IGUITextLabel* title = nullptr;
    textBlock = CreateTextBlock(rowLayer, box, &title, &albumLabel, &artistLabel);
    if (textBlock == nullptr) return false;
    firstLabel = title;

    // 6. The time label.
    timeLabel = NewTextLabel(label_gui, "Lbl[TIME]", "FreeSansBold14", GetThemeStoreTextColour());
    if (timeLabel == nullptr) return false;
    // A starting place: a full UpdateTime aligns the label to the row's right edge once the width
    // of its text is known.
    PlaceAt(timeLabel, 407, std::round(50 / Sy()));
    if (!AddTo(rowLayer, timeLabel)) {
        timeLabel = nullptr;
        return false;
    }

    // 7. The play/pause button.
    if (g_playStop == nullptr) return false;
    // The builder is handed the row because OnPlayButton looks it up through the button's user
    // data.
    playButton = g_playStop(device, rowLayer, static_cast<IUIPListEntry*>(this));
    if (playButton == nullptr) return false;
    playButton->SetValueCallback(&OnPlayButton);
    return true;
}

// Puts the row at slot `index` counted from the top, moving it to `parent` if it hangs elsewhere.
// If the new parent does not take it, parentGroup stays null and the row is not positioned.
void UIPListFileEntry::Place(int32_t index, gfx::IRenderableGroup* parent) {
    if (rowLayer == nullptr || parent == nullptr) return;
    if (parentGroup != parent) {
        Detach();
        if (!AddShared(parent, rowLayer)) return;
        parentGroup = parent;
    }
    // The first term less the last is the parent's height. In a parent 480 high with a stretch of
    // 1, index 0 lands at 400 and index 1 at 320.
    const float y = parent->boundingBox[3] + (-80.0f * static_cast<float>(index + 1)) / Sy() -
                    parent->boundingBox[1];
    PlaceAt(rowLayer, 0, y);
}

// Clearing parentGroup makes the next Place add the layer again even under the same parent;
// RefreshListView detaches and places its rows this way when it rebinds them.
void UIPListFileEntry::Detach() {
    if (parentGroup == nullptr) return;
    RemoveShared(parentGroup, rowLayer);
    parentGroup = nullptr;
}

void UIPListFileEntry::SetTitleColour(uint32_t rgb) { TintRgb(firstLabel, rgb); }

// Switches the time and album labels along with the rest, so showing a row again has to be
// followed by UpdateTime and one of the two layouts, which decide about those labels. The rating
// bar and sort icon are not touched here; Unbind(false) hides them.
void UIPListFileEntry::SetSongItemsVisible(bool visible) {
    const uint32_t v = visible ? 1 : 0;
    for (gfx::IRenderable* item :
         {static_cast<gfx::IRenderable*>(firstLabel), static_cast<gfx::IRenderable*>(artistLabel),
          static_cast<gfx::IRenderable*>(albumLabel), static_cast<gfx::IRenderable*>(timeLabel),
          static_cast<gfx::IRenderable*>(playButton), static_cast<gfx::IRenderable*>(panel)})
        if (item != nullptr) item->SetVisible(v);
}

// Placed whatever the album line's visibility says: the song items are all
// made visible again when a row comes back from a header or is bound anew,
// so the visibility is no record of the layout a row stands in.
void UIPListFileEntry::TwoLineLayout() {
    if (albumLabel == nullptr) return;
    PlaceAt(firstLabel, 9, std::round(47 / Sy()));
    PlaceAt(artistLabel, 9, std::round(20 / Sy()));
    albumLabel->SetVisible(0);
}

// The title moves up from 47 to 54 and the artist down from 20 to 10, which opens the gap the
// album line needs.
void UIPListFileEntry::ThreeLineLayout() {
    if (albumLabel == nullptr) return;
    PlaceAt(firstLabel, 9, std::round(54 / Sy()));
    PlaceAt(artistLabel, 9, std::round(10 / Sy()));
    albumLabel->SetVisible(1);
}

// Shows `entry` of `list` in this row and keeps a reference to it until Unbind. The result says
// whether the entry is selected, not whether binding worked: false also comes back for null
// arguments, for a list of type 0 and for a row without a panel.
bool UIPListFileEntry::Bind(CPlayList* list, PLGroupList::iterator group,
                            PLEntryList::iterator node, PLEntry* entry) {
    if (list == nullptr || entry == nullptr) return false;
    IDialogHost& host = DialogHost();
    // This releases the row's hold on its old entry before the new one is taken. A caller that
    // binds the same entry again must hold its own reference meanwhile, as RebindShownRows does.
    Unbind(false);
    DropHeader(true);

    list_.reset(list);
    entry->add_ref();
    entry_ = entry;
    groupNode_ = group;
    entryNode_ = node;
    hasPosition_ = true;
    itemId = entry->id;
    selectionListKind = list->type;
    selectionListId = list->id;

    // UpdateTime must run after entry_ is set, since it reads the duration there, and before the
    // text width is worked out, since it sets longTime_.
    STimeRecord record;
    record.values[3] = entry->duration;
    UpdateTime(record, true);

    const SSongRowOptions options = host.GetSongRowOptions();
    const SDialogLayout layout = CurrentDialogLayout();
    // The width left for the texts. A time such as 03:45 gives 400 and one with hours 375. In the
    // wide layout the short time leaves 400 + 177 = 577, and a shown sort icon brings that down to
    // 544.
    int32_t t = 375 + (longTime_ ? 0 : 25);
    const util::SScreenGrid& grid = util::ScreenGrid();
    if (layout.wide) {
        t += 177;
    } else if (!grid.forceCompact && grid.shapeB == grid.shapeA + 1) {
        t += 15;
    }
    bool no_album = Length(entry->album) == 0;
    if (list->type == kRowKindAlbum && !options.albumLine) no_album = true;

    // There is no branch that undoes the shift: Unbind(false) has just hidden the icon and put the
    // text block back at 0.
    const bool sortable =
        (list->type == kRowKindPlaylist && list->sortMode != 12 && options.playlistSortIcon) ||
        (list->type == kRowKindQueue && options.queueSortIcon);
    if (sortable && sortIcon != nullptr) {
        sortIcon->SetVisible(1);
        PlaceAt(textBlock, 32, 0);
        t -= 33;
    }
    const uint32_t display = list->sortFlags;
    // Numbers are left out when the option is off, when either display bit 1 or 4 is set, and for
    // streaming lists, whose entries show the bare title.
    const bool plain =
        !options.numbering || (display & 0x5u) != 0 || list->type == kRowKindStreaming;
    const int64_t index = entry->ordinal + 1;
    if ((display & 0x8u) != 0) {
        // File-name mode: the title, and the path's extension below it.
        if (plain)
            SetWide(firstLabel, entry->titleText, t);
        else
            SetNumbered(firstLabel, index, entry->titleText, t);
        if (artistLabel != nullptr) {
            const std::string ext = ExtensionOf(entry->path);
            artistLabel->SetTextA(ext.c_str(), static_cast<uint32_t>(ext.size()),
                                  static_cast<uint32_t>(t));
        }
        TwoLineLayout();
    } else {
        if (plain) {
            SetWide(firstLabel, entry->titleText, t);
        } else {
            // Album lists prefer the entry's own track number. An entry with ordinal 4 and track
            // number 12 reads "12 - Title"; with track number 0 it falls back to its place and
            // reads "5 - Title".
            const int64_t number = list->type == kRowKindAlbum && entry->trackNumber != 0
                                       ? static_cast<int64_t>(entry->trackNumber)
                                       : index;
            SetNumbered(firstLabel, number, entry->titleText, t);
        }
        SetWide(artistLabel, entry->artist, t);
        if (!no_album) {
            SetWide(albumLabel, entry->album, t);
            ThreeLineLayout();
        } else {
            TwoLineLayout();
        }
    }
    textWidth_ = t;

    // In the ratings category the bar stays hidden, as Unbind left it.
    if (ratingBar != nullptr && host.GetBrowserCategory() != kRatingsCategory)
        SetRating(host.GetTrackRating(static_cast<int64_t>(entry->id)));

    // registered_ lets Unbind take the row off the host's books exactly when it is on them.
    // BindHeader does not register, so a header row is not on them.
    host.RegisterSongRow(this);
    registered_ = 1;

    if (selectionListKind == 0 || panel == nullptr) return false;
    const bool selected = host.IsSelected(SelectionKey());
    if (selected)
        panel->SetStateBit(kSelectedBit, 0);
    else
        panel->ClearStateBit(kSelectedBit, 0);
    return selected;
}

// Lets go of list, entry and position. With `keep` it stops there, leaving itemId and the look
// alone; without it the row returns to a neutral look, which Bind and BindHeader build on.
void UIPListFileEntry::Unbind(bool keep) {
    IDialogHost& host = DialogHost();
    // Unregistering comes first, so the host is called while the row's entry and itemId are still
    // in place.
    if (registered_) {
        host.UnregisterSongRow(this);
        registered_ = 0;
    }
    list_.reset();
    if (entry_ != nullptr) entry_->release();
    entry_ = nullptr;
    groupNode_ = {};
    entryNode_ = {};
    hasPosition_ = false;
    if (keep) return;
    itemId = 0;
    longTime_ = 0;
    playingLook_ = 0;
    playState_ = 0;
    if (sortIcon != nullptr) sortIcon->SetVisible(0);
    PlaceAt(textBlock, 0, 0);
    if (ratingBar != nullptr) ratingBar->SetVisible(0);
    // entry_ is already null here, and OnPanelState ignores rows without an entry, so a selected
    // bit cleared now is not put back.
    if (panel != nullptr) {
        panel->SetValue(0, 0);
        if (host.IsMultiSelectMode()) panel->ClearStateBit(kSelectedBit, 0);
    }
    SetTitleColour(GetThemeStoreTextColour());
    if (playButton != nullptr) playButton->SetValue(0, 0);
    // UpdateTime treats a hidden label differently from a shown one, so a reused row starts with
    // it shown and Bind's forced update lays it out in full.
    if (timeLabel != nullptr) timeLabel->SetVisible(1);
}

// The row owns its header: the header's layer is taken out of the row before the object is
// deleted. With `show` the song items come back even if there was no header.
void UIPListFileEntry::DropHeader(bool show) {
    if (header_ != nullptr) {
        RemoveShared(rowLayer, header_->rowLayer);
        header_->parentGroup = nullptr;
        delete header_;
        header_ = nullptr;
        headerDirection_ = 0;
    }
    if (show) SetSongItemsVisible(true);
}

// Turns the row into a group header and returns 1, or returns 0 with the row untouched, so the
// caller can go on to Bind it. Going forward the header is made for the record's entry; going
// backward it is made for the top row's entry, or the list's first when there is no top row.
int32_t UIPListFileEntry::BindHeader(CPlayList* list, bool forward, UIPListFileEntry* neighbour,
                                     UIPListFileEntry* top, const PLWindowEntry& at) {
    if (list == nullptr) return 0;
    if (forward && at.entry == nullptr) return 0;
    const PLEntry* header_entry = at.entry;
    if (!forward) {
        header_entry = top != nullptr ? top->GetEntry() : nullptr;
        if (top == nullptr) {
            const PLFound first = list->GetFirstInList();
            header_entry = first.entry;
        }
    }
    const PLEntry* neighbour_entry = neighbour != nullptr ? neighbour->GetEntry() : nullptr;
    // MakeListHeader is asked before anything is dropped, because its null answer means that no
    // header belongs here.
    UIPListGroupEntry* header =
        UIPListGroupEntry::MakeListHeader(list, forward, neighbour_entry, at.entry, header_entry);
    if (header == nullptr) return 0;
    DropHeader(true);
    Unbind(false);
    header->subKind = kSubKindHeader;
    header_ = header;
    list_.reset(list);
    // The header row remembers the record it displaced, which OnRecycle reads to carry on from
    // here. Backward at the start of the list there is no record, and the row is left without a
    // position.
    if (at.entry != nullptr) {
        at.entry->add_ref();
        entry_ = at.entry;
        groupNode_ = at.group;
        entryNode_ = at.node;
        hasPosition_ = true;
    }
    headerDirection_ = forward ? 1 : 0;
    // Must come after Unbind(false), which makes the time label visible again.
    SetSongItemsVisible(false);
    if (header->rowLayer != nullptr) AddShared(rowLayer, header->rowLayer);
    if (header->visibilityCallback != nullptr) header->visibilityCallback(header, 1);
    return 1;
}

// Either lays out the time label anew from values[3], a length in milliseconds, or merely
// refreshes the running time on a visible label. An entry shorter than 1 ms counts as having no
// length, and its label is hidden by a full update.
void UIPListFileEntry::UpdateTime(const STimeRecord& record, bool force) {
    const bool no_length = entry_ != nullptr && entry_->duration < 1;
    const bool has_length = !no_length;
    IDialogHost& host = DialogHost();
    const bool option = host.GetSongRowOptions().listDuration;
    const bool visible = timeLabel != nullptr && timeLabel->IsVisible();
    // A hidden label of a row with a length comes back only with the
    // option; otherwise only a forced update lays the label out anew.
    const bool full = has_length && !visible ? option : force;
    if (!full) {
        // Only the running time of the current track.
        if (visible) {
            const char* text = host.GetElapsedTimeText();
            timeLabel->SetTextRef(text != nullptr ? text : "", 0, 0);
            timeLabel->SetBoxes(0, 0, timeLabel->GetTextWidth(), LabelHeight(timeLabel));
            lengthAfterStop_ = false;
        }
        return;
    }
    const bool show = has_length && option;
    if (timeLabel != nullptr) timeLabel->SetVisible(show ? 1 : 0);
    if (playButton != nullptr && rowLayer != nullptr) {
        const float bh = playButton->boundingBox[3] - playButton->boundingBox[1];
        const float rh = rowLayer->boundingBox[3] - rowLayer->boundingBox[1];
        const gfx::vec3* p = playButton->GetPosition();
        const float x = p != nullptr ? p->x : 0;
        PlaceAt(playButton, x, show ? kMargin / Sy() : (rh - bh) / 2 / Sy());
    }
    // 225000 gives 0 h, 3 min and 225 - 60 * 3 = 45 s, shown as 03:45. 3725000 gives 01:02:05 and
    // sets longTime_, which makes Bind narrow the texts by 25. The lower bounds of 0 keep minus
    // signs out of the long form.
    const int64_t v = record.values[3];
    const int64_t h = v / 3600000;
    const int64_t m = std::max<int64_t>(v / 60000 - 60 * h, 0);
    const int64_t s = std::max<int64_t>(v / 1000 - 60 * (v / 60000), 0);
    if (v == 0 || h != 0 || no_length) {
        util::FormatShort(timeText_, "%02d:%02d:%02d", static_cast<int>(std::max<int64_t>(h, 0)),
                          static_cast<int>(m), static_cast<int>(s));
        longTime_ = 1;
    } else if (v < 1) {
        util::FormatShort(timeText_, "--:--:--");
    } else {
        util::FormatShort(timeText_, "%02d:%02d", static_cast<int>(m), static_cast<int>(s));
    }
    if (timeLabel == nullptr) return;
    // The label is sized to its new text before it is aligned, so that its right edge follows the
    // text's width. Only x is kept from the alignment; y goes back to its fixed line.
    timeLabel->SetTextA(timeText_, static_cast<uint32_t>(std::strlen(timeText_)), 0);
    timeLabel->SetBoxes(0, 0, timeLabel->GetTextWidth(), LabelHeight(timeLabel));
    if (rowLayer != nullptr) {
        const float offset[2] = {-static_cast<float>(kMargin), 0};
        timeLabel->AlignIn(gfx::ALIGN_RIGHT, rowLayer, offset);
        const gfx::vec3* p = timeLabel->GetPosition();
        PlaceAt(timeLabel, p != nullptr ? p->x : 0, 50 / Sy());
    }
}

// Puts the entry's full length back in place of the running time. The flag lasts until the next
// running-time update on a visible label clears it.
void UIPListFileEntry::ShowLengthAfterStop() {
    if (entry_ == nullptr) return;
    STimeRecord record;
    record.values[3] = entry_->duration;
    UpdateTime(record, true);
    lengthAfterStop_ = true;
}

// With a null `state` the row takes on the playing look, while playState_ and the button keep
// their values.
void UIPListFileEntry::SetPlaying(const uint8_t* state) {
    playingLook_ = 1;
    if (state != nullptr) playState_ = *state;
    if (panel != nullptr) panel->SetValue(1, 0);
    SetTitleColour(dialogs::ThemeAccent());
    if (state != nullptr && playButton != nullptr) playButton->SetValue(*state, 0);
}

// `restore` swaps the running time for the entry's length again; without it the label keeps its
// last text.
void UIPListFileEntry::SetNotPlaying(bool restore) {
    playingLook_ = 0;
    playState_ = 0;
    if (panel != nullptr) {
        panel->SetValue(0, 0);
        if (DialogHost().IsMultiSelectMode()) panel->ClearStateBit(kSelectedBit, 0);
    }
    SetTitleColour(GetThemeStoreTextColour());
    if (playButton != nullptr) playButton->SetValue(0, 0);
    if (restore && entry_ != nullptr) {
        STimeRecord record;
        record.values[3] = entry_->duration;
        UpdateTime(record, true);
    }
}

void UIPListFileEntry::SetRating(int32_t rating) {
    if (ratingBar == nullptr) return;
    if (rating <= 0) {
        ratingBar->SetVisible(0);
        return;
    }
    // Each of up to five stars is a fifth of the panel's width: a rating of 3 on a panel 647 wide
    // gives a bar of 388. Ratings above 5 fill the width, and without a panel the bar has width 0.
    const float pw = panel != nullptr ? panel->boundingBox[2] - panel->boundingBox[0] : 0.0f;
    const float width = std::trunc(static_cast<float>(std::min(rating, 5)) * 0.2f * pw);
    ratingBar->SetBoxes(0, 0, width, 2);
    ratingBar->SetVisible(1);
}

bool UIPListFileEntry::PlayOwnList(bool play) {
    // The row's own list, never the list some layer shows: the rows can
    // show another list than the current layer's, and a position of one
    // list must not walk another.
    CPlayList* list = list_.get();
    if (list == nullptr || !hasPosition_ || entry_ == nullptr) return false;
    PLPosition at{groupNode_, entryNode_};
    // IsEntryPosition is tested first because the iterator may be dereferenced only when it stands
    // on an entry. If the entry's id is no longer in the list, the false result tells the callers
    // to switch their button off.
    if (!list->IsEntryPosition(at) || *at.entry != entry_) {
        // The list changed under the row: find the entry again by its id.
        if (!list->FindEntryPos(at, entry_->id)) return false;
    }
    return DialogHost().PlayListAt(list, at, play);
}

// Passes vertical drags on a row to the roller. kMove counts only with its full mask set, while
// down or up alone is enough; an event with dy 0 is left unhandled. FromLayer has ruled out a null
// layer by the time its id is read.
gfx::SEventAnswer UIPListFileEntry::OnTouch(void* event, gfx::IObject* layer) {
    auto* e = static_cast<gfx::SGUIEvent*>(event);
    ListRoller* roller = DialogHost().GetTrackListRoller();
    if (e == nullptr || roller == nullptr || FromLayer(layer) == nullptr) return {0, 0};
    const bool move = (e->flags & ListRoller::kMove) == ListRoller::kMove;
    const bool down_up = (e->flags & (ListRoller::kDown | ListRoller::kUp)) != 0;
    if (!(move || down_up) || e->dy == 0) return {0, 0};
    roller->Scroll(true, e->time, e->flags, static_cast<float>(e->dx), static_cast<float>(e->dy));
    return {1, layer->GetId()};
}

gfx::SEventAnswer UIPListFileEntry::OnPress(void* event, gfx::IObject* layer) {
    auto* e = static_cast<gfx::SGUIEvent*>(event);
    ListRoller* roller = DialogHost().GetTrackListRoller();
    if (e == nullptr || roller == nullptr || (e->flags & ListRoller::kDown) == 0) return {0, 0};
    // A press on a resting list, or on one already held by a finger, is not taken here.
    if (roller->held() || !roller->IsCoasting()) return {0, 0};
    // The tap that stops a fling does not also play a song.
    roller->Scroll(true, e->time, ListRoller::kDown, static_cast<float>(e->dx),
                   static_cast<float>(e->dy));
    return {1, layer != nullptr ? layer->GetId() : 0};
}

// Handles a click on the row's panel: a long press opens a dialog, while a tap flips the selection
// in multi-select mode and otherwise plays or pauses. A press no longer than kTapMs counts as
// neither.
void UIPListFileEntry::OnClick(int32_t state, gfx::IRenderable* item) {
    UIPListFileEntry* row = FromLayer(item);
    auto* button = dynamic_cast<gfx::IGUIButton*>(item);
    if (row == nullptr || button == nullptr) return;
    IDialogHost& host = DialogHost();
    const bool long_press = util::IsClickEvent(button);
    const bool tap = !long_press && button->GetPressDuration() > kTapMs;
    const SSongRowOptions options = host.GetSongRowOptions();

    if (host.IsMultiSelectMode() && row->entry_ != nullptr) {
        if (long_press) {
            host.OpenMultiselectManageDialog();
            return;
        }
        if (!tap) return;
        // The tap flips the tick, whatever the panel's value: the value is
        // the playing look, on for the current track's row, and stays so.
        const bool on = !host.IsSelected(row->SelectionKey());
        const bool current = row->TrackId() != 0 && row->TrackId() == host.GetCurrentTrackId();
        button->SetValue(current ? 1 : 0, 0);
        // The host learns of the change before the panel bit is touched. In the other order
        // OnPanelState would still find the row selected when the bit is cleared, and would set it
        // again.
        host.SetSelected(row->SelectionKey(), on);
        if (on)
            button->SetStateBit(kSelectedBit, 0);
        else
            button->ClearStateBit(kSelectedBit, 0);
        return;
    }

    const bool current = row->TrackId() != 0 && row->TrackId() == host.GetCurrentTrackId();
    // The panel's value stands for the current track, so the click must not leave its own value
    // behind. PlayOwnList failing sets it to 0 further down.
    button->SetValue(current ? 1 : 0, 0);
    if (long_press) {
        host.OpenSongManageDialog(row->selectionListKind, row->selectionListId, row->TrackId());
        return;
    }
    // The long press has been dealt with above, so tapLock blocks playing but not the song dialog.
    if (!tap || options.tapLock) return;
    // On the current track's row a tap resumes when paused and pauses when playing; on other rows
    // the click's own state decides.
    const bool play = current ? host.IsPaused() : state != 0;
    if (!row->PlayOwnList(play)) button->SetValue(0, 0);
    host.HapticFeedback();
}

void UIPListFileEntry::OnPanelState(uint32_t new_state, uint32_t old_state, uint32_t,
                                    gfx::IRenderable* item) {
    UIPListFileEntry* row = FromLayer(item);
    IDialogHost& host = DialogHost();
    if (row == nullptr || row->entry_ == nullptr || !host.IsMultiSelectMode()) return;
    if (!host.IsSelected(row->SelectionKey())) return;
    // The state words carry the mask 1 << 2 = 4, whereas SetStateBit takes the bit's number, 2.
    const uint32_t bit = 1u << kSelectedBit;
    const uint32_t changed = new_state ^ old_state;
    auto* panel = dynamic_cast<gfx::IGUIItem*>(item);
    if (panel == nullptr) return;
    // The selected look survives presses.
    if ((changed & ~bit) != 0) {
        if ((new_state & bit) == 0) panel->SetStateBit(kSelectedBit, 0);
    } else if ((changed & bit) != 0 && (new_state & bit) == 0) {
        panel->SetStateBit(kSelectedBit, 0);
    }
}

// `state` is taken as the wanted playing state. If the list cannot be played the button drops back
// to 0, and the haptic feedback comes in both cases.
void UIPListFileEntry::OnPlayButton(int32_t state, gfx::IRenderable* item) {
    UIPListFileEntry* row = FromLayer(item);
    if (row == nullptr) return;
    if (!row->PlayOwnList(state != 0)) {
        if (auto* button = dynamic_cast<gfx::IGUIItem*>(item)) button->SetValue(0, 0);
    }
    DialogHost().HapticFeedback();
}

gfx::SEventAnswer UIPListFileEntry::OnSortIcon(void* event, gfx::IObject* icon) {
    auto* e = static_cast<gfx::SGUIEvent*>(event);
    UIPListFileEntry* row = FromLayer(icon);
    if (e == nullptr || row == nullptr || row->GetList() == nullptr ||
        (e->flags & ListRoller::kDown) == 0)
        return {0, 0};
    // The handle's hook stays in the row while the icon is hidden: only a
    // shown icon sorts.
    if (row->sortIcon == nullptr || !row->sortIcon->IsVisible()) return {0, 0};
    DialogHost().OpenSortWidget(row);
    return {1, icon != nullptr ? icon->GetId() : 0};
}

// Gives the row at `layer` new content for the end the list scrolls towards: below the bottom row
// when `direction` is not 0, else above the top row. kFree means the row was bound again; kAtEnd
// and kAtStart mean there was nothing to show and the row is unchanged.
int32_t UIPListFileEntry::OnRecycle(ListRoller* roller, gfx::IPositional* layer,
                                    gfx::IPositional** out, int32_t direction, void*) {
    if (out != nullptr) *out = layer;
    if (roller == nullptr || roller->Rows().empty()) return ListRoller::kAtEnd;
    UIPListFileEntry* row = FromLayer(layer);
    UIPListFileEntry* top = FromLayer(roller->Rows().front());
    UIPListFileEntry* bottom = FromLayer(roller->Rows().back());
    if (row == nullptr || top == nullptr || bottom == nullptr || row->GetList() == nullptr)
        return ListRoller::kAtEnd;
    CPlayList* list = row->GetList();
    // Reported before the row is bound again, as the row may itself be the top one.
    if (top->GetEntry() != nullptr) DialogHost().OnTrackListScrolled(top->GetEntry()->ordinal);
    const bool forward = direction != 0;
    UIPListFileEntry* neighbour = forward ? bottom : top;

    PLWindowEntry next{};
    bool have = false;
    // Looks up the entry before or after a row's own in list order. `have` stays false at the end
    // of the list and for a row without a position.
    auto step = [&](UIPListFileEntry* from, bool ahead) {
        if (!from->HasPosition()) return;
        const PLFound found = ahead ? list->GetNext(from->GetPosition(), kListOrder)
                                    : list->GetPrevious(from->GetPosition(), kListOrder);
        if (found.entry == nullptr) return;
        next = {found.position.group, found.position.entry, found.entry};
        have = true;
    };
    if (neighbour->ShowsHeader()) {
        // Two headers never follow each other.
        const bool own = forward ? neighbour->HeaderForward() : !neighbour->HeaderForward();
        if (own && neighbour->HasPosition() && neighbour->GetEntry() != nullptr) {
            next = {neighbour->groupNode_, neighbour->entryNode_, neighbour->GetEntry()};
            have = true;
        } else {
            step(neighbour, forward);
        }
    } else {
        step(forward ? bottom : top, forward);
        PLWindowEntry at = next;
        if (!have) at.entry = nullptr;
        // Backward, a header is asked for even without a previous entry, so the first group gets
        // its header above the first entry. That header has no position, so the next call in this
        // direction finds nothing and answers kAtStart.
        if ((have || !forward) && row->BindHeader(list, forward, neighbour, top, at) == 1)
            return ListRoller::kFree;
    }
    if (have) {
        row->Bind(list, next.group, next.node, next.entry);
        return ListRoller::kFree;
    }
    return forward ? ListRoller::kAtEnd : ListRoller::kAtStart;
}

}  // namespace ovix::mp
