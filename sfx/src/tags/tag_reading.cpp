// All tags of a stream in the engine's order: APEv2 first when the caller
// names its position, then ID3v2, then APEv2 at the end of the stream, and
// ID3v1 only when neither of the others was found.

#include "oxalib/file.h"
#include "sfx/tag_reader.h"

namespace ovix::OVIX_SFX_NS {

// Runs the tag readers over one seekable stream, all filling the same collection, and reports
// whether any found a tag. Each reader works on its own state, and its gain, gapless and length
// values reach the caller's optional outputs only after it succeeds. The stream position is put
// back at the end if it could be read at the start.
bool ReadTagsAt(ITagCollection* collection, ovix::IFile* file, int64_t id3v2_position,
                int64_t ape_position, bool no_pictures, STagGainInfo* gain,
                STagGaplessInfo* gapless, uint64_t* length_ms) {
    // Cleared before the first exit, so the outputs hold defaults even when false is returned.
    if (gain != nullptr) *gain = STagGainInfo{};
    if (gapless != nullptr) *gapless = STagGaplessInfo{};
    if (length_ms != nullptr) *length_ms = 0;
    if (file == nullptr || !file->IsSeekable()) return false;
    const int64_t start = file->Tell();

    SID3v2ReaderState id3{};
    id3.no_pictures = no_pictures;

    auto read_ape = [&](int64_t position) {
        SAPEv2ReaderState ape{};
        ape.no_pictures = no_pictures;
        const bool found = ParseAPEv2Tag(&ape, collection, file, position, false);
        // A tag without gain leaves an earlier tag's gain standing; otherwise the later reader
        // wins: ID3v2 after a positioned APEv2 tag, APEv2 when it is read last.
        if (found && ape.gain.flags != 0 && gain != nullptr) *gain = ape.gain;
        return found;
    };

    bool ape_found = false;
    if (ape_position != 0) ape_found = read_ape(ape_position);

    const bool id3_found = ReadID3v2Tag(&id3, collection, file, id3v2_position);
    if (id3_found) {
        if (gapless != nullptr) *gapless = id3.gapless;
        if (length_ms != nullptr) *length_ms = id3.length_ms;
        if (id3.gain.flags != 0 && gain != nullptr) *gain = id3.gain;
    }

    // Position 0 means none was named, so exactly one of the two APEv2 reads runs.
    if (ape_position == 0) ape_found = read_ape(0);

    bool v1_found = false;
    if (!id3_found && !ape_found) v1_found = ReadID3v1Tag(collection, file);

    if (start >= 0) file->Seek(start, ovix::kSeekBegin);
    return id3_found || ape_found || v1_found;
}

uint32_t ReadTags(ITagCollection* collection, ovix::IFile* file, int64_t ape_position,
                  bool no_pictures, STagGainInfo* gain, STagGaplessInfo* gapless,
                  uint64_t* length_ms) {
    // Turns the bool into a status where 0 means a tag was found.
    return ReadTagsAt(collection, file, 0, ape_position, no_pictures, gain, gapless, length_ms) ? 0
                                                                                                : 1;
}

}  // namespace ovix::OVIX_SFX_NS
