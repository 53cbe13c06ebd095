// The player's side of its own renderer's transport (upnp/srv/transport.h).
#pragma once

#include <string>

namespace ovix::mp {

class CPlayerTasks;
struct PLEntry;
}  // namespace ovix::mp
namespace ovix::sfx {
class ITagCollection;
}
namespace ovix::mp {

// Lends the transport its calls into the player; once, at start.
void InstallOwnTransportHooks();
// The play state and track changes reach the transport's events. Main
// thread, once per player.
void SubscribeOwnTransport(CPlayerTasks& player);

// The renderer's tags for the track texts while its list is active: its
// current item's (the metadata of its current URI), else the tags the last
// URI came with; one reference for the caller, or null when there are none.
// Main thread.
ovix::sfx::ITagCollection* RendererItemTags();
// Whether a renderer entry's metadata named a finite track: its end is the
// track's, not a station's drop. Main thread.
bool RendererEntryIsTrack(const PLEntry& entry);
// The renderer's current entry failed to open (`entry`, or by its path when
// null): the transport reports the fault. Any other entry's failure is not
// the renderer's. Main thread.
void NoteRendererOpenFailed(const PLEntry* entry, const std::string& path);
// The pending tags belong to the engine library that made them: released
// before it shuts down. Main thread.
void ReleaseRendererTags();

}  // namespace ovix::mp
