/*
 * Turns a path or an open file into an engine format, a tag collection or a length in
 * milliseconds. Both open functions run one template that picks a reader by extension, asks a
 * callable for a file, and may ask again for a second try with the generic reader. The tag
 * functions first look at the name: some endings go to a direct tag reader, the others open a
 * format and take its tags. Local smart pointers hold the references until a detach hands one to
 * the caller, so the early returns release what was made so far.
 */
#include "tracks/stream_source.h"

#include <cstring>

#include "oxalib/file.h"
#include "oxalib/module.h"
#include "oxalib/text.h"
#include "sfx/library.h"
#include "sfxmini/sfx_mini.h"
#include "util/places/paths.h"
#include "util/places/url_schemes.h"
#include "util/player_context.h"
#include "util/text.h"

namespace ovix::mp::util {

namespace {

// Null stands both for an engine that is not bound and for a query it refused. The result carries
// no reference, so it must not be put into an auto_deref_ptr.
ovix::sfx::IFactory* EngineFactory() {
    const auto& entries = ovix::sfx::mini::Entries();
    if (entries.query_interface == nullptr) return nullptr;
    const ovix::SIdRecord id{ovix::sfx::kIdFactory, 1, ovix::sfx::kEngineFamily};
    void* out = nullptr;
    if (entries.query_interface(&id, &out) != 0) return nullptr;
    return static_cast<ovix::sfx::IFactory*>(out);  // borrowed
}

// The text after the last '.', when that '.' follows the last '/' and has
// something after it.
std::string Extension(const std::string& path) {
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot + 1 >= path.size()) return {};
    const std::size_t slash = path.rfind('/');
    // For "/a.b/song" the last dot is at 2 and the last slash at 4, so the dot belongs to a folder
    // and the file has no extension.
    if (slash != std::string::npos && slash > dot) return {};
    return path.substr(dot + 1);
}

// The suffixes are given without a dot; what counts is how the text ends, not its extension.
bool EndsWithAny(const std::string& name, std::initializer_list<const char*> suffixes) {
    for (const char* s : suffixes) {
        if (EndsWithNoCase(name, s)) return true;
    }
    return false;
}

// Creates a format and opens it on the file. The format comes back also when
// its Open failed (its name decides about a fall-back); null when none could
// be made.
IStreamFormat* CreateAndOpen(ovix::sfx::IStreamFormatFactory* factory, ovix::IFile* file,
                             ovix::sfx::SStreamFormatRequest request, bool& opened) {
    opened = false;
    IStreamFormat* format = factory->CreateFormat();
    if (format == nullptr) return nullptr;
    // The request came by value, so the caller's copy stays without a file and can be used again
    // for a second try.
    request.fileOrPath = file;
    opened = format->Open(&request, sizeof request) == 0;
    return format;
}

}  // namespace

// Same query as for the factory with another id, but this result owns a reference that the caller
// must release.
ITagCollection* NewTagCollection() {
    const auto& entries = ovix::sfx::mini::Entries();
    if (entries.query_interface == nullptr) return nullptr;
    const ovix::SIdRecord id{ovix::sfx::kIdTagCollection, 1, ovix::sfx::kEngineFamily};
    void* out = nullptr;
    if (entries.query_interface(&id, &out) != 0) return nullptr;
    return static_cast<ITagCollection*>(out);
}

namespace {

// A format for `path` (chosen by its extension, with the engine's generic
// reader as fall-back) opened on the files `open` hands out, one for each
// try (a reference the format takes over); null when none opens.
template <class Open>
IStreamFormat* OpenFormatOf(const std::string& path, uint32_t flags, Open&& open) {
    const int kind = fs::ClassifyUrl(path.c_str());
    // Exact durations are requested for recognised sources that are not on a network, and only
    // while the player's option is on; a negative kind gets no extra flag.
    if (kind >= 0 && !fs::IsNetworkKind(kind) && Player().GetOption(EPlayerOption::PreciseDur)) {
        flags |= kOpenPreciseDuration;
    }
    ovix::sfx::IFactory* factory = EngineFactory();
    if (factory == nullptr) return nullptr;
    const std::string ext = Extension(path);
    ovix::sfx::IStreamFormatFactory* chosen =
        ext.empty() ? nullptr : factory->FindFormatByExtension(ext.c_str());
    // An unknown extension ends here, before any file is opened. UPnP sources are the exception
    // and start directly with the generic reader.
    if (chosen == nullptr) {
        if (kind == fs::kSourceUpnp) chosen = factory->FindFormat("FMT<multi>");
        if (chosen == nullptr) return nullptr;
    }
    ovix::auto_deref_ptr<ovix::IFile> file(open());
    if (!file) return nullptr;

    ovix::sfx::SStreamFormatRequest request{};
    request.source = ovix::sfx::kSourceStreamFile;
    // Other bits a caller passes are dropped here. The player's decoder options may add further
    // bits below, unless the caller asked to leave them out.
    request.flags = flags & (kOpenNoPictures | kOpenNoDecoderOptions | kOpenPreciseDuration);
    if ((flags & kOpenNoDecoderOptions) == 0) {
        uint32_t value = 0;
        uint32_t extra = 0;
        Player().GetDecoderOptions(value, extra);
        request.value = value;
        request.flags |= extra;
    }
    bool opened = false;
    ovix::auto_deref_ptr<IStreamFormat> format(CreateAndOpen(chosen, file.get(), request, opened));
    if (opened) {
        file.detach();  // the format took over the file's reference
        return format.detach();
    }
    // A factory that could not create a format leaves it null, and then the generic reader still
    // gets its turn.
    bool retry = true;
    if (format) {
        // The generic reader is never tried twice, and a WavPack correction
        // file cannot play alone.
        const char* name = format->GetName();
        if (name != nullptr &&
            (oxa::strings::equals_nocase(name, "FMT<multi>") ||
             (oxa::strings::equals_nocase(name, "FMT<wv>") && EndsWithNoCase(path, ".wvc")))) {
            retry = false;
        }
    }
    // The first try's file is closed before the second opens its own.
    format.reset();
    file.reset();
    if (!retry) return nullptr;
    ovix::sfx::IStreamFormatFactory* multi = factory->FindFormat("FMT<multi>");
    if (multi == nullptr) return nullptr;
    // The second try needs a file at its start, since the first reader may have moved the
    // position. The callable either opens the path anew or rewinds the caller's file.
    file.reset(open());
    if (!file || !file->IsOpen()) return nullptr;
    format.reset(CreateAndOpen(multi, file.get(), request, opened));
    // Both pointers still own their objects here; the format is released before the file because
    // it was declared later.
    if (!opened) return nullptr;
    file.detach();
    return format.detach();
}

// A reference of its own to the open `file`, at its start.
ovix::IFile* FromStart(ovix::IFile* file) {
    // The reference is added after the seek has worked, so a failure leaves the count unchanged.
    // The position is shared: the caller's own file moves to 0 as well.
    if (file == nullptr || !file->Seek(0, ovix::kSeekBegin)) return nullptr;
    file->AddRef();
    return file;
}

}  // namespace

IStreamFormat* OpenStreamSource(const std::string& path, uint32_t flags) {
    return OpenFormatOf(path, flags,
                        [&path] { return MediaSources().OpenFile(path.c_str(), "rb"); });
}

IStreamFormat* OpenStreamSourceOf(ovix::IFile* file, const std::string& path, uint32_t flags) {
    return OpenFormatOf(path, flags, [file] { return FromStart(file); });
}

ITagCollection* OpenTagReader(const std::string& path, uint32_t flags) {
    using ReadTags = uint32_t (*)(ITagCollection*, ovix::IFile*, int64_t, bool,
                                  ovix::sfx::STagGainInfo*, ovix::sfx::STagGaplessInfo*, uint64_t*);
    // The table slot is untyped, so the signature above must match the engine's function exactly;
    // the compiler cannot check it.
    auto read_tags = reinterpret_cast<ReadTags>(ovix::sfx::mini::Entries().util[4]);
    if (read_tags == nullptr) return nullptr;
    const ovix::auto_deref_ptr<ovix::IFile> file(MediaSources().OpenFile(path.c_str(), "rb"));
    if (!file) return nullptr;
    ovix::auto_deref_ptr<ITagCollection> tags(NewTagCollection());
    // A failed read and a successful read without items both end as null, so callers never receive
    // an empty collection.
    if (tags && (read_tags(tags.get(), file.get(), 0, (flags & kOpenNoPictures) != 0, nullptr,
                           nullptr, nullptr) != 0 ||
                 tags->GetCount() == 0)) {
        tags.reset();
    }
    return tags.detach();
}

ITagCollection* ReadTagsOfFile(const std::string& folder, const std::string& name) {
    std::string path;
    JoinPath(path, folder, name);
    if (HasApeStyleTags(name)) return OpenTagReader(path, kOpenNoPictures);
    // The format is needed just for its tags, so pictures and the player's decoder options are
    // left out. It is released on return, which is why the tags need their own reference first.
    const ovix::auto_deref_ptr<IStreamFormat> format(
        OpenStreamSource(path, kOpenNoPictures | kOpenNoDecoderOptions));
    if (!format) return nullptr;
    ITagCollection* tags = format->GetTags();
    if (tags != nullptr) tags->AddRef();  // the caller's, beside the format's
    return tags;
}

ITagCollection* ReadTagsOfOpenFile(ovix::IFile* file, const std::string& path, int64_t* lengthMs) {
    if (lengthMs != nullptr) *lengthMs = 0;
    if (file == nullptr) return nullptr;
    // No format is opened for these names, so the length stays at the 0 set above.
    if (HasApeStyleTags(path)) {
        using ReadTags =
            uint32_t (*)(ITagCollection*, ovix::IFile*, int64_t, bool, ovix::sfx::STagGainInfo*,
                         ovix::sfx::STagGaplessInfo*, uint64_t*);
        auto read_tags = reinterpret_cast<ReadTags>(ovix::sfx::mini::Entries().util[4]);
        const ovix::auto_deref_ptr<ovix::IFile> from(FromStart(file));
        if (read_tags == nullptr || !from) return nullptr;
        ovix::auto_deref_ptr<ITagCollection> tags(NewTagCollection());
        if (tags && (read_tags(tags.get(), from.get(), 0, true, nullptr, nullptr, nullptr) != 0 ||
                     tags->GetCount() == 0)) {
            tags.reset();
        }
        return tags.detach();
    }
    const ovix::auto_deref_ptr<IStreamFormat> format(
        OpenStreamSourceOf(file, path, kOpenNoPictures | kOpenNoDecoderOptions));
    if (!format) return nullptr;
    ITagCollection* tags = format->GetTags();
    if (tags != nullptr) tags->AddRef();  // the caller's, beside the format's
    // The length is reported even when the format has no tags and the function returns null.
    if (lengthMs != nullptr) *lengthMs = GetStreamTimeMs(format.get());
    return tags;
}

int64_t SamplesToMs(const ovix::sfx::SAudioFormat& format, int64_t count) {
    if (format.sampleRate == 0) return 0;
    // Multiplying first keeps the fraction of a second: 66150 samples at 44100 give 66150000 /
    // 44100 = 1500 ms, while dividing first would give 1000.
    return count * 1000 / static_cast<int64_t>(format.sampleRate);
}

int64_t GetStreamTimeMs(IStreamFormat* format) {
    if (format == nullptr) return 0;
    ovix::sfx::SStreamFormatInfo info{};
    format->GetFormat(&info, ovix::sfx::kInfoDecoded);
    ovix::sfx::SStreamFormatStatus status{};
    format->GetStatus(&status);
    // A negative frame count yields 0 rather than a negative length. The info starts zeroed, so a
    // rate the format does not fill in also ends as 0.
    if (status.totalFrames < 0) return 0;
    return SamplesToMs(info.decoded, status.totalFrames);
}

bool IsAuName(const std::string& name) { return EndsWithNoCase(name, "au"); }

bool IsWaveOrAuName(const std::string& name) { return EndsWithAny(name, {"wav", "wave", "au"}); }

// This list decides which way tags are read: "song.mp3" goes to the direct tag reader, "song.flac"
// through a format. Adding an ending also means that ReadTagsOfOpenFile reports no length for it.
bool HasApeStyleTags(const std::string& name) {
    return EndsWithAny(name,
                       {"mp3", "mp2", "mp1", "ape", "wv", "mpc", "mpc8", "mp+", "mpp", "tta"});
}

}  // namespace ovix::mp::util
