// The task records of the background task processor: the type numbers, the
// head every payload begins with, and the payloads of the types whose
// handlers are built. The processor's numbers are its own, separate from the
// player's task numbers.
//
// A task is an oxautil::EventObject whose payload (from the foundation
// allocator, owned by the task) begins with its handler. Payloads need no
// destructor: what a field owns is freed by the processor's ReleaseTask,
// according to the type.
#pragma once

#include <cstdint>
#include <cstring>
#include <new>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "oxalib/interfaces.h"
#include "oxalib/memory.h"
#include "oxautil/eventobject.h"

namespace oxa::threads {
class thread_task;
}

namespace ovix::sql {
class INamedTransaction;
}

namespace ovix::mp::genai {
struct Request;
}

namespace ovix::mp {

class CTaskProcessor;

// The processor's task types, named apart from the player's own task types
// (another table); no other number is posted to it.
enum EBackgroundTask : uint32_t {
    kBgNewSource = 1,
    kBgDeleteSource = 2,
    kBgRefreshSources = 3,
    kBgRescanSource = 4,
    kBgUpdateSource = 5,
    kBgCommitTransaction = 6,
    kBgOpenStream = 8,
    kBgLoadArtwork = 9,
    kBgSetRating = 11,
    kBgFetchStreamInfo = 13,
    kBgFirstRunCheck = 14,
    kBgNetStateCheck = 15,
    kBgRecountPlaylists = 16,
    kBgEnumerateNetwork = 17,
    kBgSweepUrlConnections = 19,
    kBgDnsUpdate = 20,
    kBgFtpShare = 21,
    kBgLoadRadioList = 22,
    kBgUpnpSearch = 24,
    kBgReapJob = 25,
    kBgFileCache = 26,
    kBgLoadLyrics = 27,
    kBgOpenUrl = 28,
    kBgRemoveOrphans = 30,
    kBgSweepSmbConnections = 32,
    kBgStoreDuration = 33,
    kBgNewsFeed = 34,
    kBgOpenExternalUrl = 35,
    kBgGenAiRequest = 37,
    kBgCopyRecording = 38,
    kBgUpnpStop = 39,
    kBgListFolder = 40,
};

// A handler runs on "mp:task_proc" (or on the thread that stops the
// processor, for the types run at a stop) with the task it was posted in; the
// task stays owned by the processor, which releases it afterwards.
using TaskHandler = void (*)(CTaskProcessor& processor, oxautil::EventObject& task);

// The start of every payload.
struct STaskHead {
    TaskHandler handler = nullptr;
};

// The types that carry nothing besides their handler (14, 16, 19, 30, 32, 34, 38, 39).
struct SEmptyTask {
    STaskHead head;
};

// Type 6: commit a named transaction of the library database.
struct SCommitTask {
    STaskHead head;
    ovix::sql::INamedTransaction* transaction = nullptr;  // one reference, owned
    // The settings areas the transaction writes (0 for library work); when
    // the COMMIT fails they are handed back to the player to be saved again.
    uint32_t areas = 0;
};

// The top folders of a library source, as paths or URLs.
using SourceFolderList = std::vector<std::string>;

// Type 1: create a library source from folders and scan it.
struct SNewSourceTask {
    STaskHead head;
    uint64_t reserved = 0;
    SourceFolderList* folders = nullptr;  // owned; null once a job took it
    std::string* name = nullptr;          // owned, may be null
    uint8_t notify = 0;                   // show the scan notice
};

// Type 2: delete a library source.
struct SDeleteSourceTask {
    STaskHead head;
    uint64_t reserved = 0;
    uint32_t sourceId = 0;
    uint8_t notify = 0;  // show the delete notice
};

// Type 3: the batch of source refresh requests, into which later requests
// merge while it waits.
struct SRefreshBatchTask {
    STaskHead head;
    uint64_t reserved = 0;
    uint8_t full = 0;                   // scan every source from scratch
    uint8_t allSources = 0;             // every source, not just the set
    uint8_t option = 0;                 // refresh (1) or rescan (0) the sources of the set
    std::set<uint32_t>* ids = nullptr;  // owned, may be null
};

// Type 4: scan a library source again from scratch.
struct SRescanSourceTask {
    STaskHead head;
    uint64_t reserved = 0;
    uint32_t sourceId = 0;
    SourceFolderList* folders = nullptr;  // owned, may be null: the stored folders
    uint8_t notify = 0;
};

// Type 5: refresh a library source (only what changed on disk).
struct SUpdateSourceTask {
    STaskHead head;
    uint64_t reserved = 0;
    uint32_t sourceId = 0;
};

// Type 9: find the artwork of a browser row's item. The handler (owned)
// is the row's callback; it travels back to the player with the result.
struct SLoadArtworkTask {
    STaskHead head;
    ovix::IDestroyable* handler = nullptr;  // owned, null once taken
    int32_t kind = 0;
    uint64_t id = 0;
    uint64_t groupAlbum = 0;  // a genre's, artist's or composer's first album
};

// Type 11: store (or, for 0, remove) a track's rating.
struct SSetRatingTask {
    STaskHead head;
    uint64_t trackId = 0;
    int32_t rating = 0;
};

// Type 33: store a track's duration (ms).
struct SStoreDurationTask {
    STaskHead head;
    uint64_t trackId = 0;
    uint64_t duration = 0;
};

// Type 15: look at the network sources' reachability (a job of its own).
struct SNetStateCheckTask {
    STaskHead head;
    uint8_t force = 0;
    uint8_t optionA = 0;
    uint8_t optionB = 0;
};

// Type 20: the host-name update of the saved SMB entries (a job of its
// own); `reconnect` asks for a network-state check when it is done.
struct SDnsUpdateTask {
    STaskHead head;
    uint8_t reconnect = 0;
};

// Type 17: the LAN view's scan of a network or share listing of a host
// (player/lists/net_enumeration.h); its result comes back as player task 85.
struct SEnumerateNetworkTask {
    STaskHead head;
    uint32_t id = 0;
    std::string* address = nullptr;  // owned
    uint8_t test = 0;                // test the host's saved login
};

// Type 28: decide what a URL the user opened is (a play list or one
// stream) and hand it on to type 8.
struct SOpenUrlTask {
    STaskHead head;
    std::string* url = nullptr;   // owned: what is opened
    std::string* name = nullptr;  // owned: the name the player waits for
    uint8_t play = 0;             // play once opened
};

// Type 8: open a stream or a network track off the main thread: its station
// information and MIME type are asked for and its file is opened; the player
// makes the sound of it (player task 53).
struct SOpenStreamTask {
    STaskHead head;
    std::string* url = nullptr;       // owned: what is opened
    std::string* name = nullptr;      // owned: the name the player waits for
    const char* sourceKey = nullptr;  // a static text: "SRC<url>" or "SRC<file>"
    uint8_t openFlags[2] = {0, 0};    // passed through; the second is 1 from type 28
    uint8_t play = 0;                 // play once opened
    uint8_t attempts = 0;             // the SMB retries already made
    int64_t resume[2] = {0, 0};       // passed through to the sound's creation
    uint8_t preload = 0;              // the next entry's preload: its answer links, never plays
};

// Type 13: fetch a stream's station information for display.
struct SFetchStreamInfoTask {
    STaskHead head;
    uint64_t id = 0;             // the track the stream plays as
    std::string* url = nullptr;  // owned
};

// Type 26: download a remote picture for the lock screen.
struct SFileCacheTask {
    STaskHead head;
    uint8_t useCache = 0;        // keep the download among the lock screen's copies
    std::string* url = nullptr;  // owned; null once a job took it
};

// Type 35: hand an address to the platform's open-URL callback.
struct SOpenExternalUrlTask {
    STaskHead head;
    std::string* url = nullptr;  // owned
};

// Type 27: find the lyrics of the track that just became current.
struct SLoadLyricsTask {
    STaskHead head;
    std::string* sourceName = nullptr;  // owned: the track's file name or URL
    ovix::IRefCounted* tags = nullptr;  // the sound's tag collection: one reference, or null
    int64_t trackId = 0;
    uint64_t titleId = 0;
    uint64_t artistId = 0;
    uint64_t folderId = 0;   // the track's folder, 0 when unknown
    uint8_t sameFolder = 0;  // only lyrics files in the track's own folder count
};

// Type 24: a UPnP device search, sent at once by the control point.
struct SUpnpSearchTask {
    STaskHead head;
    uint32_t kinds = 0;  // the control point's search kinds
    int32_t mx = 0;      // seconds the devices may wait before they answer
};

// Type 21: share a library source over the built-in FTP server (or stop).
struct SFtpShareTask {
    STaskHead head;
    uint8_t serverAllowed = 0;  // the network option is on and the network usable
    int32_t source = 0;         // 0: share nothing
};

// Type 22: download and parse an internet-radio directory's documents.
struct SLoadRadioListTask {
    STaskHead head;
    ovix::IRefCounted* provider = nullptr;  // the provider object: one reference
};

// Type 37: a generative request; the handler hands the result back to the
// player as a task of its own.
struct SGenAiRequestTask {
    STaskHead head;
    int32_t kind = 0;                   // genai::EKind
    genai::Request* request = nullptr;  // owned
    uint32_t requestNumber = 0;         // the sender's, carried to the result
};

// Type 40: list a server's folder for the folder browser; the answer goes
// back to the main thread with the ticket of the browser's request.
// `lister` makes the names (null: the folder's sub-folders, as the browser
// lists a folder).
struct SListFolderTask {
    STaskHead head;
    uint64_t ticket = 0;
    std::string* folder = nullptr;  // owned; null once a job took it
    bool (*lister)(const std::string& folder, std::vector<std::string>& names) = nullptr;
};

// Type 25: reap a finished job. The job is the processor's, not the task's.
struct SReapTask {
    STaskHead head;
    oxa::threads::thread_task* job = nullptr;
};

// Makes a task of `type` carrying a copy of `record`, or null when there is
// no memory. The poster hands it to the processor, which owns it from then on.
template <class Record>
oxautil::EventObject* NewTask(uint32_t type, const Record& record, uint32_t delay_ms = 0) {
    static_assert(std::is_trivially_destructible_v<Record>, "payloads are freed, not destroyed");
    auto* task = new (std::nothrow) oxautil::EventObject(type, sizeof(Record));
    if (task == nullptr) return nullptr;
    task->event_data = oxa::memory::allocate(sizeof(Record));
    if (task->event_data == nullptr) {
        delete task;
        return nullptr;
    }
    std::memcpy(task->event_data, &record, sizeof(Record));
    task->delay = delay_ms;
    return task;
}

// NewTask for a record that owns one text: a copy of `text` in the record's
// `field`, owned by the task from then on; null, nothing left behind, when
// there is no memory.
template <class Record>
oxautil::EventObject* NewTaskWithText(uint32_t type, Record record, std::string* Record::*field,
                                      const std::string& text, uint32_t delay_ms = 0) {
    record.*field = new (std::nothrow) std::string(text);
    if (record.*field == nullptr) return nullptr;
    oxautil::EventObject* task = NewTask(type, record, delay_ms);
    if (task == nullptr) delete (record.*field);
    return task;
}

// The payload as a Record when the task's type and payload size are the
// ones expected and the payload is present; else null (the handler then
// leaves the task alone).
template <class Record>
Record* TaskPayload(oxautil::EventObject& task, uint32_t type) {
    if (task.event_type != type || task.event_size != sizeof(Record) || task.event_data == nullptr)
        return nullptr;
    return static_cast<Record*>(task.event_data);
}

}  // namespace ovix::mp
