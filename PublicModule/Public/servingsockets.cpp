#include "servingsockets.h"

#include <atomic>
#include <mutex>
#include <unordered_set>

#include <sys/socket.h>

namespace {

struct Enrolled
{
    std::mutex mutex;
    std::unordered_set<int> sockets;
    std::atomic<bool> stopped {false};
};

// Never destroyed: a server thread may still withdraw a socket while the
// process ends.
Enrolled& enrolled()
{
    static Enrolled* const all = new Enrolled;
    return *all;
}

void shut(int fd)
{
    ::shutdown(fd, SHUT_RDWR);
}

} // namespace

namespace ServingSockets {

void enrol(int fd)
{
    if (fd < 0)
        return;
    Enrolled& all = enrolled();
    std::lock_guard<std::mutex> lock(all.mutex);
    all.sockets.insert(fd);
    if (all.stopped.load())
        shut(fd);
}

void withdraw(int fd)
{
    Enrolled& all = enrolled();
    std::lock_guard<std::mutex> lock(all.mutex);
    all.sockets.erase(fd);
}

int stopServing()
{
    Enrolled& all = enrolled();
    std::lock_guard<std::mutex> lock(all.mutex);
    all.stopped.store(true);
    for (int fd : all.sockets)
        shut(fd);
    return int(all.sockets.size());
}

bool serving()
{
    return !enrolled().stopped.load();
}

} // namespace ServingSockets
