// The small exported entries: sleeping, time split, frame counts, and the
// entries whose bodies belong to the tag, PCM and filter areas.
#include "core/builtins_table.h"
#include "oxalib/thread.h"
#include "sfx/library.h"
#include "sfx/result.h"

namespace ovix::OVIX_SFX_NS {

void IUtil::SleepThread(uint32_t milliseconds) { oxa::threads::sleep(milliseconds); }

// Each field is the whole count in its own unit less what the next larger unit already covers.
// 3723004 ms gives 1 hour, 62 - 60 = 2 minutes, 3723 - 62 * 60 = 3 seconds and 4 milliseconds.
// Hours run on past 24, as there is no day field. Division truncates toward zero, so a negative
// time gives fields that are negative or zero.
STimeFormat* IUtil::ConvertMsecToTimeFormat(int64_t milliseconds, STimeFormat* out) {
    if (out == nullptr) return nullptr;
    const int64_t v = milliseconds;
    const int64_t hours = v / 3600000;
    out->hours = static_cast<int32_t>(hours);
    out->minutes = static_cast<int32_t>(v / 60000 - hours * 60);
    out->seconds = static_cast<int32_t>(v / 1000 - (v / 60000) * 60);
    out->milliseconds = static_cast<int32_t>(v - (v / 1000) * 1000);
    return out;
}

// The pointer is read into a local once, so the one tested is the one called; the other forwarding
// entries below do the same.
const char* IUtil::GetID3GenreName(uint32_t index) {
    auto body = Builtins().id3_genre_name;
    return body != nullptr ? body(index) : "None";
}

// The count does not depend on an installed body: without one, every index below it still yields
// "None".
uint32_t IUtil::GetID3GenreNameListSize() { return 149; }

// With no reader installed the answer is 1 and gain, gapless and length_ms stay unwritten, so
// check the result before using them.
uint32_t IUtil::ReadTags(ITagCollection* tags, ovix::IFile* file, int64_t ape_position,
                         bool no_pictures, STagGainInfo* gain, STagGaplessInfo* gapless,
                         uint64_t* length_ms) {
    auto body = Builtins().read_tags;
    return body != nullptr ? body(tags, file, ape_position, no_pictures, gain, gapless, length_ms)
                           : 1;
}

// False covers both a missing body and a body that refused the text; the caller cannot tell them
// apart.
bool IUtil::TagAddStringC(ITagCollection* tags, const char* name, const char* text, uint32_t length,
                          uint32_t flags) {
    auto body = Builtins().tag_add_string_c;
    return body != nullptr && body(tags, name, text, length, flags);
}

bool IUtil::TagAddStringW16(ITagCollection* tags, const char* name, const uint16_t* text,
                            uint32_t length, uint32_t flags) {
    auto body = Builtins().tag_add_string_w16;
    return body != nullptr && body(tags, name, text, length, flags);
}

bool IUtil::TagAddStringW32(ITagCollection* tags, const char* name, const uint32_t* text,
                            uint32_t length, uint32_t flags) {
    auto body = Builtins().tag_add_string_w32;
    return body != nullptr && body(tags, name, text, length, flags);
}

bool IUtil::TagAddNumber(ITagCollection* tags, const char* name, uint32_t value) {
    auto body = Builtins().tag_add_number;
    return body != nullptr && body(tags, name, value);
}

// Without a body the data keeps its byte order and the answer is 0.
uint32_t IUtil::ConvertDataEndianness(const SAudioFormat* format, void* data, uint32_t length,
                                      uint32_t swap) {
    auto body = Builtins().convert_data_endianness;
    return body != nullptr ? body(format, data, length, swap) : 0;
}

// Scales rate by 1000 / granularity, dropping the fraction, then rounds up to a multiple of 4.
// Rate 48000 with granularity 7000 gives 6857, which becomes 6860.
uint32_t IUtil::GetFramesFromGranularity(uint64_t granularity, uint64_t rate) {
    // Keeps the division below from dividing by zero.
    if (granularity == 0) return 0;
    const uint64_t frames = rate * 1000 / granularity;
    // Adding 3 before clearing the two low bits rounds up, and leaves multiples of 4 as they are.
    return static_cast<uint32_t>((frames + 3) & ~uint64_t{3});
}

// The filter entries that return a code answer 7 when their body is absent, and then leave the
// output structure untouched.
uint32_t IUtil::GetFilterSetupFromFrequencyRange(SFilterParams* setup, int32_t low, int32_t high) {
    auto body = Builtins().filter_setup_from_range;
    return body != nullptr ? body(setup, low, high) : 7;
}

uint32_t IUtil::GetFilter(const SFilterParams* setup, uint32_t rate, SFilterCoefficients* out) {
    auto body = Builtins().get_filter;
    return body != nullptr ? body(setup, rate, out) : 7;
}

uint32_t IUtil::GetFilterFrequencyResponse(SFloatArray* results,
                                           const SFilterResponseRequest* request, uint32_t rate,
                                           const SFloatArray* frequencies, uint32_t add) {
    auto body = Builtins().filter_frequency_response;
    return body != nullptr ? body(results, request, rate, frequencies, add) : 7;
}

// With no filter body installed, every setup counts as inactive.
bool IUtil::IsFilterActive(const SFilterParams* setup) {
    auto body = Builtins().is_filter_active;
    return body != nullptr && body(setup);
}

// The 2D map entries are stubs: none reads its arguments, and all give the same code.
uint32_t IMapMgr2D::Create(void*, void*) { return result::kNotSupported; }
uint32_t IMapMgr2D::Destroy(void*, void*) { return result::kNotSupported; }
uint32_t IMapMgr2D::DestroyForDevice(void*, void*) { return result::kNotSupported; }
uint32_t IMapMgr2D::AddSound(void*, void*) { return result::kNotSupported; }
uint32_t IMapMgr2D::RemoveSound(void*, void*) { return result::kNotSupported; }
uint32_t IMapMgr2D::AddListener(void*, void*) { return result::kNotSupported; }
uint32_t IMapMgr2D::RemoveListener(void*, void*) { return result::kNotSupported; }

}  // namespace ovix::OVIX_SFX_NS
