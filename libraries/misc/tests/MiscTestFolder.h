/*
 * Lets tests control exact file contents: the streams open in binary mode, so line ends and byte
 * order marks stay as written. Paths from a TestFolder are of use only while the object lives,
 * since its destructor deletes everything in the folder.
 */
#pragma once
// A fresh folder per test under TMPDIR (the test's own work folder), removed
// afterwards, and small helpers to read and write raw file bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace misctest
{
class TestFolder
{
public:
    explicit TestFolder(const std::string& tag)
    {
        const char* tmp = std::getenv("TMPDIR");
        // Unset and empty count alike and give a path relative to the current folder.
        std::string base = tmp != nullptr && *tmp != '\0' ? tmp : ".";
        std::string pattern = base + "/qn_" + tag + "_XXXXXX";
        // mkdtemp replaces the XXXXXX in place, so it needs a writable, zero-terminated copy.
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (::mkdtemp(buffer.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        m_path = buffer.data();
    }
    ~TestFolder()
    {
        // The error_code form reports file errors without throwing, as a destructor should not let
        // an exception out.
        std::error_code e;
        std::filesystem::remove_all(m_path, e);
    }
    // A copy would delete the same folder while the other object still uses it.
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    const std::string& Path() const { return m_path; }
    std::string Path(const std::string& name) const { return m_path + "/" + name; }
    std::wstring WPath(const std::string& name) const
    {
        const std::string p = Path(name);
        // Widens char by char, which is right for ASCII paths.
        return std::wstring(p.begin(), p.end());
    }
    std::wstring WPath() const { return std::wstring(m_path.begin(), m_path.end()); }

private:
    std::string m_path;
};

inline std::vector<std::uint8_t> ReadBytes(const std::string& path)
{
    // A file that cannot be opened reads as empty.
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Replaces the file in one step, so a watcher polling it never sees it half written.
inline void WriteTextAtomically(const std::string& path, const std::string& text)
{
    // The temporary sits beside the target, on the same file system, where POSIX rename replaces
    // the old file atomically. WriteText has closed its stream before the rename.
    const std::string temp = path + ".tmp";
    WriteText(temp, text);
    std::rename(temp.c_str(), path.c_str());
}

// Deterministic pseudo-random bytes.
inline std::vector<std::uint8_t> PatternBytes(std::size_t count, std::uint32_t seed = 12345)
{
    std::vector<std::uint8_t> bytes(count);
    std::uint32_t x = seed;
    for (auto& b : bytes)
    {
        x = x * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat after few steps.
        // With seed 0 the first x is 1013904223, giving 0x3C.
        b = static_cast<std::uint8_t>(x >> 24);
    }
    return bytes;
}
} // namespace misctest
