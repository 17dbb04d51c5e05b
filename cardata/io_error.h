#pragma once

#include <cerrno>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "cardata/path_text.h"

namespace cardata {

// The kinds of failure a file operation reports, each with its one message.
enum class IoFailure {
    notFound,
    invalidName,
    tooManyOpenFiles,
    accessDenied,
    beyondEnd,
    diskFull,
    tooShort,
    ambiguousName,
    inUse,
    readOnly,
    moreThanOneName,
    folder,
    nameLost,
    other
};

// The one failure of every file operation. what() is the message the user
// sees; the kind, the file it happened on and the system's error number
// (errno, or Windows's error code; 0 where no system call failed) keep the
// cause.
class IoError : public std::runtime_error {
public:
    static IoError notFound(std::filesystem::path path, int error = ENOENT) {
        return {IoFailure::notFound, "File not found", std::move(path), error};
    }
    static IoError invalidName(std::filesystem::path path, int error) {
        return {IoFailure::invalidName, "Invalid filename", std::move(path), error};
    }
    static IoError tooManyOpenFiles(std::filesystem::path path, int error) {
        return {IoFailure::tooManyOpenFiles, "Too many open files", std::move(path), error};
    }
    static IoError accessDenied(std::filesystem::path path, int error = 0) {
        return {IoFailure::accessDenied, "File access denied", std::move(path), error};
    }
    static IoError beyondEnd(std::filesystem::path path) {
        return {IoFailure::beyondEnd, "Read beyond end of file", std::move(path), 0};
    }
    static IoError diskFull(std::filesystem::path path, int error = 0) {
        return {IoFailure::diskFull, "Disk full", std::move(path), error};
    }
    static IoError tooShortForCarTable(std::filesystem::path path) {
        return {IoFailure::tooShort, "vnt.exe is too short to hold the car table", std::move(path), 0};
    }
    // Two entries that Windows cannot tell apart, such as VNT.EXE and Vnt.exe
    // where vnt.exe was looked for.
    static IoError ambiguousName(const std::filesystem::path& name, const std::filesystem::path& first,
                                 const std::filesystem::path& second) {
        const std::string message =
            "Two files match " + utf8Text(name) + ": " + utf8Text(first) + " and " + utf8Text(second);
        return {IoFailure::ambiguousName, message, first, 0};
    }
    // Windows: a program holds the file in a way that forbids what was asked
    // (opened without sharing deletion, say, so it cannot be replaced). On
    // every system: as many writers as there are temporary names are at it.
    static IoError inUse(std::filesystem::path path, int error) {
        return {IoFailure::inUse, "Another program has the file open", std::move(path), error};
    }
    // An export of the game through another path to its folder (another
    // mount of it, whose locks are not seen here) holds the turn's mark
    // `mark` and has not finished within seconds.
    static IoError exportingElsewhere(std::filesystem::path path, const std::filesystem::path& mark) {
        return {IoFailure::inUse,
                "Another program is exporting the game through another path to its folder, so nothing is written; "
                "try again once it is done (where none is, a stopped export left " +
                    utf8Text(mark) + ", which goes after 10 minutes, or remove it)",
                std::move(path), 0};
    }
    // Windows: the file carries the read-only mark (attrib +r), which asks
    // that it be kept as it is.
    static IoError readOnly(std::filesystem::path path) {
        return {IoFailure::readOnly, "File is read-only (attrib -r clears that)", std::move(path), 0};
    }
    // The same on the backup an export would replace: the player protected it.
    static IoError readOnlyBackup(std::filesystem::path path) {
        return {IoFailure::readOnly,
                "Backup is read-only, so it is kept and nothing is written (attrib -r lets a new backup replace it)",
                std::move(path), 0};
    }
    // A game with further names (hard links) on a drive whose driver may keep
    // a lock and a cache for each name: exports through two of them could
    // neither take turns nor see what the other wrote.
    static IoError moreThanOneName(std::filesystem::path path) {
        return {IoFailure::moreThanOneName,
                "The game has further names (hard links), and on this drive exports through different names cannot "
                "take turns, so nothing is written (give the game one name: a copy in place of each further one)",
                std::move(path), 0};
    }
    // Windows: a folder named where a file is meant.
    static IoError folder(std::filesystem::path path, int error) {
        return {IoFailure::folder, "Is a folder, not a file", std::move(path), error};
    }
    // The drive removed the file named `path` and then would not give the
    // name to its complete new file: where that is kept (a temporary name),
    // and where the file before it is (an export's backup).
    static IoError nameLost(std::filesystem::path path, const std::optional<std::filesystem::path>& newFile,
                            const std::optional<std::filesystem::path>& oldFile, int error) {
        std::string message =
            "The drive removed " + utf8Text(path.filename()) + " but would not give its name to the new file";
        if (newFile) message += "; the new file is " + utf8Text(*newFile);
        if (oldFile) message += "; the file before it is " + utf8Text(*oldFile);
        return {IoFailure::nameLost, message, std::move(path), error};
    }
    static IoError other(std::filesystem::path path, int error) {
        return {IoFailure::other, "I/O error " + std::to_string(error), std::move(path), error};
    }

#ifndef _WIN32
    // The failure a POSIX system call's error number stands for.
    static IoError fromErrno(int error, std::filesystem::path path) {
        switch (error) {
        case ENOENT:
            return notFound(std::move(path), error);
        // A folder on the way is a file, or the name is longer than the system takes.
        case ENOTDIR:
        case ENAMETOOLONG:
            return invalidName(std::move(path), error);
        // The process's limit, or the system's.
        case EMFILE:
        case ENFILE:
            return tooManyOpenFiles(std::move(path), error);
        // Permission bits or ACLs, a capability the user lacks, a read-only
        // file system, a folder where a file was meant, or a running program's
        // file.
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
        case ETXTBSY:
            return accessDenied(std::move(path), error);
        // No free blocks, the user's quota, or the largest file allowed.
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return diskFull(std::move(path), error);
        default:
            return other(std::move(path), error);
        }
    }
#endif

    IoFailure kind() const { return kind_; }
    const std::filesystem::path& path() const { return path_; }
    int errorNumber() const { return errorNumber_; }

private:
    IoError(IoFailure kind, const std::string& message, std::filesystem::path path, int error)
        : std::runtime_error(message), kind_(kind), path_(std::move(path)), errorNumber_(error) {}

    IoFailure kind_;
    std::filesystem::path path_;
    int errorNumber_;
};

}  // namespace cardata
