#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

// The few file operations the program needs, one implementation per system.
// Every failure after the open raises EInOutError with the mapped code.
namespace kelvor::platform {

// An existing file opened for reading and writing, never created.
class ExistingFile {
public:
    // Empty when the file cannot be opened, whatever the reason; the caller
    // decides what that means, so no code is kept.
    static std::optional<ExistingFile> openReadWrite(const std::filesystem::path &path);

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

// Writes bytes as the whole new content of target so that a failure at any
// step leaves the old content as it was: a regular file is replaced by a
// fully written and flushed copy; anything else (a device, a pipe) is written
// in place. On POSIX a symbolic link keeps pointing where it did.
void replaceFile(const std::filesystem::path &target, std::span<const std::uint8_t> bytes);

} // namespace kelvor::platform
