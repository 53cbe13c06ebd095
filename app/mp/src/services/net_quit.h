// The player's quit as the network clients' waits meet it. A server that
// accepts a connection and then never answers would hold whichever thread
// waits on it for its client's whole bound (a listing's reply, a read, a
// handshake), and the stop joins those threads. So the clients (libcurl's
// transfers, the own SMB1 connections, SFTP's) list each socket they wait on
// here while it is open, and the quit shuts every listed socket down both
// ways: each wait ends at once as for a connection its server closed, and the
// call fails as for a lost server. The descriptor stays the owner's to close.
//
// A socket listed after the quit is shut as it is listed, so a walk that
// reaches its next folder finds no server either. A thread inside a
// CNetQuitKept scope (a recording's copy to a share, which the stop
// finishes) is left alone: the sockets it lists, and those it marks with
// KeepNetSocket, are not shut.
//
// Threads: any. One mutex guards the list; the quit's pass holds it, and an
// owner takes its socket off the list before closing it, so the pass never
// shuts a descriptor number that was closed and handed out again.
#pragma once

namespace ovix::mp::util {

// Shuts down every listed socket that is not kept; from now on until
// ClearNetworkQuit every socket listed is shut as well.
void QuitNetworkWaits();
// A start after a stop (in one process) lists sockets as before.
void ClearNetworkQuit();
// Whether the quit came, as the calling thread's waits see it: never on a
// thread that is kept.
bool NetworkQuitRequested();

// Lists the socket `fd` (open, connected or not). After the quit it is shut
// down at once, unless the calling thread is kept.
void ListNetSocket(int fd);
// Takes it off the list: before the owner closes it. Unknown ones are ignored.
void UnlistNetSocket(int fd);
// A listed socket the calling thread uses while it is kept (a connection made
// earlier by another thread) is kept from now on, until unlisted. Nothing
// on a thread that is not kept.
void KeepNetSocket(int fd);
// Whether the socket `fd` (a listed one, or a copy of one's descriptor) is
// kept: a cut that finds sockets by their peers (a hook's, below) spares it
// as the quit's own pass does.
bool NetSocketKept(int fd);

// A client whose library makes its own sockets (libsmbclient's) ends their
// waits in `hook`, which the quit's pass calls after shutting the listed
// sockets, and a thread of the quit's again every 100 ms until the quit is
// cleared (the connections the library makes later). A kept thread's work
// does not hold it back: the hook spares the connections that work uses
// itself (it alone can tell its library's sockets apart), and every other
// thread's wait ends as the quit comes. One hook; null takes it away.
void SetNetworkQuitHook(void (*hook)());

// Whether the calling thread is inside a CNetQuitKept scope.
bool NetQuitKeptThread();

// The calling thread's network waits outlast the quit while the scope lives.
class CNetQuitKept {
public:
    CNetQuitKept();
    ~CNetQuitKept();
    CNetQuitKept(const CNetQuitKept&) = delete;
    CNetQuitKept& operator=(const CNetQuitKept&) = delete;

private:
    bool outer_;
};

}  // namespace ovix::mp::util
