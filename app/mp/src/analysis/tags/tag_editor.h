// The tag editor behind the song dialog's edit buttons: it opens a track's
// file through the media-source layer (any writable source kind), picks
// TagLib's file class from the path's MIME type, takes the fields the dialog
// changed and writes only those back.
//
// Texts are UTF-8. A track or year of 0 removes that tag, as TagLib does. A
// WAV file gets the fields in its "id3 " chunk and, when it has one, in its
// RIFF INFO list too. A FLAC file whose new comment fits in its old comment
// block and padding is written in place (flac_comment_in_place.h); every
// other save is TagLib's, which may move the audio.
// Save answers false when the file was not rewritten completely: a short or
// failed write, seek or truncate on the way (the stream's fault flag), or
// TagLib's own refusal, or a FLAC comment longer than a metadata block holds
// (16 MiB), which nothing is written for. A file TagLib does not take as valid (damaged, or of
// another kind than its extension says) is not opened at all; an MPEG file
// must hold MPEG frames, and a WAV, WavPack or Monkey's Audio file must begin
// with its format's mark.
//
// Threads: one thread at a time per editor; the file-kind tables must exist
// (kinds/file_kinds.h) for Open and CanEdit.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace TagLib {
class Tag;
}

namespace ovix::mp {

class CTagEditor {
public:
    // The change mask's bits, one per field.
    enum : uint32_t {
        kTitle = 0x01,
        kAlbum = 0x02,
        kArtist = 0x04,
        kGenre = 0x08,
        kComment = 0x10,
        kTrack = 0x20,
        kYear = 0x40,
    };

    CTagEditor();
    // Deletes TagLib's file before the stream it reads through, which
    // releases the player's file.
    ~CTagEditor();
    CTagEditor(const CTagEditor&) = delete;
    CTagEditor& operator=(const CTagEditor&) = delete;

    // True when a TagLib file was made on the path, opened for reading and
    // writing in place. A path that is not a regular file (a FIFO, a folder)
    // is refused by the open without waiting.
    bool Open(const std::string& path);
    // True when nothing was to be written or the whole file was saved.
    bool Save();
    // Whether the path's source kind and MIME type allow editing at all.
    static bool CanEdit(const std::string& path);

    void SetTitle(const std::string& text);
    void SetAlbum(const std::string& text);
    void SetArtist(const std::string& text);
    void SetGenre(const std::string& text);
    void SetComment(const std::string& text);
    void SetTrack(uint32_t track);
    void SetYear(uint32_t year);
    uint32_t ChangeMask() const { return change_mask_; }

private:
    struct SFilePair;

    // The changed fields, in the mask's order, onto one of the file's tags.
    void ApplyFields(TagLib::Tag& tag) const;
    // Writes the file's tags: in place where a FLAC file has the room,
    // else through TagLib's own save.
    bool SaveFile();

    std::unique_ptr<SFilePair> file_pair_;
    uint32_t change_mask_ = 0;
    std::string title_;
    std::string album_;
    std::string artist_;
    std::string genre_;
    std::string comment_;
    uint32_t track_ = 0;
    uint32_t year_ = 0;
};

}  // namespace ovix::mp
