#include "analysis/tags/tag_editor.h"

#include <strings.h>
#include <taglib/apefile.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/speexfile.h>
#include <taglib/tag.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/wavpackfile.h>
#include <taglib/xiphcomment.h>

#include "analysis/tags/flac_comment_in_place.h"
#include "analysis/tags/taglib_file_stream.h"
#include "fs/file_dispatch.h"
#include "fs/source_paths.h"
#include "oxalib/file.h"
#include "util/places/url_schemes.h"

namespace ovix::mp {

// Declared in this order so that TagLib's file goes before the stream it
// reads through.
struct CTagEditor::SFilePair {
    std::unique_ptr<TagLib::TagLibIFileWrapper> stream;
    std::unique_ptr<TagLib::File> file;
};

namespace {

using Stream = TagLib::TagLibIFileWrapper;
using Style = TagLib::AudioProperties::ReadStyle;

constexpr Style kAverage = TagLib::AudioProperties::Average;

std::unique_ptr<TagLib::File> MakeMpeg(Stream* s) {
    return std::make_unique<TagLib::MPEG::File>(s, TagLib::ID3v2::FrameFactory::instance(), false,
                                                kAverage);
}
std::unique_ptr<TagLib::File> MakeFlac(Stream* s) {
    return std::make_unique<TagLib::FLAC::File>(s, TagLib::ID3v2::FrameFactory::instance(), false,
                                                kAverage);
}
template <class F>
std::unique_ptr<TagLib::File> MakePlain(Stream* s) {
    return std::make_unique<F>(s, false, kAverage);
}

// Without audio properties TagLib takes any bytes as an MPEG, WAV, WavPack
// or Monkey's Audio file and would write a tag into them. These checks stand
// in: the MPEG frames must be found, the others must open with their mark.
bool HasMpegFrames(TagLib::File& file) {
    return static_cast<TagLib::MPEG::File&>(file).firstFrameOffset() >= 0;
}
template <char A, char B, char C, char D>
bool StartsWithMark(TagLib::File& file) {
    file.seek(0);
    const TagLib::ByteVector head = file.readBlock(4);
    return head.size() == 4 && head[0] == A && head[1] == B && head[2] == C && head[3] == D;
}
bool IsRiffWave(TagLib::File& file) {
    if (!StartsWithMark<'R', 'I', 'F', 'F'>(file)) return false;
    file.seek(8);
    return file.readBlock(4) == TagLib::ByteVector("WAVE", 4);
}
bool TakenAsItStands(TagLib::File&) { return true; }

// The MIME types the editor takes, each with its TagLib file class and the
// check that the bytes are of that kind (TagLib's own validity first).
struct SFileClass {
    const char* mime;
    std::unique_ptr<TagLib::File> (*make)(Stream*);
    bool (*is_kind)(TagLib::File&);
};
constexpr SFileClass kFileClasses[] = {
    {"audio/mpeg", &MakeMpeg, &HasMpegFrames},
    {"audio/flac", &MakeFlac, &TakenAsItStands},
    {"audio/ogg", &MakePlain<TagLib::Vorbis::File>, &TakenAsItStands},
    {"audio/speex", &MakePlain<TagLib::Ogg::Speex::File>, &TakenAsItStands},
    {"audio/wav", &MakePlain<TagLib::RIFF::WAV::File>, &IsRiffWave},
    {"audio/x-wavpack", &MakePlain<TagLib::WavPack::File>, &StartsWithMark<'w', 'v', 'p', 'k'>},
    {"audio/x-ape", &MakePlain<TagLib::APE::File>, &StartsWithMark<'M', 'A', 'C', ' '>},
    {"audio/mp4", &MakePlain<TagLib::MP4::File>, &TakenAsItStands},
    {"audio/mp4a-latm", &MakePlain<TagLib::MP4::File>, &TakenAsItStands},
};

const SFileClass* FileClassOf(const char* mime) {
    if (mime == nullptr) return nullptr;
    for (const SFileClass& entry : kFileClasses) {
        if (::strcasecmp(entry.mime, mime) == 0) return &entry;
    }
    return nullptr;
}

TagLib::String Utf8(const std::string& text) { return TagLib::String(text, TagLib::String::UTF8); }

}  // namespace

CTagEditor::CTagEditor() = default;

CTagEditor::~CTagEditor() = default;

bool CTagEditor::Open(const std::string& path) {
    file_pair_.reset();
    const ovix::auto_deref_ptr<ovix::IFile> opened(fs::OpenFile(path.c_str(), 0, "rb+", nullptr));
    if (!opened || !opened->CanWrite()) return false;
    const char* mime = fs::MimeTypeFromPath(path.c_str(), 0);
    if (mime == nullptr) return false;
    file_pair_ = std::make_unique<SFilePair>();
    file_pair_->stream = std::make_unique<Stream>(opened.get());
    const SFileClass* file_class = FileClassOf(mime);
    if (file_class == nullptr) return false;
    std::unique_ptr<TagLib::File> file = file_class->make(file_pair_->stream.get());
    // A file TagLib could not parse is left alone: saving it would write a
    // tag into bytes nobody understood.
    if (!file->isValid() || !file_class->is_kind(*file)) return false;
    file_pair_->file = std::move(file);
    return true;
}

bool CTagEditor::Save() {
    if (!file_pair_ || !file_pair_->file) return false;
    if (change_mask_ == 0) return true;
    TagLib::Tag* tag = file_pair_->file->tag();
    if (tag == nullptr) return false;
    ApplyFields(*tag);
    // A WAV file's tag is its "id3 " chunk alone; a RIFF INFO list it already
    // holds would keep the old texts for every reader that looks there.
    auto* wav = dynamic_cast<TagLib::RIFF::WAV::File*>(file_pair_->file.get());
    if (wav != nullptr && wav->hasInfoTag()) ApplyFields(*wav->InfoTag());
    TagLib::TagLibIFileWrapper& stream = *file_pair_->stream;
    stream.ResetFault();
    const bool saved = SaveFile();
    stream.Settle();
    return saved && !stream.HasFault();
}

bool CTagEditor::SaveFile() {
    TagLib::File& file = *file_pair_->file;
    // A FLAC file whose new comment fits where the old one and the padding
    // are gets it there, the audio unmoved. Its ID3 tags, where it carries
    // any, are TagLib's to write.
    auto* flac = dynamic_cast<TagLib::FLAC::File*>(&file);
    if (flac != nullptr) {
        const TagLib::ByteVector comment = flac->xiphComment(true)->render(false);
        // A block's length has 24 bits: TagLib would write a longer comment
        // with its length cut, and no reader could find the audio after it.
        if (comment.size() > flactags::kMaxBlockLength) return false;
        if (!flac->hasID3v2Tag() && !flac->hasID3v1Tag() &&
            flactags::WriteCommentInPlace(*file_pair_->stream, comment) ==
                flactags::EInPlace::kWritten)
            return true;
    }
    return file.save();
}

void CTagEditor::ApplyFields(TagLib::Tag& tag) const {
    if (change_mask_ & kTitle) tag.setTitle(Utf8(title_));
    if (change_mask_ & kAlbum) tag.setAlbum(Utf8(album_));
    if (change_mask_ & kArtist) tag.setArtist(Utf8(artist_));
    if (change_mask_ & kGenre) tag.setGenre(Utf8(genre_));
    if (change_mask_ & kComment) tag.setComment(Utf8(comment_));
    if (change_mask_ & kTrack) tag.setTrack(track_);
    if (change_mask_ & kYear) tag.setYear(year_);
}

bool CTagEditor::CanEdit(const std::string& path) {
    if (!fs::IsRewritableKind(fs::ClassifyUrl(path.c_str()))) return false;
    return FileClassOf(fs::MimeTypeFromPath(path.c_str(), 0)) != nullptr;
}

void CTagEditor::SetTitle(const std::string& text) {
    title_ = text;
    change_mask_ |= kTitle;
}
void CTagEditor::SetAlbum(const std::string& text) {
    album_ = text;
    change_mask_ |= kAlbum;
}
void CTagEditor::SetArtist(const std::string& text) {
    artist_ = text;
    change_mask_ |= kArtist;
}
void CTagEditor::SetGenre(const std::string& text) {
    genre_ = text;
    change_mask_ |= kGenre;
}
void CTagEditor::SetComment(const std::string& text) {
    comment_ = text;
    change_mask_ |= kComment;
}
void CTagEditor::SetTrack(uint32_t track) {
    track_ = track;
    change_mask_ |= kTrack;
}
void CTagEditor::SetYear(uint32_t year) {
    year_ = year;
    change_mask_ |= kYear;
}

}  // namespace ovix::mp
