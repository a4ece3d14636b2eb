#pragma once

#include "../replace_file.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

// The file operations the qualification file needs besides the replace, one
// implementation per system. Every failure after the open raises
// EInOutError with the mapped code.
namespace kelvor::platform {

class ExistingFile;

// Why an open gave no file: the name did not exist, or something that
// exists could not be opened (no permission, an I/O error, a pipe, a file
// another program locks, a link that leads nowhere).
enum class OpenFailure { missing, refused };

// An existing file opened for reading and writing, never created.
class ExistingFile {
public:
    struct Opened;
    // Only a regular file opens; the open never waits for anything.
    static Opened openReadWrite(const Folder &folder, const std::filesystem::path &name);
    // For reading only. On Windows it lets another program delete or
    // replace the file meanwhile, so that program's replace never has to
    // fall back to writing the file in place.
    static Opened openRead(const Folder &folder, const std::filesystem::path &name);

    ExistingFile(ExistingFile &&other) noexcept;
    ExistingFile &operator=(ExistingFile &&) = delete;
    ~ExistingFile();

    // Reads until the buffer is full or the file ends; returns the count.
    std::size_t readUpTo(std::span<std::uint8_t> buffer);
    void close();

private:
    explicit ExistingFile(std::intptr_t handle) : handle_(handle) {}
    std::intptr_t handle_;
};

struct ExistingFile::Opened {
    std::optional<ExistingFile> file;
    OpenFailure failure = OpenFailure::refused; // when there is no file
    int code = 0;                               // the I/O code of a refusal
};

} // namespace kelvor::platform
