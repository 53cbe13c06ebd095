// The library group rows: construction, layout, texts, icons, buttons and
// callbacks.
#include "ui/dialogs/library_rows.h"

#include "ovixgfx/group.h"

namespace ovix::mp {

namespace {
SRowBuilders g_builders;
}  // namespace

void SetRowBuilders(const SRowBuilders* builders) {
    g_builders = builders != nullptr ? *builders : SRowBuilders{};
}
const SRowBuilders& RowBuilders() { return g_builders; }

IUIPListEntry::~IUIPListEntry() {
    if (parentGroup != nullptr && rowLayer != nullptr && parentGroup->Remove(rowLayer) == 0)
        rowLayer->Release();
    parentGroup = nullptr;
}

UIPListGroupEntry::UIPListGroupEntry(uint32_t row_kind) {
    kind = row_kind;
    subKind = row_kind;
    rowType = kRowTypeGroup;
}

bool UIPListGroupEntry::Create(int32_t, ovix::gfx::IGUIManager*, const util::SIconDesc&,
                               const float*, bool) {
    return false;
}
bool UIPListGroupEntry::CreateCounterLabel(const float*, int32_t) { return false; }
void UIPListGroupEntry::SetCountText(int32_t) {}
void UIPListGroupEntry::SetSecondCount(int32_t) {}
void UIPListGroupEntry::SetCounts(int32_t, int32_t) {}
void UIPListGroupEntry::SetSecondText(const unsigned short*) {}
void UIPListGroupEntry::ShowSecondCounter(const char*, bool) {}
void UIPListGroupEntry::SetDuration(int64_t) {}
void UIPListGroupEntry::ShowDuration(bool) {}
void UIPListGroupEntry::SetAlbumInfo(int32_t, const unsigned short*, int64_t) {}
void UIPListGroupEntry::SetAlbumItem(const unsigned short*, const unsigned short*, uint64_t,
                                     int32_t) {}
void UIPListGroupEntry::SetRowText(const unsigned short*, uint64_t, int32_t) {}
int32_t UIPListGroupEntry::GetTextWidth() const { return 0; }
unsigned short UIPListGroupEntry::ComputeIndexLetter(const oxa::strings::fstring<unsigned short>&) {
    return '#';
}
void UIPListGroupEntry::LoadIcon(const util::SIconDesc&, bool, const float*) {}
void UIPListGroupEntry::LoadIconData(const void*, uint32_t, const float*) {}
void UIPListGroupEntry::SetIcon(ovix::gfx::IRenderable*, const float*) {}
bool UIPListGroupEntry::AddEqButton() { return false; }
bool UIPListGroupEntry::AddSortIcon(IUIPListEntry*, bool, ovix::gfx::EventCallback) {
    return false;
}
bool UIPListGroupEntry::AddSelectButton(ovix::gfx::GUIValueCallback, const unsigned short*,
                                        const float*, ovix::gfx::IGUITextLabel**) {
    return false;
}
bool UIPListGroupEntry::AddStateButton(ovix::gfx::GUIValueCallback, int32_t) { return false; }
void UIPListGroupEntry::ApplyState(int32_t, IUIPListEntry*) {}
void UIPListGroupEntry::RefreshSelection(IUIPListEntry*, bool) {}
void UIPListGroupEntry::OnShowWithArt(ListView::ListEntryBase*, int32_t) {}
void UIPListGroupEntry::OnShow(ListView::ListEntryBase*, int32_t) {}
void UIPListGroupEntry::OnPanelState(uint32_t, uint32_t, uint32_t, ovix::gfx::IRenderable*) {}
void UIPListGroupEntry::OnLayerUpdate(ovix::gfx::IObject*, ovix::IDestroyable*) {}
void UIPListGroupEntry::OnCategoryClick(int32_t, ovix::gfx::IRenderable*) {}
void UIPListGroupEntry::OnClick(int32_t, ovix::gfx::IRenderable*) {}
void UIPListGroupEntry::OnEqButton(int32_t, ovix::gfx::IRenderable*) {}
ovix::gfx::SEventAnswer UIPListGroupEntry::OnSortIcon(void*, ovix::gfx::IObject*) { return {0, 0}; }
void UIPListGroupEntry::OnStateButton(int32_t, ovix::gfx::IRenderable*) {}
void UIPListGroupEntry::OnLockedStateButton(int32_t, ovix::gfx::IRenderable*) {}
void UIPListGroupEntry::OnPlaylistRefreshSwitch(int32_t, ovix::gfx::IRenderable*) {}
void UIPListGroupEntry::OnClearButton(int32_t, ovix::gfx::IRenderable*) {}
void UIPListGroupEntry::OnAiButton(int32_t, ovix::gfx::IRenderable*) {}
void UIPListGroupEntry::OnStreamingRefreshButton(int32_t, ovix::gfx::IRenderable*) {}
void UIPListGroupEntry::OnSourcesRefreshSwitch(int32_t, ovix::gfx::IRenderable*) {}
void UIPListGroupEntry::OnRecordTargetSwitch(int32_t, ovix::gfx::IRenderable*) {}
UIPListGroupEntry* UIPListGroupEntry::MakeListHeader(CPlayList*, bool, const PLEntry*,
                                                     const PLEntry*, const PLEntry*) {
    return nullptr;
}
int32_t UIPListGroupEntry::DurationSlot() const { return -1; }

void UIPListGroupEntry::SIconCallback::OnTextureLoaded(ovix::gfx::ITexture*) {}
void UIPListGroupEntry::SIconCallback::OnTextureFailed(ovix::gfx::ITexture*) {}

}  // namespace ovix::mp
