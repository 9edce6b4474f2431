#pragma once
// A hand on every write of the one atomic write (atomicfile.h), for tests
// that stand in for a disk that stalls or refuses: asked with the target's
// path before anything is written, on the writing thread. 0 lets the write
// go, an errno value refuses it with that reason, and a door that holds the
// write returns once the disk is to take it. None is set in the running
// program, and a write then only reads one flag.

#include <QString>

#include <functional>

namespace AtomicFile {

using Door = std::function<int(const QString& path)>;
// Sets the door (an empty one takes it away); a write under way keeps the
// door it was asked at. Any thread.
void setDoor(Door door);
// The door's answer for a file written another way (a picture left to the
// page cache): 0, or the errno it is refused with; 0 at once without a door.
int askDoor(const QString& path);

} // namespace AtomicFile
