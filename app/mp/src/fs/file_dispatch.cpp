/*
 * Routes file calls to the operation table of the path's source kind. A call gets its table from
 * OpsOf, which uses the kind the caller carries or classifies the text, and then runs the matching
 * entry. A null entry means that the kind does not offer the operation, and the call answers null,
 * false or 0. CopyFile builds on these calls: it streams through OpenFile unless both sides are
 * local.
 */
#include "fs/file_dispatch.h"

#include <cstdint>
#include <vector>

#include "fs/source_kind_ops.h"
#include "util/places/url_schemes.h"

namespace ovix::mp::fs {

namespace {

using Text8 = oxa::strings::fstring<char>;

constexpr uint32_t kNewFilePermissions = 0666;
constexpr uint32_t kCopyBlock = 4096;

// The table of the path's kind; the local one for a text of no kind (empty)
// and for a kind that has none of its own.
const SSourceKindOps& OpsOf(int kind) {
    // Comes before the lookup, so the row is read with the kinds bound, whichever file call runs
    // first.
    BindSourceKinds();
    const SSourceKindRow* row = SourceKindRow(kind);
    return row != nullptr && row->ops != nullptr ? *row->ops : LocalKindOps();
}
// The table of a carried kind, or of the path's when none is carried.
const SSourceKindOps& OpsOf(const char* path, ESourceKind kind = kSourceNone) {
    return OpsOf(kind == kSourceNone ? ClassifyUrl(path) : kind);
}

}  // namespace

ovix::IFile* OpenFile(const char* path, uint32_t length, const char* mode, const char* attached,
                      util::EOpenFailure* why, ESourceKind kind) {
    // Set ahead of the early returns, so a caller that gets null never reads a reason left from an
    // earlier call.
    if (why != nullptr) *why = util::EOpenFailure::kUnknown;
    if (path == nullptr || mode == nullptr) return nullptr;
    const SSourceKindOps& ops = OpsOf(path, kind);
    return ops.open != nullptr ? ops.open(path, length, mode, attached, why) : nullptr;
}

bool FileExists(const char* path, uint32_t length, ESourceKind kind) {
    if (path == nullptr) return false;
    const SSourceKindOps& ops = OpsOf(path, kind);
    return ops.fileExists != nullptr && ops.fileExists(path, length);
}

bool DirectoryExists(const char* path, uint32_t length, ESourceKind kind) {
    if (path == nullptr) return false;
    const SSourceKindOps& ops = OpsOf(path, kind);
    return ops.directoryExists != nullptr && ops.directoryExists(path, length);
}

uint32_t ListDirectory(oxa::fs::dir_list& out, const std::string& folder, uint32_t exclude,
                       uint32_t include, ESourceKind kind) {
    // Cleared here because a kind without a listing entry would otherwise leave the previous
    // folder's names in the list.
    out.clear();
    const SSourceKindOps& ops = OpsOf(folder.c_str(), kind);
    return ops.listDirectory != nullptr ? ops.listDirectory(out, folder.c_str(), exclude, include)
                                        : 0;
}

bool DeleteFile(const char* path, uint32_t length) {
    if (path == nullptr) return false;
    const SSourceKindOps& ops = OpsOf(path);
    return ops.deleteFile != nullptr && ops.deleteFile(path, length);
}

bool RenameFile(const Text8& from, const Text8& to) {
    if (from.empty() || to.empty()) return false;
    // Only the source picks the table, so its renameFile also receives a destination of another
    // kind.
    const SSourceKindOps& ops = OpsOf(from.c_str());
    return ops.renameFile != nullptr && ops.renameFile(from.c_str(), to.c_str());
}

bool CreateDirectory(const char* path, uint32_t length) {
    if (path == nullptr) return false;
    const SSourceKindOps& ops = OpsOf(path);
    return ops.createDirectory != nullptr && ops.createDirectory(path, length);
}

bool RemoveDirectory(const char* path, uint32_t length, bool remove_folder) {
    if (path == nullptr) return false;
    const SSourceKindOps& ops = OpsOf(path);
    return ops.removeDirectory != nullptr && ops.removeDirectory(path, length, remove_folder);
}

bool CopyFile(const std::string& destination, const std::string& source, bool overwrite) {
    // Each side classified once; its kind goes with it to every call below.
    const ESourceKind to = ClassifyUrl(destination.c_str());
    const ESourceKind from = ClassifyUrl(source.c_str());
    // Both kinds must be kSourceLocal itself; a kind that merely borrows the local table is
    // streamed below.
    if (to == kSourceLocal && from == kSourceLocal) {
        return oxa::fs::copy_file(destination.c_str(), source.c_str(), overwrite,
                                  &kNewFilePermissions) >= 0;
    }
    // Opened before the destination, because "wb" empties an existing file: a source that cannot
    // be opened then costs the destination nothing.
    auto_deref_ptr<ovix::IFile> in(OpenFile(source.c_str(), 0, "rb", nullptr, nullptr, from));
    if (!in) return false;
    if (!overwrite && FileExists(destination.c_str(), 0, to)) return false;
    if (DirectoryExists(destination.c_str(), 0, to)) return false;
    auto_deref_ptr<ovix::IFile> out(OpenFile(destination.c_str(), 0, "wb", nullptr, nullptr, to));
    if (!out) return false;
    std::vector<char> block(kCopyBlock);
    for (;;) {
        // With full reads, 10,000 bytes arrive as 4,096, 4,096 and 1,808, and the next read gives
        // 0 and ends the copy. Writing `got` bytes, not the whole block, keeps the second block's
        // remains out of the last write.
        const uint32_t got = in->Read(block.data(), kCopyBlock);
        if (got == 0) return true;
        if (out->Write(block.data(), got) < got) return false;
    }
}

}  // namespace ovix::mp::fs
