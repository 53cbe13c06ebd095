#include "drivers/device_info_collection.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/library_state.h"
#include "core/services.h"
#include "drivers/os_api.h"
#include "oxalib/text.h"
#include "sfx/library.h"
#include "sfx/result.h"
#include "sfx/tag_collection.h"

namespace ovix::OVIX_SFX_NS {

uint32_t CreateDeviceInfoCollection(const ovix::SIdRecord*, void** out) {
    if (out == nullptr) return result::kInvalidHandle;
    auto* list = new (std::nothrow) CDeviceInfoCollection();
    if (list == nullptr) return result::kNoMemory;
    *out = static_cast<IDeviceInfoCollection*>(list);
    return result::kOk;
}

CDeviceInfoCollection::CDeviceInfoCollection() = default;

CDeviceInfoCollection::~CDeviceInfoCollection() {
    if (options_ != nullptr) options_->Release();
}

void CDeviceInfoCollection::Clear() {
    entries_.clear();
    default_output_ = default_input_ = -1;
}

uint32_t CDeviceInfoCollection::AddDevice(const SAudioDeviceInfo* info, uint32_t size,
                                          void* collection) {
    auto* self = static_cast<CDeviceInfoCollection*>(collection);
    Entry entry{MakeEmptyDeviceInfo(), false};
    if (info != nullptr)
        std::memcpy(&entry.info, info, std::min<size_t>(size, sizeof(SAudioDeviceInfo)));
    try {
        self->entries_.push_back(entry);
    } catch (...) {
    }
    return 1;
}

void CDeviceInfoCollection::ChooseDefaults() {
    auto first_with = [this](uint32_t bits) {
        for (size_t i = 0; i < entries_.size(); ++i)
            if ((entries_[i].info.capabilities & bits) == bits) return static_cast<int32_t>(i);
        return -1;
    };
    const int32_t output = first_with(kDeviceCapDefault | kDeviceCapOutput);
    const int32_t input = first_with(kDeviceCapDefault | kDeviceCapInput);
    if (output >= 0)
        default_output_ = output;
    else if (default_output_ < 0)
        default_output_ = first_with(kDeviceCapOutput);
    if (input >= 0)
        default_input_ = input;
    else if (default_input_ < 0)
        default_input_ = first_with(kDeviceCapInput);
}

uint32_t CDeviceInfoCollection::Load(const char* api_key, ITagCollection* driver_options) {
    if (api_key == nullptr) return result::kBadArgument;
    if (LibraryState() == nullptr) return result::kNotPrepared;
    if (api_index_ != -1) return result::kOk;
    int32_t index = -1;
    if (oxa::strings::equals_nocase(api_key, "API<openal>"))
        index = 1;
    else if (oxa::strings::equals_nocase(api_key, "API<xaudio2>"))
        index = 2;
    else if (oxa::strings::equals_nocase(api_key, "API<ovixsfx>"))
        index = 0;
    if (index < 0) return result::kBadArgument;
    IOSApi* api = LibraryApi(static_cast<uint32_t>(index));
    if (api == nullptr) return result::kBadArgument;
    api_index_ = index;
    if (driver_options != nullptr) {
        driver_options->AddRef();
        options_ = driver_options;
    }
    if (auto* cached = static_cast<CDeviceInfoCollection*>(api->CachedDeviceList())) {
        entries_ = cached->entries_;
        default_output_ = cached->default_output_;
        default_input_ = cached->default_input_;
    } else {
        api->EnumerateDevices(this);
        for (size_t i = 0; i < entries_.size(); ++i) {
            if (entries_[i].info.apiKey == nullptr) entries_[i].info.apiKey = api_key;
            entries_[i].info.id = static_cast<int64_t>(i);
        }
        ChooseDefaults();
    }
    SelectAll();
    return result::kOk;
}

SAudioDeviceInfo* CDeviceInfoCollection::GetAt(uint32_t index) {
    return index < entries_.size() ? &entries_[index].info : nullptr;
}

SAudioDeviceInfo* CDeviceInfoCollection::Find(int64_t id, bool selected_only) {
    for (Entry& e : entries_)
        if (e.info.id == id && (!selected_only || e.selected)) return &e.info;
    return nullptr;
}

SAudioDeviceInfo* CDeviceInfoCollection::GetDefaultOutput() {
    return default_output_ >= 0 ? GetAt(static_cast<uint32_t>(default_output_)) : nullptr;
}

SAudioDeviceInfo* CDeviceInfoCollection::GetDefaultInput() {
    return default_input_ >= 0 ? GetAt(static_cast<uint32_t>(default_input_)) : nullptr;
}

uint32_t CDeviceInfoCollection::Match(uint32_t capability_mask, uint32_t kind_mask,
                                      const SAudioFormat* filter) {
    uint32_t selected = 0;
    for (Entry& e : entries_) {
        const SAudioDeviceInfo& d = e.info;
        bool ok = (d.capabilities & capability_mask) != 0 &&
                  (kind_mask & (1u << (d.driverKind % 32u))) != 0;
        if (ok && filter != nullptr) {
            ok = (filter->sampleKind == -1 || filter->sampleKind == d.format.sampleKind) &&
                 (filter->channels == 0 || filter->channels <= d.format.channels) &&
                 (filter->bitsPerSample == 0 || filter->bitsPerSample == d.format.bitsPerSample) &&
                 (filter->sampleRate == 0 || filter->sampleRate == d.format.sampleRate ||
                  (d.rateMask != 0 &&
                   (d.rateMask & ovix::mp::util::SampleRateToMask(filter->sampleRate)) != 0)) &&
                 (filter->channelMask == 0 || filter->channelMask == d.format.channelMask);
        }
        e.selected = ok;
        if (ok) ++selected;
    }
    return selected;
}

void CDeviceInfoCollection::SelectAll() {
    for (Entry& e : entries_) e.selected = true;
    position_ = 0;
}

bool CDeviceInfoCollection::First() {
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].selected) {
            position_ = static_cast<uint32_t>(i + 1);
            return true;
        }
    }
    position_ = static_cast<uint32_t>(entries_.size() + 1);
    return false;
}

bool CDeviceInfoCollection::Next() {
    for (size_t i = position_; i < entries_.size(); ++i) {
        if (entries_[i].selected) {
            position_ = static_cast<uint32_t>(i + 1);
            return true;
        }
    }
    position_ = static_cast<uint32_t>(entries_.size() + 1);
    return false;
}

SAudioDeviceInfo* CDeviceInfoCollection::Current() {
    return position_ >= 1 && position_ <= entries_.size() ? &entries_[position_ - 1].info : nullptr;
}

}  // namespace ovix::OVIX_SFX_NS
