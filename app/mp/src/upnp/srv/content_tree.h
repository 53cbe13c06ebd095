// One answer of the own media server's Browse: the library walk hands it
// each child of the asked container (or the asked object's container), and
// it joins the object ids, skips what lies before the starting index, counts
// what it lists and prints the DIDL-Lite document.
//
// Paging: the count of children it lists goes on past the requested count
// (the walk is not stopped there), so the answer's TotalMatches is the
// container's real size and a control point paging by it reaches the end.
// A child outside the page is only counted (CountOnly), so a page costs
// what it holds rather than its container's size.
// Device-library tracks ("itrk", "ipls") are neither listed nor counted:
// the starting index counts on the same listed children, so pages never
// overlap or skip.
//
// Threads: made on the action thread, filled on the main thread, read on the
// action thread again after the completion signal (which orders them).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class TiXmlElement;

namespace ovix::mp::upnp::srv {

// A track as the server lists it. Texts are UTF-8.
struct SContentTrack {
    std::string artist;
    std::string album;
    uint32_t track_number = 0;  // the tag's number as stored; 0: none
    uint32_t disc = 0;          // 0: none
    std::string genre;
    std::string date;
    int64_t duration_ms = 0;
    std::string file_name;  // relative to the folder, or complete
    std::string folder;     // empty: none
    bool full_path = false;
};

// The file's full path: the folder joined to the file name by the folder's
// separator (a backslash for "smb://" folders), not doubled; the file name
// alone without a folder or when it is already complete.
std::string ContentFilePath(const SContentTrack& track);
// The extension as written (after the last "." that follows the last "/"
// and is not the name's first character); empty for none.
std::string ContentExtension(const std::string& file_name);
// The MIME type of an extension: the player's table for its lower-cased
// form, else "audio/x-" and it; "audio/*" without an extension.
std::string ContentMimeType(const std::string& extension);
// "%02d:%02d:%02d.%03d" of milliseconds; negative counts as 0.
std::string ContentDuration(int64_t ms);

class CContentTree {
public:
    // `requested_count` 0 means no limit. `server` is "http://ADDRESS:PORT".
    CContentTree(std::string object_id, uint32_t starting_index, uint32_t requested_count,
                 bool metadata, std::string server);
    ~CContentTree();
    CContentTree(const CContentTree&) = delete;
    CContentTree& operator=(const CContentTree&) = delete;

    // The root's own container ("0" under "-1").
    void AddRoot();
    // One child in the walk's order; false stops the walk.
    bool AddEntry(const char* id_part, const char* title, bool container,
                  const SContentTrack* track);
    // For a child the answer will not hold: counts it as AddEntry would and
    // gives true, so its texts need not be made. False when it may be added
    // (or the walk would stop there): AddEntry is then to take it. A
    // track's file name is its SContentTrack::file_name.
    bool CountOnly(bool container, const std::string& file_name);
    // The "DIDL-Lite" element alone on one line.
    std::string Print() const;

    const std::string& object_id() const { return object_id_; }
    bool metadata() const { return metadata_; }
    uint32_t added() const { return added_; }
    // Children listed (children mode); what the answer's TotalMatches says.
    uint32_t total_matches() const { return metadata_ ? added_ : listed_; }

private:
    void AddContainer(const std::string& id, const std::string& parent, const char* title);
    void AddItem(const std::string& id, const std::string& parent, const char* title,
                 const SContentTrack& track);

    std::string object_id_;
    uint32_t starting_index_ = 0;
    uint32_t requested_count_ = 0xFFFFFFFFu;
    uint32_t added_ = 0;
    uint32_t listed_ = 0;
    bool metadata_ = false;
    std::string server_;
    // The root's element without its children, which are printed into
    // `children_` one by one as they come: no record of the page is kept.
    std::unique_ptr<TiXmlElement> root_;
    std::string children_;
};

}  // namespace ovix::mp::upnp::srv
