// Which temporaries are stale, once for every system, on each file layer's
// calls: a temporary is a live writer's while its writer holds its lock, or
// while it was written to lately.
#include "cardata/temporaries.h"

#include <chrono>

#include "cardata/file_layer.h"

namespace cardata::io {

namespace {

// A drive that forwards no locks (bindfs, say, where the same folder is also
// reached directly) hides a live writer's lock from a writer on the other
// side, so a temporary is also left alone while its writer may still be at
// it. Writers finish within seconds; a clock a little off does no harm.
constexpr auto writersFinishWithin = std::chrono::minutes(10);

}  // namespace

bool Folder::removeIfStale(const std::string& name, File* held) {
    // No writer of ours makes anything but a regular file, so a link, FIFO,
    // folder or device at a temporary's name is no writer's: it is removed
    // where that is safe, so that it never takes a name for good.
    if (const std::optional<Entry> found = entry(name); found && found->kind != Entry::Kind::file)
        return removeIfStillThere(name, *found);
    std::optional<File> found = openTemporary(name);
    if (!found) return false;
    // A further name of the file whose export lock this process holds: the
    // export that made it is gone. Any other is stale when none has written
    // it for a while and no writer holds its lock (asked last, since asking
    // holds a share of it for a moment, which a writer making it meets).
    const FileStatus status = statusOf(*found);
    const bool ofHeld = held != nullptr && status.identity == statusOf(*held).identity;
    if (!ofHeld && (std::chrono::system_clock::now() - status.modified < writersFinishWithin || heldByAWriter(*found)))
        return false;
    return removeIfStillNamed(name, *found);
}

void Folder::removeStaleTemporaries(std::initializer_list<std::filesystem::path> names, File* held) {
    for (const std::string& candidate : temporariesIn(names)) removeIfStale(candidate, held);
}

}  // namespace cardata::io
