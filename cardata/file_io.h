// The file layer under every car data operation: thin wrappers over the POSIX
// calls that test each result at once and turn the first failure into an
// IoError carrying the message the user sees.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

namespace cardata::io {

class File {
public:
    // An existing file, opened for reading and writing even when it is only
    // read: a file the user may not write cannot be loaded either.
    static File openExisting(const std::filesystem::path& path);
    // An existing file opened for reading only, for a viewer that must work
    // on files the user may not write. A folder gives "File access denied",
    // as it does when opened for writing.
    static File openReadOnly(const std::filesystem::path& path);
    // Created, or emptied if it exists.
    static File create(const std::filesystem::path& path);

    File(File&& other) noexcept;
    File& operator=(File&&) = delete;
    ~File();

    // Up to buffer.size() bytes; fewer only at the end of the file.
    std::size_t read(std::span<std::uint8_t> buffer);
    // One byte, or "Read beyond end of file" when none is left.
    std::uint8_t readByte();
    void write(std::span<const std::uint8_t> bytes);
    void seek(off_t position);
    off_t size();
    mode_t permissions();
    void setPermissions(mode_t mode);
    void sync();
    void close();

private:
    friend class ReplacementFile;
    explicit File(int fd) : fd_(fd) {}
    int fd_;
};

// A new file written beside `target` and renamed over it by commit(), so the
// target is either its old or its complete new content, never a mix. When the
// target is a symbolic link, the file it points to is replaced. Without a
// commit the temporary file is removed again.
class ReplacementFile {
public:
    explicit ReplacementFile(const std::filesystem::path& target);
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;
    ~ReplacementFile();

    File& file() { return *file_; }
    void commit();

private:
    std::filesystem::path target_;
    std::filesystem::path temporary_;
    std::optional<mode_t> targetPermissions_;
    std::optional<File> file_;
};

}  // namespace cardata::io
