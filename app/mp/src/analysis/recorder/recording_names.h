// What a recording is called: its file name from the name prefix and the
// local time, the file created without replacing an earlier one, its full
// path in the target folder, and the texts of its tags.
//
// Threads: any; nothing here is shared.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

#include "util/time/time_text.h"

namespace ovix::mp {

// The local date and time of a recording.
using SRecordingTime = util::SLocalTime;

SRecordingTime RecordingTimeAt(std::time_t when);

// The prefix with each of  " / : < > ? \ |  replaced by '_' (the asterisk
// stays), cut to kMaxPrefixBytes at a character boundary so that the whole
// name fits a file system's name limit.
inline constexpr size_t kMaxPrefixBytes = 200;
std::string RecordingNamePrefix(const std::string& prefix);

// "Prefix_[dd-mm-yyyy]_[hh_mm_ss].ext".
std::string RecordingFileName(const std::string& prefix, const SRecordingTime& t,
                              const char* extension);

// The folder and the name joined by the folder's separator ('\' for smb://
// folders, '/' otherwise); either alone when the other is empty.
std::string JoinRecordingPath(const std::string& folder, const std::string& name);

// Creates the file in the real folder without replacing one that exists:
// when the name is taken, "_2", "_3" ... go before the extension. A name for
// which `takenElsewhere` answers true (the folder a staged recording is
// copied to holds it) is passed over too. The name created goes to
// `created`; false (errno kept) when none could be.
bool CreateRecordingFile(const std::string& realFolder, const std::string& name,
                         std::string& created,
                         const std::function<bool(const std::string&)>& takenElsewhere = {});

// How a target folder takes a recording: written in place (a local or
// documents folder), written to a local staging folder and copied over when
// it ends (an SMB or SFTP share, which the capture's file writer cannot
// reach), or not at all (FTP, WebDAV and the other kinds the player only
// reads).
enum class ERecordingTarget { kLocal, kStaged, kReadOnly };
ERecordingTarget RecordingTargetOf(const std::string& folder);

// The tags' texts.
std::string RecordingDateText(const SRecordingTime& t);  // "dd.mm.yyyy hh:mm:ss"
std::string RecordingTitle(const std::string& prefix, const SRecordingTime& t);
std::string RecordingDescription(const SRecordingTime& t);
// The album of a recording without its own: the last name of the folder's
// display path, or the whole display path when it ends with '/'.
std::string AlbumFromDisplayPath(const std::string& displayPath);
// Whether a user's tag text counts ("" and "-/-" do not).
bool IsTagTextSet(const std::string& text);

}  // namespace ovix::mp
