// The POSIX file layer's own parts, which its ways of writing share: folders
// worked on through a descriptor, new files made beside the ones they
// replace, and a file's owner, group, attributes and mode.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>

#include "cardata/file_io.h"

namespace cardata::io {

struct Native {
    static int fd(const File& file) { return file.handle_; }
    static File adopt(int fd, std::filesystem::path path) { return File(fd, std::move(path)); }
};

struct stat statusOf(File& file);
// Whether another open file or mapping, in any process (a running program's),
// holds this file. True where that cannot be proven: the file belongs to
// another user or its file system cannot tell.
bool isOpenElsewhere(File& file);

class NewFile;

// A folder in which files are made and put in place by name. It can be
// opened without read permission (write and search suffice to replace a
// file); it then cannot be listed or flushed itself, and a file put in place
// is flushed with its whole file system instead.
class Folder {
public:
    explicit Folder(const std::filesystem::path& path);
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    ~Folder();

    // The entry `name` itself, not what a link at it points to; nothing when
    // there is no such entry.
    std::optional<struct stat> entryStatus(const std::filesystem::path& name);
    // The existing regular file `name`, never through a link; nothing when
    // there is no entry of that name.
    std::optional<File> openEntry(const std::filesystem::path& name);
    // The entry as Windows finds `name`: the exact name, else the one entry
    // that matches it ignoring ASCII case; `name` itself when there is none
    // (or the folder cannot be listed). Two matching entries are an error
    // naming both.
    std::filesystem::path findIgnoringCase(const std::filesystem::path& name);
    // A new file to become `name`, made with no more than `permissions`:
    // unnamed where the file system has unnamed files, else under a temporary
    // name of its own. Nothing when the folder takes no new file.
    std::optional<NewFile> newFile(const std::filesystem::path& name, mode_t permissions);
    // Gives the complete `file` the name `name`, replacing whatever entry has
    // it (a link is replaced, not followed); sync() makes that durable.
    void putInPlace(NewFile& file, const std::filesystem::path& name);
    // The same for an existing file, as a further name of it. False, with
    // nothing changed, when `file` lies on another file system or the file
    // system has no hard links.
    bool linkInPlace(File& file, const std::filesystem::path& name);
    // Makes the folder's entries durable.
    void sync(File& fileInIt);
    bool isSameAs(const Folder& other) const;
    // Whether `path`, or a symbolic link met while following it, is the entry
    // `name` of this folder: replacing that entry changes what `path` names.
    bool isOnPathOf(const std::filesystem::path& path, const std::filesystem::path& name) const;
    // Removes the temporaries that killed writers left: those no live writer
    // holds (each writer locks its own), and those that are further names of
    // `held`, a file whose export lock this process holds. A folder that
    // cannot be listed is searched for the temporaries of `names` only.
    void removeStaleTemporaries(std::initializer_list<std::filesystem::path> names, File* held = nullptr);
    // The entry `name` as errors name it: beside the folder's own name, or
    // alone in the current folder.
    std::filesystem::path pathOf(const std::filesystem::path& name) const;

private:
    friend class NewFile;
    bool removeIfStale(const std::string& name, File* held);
    std::filesystem::path path_;
    int fd_;
    bool readable_;
};

// A file being made in a folder. Its temporary name, where it has one, is
// removed unless the file was put in place.
class NewFile {
public:
    NewFile(NewFile&& other) noexcept;
    NewFile& operator=(NewFile&&) = delete;
    ~NewFile();
    File& file() { return file_; }

private:
    friend class Folder;
    NewFile(Folder& folder, File file, std::string temporary)
        : folder_(folder), file_(std::move(file)), temporary_(std::move(temporary)) {}
    Folder& folder_;
    File file_;
    std::string temporary_;  // empty for an unnamed file, and once in place
};

// Gives `to` the owner, group, extended attributes (ACLs included) and mode
// of `from`; false when the user may not, and `to` is then to be dropped.
bool takeIdentity(File& from, File& to);
// The same as far as the user may: a copy gets what it can of the owner,
// group and attributes, and a mode that grants no more than `from`'s.
void shareIdentity(File& from, File& to);

// Copies `length` bytes at `position` of `from` to the same position of `to`,
// inside the kernel where the file system can.
void copyBytes(File& from, File& to, off_t position, off_t length);

// The path with every symbolic link resolved, or the path itself when that
// cannot be done (it does not exist yet).
std::filesystem::path resolveLinks(const std::filesystem::path& path);

}  // namespace cardata::io
