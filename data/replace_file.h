#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

// The safe replace that every file the program writes goes through, and the
// folder handle it works relative to.
namespace kelvor::platform {

// A folder held by its handle where the system has one (POSIX), so a file
// found in it is saved there even after the folder is renamed, and however
// deep it lies. Elsewhere it is the folder's absolute path.
class Folder {
public:
    // The current directory of this moment; empty when it cannot be held.
    static std::optional<Folder> current();
    // The folder that holds file; raises the I/O error when it cannot be
    // reached (a missing folder is a bad path, error 3).
    static Folder holding(const std::filesystem::path &file);

    Folder(Folder &&other) noexcept;
    Folder &operator=(Folder &&) = delete;
    ~Folder();

    std::intptr_t handle() const { return handle_; }
    const std::filesystem::path &path() const { return path_; }

private:
    Folder(std::intptr_t handle, std::filesystem::path path) : handle_(handle), path_(std::move(path)) {}
    std::intptr_t handle_;
    std::filesystem::path path_;
};

// Writes bytes as the whole new content of name in folder. The name is
// opened as given, so the system's own checks (link and FIFO protections,
// permissions, share modes) decide whether it may be written. A regular
// file is replaced by a flushed copy that keeps its mode and owner, so a
// failure at any step leaves the old content; where the copy cannot take
// its place or keep the owner, or the file has other links, or the name is
// a link, or it lies on an SMB share (whose server refuses a rename over a
// file another client has open), the file is overwritten in place and its
// length cut afterwards.
// A device or pipe is written as it is, and one without a reader refuses.
void replaceFile(const Folder &folder, const std::filesystem::path &name,
                 std::span<const std::uint8_t> bytes);

// The same for a path the user chose.
void replaceFile(const std::filesystem::path &target, std::span<const std::uint8_t> bytes);

// Gives name in folder its first content: the copy is complete before the
// name leads to it, and of several programs creating the same name at once
// exactly one succeeds. False, with nothing changed, when the name exists
// by the time the copy is ready; the caller then saves onto that file.
bool createFile(const Folder &folder, const std::filesystem::path &name, std::span<const std::uint8_t> bytes);

} // namespace kelvor::platform
