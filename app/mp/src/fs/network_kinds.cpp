/*
 * Walks the library's sources and gathers which network kinds their top-level folders belong to.
 */
#include "fs/network_kinds.h"

#include "util/places/url_schemes.h"

namespace ovix::mp::fs {

void CollectNetworkKinds(ILibrarySources& library, std::set<int>& out, bool skip_ignored) {
    out.clear();
    std::vector<uint32_t> sources;
    if (!library.GetSourceIds(sources)) return;
    for (const uint32_t source : sources) {
        bool ignore = false;
        bool ignore_user = false;
        // A source is passed over just when its flags were read and both are set; if the read
        // fails, its folders still count.
        if (skip_ignored && library.GetSourceIgnoreFlags(source, ignore, ignore_user) && ignore &&
            ignore_user)
            continue;
        std::vector<std::string> folders;
        library.GetTopLevelFolders(source, folders);
        for (const std::string& folder : folders) {
            if (folder.empty()) continue;
            const int kind = ClassifyUrl(folder.c_str());
            if (IsNetworkKind(kind)) out.insert(kind);
        }
    }
}

}  // namespace ovix::mp::fs
