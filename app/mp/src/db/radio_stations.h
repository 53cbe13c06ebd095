// The user's internet radio stations: the records the library database keeps
// of the file "streaming.xml" in the library folder, and the loaded document
// and list behind them.
//
// Threads: the main thread only (player core, browser and dialogs); no lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/db_records.h"
#include "util/text.h"

class TiXmlDocument;

namespace ovix::mp {

// What a stream tells of itself, as a station stores it.
struct SStreamInfo {
    util::WString name;
    util::WString genre;
    util::WString description;
    util::WString webAddress;
    std::string type;  // the content type text
    int32_t bitrate = 0;
};

// One station: its id is the CRC-64 of its stream URL.
struct SRadioStation {
    uint64_t id = 0;
    std::string url;
    SStreamInfo info;
};

// The station file's name inside the library folder.
inline constexpr const char* kRadioStationFile = "streaming.xml";
// The station file in `folder`, joined with the folder's own separator (not
// doubled); the name alone for no folder. The library reads and writes it
// there, and its set-up shows it.
std::string RadioStationPathIn(const std::string& folder);

// The loaded document and the sorted station list; an empty list is a list
// not loaded yet. The view holds the owned records' addresses in list order.
struct SRadioList {
    SRadioList();
    ~SRadioList();
    std::unique_ptr<TiXmlDocument> document;
    std::vector<std::unique_ptr<SRadioStation>> owned;
    RecordList<SRadioStation> view;
};

}  // namespace ovix::mp
