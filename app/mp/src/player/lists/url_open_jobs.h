// The task processor's handlers of the background URL and stream opens and
// of the sweep of pooled web connections (url_open_jobs.cpp).
#pragma once

#include <string>

#include "online/task_processor.h"

namespace ovix::mp {

// Type 28: a URL the user opened is a play list or one stream.
void OnOpenUrl(CTaskProcessor& processor, oxautil::EventObject& task);
// Type 8: a stream's station information, its MIME type and its opened file.
void OnOpenStream(CTaskProcessor& processor, oxautil::EventObject& task);
// Type 13: the station's information for the playing stream, fetched (three
// tries) and handed to the player as its stream-information task.
void OnFetchStreamInfo(CTaskProcessor& processor, oxautil::EventObject& task);
// Type 19: closes pooled web connections idle for four minutes.
void OnSweepUrlConnections(CTaskProcessor& processor, oxautil::EventObject& task);

// Whether the background open of `name` (a preload's when `preload`) is still
// wanted: the program runs, and the player still waits for that name, or
// for a preload still awaits its answer while no other open is awaited. The
// opens' waits for a server ask it (CUrlOpenWanted); any thread may.
bool BackgroundOpenWanted(const std::string& name, bool preload);

}  // namespace ovix::mp
