// The two internet-radio directories' provider objects (Icecast's "/yp.xml",
// Shoutcast's API documents), the lists built from their documents, and the
// table's operations the browser, the dialogs and the player's tasks call.
//
// Threads: the table operations on the main thread; a provider's Refresh on
// the task processor's thread (task type 22). The document readers and the
// list builders are stateless (any thread) apart from the open full list
// that a sub list copies from (the main thread).
#pragma once

#include <cstdint>
#include <string>

#include "online/radio_directory.h"
#include "online/task_processor.h"

class TiXmlDocument;

namespace ovix::mp {

class CPlayList;
struct PLEntry;

namespace radio {

// A directory document stops here: a longer one is a failed download.
inline constexpr std::size_t kMaxDocumentBytes = 32u << 20;
// A directory document comes whole within this time, or its download failed:
// a server that trickles it holds the task processor no longer.
inline constexpr int64_t kDocumentTimeLimitMs = 120000;

// What a Shoutcast directory's documents give is kept within these bounds,
// far past any real directory, so that a directory naming thousands of
// genres neither asks thousands of documents nor fills the memory: genres
// past kMaxDirectoryGenres are not asked for, and once kMaxDirectoryStations
// stations are kept, or the genres' documents together reach
// kMaxDirectoryBytes, the rest is left out (said once in the log).
inline constexpr std::size_t kMaxDirectoryGenres = 500;
inline constexpr std::size_t kMaxDirectoryStations = 100000;
inline constexpr std::size_t kMaxDirectoryBytes = 32u << 20;

// The 32 Icecast genre groups in list order; the last one is the default.
inline constexpr int kIcecastGroupCount = 32;
const char* IcecastGroupName(int index);

// The genre hash of a name: lookup3 over its lower-cased 16-bit units.
uint32_t GenreHash(const std::string& utf8_name);
// The index of the Icecast group a genre text chooses: the last of its
// blank-separated words that names a group, else the default group.
int ChooseIcecastGroup(const std::string& genre);
// Each blank-separated word with its first letter upper-cased, the rest
// lower-cased.
std::string CapitaliseGenre(const std::string& genre);
// Leading "#" (or leading "/") removed.
std::string TrimStationTitle(const std::string& title);
// Whether a station's address may be listed: http(s) or a raw stream scheme
// ("rtsp://", "mms://", ...); "file://", "smb://" and the like are dropped.
bool IsPlayableStationUrl(const std::string& url);
// The description at every "/", trimmed: the first part and the second.
void SplitStationDescription(const std::string& description, std::string& first,
                             std::string& second);

// Reads the address through a new web stream file (at most
// kMaxDocumentBytes, within kDocumentTimeLimitMs) and parses it; true when
// opened, read whole and parsed without error.
bool FetchXmlDocument(const std::string& address, TiXmlDocument& document);
// The same download into text; false when it did not open, failed, grew
// past the limit, took longer than `time_limit_ms` or was stopped: the
// program's shutting-down mark ends it at once, and one begun after it, so
// that the stop's join of the task processor's thread waits for no slow
// directory.
bool FetchDocumentText(const std::string& address, std::string& text, uint32_t step,
                       int64_t time_limit_ms = kDocumentTimeLimitMs);

// The table's operations.
IRadioProvider* FindProvider(CRadioDirectory& table, uint32_t id);
int FindProviderIndex(const CRadioDirectory& table, uint32_t id);
CPlayList* GetProviderPlayList(CRadioDirectory& table, uint64_t id, uint32_t delay_ms);
void SetProviderEnabled(CRadioDirectory& table, uint32_t index, bool enabled);
// Releases the provider object and its open lists; with `trim` the radio
// category goes back to its first two layers too.
void ReleaseProvider(CRadioDirectory& table, uint32_t provider_id, bool trim = true);
uint32_t GetDisabledMask(const CRadioDirectory& table);
void ApplyDisabledMask(CRadioDirectory& table, uint32_t mask);
bool IsAnyProviderBusy(const CRadioDirectory& table);
void SetPendingBrowserPosition(CRadioDirectory& table, uint32_t provider_id,
                               const std::string& position);
void OnProviderRefreshed(CRadioDirectory& table, IRadioProvider* provider);
bool BuildSubList(const SRadioProviderInfo& entry, CPlayList& list, int32_t sub_id);
// Whether a list id (provider in the low half) names an offered directory.
bool NamesProvider(uint64_t list_id);

// Fills the table's factories (the main thread, once the table exists).
void InstallProviderFactories(CRadioDirectory& table);

// Task type 22: the provider's Refresh, then player task 101.
void OnLoadRadioList(CTaskProcessor& processor, oxautil::EventObject& task);

}  // namespace radio
}  // namespace ovix::mp
