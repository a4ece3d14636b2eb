#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace kelvor::testing_support {

using Bytes = std::vector<std::uint8_t>;

// A fresh folder that is the current directory while the object lives.
class TempCwd {
public:
    TempCwd() : old_(std::filesystem::current_path()), dir_(freshFolder())
    {
        std::filesystem::current_path(dir_);
    }
    ~TempCwd()
    {
        std::filesystem::current_path(old_);
        std::error_code ignored;
        std::filesystem::permissions(dir_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(dir_, ignored);
    }
    const std::filesystem::path &dir() const { return dir_; }

private:
    // A random name that nobody had: create_directory says whether it was
    // there already.
    static std::filesystem::path freshFolder()
    {
        static std::mt19937_64 engine{std::random_device{}()};
        const auto base = std::filesystem::temp_directory_path();
        for (;;) {
            auto dir = base / ("kelvor-" + std::to_string(engine()));
            if (std::filesystem::create_directory(dir))
                return dir;
        }
    }

    std::filesystem::path old_;
    std::filesystem::path dir_;
};

inline Bytes readBytes(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline void writeBytes(const std::filesystem::path &path, const Bytes &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A recognisable pattern: byte i holds i * 7 + seed, so every cell differs
// from its neighbours and from a zeroed matrix.
inline Bytes pattern(std::size_t size, std::uint8_t seed = 1)
{
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + seed);
    return bytes;
}

} // namespace kelvor::testing_support
