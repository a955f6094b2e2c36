#pragma once
// Reading NC text logs back as a user's tool would: the bytes decoded as
// UTF-16LE here (not through the library's facet), one byte-order mark at
// the start, CR LF as the only line end; and the lines split into words.
#include "SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace ncloggertest
{
inline std::string ReadBytes(const std::string& path)
{
    std::string bytes;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return bytes;
    char buffer[65536];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.append(buffer, n);
    std::fclose(file);
    return bytes;
}

// The log's lines (without their CR LF), every character narrowed to ASCII;
// a malformed file fails the test that reads it.
inline std::vector<std::string> ReadNcLog(const std::string& path)
{
    const std::string bytes = ReadBytes(path);
    std::vector<std::string> lines;
    if (bytes.size() < 2 || static_cast<unsigned char>(bytes[0]) != 0xFF ||
        static_cast<unsigned char>(bytes[1]) != 0xFE)
    {
        ADD_FAILURE() << path << ": no byte-order mark";
        return lines;
    }
    if (bytes.size() % 2 != 0)
        ADD_FAILURE() << path << ": odd byte count";
    std::string line;
    bool cr = false;
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
    {
        const unsigned unit = static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
        if (unit == 0xFEFF)
            ADD_FAILURE() << path << ": a second byte-order mark at byte " << i;
        if (cr && unit != 0x0A)
            ADD_FAILURE() << path << ": CR without LF at byte " << i;
        if (unit == 0x0A)
        {
            if (!cr)
                ADD_FAILURE() << path << ": LF without CR at byte " << i;
            lines.push_back(line);
            line.clear();
            cr = false;
            continue;
        }
        if (unit == 0x0D)
        {
            cr = true;
            continue;
        }
        if (unit >= 0x80)
            ADD_FAILURE() << path << ": non-ASCII unit " << unit;
        line += static_cast<char>(unit);
    }
    if (!line.empty())
        ADD_FAILURE() << path << ": last line without line end: " << line;
    return lines;
}

inline std::vector<std::string> Words(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    std::string word;
    while (in >> word)
        words.push_back(word);
    return words;
}

// The names of the folder's entries, sorted.
inline std::vector<std::string> FolderFiles(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str()))
    {
        while (const dirent* entry = ::readdir(dir))
        {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

inline bool StartsWith(const std::string& text, const std::string& start)
{
    return text.compare(0, start.size(), start) == 0;
}

inline int CountStarting(const std::vector<std::string>& lines, const std::string& start)
{
    return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                          [&](const std::string& line) { return StartsWith(line, start); }));
}

// The move comments ("# <number>, id: <id>:"), also behind a warning.
inline int CountMoveComments(const std::vector<std::string>& lines)
{
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [](const std::string& line)
                                          { return line.find(", id: ") != std::string::npos; }));
}

// The settings lines of an engine that logs into the folder.
inline std::string NcLogSettings(const std::string& folder, const std::string& more = std::string())
{
    return "NCLogEnabled=1\nLogFilesLocation=" + folder + "\n" + more;
}
} // namespace ncloggertest
