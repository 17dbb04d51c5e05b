// Which temporaries are stale, once for every system, on each file layer's
// calls: a temporary is a live writer's while its writer holds its lock.
#include "cardata/temporaries.h"

#include "cardata/file_layer.h"

namespace cardata::io {

bool Folder::removeIfStale(const std::string& name, File* held) {
    std::optional<File> found = openTemporary(name);
    if (!found) return false;
    // A further name of the file whose export lock this process holds: the
    // export that made it is gone. Any other is stale when no writer holds
    // its lock.
    const bool ofHeld = held != nullptr && statusOf(*found).identity == statusOf(*held).identity;
    if (!ofHeld && heldByAWriter(*found)) return false;
    return removeIfStillNamed(name, *found);
}

void Folder::removeStaleTemporaries(std::initializer_list<std::filesystem::path> names, File* held) {
    for (const std::string& candidate : temporariesIn(names)) removeIfStale(candidate, held);
}

}  // namespace cardata::io
