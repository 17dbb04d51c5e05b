// Which temporaries are stale, and how exports take turns, once for every
// system, on each file layer's calls: a temporary or a turn's mark is a live
// writer's while its writer holds its lock, or while it was written to lately.
#include "cardata/temporaries.h"

#include <array>
#include <chrono>
#include <thread>

#include "cardata/file_layer.h"
#include "cardata/io_error.h"

namespace cardata::io {

namespace {

// A drive that forwards no locks (bindfs, say, where the same folder is also
// reached directly) hides a live writer's lock from a writer on the other
// side, so a temporary is also left alone while its writer may still be at
// it. Writers finish within seconds; a clock a little off does no harm.
constexpr auto writersFinishWithin = std::chrono::minutes(10);

// An export is done within a second or two; the mark of one whose lock is
// not seen here (through another mount) is waited for this long.
constexpr auto exportsElsewhereFinishWithin = std::chrono::seconds(10);

// What a mark holds: the identity of the folder as its maker reached it.
std::string identityText(const FileIdentity& identity) {
    return std::to_string(identity.volume) + ' ' + std::to_string(identity.index) + '\n';
}

std::span<const std::uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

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

Folder::Turn Folder::judgeTurn(const std::string& mark, std::string_view ours) {
    const std::optional<Entry> found = entry(mark);
    if (!found) return Turn::free;
    if (found->kind != Entry::Kind::file) return removeIfStillThere(mark, *found) ? Turn::free : Turn::elsewhere;
    // One this user may not open, or one gone a moment ago.
    std::optional<File> held = openTemporary(mark);
    if (!held) return Turn::elsewhere;
    if (heldByAWriter(*held)) return Turn::live;
    // Its maker writes it once it is locked, or before it is named: one made
    // through this mount, whose lock is not seen, is dead, and so is one that
    // no maker wrote in all the time it had. Another mount's may be a live
    // export's until it is old. Judging holds a share of its lock, so that a
    // maker cannot lock it meanwhile. Through a FUSE drive, a file that
    // another mount's export removed meanwhile is found gone.
    try {
        std::array<std::uint8_t, 64> content{};
        const std::size_t length = held->readAt(0, content);
        const std::string_view maker(reinterpret_cast<const char*>(content.data()), length);
        const auto age = std::chrono::system_clock::now() - statusOf(*held).modified;
        const bool dead =
            maker == ours || (maker.empty() && age >= exportsElsewhereFinishWithin) || age >= writersFinishWithin;
        return dead && removeIfStillNamed(mark, *held) ? Turn::free : Turn::elsewhere;
    } catch (const IoError& error) {
        if (error.kind() == IoFailure::notFound) return Turn::free;
        throw;
    }
}

std::optional<File> Folder::fillTurnMark(const std::string& mark, File made, std::span<const std::uint8_t> content) {
    // Locked before it is written: one judging it meanwhile holds a share of
    // the lock until it has removed it as dead, or left it; once it is
    // locked, written and still named, no one will remove it.
    try {
        made.lockForExport();
        made.writeAt(0, content);
    } catch (const IoError&) {
        removeIfStillNamed(mark, made);
        throw;
    }
    const std::optional<Entry> named = entry(mark);
    if (!named || named->identity != statusOf(made).identity) return std::nullopt;
    return made;
}

void Folder::inTurn(const std::filesystem::path& name, const std::function<void()>& work) {
    const std::string mark = turnName(name), ours = identityText(identity());
    auto waitingSince = std::chrono::steady_clock::now();
    for (;;) {
        bool taken = false;
        std::optional<File> turn = makeTurnMark(name, bytesOf(ours), taken);
        // A folder that takes no new file: the file's own lock alone.
        if (!turn && !taken) return work();
        if (turn) {
            // Removed before it is closed, so that it is never seen unlocked
            // while it has its name.
            try {
                work();
            } catch (...) {
                removeIfStillNamed(mark, *turn);
                throw;
            }
            removeIfStillNamed(mark, *turn);
            return;
        }
        const Turn found = judgeTurn(mark, ours);
        if (found == Turn::free) continue;
        const auto now = std::chrono::steady_clock::now();
        if (found == Turn::live) waitingSince = now;
        if (now - waitingSince >= exportsElsewhereFinishWithin)
            throw IoError::exportingElsewhere(pathOf(name), pathOf(mark));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace cardata::io
