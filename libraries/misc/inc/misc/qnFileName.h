#pragma once
// Paths split into folder, name and extension, file-system helpers and the
// INI reader. '/' is the separator written; '\' is accepted on input. Paths
// keep their case: the file system is case-sensitive.
#include "misc/qnstring.h"

#include <cstdint>

class qnFileName
{
public:
    // The lower-case flag is kept for callers but never changes a path here.
    explicit qnFileName(const misc::qnstring& path = misc::qnstring(), std::int32_t lowerCase = 0);
    qnFileName(const qnFileName& other) = default;
    qnFileName& operator=(const qnFileName& other) = default;

    // Folder, name, and "." + extension when there is one.
    misc::qnstring GetFullPath() const;
    misc::qnstring GetNameWithExtension() const;
    const misc::qnstring& GetFolder() const { return m_folder; }
    const misc::qnstring& GetName() const { return m_name; }
    const misc::qnstring& GetExtension() const { return m_extension; }
    std::int32_t GetLowerCase() const { return m_lowerCase; }

    void AppendToName(const misc::qnstring& text);
    // One leading separator of the text is dropped; the folder ends with '/' again.
    void AppendToFolder(const misc::qnstring& text);
    void AppendToExtension(const misc::qnstring& text);
    // One leading "." is dropped.
    void SetExtension(const misc::qnstring& text);

    // Separators become '/', and a non-empty folder ends with one.
    static misc::qnstring NormalizeFolder(const misc::qnstring& folder);

private:
    misc::qnstring m_folder;
    misc::qnstring m_name;
    misc::qnstring m_extension;
    std::int32_t m_lowerCase;
};

namespace misc
{
class qnFileSystem
{
public:
    // False for a directory, a missing path and a path that cannot be queried.
    static bool FileExists(const qnstring& path);
    static bool FileDelete(const qnstring& path);
    static bool DirectoryExists(const qnstring& path);
    // Creates the missing folders of the chain; false when one cannot be made
    // or the path names a file.
    static bool CreateDirectories(const qnstring& path, std::int32_t lowerCase = 0);
    // TMPDIR or /tmp, ending with '/'.
    static qnstring GetTempFolder(std::int32_t lowerCase = 0);
    // -1 when the path cannot be queried.
    static std::int64_t GetFileLength(const qnstring& path);
    // Seconds since 1970 (birth time where the file system keeps one, else the
    // last modification); -1 when the path cannot be queried.
    static std::int64_t GetFileCreationTime(const qnstring& path);

    // folder + base + time stamp + "_" + process + "_" + thread + "_" + OpenMP
    // thread [+ counter] + extension, the counter added while the name is taken.
    static qnstring BuildThreadTaggedFileName(const qnstring& folder, const qnstring& extension,
                                              const qnstring& baseName);
    // As above, and creates the file empty with O_CREAT | O_EXCL, mode 0600,
    // moving on with the counter while a name is taken.
    static qnstring CreateThreadTaggedFile(const qnstring& folder, const qnstring& extension,
                                           const qnstring& baseName);
    static qnstring MakeTempFileName(const qnstring& extension);
    static qnstring MakeTempFileName();
};

// One value of an INI file, by the private-profile rules: sections and keys
// match without regard to case, blanks around keys and values are trimmed,
// one pair of surrounding quotes is removed, lines starting with ';' are
// comments; at most maxLength - 1 characters come back; the default (its
// trailing blanks removed) for a missing file, section or key. A name without
// a separator is taken from the current folder.
qnstring ReadIniString(const qnstring& section, const qnstring& key, const qnstring& defaultText,
                       const qnstring& fileName, std::uint32_t maxLength);
} // namespace misc
