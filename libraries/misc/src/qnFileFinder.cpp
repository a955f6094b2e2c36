#include "misc/qnFileFinder.h"

#include "misc/qnException.h"
#include "misc/qnFileName.h"

#include <platform/CodePage.h>
#include <platform/Paths.h>

#include <algorithm>
#include <cwctype>
#include <filesystem>
#include <iterator>
#include <utility>

namespace misc
{
namespace
{
namespace fs = std::filesystem;

// The entries of one folder, in name order so that results do not depend on
// the order the file system returns them in.
struct Entry
{
    std::wstring name;
    bool directory;
};

std::vector<Entry> ListFolder(const qnstring& folder)
{
    std::vector<Entry> entries;
    std::error_code error;
    const std::string native = platform::NativePath(folder);
    fs::directory_iterator it(native.empty() ? std::string(".") : native, error);
    if (error)
        return entries;
    for (const fs::directory_iterator end; it != end; it.increment(error))
    {
        if (error)
            break;
        const fs::directory_entry& entry = *it;
        std::error_code e;
        const bool link = entry.is_symlink(e);
        const bool directory = entry.is_directory(e);
        if (directory && link)
            continue; // linked folders could loop a recursive search
        const std::string name = entry.path().filename().string();
        entries.push_back({platform::Utf8ToWide(name.c_str(), static_cast<std::ptrdiff_t>(name.size())), directory});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return entries;
}

wint_t Fold(wchar_t c) { return std::towlower(static_cast<wint_t>(c)); }

bool Glob(const wchar_t* n, const wchar_t* nEnd, const wchar_t* p, const wchar_t* pEnd)
{
    const wchar_t* star = nullptr;
    const wchar_t* resume = nullptr;
    while (n != nEnd)
    {
        if (p != pEnd && (*p == L'?' || (*p != L'*' && Fold(*p) == Fold(*n))))
        {
            ++n;
            ++p;
        }
        else if (p != pEnd && *p == L'*')
        {
            star = p++;
            resume = n;
        }
        else if (star != nullptr)
        {
            p = star + 1;
            n = ++resume;
        }
        else
            return false;
    }
    while (p != pEnd && *p == L'*')
        ++p;
    return p == pEnd;
}

// The finder's own matching of one pattern part, case-sensitive.
bool MatchesPart(const std::wstring& text, const std::wstring& part)
{
    if (part == L"*")
        return true;
    if (!part.empty() && part[0] == L'*')
    {
        const std::wstring rest = part.substr(1);
        return text.size() >= rest.size() && text.compare(text.size() - rest.size(), rest.size(), rest) == 0;
    }
    const std::size_t star = part.find(L'*');
    if (star == std::wstring::npos)
        return text == part;
    const std::wstring front = part.substr(0, star);
    const std::wstring back = part.substr(star + 1);
    return text.size() >= front.size() && text.compare(0, front.size(), front) == 0 &&
           text.size() >= back.size() && text.compare(text.size() - back.size(), back.size(), back) == 0;
}

bool PathLess(const qnstring& a, const qnstring& b) { return a.compare(b) < 0; }

bool ValidMode(std::uint32_t mode) { return mode >= 1 && mode <= 3; }

std::int64_t SortKey(const qnstring& path, std::uint32_t mode)
{
    return mode == qnFileFinder::SortBySize ? qnFileSystem::GetFileLength(path)
                                            : qnFileSystem::GetFileCreationTime(path);
}

using Keyed = std::vector<std::pair<std::int64_t, qnstring>>;

Keyed WithKeys(std::vector<qnstring>& files, std::uint32_t mode)
{
    Keyed keyed;
    keyed.reserve(files.size());
    for (qnstring& f : files)
    {
        const std::int64_t key = SortKey(f, mode);
        keyed.emplace_back(key, std::move(f));
    }
    return keyed;
}

bool KeyLess(const std::pair<std::int64_t, qnstring>& a, const std::pair<std::int64_t, qnstring>& b)
{
    return a.first < b.first;
}
} // namespace

qnFileFinder::qnFileFinder(const qnstring& folder) : m_folder(qnFileName::NormalizeFolder(folder)) {}

qnFileFinder::qnFileFinder(const qnstring& folder, const qnstring& pattern)
    : m_folder(qnFileName::NormalizeFolder(folder)), m_patterns(1, pattern)
{
}

bool qnFileFinder::MatchesSystemPattern(const std::wstring& name, const std::wstring& pattern)
{
    const wchar_t* n = name.data();
    const wchar_t* p = pattern.data();
    if (Glob(n, n + name.size(), p, p + pattern.size()))
        return true;
    if (pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, L".*") == 0 &&
        name.find(L'.') == std::wstring::npos)
        return Glob(n, n + name.size(), p, p + pattern.size() - 2);
    return false;
}

bool qnFileFinder::Matches(const qnstring& fileName) const
{
    const qnFileName file(fileName, 0);
    const std::wstring& name = file.GetName();
    const std::wstring& extension = file.GetExtension();
    for (const qnstring& pattern : m_patterns)
    {
        const qnFileName split(pattern, 0);
        const std::wstring& pn = split.GetName();
        const std::wstring& pe = split.GetExtension();
        bool match;
        if (pn == L"*" && pe.empty())
            match = true;
        else if (pn == L"*" && pe == L"*")
            match = !extension.empty();
        else if (pe == L"*")
            match = MatchesPart(name, pn) && !extension.empty();
        else if (pn != L"*")
            match = MatchesPart(name, pn) && MatchesPart(extension, pe);
        else
            match = MatchesPart(extension, pe);
        if (match)
            return true;
    }
    return false;
}

void qnFileFinder::SortFiles(std::uint32_t sortMode)
{
    if (!ValidMode(sortMode))
        throw qnException(0, qnstring(L"qnFileFinder::SortFiles -> Unknown sort mode"));
    if (sortMode == SortByPath)
    {
        std::stable_sort(m_files.begin(), m_files.end(),
                         PathLess);
        return;
    }
    Keyed keyed = WithKeys(m_files, sortMode);
    std::stable_sort(keyed.begin(), keyed.end(), KeyLess);
    m_files.clear();
    for (auto& k : keyed)
        m_files.push_back(std::move(k.second));
}

void qnFileFinder::MergeFiles(std::vector<qnstring>& files, std::uint32_t sortMode)
{
    if (!ValidMode(sortMode))
        throw qnException(0, qnstring(L"qnFileFinder::MergeFiles -> Unknown sort mode"));
    std::vector<qnstring> merged;
    merged.reserve(m_files.size() + files.size());
    if (sortMode == SortByPath)
    {
        std::merge(std::make_move_iterator(m_files.begin()), std::make_move_iterator(m_files.end()),
                   std::make_move_iterator(files.begin()), std::make_move_iterator(files.end()),
                   std::back_inserter(merged),
                   PathLess);
    }
    else
    {
        Keyed mine = WithKeys(m_files, sortMode);
        Keyed theirs = WithKeys(files, sortMode);
        Keyed all;
        all.reserve(mine.size() + theirs.size());
        std::merge(std::make_move_iterator(mine.begin()), std::make_move_iterator(mine.end()),
                   std::make_move_iterator(theirs.begin()), std::make_move_iterator(theirs.end()),
                   std::back_inserter(all), KeyLess);
        for (auto& k : all)
            merged.push_back(std::move(k.second));
    }
    m_files.swap(merged);
    files.clear();
}

bool qnFileFinder::FindFolders(bool recursive)
{
    for (const Entry& entry : ListFolder(m_folder))
    {
        if (!entry.directory || entry.name == L"." || entry.name == L"..")
            continue;
        const qnstring sub = m_folder + qnstring(entry.name);
        m_folders.push_back(sub);
        if (recursive)
        {
            qnFileFinder finder(sub);
            finder.m_patterns = m_patterns;
            finder.FindFolders(true);
            m_folders.insert(m_folders.end(), finder.m_folders.begin(), finder.m_folders.end());
        }
    }
    return !m_folders.empty();
}

bool qnFileFinder::FindFiles(bool recursive, std::uint32_t sortMode)
{
    if (m_patterns.empty())
        m_patterns.push_back(qnstring(L"*"));
    const std::vector<Entry> entries = ListFolder(m_folder);
    for (const qnstring& pattern : m_patterns)
        for (const Entry& entry : entries)
            if (!entry.directory && MatchesSystemPattern(entry.name, pattern))
                m_files.push_back(m_folder + qnstring(entry.name));
    SortFiles(sortMode);

    qnFileFinder folders(m_folder);
    folders.FindFolders(recursive);
    if (recursive)
    {
        for (const qnstring& sub : folders.m_folders)
        {
            qnFileFinder finder(sub);
            finder.m_patterns = m_patterns;
            if (finder.FindFiles(false, SortByPath))
            {
                finder.SortFiles(sortMode);
                MergeFiles(finder.m_files, sortMode);
            }
        }
    }
    if (!folders.m_folders.empty())
    {
        std::vector<qnstring> found = std::move(folders.m_folders);
        std::stable_sort(m_folders.begin(), m_folders.end(), PathLess);
        std::stable_sort(found.begin(), found.end(), PathLess);
        std::vector<qnstring> merged;
        merged.reserve(m_folders.size() + found.size());
        std::merge(m_folders.begin(), m_folders.end(), found.begin(), found.end(), std::back_inserter(merged),
                   PathLess);
        m_folders.swap(merged);
    }
    return !m_files.empty();
}
} // namespace misc
