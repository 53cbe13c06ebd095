/*
 * Gives a curl handle callbacks that create each socket close-on-exec and list it, then unlist it
 * before closing. That order matters: once closed, the number may already belong to another
 * descriptor, which would then be unlisted.
 */
#include "services/curl_sockets.h"

#include <sys/socket.h>
#include <unistd.h>

#include "services/net_quit.h"

namespace ovix::mp::util {
namespace {

curl_socket_t OpenListedSocket(void*, curlsocktype, curl_sockaddr* address) {
    const int fd = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    if (fd < 0) return CURL_SOCKET_BAD;
    ListNetSocket(fd);
    return fd;
}

int CloseListedSocket(void*, curl_socket_t fd) {
    UnlistNetSocket(fd);
    return ::close(fd);
}

}  // namespace

void ListCurlSocketsForQuit(CURL* easy) {
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &OpenListedSocket);
    curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, &CloseListedSocket);
}

}  // namespace ovix::mp::util
