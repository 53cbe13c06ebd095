// The pictures of the news notice. A picture block names a web address; the
// notice shows a local copy, which a job of the task processor downloads
// through the player's downloader (a temporary copy, bounded as every remote
// copy is) while the notice shows without it. When a copy arrives the
// listener rebuilds the open notice. The copies go when the notice closes.
//
// Threads: the main thread (the job posts its result back to it).
#pragma once

#include <string>

namespace ovix::mp::general {

// The local copy of the picture at `url` (http or https): empty while it is
// being downloaded or after its download failed; the first call for an
// address asks for it.
std::string NewsPictureFile(const std::string& url);

// The copies are deleted and forgotten; downloads still running delete
// theirs when they end.
void DropNewsPictures();

// Called on the main thread each time a copy arrived; null for none.
void SetNewsPictureListener(void (*arrived)());

}  // namespace ovix::mp::general
