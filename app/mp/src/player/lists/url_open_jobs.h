// The task processor's handlers of the background URL and stream opens and
// of the sweep of pooled web connections (url_open_jobs.cpp).
#pragma once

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

}  // namespace ovix::mp
