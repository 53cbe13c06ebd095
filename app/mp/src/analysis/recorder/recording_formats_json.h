// The five formats' encoder settings as one JSON document, as the settings
// row of the recording formats stores it: an object with "wav", "flac",
// "vorbis", "speex" and "mp3", written compactly (members in name order, a
// line feed at the end).
//
// Threads: the recorder's (main) thread.
#pragma once

#include <string>
#include <string_view>

#include "analysis/recorder/recording_formats.h"

namespace ovix::mp {

std::string WriteRecordingFormatsJson(const CRecordingFormats& formats);

// Updates each format the document names with the members it holds; a value
// of the wrong type or range is skipped and its field kept. False, nothing
// changed, when the text is no JSON object (or nests deeper than a settings
// document can).
bool ReadRecordingFormatsJson(CRecordingFormats& formats, std::string_view text);

}  // namespace ovix::mp
