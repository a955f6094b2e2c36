#include "misc/qnFileName.h"

#include "misc/qnException.h"

#include <platform/CodePage.h>
#include <platform/Files.h>
#include <platform/Paths.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <omp.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using misc::qnstring;

namespace
{
bool IsSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }
} // namespace

qnstring qnFileName::NormalizeFolder(const qnstring& folder)
{
    std::wstring text(folder);
    for (wchar_t& c : text)
        if (c == L'\\')
            c = L'/';
    if (!text.empty() && text.back() != L'/')
        text.push_back(L'/');
    return qnstring(std::move(text));
}

qnFileName::qnFileName(const qnstring& path, std::int32_t lowerCase) : m_lowerCase(lowerCase)
{
    if (path.empty())
        return;
    if (IsSeparator(path.back()))
    {
        m_folder = NormalizeFolder(path);
        return;
    }
    const std::size_t separator = path.find_last_of(L"/\\");
    const std::size_t nameStart = separator == std::wstring::npos ? 0 : separator + 1;
    // The folder keeps its separator, so a root folder ("/file") stays one.
    if (separator != std::wstring::npos)
        m_folder = NormalizeFolder(path.substr(0, nameStart));
    const std::size_t point = path.rfind(L'.');
    // A point that ends the path belongs to the name: "name." and ".." have
    // no extension and must come back whole.
    if (point == std::wstring::npos || point < nameStart || point + 1 == path.size())
        m_name = path.substr(nameStart);
    else
    {
        m_name = path.substr(nameStart, point - nameStart);
        m_extension = path.substr(point + 1);
    }
}

qnstring qnFileName::GetFullPath() const { return m_folder + GetNameWithExtension(); }

qnstring qnFileName::GetNameWithExtension() const
{
    if (m_extension.empty())
        return m_name;
    return m_name + L"." + m_extension;
}

void qnFileName::AppendToName(const qnstring& text) { m_name = m_name + text; }

void qnFileName::AppendToFolder(const qnstring& text)
{
    qnstring rest = text;
    if (!rest.empty() && IsSeparator(rest.front()))
        rest.erase(0, 1);
    m_folder = NormalizeFolder(m_folder + rest);
}

void qnFileName::AppendToExtension(const qnstring& text) { m_extension = m_extension + text; }

void qnFileName::SetExtension(const qnstring& text)
{
    m_extension = text;
    if (!m_extension.empty() && m_extension.front() == L'.')
        m_extension.erase(0, 1);
}

namespace misc
{
namespace
{
bool StatPath(const qnstring& path, struct stat& st)
{
    return ::stat(platform::NativePath(path).c_str(), &st) == 0;
}

// Days from 1970-01-01 to the given proleptic Gregorian date.
constexpr std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Milliseconds since 1400-01-01 00:00 local time, low 32 bits as a signed number.
std::int32_t TimeStamp()
{
    const auto now = std::chrono::system_clock::now();
    const std::int64_t ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    const std::int64_t sinceOrigin =
        ms + static_cast<std::int64_t>(local.tm_gmtoff) * 1000 - DaysFromCivil(1400, 1, 1) * 86400000LL;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(sinceOrigin)));
}

void TaggedParts(const qnstring& folder, const qnstring& extension, const qnstring& baseName, qnstring& text,
                 qnstring& suffix)
{
    suffix = extension;
    if (!suffix.empty() && suffix.front() != L'.')
        suffix = qnstring(L".") + suffix;
    const std::int32_t stamp = TimeStamp();
    const std::int32_t process = static_cast<std::int32_t>(::getpid());
    const std::uint32_t thread = static_cast<std::uint32_t>(::syscall(SYS_gettid));
    const std::int32_t ompThread = omp_get_thread_num();
    text = qnFileName::NormalizeFolder(folder) + baseName + IntToString(stamp) + L"_" + IntToString(process) +
           L"_" + UIntToString(thread) + L"_" + IntToString(ompThread);
}

bool NameTaken(const qnstring& path)
{
    struct stat st{};
    return StatPath(path, st);
}

constexpr std::uint32_t kMaxNameAttempts = 100000;
} // namespace

bool qnFileSystem::FileExists(const qnstring& path) { return GetFileSize(path) != -1; }

bool qnFileSystem::FileDelete(const qnstring& path)
{
    return ::unlink(platform::NativePath(path).c_str()) == 0;
}

bool qnFileSystem::DirectoryExists(const qnstring& path)
{
    if (path.empty())
        return false;
    std::wstring text(path);
    if (text.size() > 1 && IsSeparator(text.back()))
        text.pop_back();
    struct stat st{};
    return StatPath(qnstring(text), st) && S_ISDIR(st.st_mode);
}

bool qnFileSystem::CreateDirectories(const qnstring& path, std::int32_t /*lowerCase*/)
{
    const qnstring folder = qnFileName::NormalizeFolder(path);
    if (folder.empty())
        return false;
    struct stat st{};
    if (StatPath(folder, st))
        return S_ISDIR(st.st_mode);
    std::wstring dir(folder);
    if (dir.size() > 1)
        dir.pop_back(); // the trailing '/'
    if (StatPath(qnstring(dir), st))
        return S_ISDIR(st.st_mode);
    // Every missing component of the chain is made; the root of an absolute path exists.
    std::size_t position = dir.front() == L'/' ? 1 : 0;
    while (position <= dir.size())
    {
        std::size_t next = dir.find(L'/', position);
        if (next == std::wstring::npos)
            next = dir.size();
        if (next > position)
        {
            const std::string part = platform::NativePath(dir.substr(0, next));
            if (::stat(part.c_str(), &st) == 0)
            {
                if (!S_ISDIR(st.st_mode))
                    return false;
            }
            else if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
                return false;
        }
        position = next + 1;
    }
    return DirectoryExists(qnstring(dir));
}

qnstring qnFileSystem::GetTempFolder(std::int32_t /*lowerCase*/)
{
    const std::string folder = platform::TempFolder();
    if (folder.empty())
        throw qnException(0, qnstring(L"Cannot get temp folder"));
    return qnFileName::NormalizeFolder(qnstring(platform::Utf8ToWide(folder.c_str(), -1)));
}

std::int64_t qnFileSystem::GetFileLength(const qnstring& path)
{
    struct stat st{};
    if (!StatPath(path, st))
        return -1;
    return static_cast<std::int64_t>(st.st_size);
}

std::int64_t qnFileSystem::GetFileCreationTime(const qnstring& path)
{
    const std::string native = platform::NativePath(path);
#ifdef STATX_BTIME
    struct statx stx{};
    if (::statx(AT_FDCWD, native.c_str(), 0, STATX_BTIME | STATX_MTIME, &stx) == 0)
    {
        if ((stx.stx_mask & STATX_BTIME) != 0)
            return static_cast<std::int64_t>(stx.stx_btime.tv_sec);
        return static_cast<std::int64_t>(stx.stx_mtime.tv_sec);
    }
    return -1;
#else
    struct stat st{};
    if (::stat(native.c_str(), &st) != 0)
        return -1;
    return static_cast<std::int64_t>(st.st_mtime);
#endif
}

qnstring qnFileSystem::BuildThreadTaggedFileName(const qnstring& folder, const qnstring& extension,
                                                 const qnstring& baseName)
{
    qnstring text, suffix;
    TaggedParts(folder, extension, baseName, text, suffix);
    qnstring candidate = text + suffix;
    for (std::uint32_t counter = 0; NameTaken(candidate) && counter < kMaxNameAttempts; ++counter)
        candidate = text + UIntToString(counter) + suffix;
    return candidate;
}

qnstring qnFileSystem::CreateThreadTaggedFile(const qnstring& folder, const qnstring& extension,
                                              const qnstring& baseName)
{
    qnstring text, suffix;
    TaggedParts(folder, extension, baseName, text, suffix);
    qnstring candidate = text + suffix;
    for (std::uint32_t counter = 0; counter < kMaxNameAttempts; ++counter)
    {
        // Exclusive creation: a name another process took meanwhile is never reused.
        const int error = platform::CreateExclusiveFile(platform::NativePath(candidate));
        if (error != EEXIST)
            break;
        candidate = text + UIntToString(counter) + suffix;
    }
    return candidate;
}

qnstring qnFileSystem::MakeTempFileName(const qnstring& extension)
{
    return BuildThreadTaggedFileName(GetTempFolder(0), extension, qnstring());
}

qnstring qnFileSystem::MakeTempFileName() { return MakeTempFileName(qnstring()); }
} // namespace misc
