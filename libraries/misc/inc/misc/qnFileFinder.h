#pragma once
// Lists the files of a folder that match name patterns, optionally through
// all sub-folders, sorted by path, size or creation time.
#include "misc/qnstring.h"

#include <cstdint>
#include <vector>

namespace misc
{
class qnFileFinder
{
public:
    enum SortMode : std::uint32_t
    {
        SortByPath = 1,
        SortBySize = 2,
        SortByCreationTime = 3
    };

    qnFileFinder() = default;
    // The folder is normalised: '\' becomes '/', a trailing '/' is added.
    explicit qnFileFinder(const qnstring& folder);
    qnFileFinder(const qnstring& folder, const qnstring& pattern);
    virtual ~qnFileFinder() = default;

    // Whether name and extension of the path match a pattern by the finder's
    // own (case-sensitive) rules; FindFiles matches the way the system's
    // directory search does, without regard to case.
    virtual bool Matches(const qnstring& fileName) const;

    // Adds to the lists (it does not clear them); true when the file list is not empty.
    bool FindFiles(bool recursive, std::uint32_t sortMode);
    void SortFiles(std::uint32_t sortMode);
    // Merges a list sorted by the same mode into the file list and empties it.
    void MergeFiles(std::vector<qnstring>& files, std::uint32_t sortMode);
    bool FindFolders(bool recursive);

    void AddPattern(const qnstring& pattern) { m_patterns.push_back(pattern); }
    const qnstring& GetFolder() const { return m_folder; }
    const std::vector<qnstring>& GetPatterns() const { return m_patterns; }
    const std::vector<qnstring>& GetFiles() const { return m_files; }
    const std::vector<qnstring>& GetFolders() const { return m_folders; }

    // The directory search's wildcard match: '*' and '?', without regard to
    // case; a trailing ".*" also matches names without extension.
    static bool MatchesSystemPattern(const std::wstring& name, const std::wstring& pattern);

private:
    qnstring m_folder;
    std::vector<qnstring> m_patterns;
    std::vector<qnstring> m_files;
    std::vector<qnstring> m_folders;
};
} // namespace misc
