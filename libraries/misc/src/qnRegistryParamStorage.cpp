/*
 * Keeps typed parameters on disk behind an interface shaped like the Windows registry: a key
 * becomes a folder, and its values share one binary file in it. OpenKey turns company, product and
 * section into m_keyFolder, which is left empty when that fails. Setters pass Value entries to
 * SetValues, which locks the key, loads the file, merges and saves; getters go through QueryValue,
 * which takes no lock. The helpers return errno codes that the class turns into
 * qnParamStorageException, except that the two listing methods return an empty list.
 */
#include "misc/qnRegistryParamStorage.h"

#include "misc/qnmiscException.h"

#include <platform/CodePage.h>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <vector>

namespace misc
{
namespace
{
const char kValuesFile[] = ".values";
const char kLockFile[] = ".lock";
// Start of the temporary names SaveValues makes; DeleteSection matches on it to clear what
// interrupted saves left behind.
const char kTempPrefix[] = ".values.";
const char kMagic[4] = {'Q', 'N', 'P', 'S'};
constexpr std::uint32_t kFormatVersion = 1;
// Compared with the file's size before LoadValues allocates its buffer.
constexpr off_t kMaxValuesFileSize = 64 * 1024 * 1024;
// Added to a string parameter's name to form the name of the value holding its length. Changing it
// makes strings already stored unreadable.
const wchar_t kLengthSuffix[] = L"wrps_string_length";

// One named entry of a key as the values file keeps it: the name in UTF-16 units, a type code and
// the raw bytes.
struct Value
{
    std::u16string name;
    std::uint32_t type = 0;
    std::vector<unsigned char> data;
};

// ---- text helpers -------------------------------------------------------

std::wstring FromUtf16(const char16_t* units, std::size_t count)
{
    std::wstring out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
    {
        const std::uint32_t u = units[i];
        // A surrogate pair joins into one character: D83D DE00 gives 0x10000 + (0x3D << 10) +
        // 0x200 = 0x1F600. The i + 1 < count test keeps a high surrogate at the end from reading
        // past the text; an unpaired one is passed through unchanged.
        if (u >= 0xD800u && u <= 0xDBFFu && i + 1 < count && units[i + 1] >= 0xDC00u && units[i + 1] <= 0xDFFFu)
        {
            out.push_back(static_cast<wchar_t>(0x10000u + ((u - 0xD800u) << 10) + (units[i + 1] - 0xDC00u)));
            ++i;
        }
        else
            out.push_back(static_cast<wchar_t>(u));
    }
    return out;
}

qnstring SystemText(int code)
{
    return qnstring(std::system_category().message(code));
}

// "<fixed text><name> [<system text>]."
qnstring Detail(const wchar_t* fixed, const qnstring& name, int code)
{
    return qnstring(fixed) + name + L" [" + SystemText(code) + L"].";
}

void PutLe32(std::vector<unsigned char>& out, std::uint32_t v)
{
    // Low byte first whatever the machine's own order: 0x01020304 is appended as 04 03 02 01.
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

std::uint32_t GetLe32(const unsigned char* p)
{
    // Widened before shifting, because a plain byte promotes to int, and 0x80 or more shifted by
    // 24 would not fit there.
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// ---- key folders ----------------------------------------------------------

std::string BaseFolder()
{
    // The first usable setting wins, and a relative XDG_CONFIG_HOME is passed over. An empty
    // result means that no place was found; CreateKeyFolder answers it with ENOENT.
    const char* store = std::getenv("QN_PARAM_STORE_DIR");
    if (store != nullptr && *store != '\0')
        return store;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/')
        return config;
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0')
        return std::string(home) + "/.config";
    struct passwd entry;
    struct passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr && found->pw_dir)
        return std::string(found->pw_dir) + "/.config";
    return std::string();
}

// Splits a key name at '\' into folder names; empty parts are skipped. A part
// that would leave the store ("." or "..", a '/' or a zero) is refused.
bool AppendKeyParts(const qnstring& name, std::vector<std::string>& parts)
{
    // Parts go behind those already in the vector, so OpenKey can chain three names into one path.
    // After a refusal the vector may still hold the parts before the bad one.
    std::wstring part;
    auto flush = [&]() {
        if (part.empty())
            return true;
        if (part == L"." || part == L".." || part.find(L'/') != std::wstring::npos ||
            part.find(L'\0') != std::wstring::npos)
            return false;
        parts.push_back(platform::WideToUtf8(part));
        part.clear();
        return true;
    };
    for (wchar_t c : name)
    {
        if (c == L'\\')
        {
            if (!flush())
                return false;
        }
        else
            part.push_back(c);
    }
    // The last part has no backslash after it, so it is flushed here.
    return flush();
}

int MakeFolder(const std::string& path)
{
    if (::mkdir(path.c_str(), 0700) == 0)
        return 0;
    // Saved first, since the stat below may overwrite errno. An existing folder counts as success,
    // which also covers another process making it at the same moment; an existing file gives
    // ENOTDIR.
    const int error = errno;
    struct stat st;
    if (error == EEXIST && ::stat(path.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    return error;
}

// Creates every folder on the way to the key; 0 or the error.
int CreateKeyFolder(const std::string& base, const std::vector<std::string>& parts, std::string& folder)
{
    if (base.empty())
        return ENOENT;
    folder = base;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    std::string prefix;
    // Makes the base level by level, as mkdir creates just the last folder of a path: /a/b gives
    // /a, then /a/b. Starting at 1 avoids the empty prefix before a leading slash.
    for (std::size_t i = 1; i <= folder.size(); ++i)
        if (i == folder.size() || folder[i] == '/')
        {
            prefix = folder.substr(0, i);
            if (int error = MakeFolder(prefix))
                return error;
        }
    for (const std::string& part : parts)
    {
        folder += '/';
        folder += part;
        if (int error = MakeFolder(folder))
            return error;
    }
    return 0;
}

// ---- the values file --------------------------------------------------------

// Holds an advisory lock on the key's lock file, so that processes sharing
// the store do not lose each other's updates. Without the lock nothing may be
// written: Error() tells why it could not be had.
class KeyLock
{
public:
    explicit KeyLock(const std::string& folder)
    {
        // The lock has a file of its own because SaveValues replaces the values file by rename,
        // and a lock on the old file would not hold off a process that opens the new one.
        // O_CLOEXEC keeps started programs from inheriting the descriptor and with it the lock.
        m_fd = ::open((folder + "/" + kLockFile).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (m_fd < 0)
        {
            m_error = errno != 0 ? errno : EIO;
            return;
        }
        int result;
        // flock blocks until the lock is free; a signal can interrupt that wait, which is then
        // begun again.
        do
            result = ::flock(m_fd, LOCK_EX);
        while (result != 0 && errno == EINTR);
        if (result != 0)
        {
            m_error = errno != 0 ? errno : EIO;
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~KeyLock()
    {
        // Closing the descriptor is what gives the lock back.
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // A copy would close the same descriptor a second time.
    KeyLock(const KeyLock&) = delete;
    KeyLock& operator=(const KeyLock&) = delete;

    int Error() const { return m_error; }

private:
    int m_fd = -1;
    int m_error = 0;
};

// Reads the layout SaveValues writes: magic, version and count, then per value the name length in
// units, the name, type, data size and data. A one-unit name with 4 data bytes takes 4 + 2 + 8 + 4
// = 18 bytes, so a file with just that value has 12 + 18 = 30. On false, values may hold entries
// already read; LoadValues clears them.
bool Parse(const std::vector<unsigned char>& bytes, std::vector<Value>& values)
{
    std::size_t pos = 0;
    // pos stays within bytes.size(), so the subtraction cannot wrap, and comparing with what is
    // left avoids a sum that might overflow.
    auto need = [&](std::size_t n) { return bytes.size() - pos >= n; };
    if (!need(12) || std::memcmp(bytes.data(), kMagic, 4) != 0 || GetLe32(&bytes[4]) != kFormatVersion)
        return false;
    const std::uint32_t count = GetLe32(&bytes[8]);
    pos = 12;
    for (std::uint32_t i = 0; i < count; ++i)
    {
        Value v;
        if (!need(4))
            return false;
        // Kept in 64 bits so that units * 2 cannot wrap. The check below comes before the resize,
        // so a damaged length cannot cause a huge allocation.
        const std::uint64_t units = GetLe32(&bytes[pos]);
        pos += 4;
        if (!need(units * 2))
            return false;
        v.name.resize(units);
        for (std::size_t k = 0; k < units; ++k)
            v.name[k] = static_cast<char16_t>(bytes[pos + 2 * k] | bytes[pos + 2 * k + 1] << 8);
        pos += units * 2;
        if (!need(8))
            return false;
        v.type = GetLe32(&bytes[pos]);
        const std::uint64_t size = GetLe32(&bytes[pos + 4]);
        pos += 8;
        if (!need(size))
            return false;
        v.data.assign(bytes.begin() + pos, bytes.begin() + pos + size);
        pos += size;
        values.push_back(std::move(v));
    }
    // Bytes left over after the last value also mark the file as damaged.
    return pos == bytes.size();
}

// 0 and the key's values (none when the file does not exist yet), or the error.
int LoadValues(const std::string& folder, std::vector<Value>& values)
{
    values.clear();
    // The folder is checked first so that a missing key is an error; ENOENT from the open below
    // then stands for a key without values.
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0)
        return errno;
    if (!S_ISDIR(st.st_mode))
        return ENOTDIR;
    const int fd = ::open((folder + "/" + kValuesFile).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return errno == ENOENT ? 0 : errno;
    std::vector<unsigned char> bytes;
    int error = 0;
    if (::fstat(fd, &st) != 0)
        error = errno;
    else if (!S_ISREG(st.st_mode) || st.st_size > kMaxValuesFileSize)
        error = EFBIG;
    else
    {
        bytes.resize(static_cast<std::size_t>(st.st_size));
        std::size_t done = 0;
        // read may deliver less than asked for, so it repeats until the size from fstat is
        // reached. An earlier end of file gives EIO.
        while (done < bytes.size())
        {
            const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
            {
                error = n < 0 ? errno : EIO;
                break;
            }
            done += static_cast<std::size_t>(n);
        }
    }
    ::close(fd);
    if (error != 0)
        return error;
    if (!Parse(bytes, values))
    {
        values.clear();
        return EBADMSG; // refuse to read (and to overwrite) a damaged file
    }
    return 0;
}

// Writes the whole set to a temporary file in the same folder and renames it over the old one, so
// a reader sees either the old or the new contents. The caller must hold the KeyLock. Returns 0 or
// the error, and on an error removes the temporary file.
int SaveValues(const std::string& folder, const std::vector<Value>& values)
{
    std::vector<unsigned char> bytes(kMagic, kMagic + 4);
    PutLe32(bytes, kFormatVersion);
    PutLe32(bytes, static_cast<std::uint32_t>(values.size()));
    for (const Value& v : values)
    {
        PutLe32(bytes, static_cast<std::uint32_t>(v.name.size()));
        for (char16_t c : v.name)
        {
            bytes.push_back(static_cast<unsigned char>(c & 0xFF));
            bytes.push_back(static_cast<unsigned char>(c >> 8));
        }
        PutLe32(bytes, v.type);
        PutLe32(bytes, static_cast<std::uint32_t>(v.data.size()));
        bytes.insert(bytes.end(), v.data.begin(), v.data.end());
    }

    // mkostemp replaces the six X in place, so temp then holds the real name for the rename and
    // unlink below.
    std::string temp = folder + "/" + kTempPrefix + "XXXXXX";
    const int fd = ::mkostemp(&temp[0], O_CLOEXEC);
    if (fd < 0)
        return errno;
    int error = 0;
    if (::fchmod(fd, 0600) != 0)
        error = errno;
    std::size_t done = 0;
    while (error == 0 && done < bytes.size())
    {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            error = n < 0 ? errno : EIO;
        else
            done += static_cast<std::size_t>(n);
    }
    // The data has to reach the disk before the rename, or a crash could leave the final name on
    // an incomplete file.
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    // close can report a late write error; an error found earlier is kept instead.
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(temp.c_str(), (folder + "/" + kValuesFile).c_str()) != 0)
        error = errno;
    if (error != 0)
        ::unlink(temp.c_str());
    return error;
}

// Compares names unit by unit, so two that differ in case are different values. Returns end() when
// there is no match.
std::vector<Value>::iterator FindValue(std::vector<Value>& values, const std::u16string& name)
{
    return std::find_if(values.begin(), values.end(), [&](const Value& v) { return v.name == name; });
}

// The registry's query: the value's type and size, its bytes when they fit.
// Too small a buffer gives EOVERFLOW (more data is available).
int QueryValue(const std::string& folder, const qnstring& name, std::size_t capacity, std::uint32_t& type,
               std::vector<unsigned char>& data)
{
    if (folder.empty())
        return EBADF;
    // Reading works without the KeyLock because SaveValues swaps in a complete file by rename.
    std::vector<Value> values;
    if (int error = LoadValues(folder, values))
        return error;
    auto it = FindValue(values, platform::WideToUtf16(name));
    if (it == values.end())
        return ENOENT;
    type = it->type;
    if (it->data.size() > capacity)
    {
        // Passes back the size needed as the length of data; the stored bytes are not copied.
        data.resize(it->data.size());
        return EOVERFLOW;
    }
    data = std::move(it->data);
    return 0;
}

int SetValues(const std::string& folder, std::vector<Value> updates)
{
    if (folder.empty())
        return EBADF;
    // Held until the function returns, through load, merge and save. If it were released earlier,
    // another process could save in between and its update would be lost.
    KeyLock lock(folder);
    if (int error = lock.Error())
        return error;
    std::vector<Value> values;
    // A file that cannot be loaded stops the write, so the updates do not replace contents that
    // were never read.
    if (int error = LoadValues(folder, values))
        return error;
    // A known name is replaced where it stands and a new one goes to the end, so the file's order
    // is kept. The updates share one save and so take effect together.
    for (Value& u : updates)
    {
        auto it = FindValue(values, u.name);
        if (it != values.end())
            *it = std::move(u);
        else
            values.push_back(std::move(u));
    }
    return SaveValues(folder, values);
}

Value MakeValue(const std::u16string& name, std::uint32_t type, const void* data, std::size_t size)
{
    Value v;
    v.name = name;
    v.type = type;
    const unsigned char* p = static_cast<const unsigned char*>(data);
    // With size 0 the data pointer may be null, as it is then not used.
    if (size != 0)
        v.data.assign(p, p + size);
    return v;
}

std::vector<unsigned char> Utf16Bytes(const std::u16string& text)
{
    // Two bytes per unit, low byte first and without a terminator: Ab gives 41 00 62 00.
    std::vector<unsigned char> bytes;
    bytes.reserve(text.size() * 2);
    for (char16_t c : text)
    {
        bytes.push_back(static_cast<unsigned char>(c & 0xFF));
        bytes.push_back(static_cast<unsigned char>(c >> 8));
    }
    return bytes;
}

// Scalars are stored little-endian, as the machine keeps them.
static_assert(sizeof(float) == 4 && sizeof(double) == 8, "IEEE 754 widths");
} // namespace

// Opens the key at once, creating its folders where needed, and throws OpenFailed if that does not
// work.
qnWinRegParamStorage::qnWinRegParamStorage(const qnstring& company, const qnstring& product, const qnstring& section)
    : qnParamStorage(company, product, section)
{
    OpenKey();
}

qnWinRegParamStorage::~qnWinRegParamStorage() = default;

void qnWinRegParamStorage::OpenKey()
{
    // Cleared first, so that after a failure later calls find no folder and report EBADF instead
    // of working on the previous key.
    m_keyFolder.clear();
    // Used just for the error message; the folders are made from the parts below, without
    // Software.
    const qnstring path = qnstring(L"Software\\") + GetCompany() + L"\\" + GetProduct() + L"\\" + GetSection();
    std::vector<std::string> parts;
    // Stays EINVAL when a name is refused, since CreateKeyFolder is then not called.
    int error = EINVAL;
    std::string folder;
    if (AppendKeyParts(GetCompany(), parts) && AppendKeyParts(GetProduct(), parts) &&
        AppendKeyParts(GetSection(), parts))
        error = CreateKeyFolder(BaseFolder(), parts, folder);
    if (error != 0)
        throw qnParamStorageException(qnParamStorageException::OpenFailed,
                                      Detail(L"Couldn't open registry for the key: HKEY_CURRENT_USER\\", path, error));
    m_keyFolder = folder;
}

// The base class has to take the name first, as OpenKey reads it back through GetCompany. If
// OpenKey throws, nothing here restores the old name, and m_keyFolder is empty. SetProduct and
// SetSection follow the same order.
void qnWinRegParamStorage::SetCompany(const qnstring& company)
{
    qnParamStorage::SetCompany(company);
    OpenKey();
}

void qnWinRegParamStorage::SetProduct(const qnstring& product)
{
    qnParamStorage::SetProduct(product);
    OpenKey();
}

void qnWinRegParamStorage::SetSection(const qnstring& section)
{
    qnParamStorage::SetSection(section);
    OpenKey();
}

void qnWinRegParamStorage::WriteScalar(const qnstring& name, const void* bytes, std::uint32_t width)
{
    // Opening again brings the folders back if they were deleted since the last call.
    OpenKey();
    std::vector<Value> update;
    update.push_back(MakeValue(platform::WideToUtf16(name), kRegBinary, bytes, width));
    if (int error = SetValues(m_keyFolder, std::move(update)))
        throw qnParamStorageException(qnParamStorageException::WriteFailed,
                                      Detail(L"Couldn't write registry value:", name, error));
}

void qnWinRegParamStorage::ReadScalar(const qnstring& name, void* bytes, std::uint32_t width)
{
    // Reading opens the key too, so it can create folders, and a failure there surfaces as
    // OpenFailed rather than ReadFailed.
    OpenKey();
    std::uint32_t type = 0;
    std::vector<unsigned char> data;
    if (int error = QueryValue(m_keyFolder, name, width, type, data))
        throw qnParamStorageException(qnParamStorageException::ReadFailed,
                                      Detail(L"Couldn't read registry value:", name, error));
    // The width must match exactly: 4 stored bytes read as 2 already failed above with EOVERFLOW,
    // and 2 read as 4 fail here. The kind is not stored, so a float 1.0 read through GetInt passes
    // and gives 0x3F800000, or 1065353216.
    if (type != kRegBinary || data.size() != width)
        throw qnParamStorageException(qnParamStorageException::ReadFailed,
                                      Detail(L"Parameter type/length mismatch:", name, 0));
    std::memcpy(bytes, data.data(), width);
}

// Gives the default for whatever ReadScalar reports as qnParamStorageException: a missing value, a
// wrong width, a damaged file or a key that cannot be opened. Other exceptions pass through.
template <typename T> T qnWinRegParamStorage::ReadScalarOr(const qnstring& name, T defaultValue)
{
    try
    {
        T value;
        ReadScalar(name, &value, sizeof value);
        return value;
    }
    catch (const qnParamStorageException&)
    {
        return defaultValue;
    }
}

// Defines a setter, a getter that throws and a getter with a default for one kind. The stored
// width is sizeof(Type), so giving a kind a type of another width makes its stored values
// unreadable.
#define QN_REGISTRY_SCALAR(Kind, Type)                                                                         \
    void qnWinRegParamStorage::Set##Kind(const qnstring& name, Type value)                                     \
    {                                                                                                          \
        WriteScalar(name, &value, sizeof value);                                                               \
    }                                                                                                          \
    Type qnWinRegParamStorage::Get##Kind(const qnstring& name)                                                 \
    {                                                                                                          \
        Type value;                                                                                            \
        ReadScalar(name, &value, sizeof value);                                                                \
        return value;                                                                                          \
    }                                                                                                          \
    Type qnWinRegParamStorage::Get##Kind(const qnstring& name, Type defaultValue)                              \
    {                                                                                                          \
        return ReadScalarOr<Type>(name, defaultValue);                                                         \
    }

// Long and ULong have 32 bits here even where the platform's long has 64, so they share their
// stored form with Int and UInt.
QN_REGISTRY_SCALAR(Float, float)
QN_REGISTRY_SCALAR(Double, double)
QN_REGISTRY_SCALAR(Int, std::int32_t)
QN_REGISTRY_SCALAR(UInt, std::uint32_t)
QN_REGISTRY_SCALAR(Int64, std::int64_t)
QN_REGISTRY_SCALAR(UInt64, std::uint64_t)
QN_REGISTRY_SCALAR(Long, std::int32_t)
QN_REGISTRY_SCALAR(ULong, std::uint32_t)
QN_REGISTRY_SCALAR(Short, std::int16_t)
QN_REGISTRY_SCALAR(UShort, std::uint16_t)
QN_REGISTRY_SCALAR(Char, std::int8_t)
QN_REGISTRY_SCALAR(UChar, std::uint8_t)
#undef QN_REGISTRY_SCALAR

// One byte, 0 or 1; any non-zero byte reads as true.
void qnWinRegParamStorage::SetBool(const qnstring& name, bool value)
{
    const unsigned char byte = value ? 1 : 0;
    WriteScalar(name, &byte, 1);
}

bool qnWinRegParamStorage::GetBool(const qnstring& name)
{
    unsigned char byte = 0;
    ReadScalar(name, &byte, 1);
    return byte != 0;
}

bool qnWinRegParamStorage::GetBool(const qnstring& name, bool defaultValue)
{
    // Read as unsigned char, because a stored byte such as 2 is not a valid bool object.
    return ReadScalarOr<unsigned char>(name, defaultValue ? 1 : 0) != 0;
}

// Stores two values: the length in UTF-16 units under the name plus kLengthSuffix, and the text
// without a terminator under the name itself. Abc gives the length bytes 03 00 00 00 and six bytes
// of text; an empty string gives length 0 and an empty text value.
void qnWinRegParamStorage::SetString(const qnstring& name, const qnstring& value)
{
    OpenKey();
    const std::u16string units = platform::WideToUtf16(value);
    if (units.size() > 0xFFFFFFFFull)
        throw qnmiscException(2578);
    unsigned char length[4];
    const std::uint32_t count = static_cast<std::uint32_t>(units.size());
    for (int i = 0; i < 4; ++i)
        length[i] = static_cast<unsigned char>(count >> (8 * i));
    const std::vector<unsigned char> text = Utf16Bytes(units);
    // Both values in one atomic update: the length first, as the registry lists them.
    std::vector<Value> update;
    update.push_back(MakeValue(platform::WideToUtf16(name + kLengthSuffix), kRegBinary, length, 4));
    update.push_back(MakeValue(platform::WideToUtf16(name), kRegBinary, text.data(), text.size()));
    if (int error = SetValues(m_keyFolder, std::move(update)))
        throw qnParamStorageException(qnParamStorageException::WriteFailed,
                                      Detail(L"Couldn't write string parameter:", name, error));
}

// Reads the length first, then the text with room for exactly that many units: a longer text fails
// with EOVERFLOW, a shorter one at the size test. The key is not opened again, so an empty
// m_keyFolder ends in ReadFailed.
qnstring qnWinRegParamStorage::GetString(const qnstring& name)
{
    auto fail = [&](int code) {
        return qnParamStorageException(qnParamStorageException::ReadFailed,
                                       Detail(L"Couldn't read string parameter:", name, code));
    };
    std::uint32_t type = 0;
    std::vector<unsigned char> length;
    if (int error = QueryValue(m_keyFolder, name + kLengthSuffix, 4, type, length))
        throw fail(error);
    if (type != kRegBinary || length.size() != 4)
        throw fail(0);
    // Kept in 64 bits so that count * 2 cannot wrap.
    const std::uint64_t count = GetLe32(length.data());
    std::vector<unsigned char> text;
    if (int error = QueryValue(m_keyFolder, name, static_cast<std::size_t>(count * 2), type, text))
        throw fail(error);
    if (type != kRegBinary || text.size() != count * 2)
        throw fail(0);
    std::u16string units(static_cast<std::size_t>(count), u'\0');
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(text[2 * i] | text[2 * i + 1] << 8);
    // Cut at the first zero character, as a zero-terminated text would be.
    const std::size_t end = units.find(u'\0');
    // A text stored as a, b, zero, c has count 4 but comes back as ab.
    return qnstring(FromUtf16(units.data(), end == std::u16string::npos ? units.size() : end));
}

// A string whose length or text value is missing, or where the two disagree, gives the default as
// well.
qnstring qnWinRegParamStorage::GetString(const qnstring& name, const qnstring& defaultValue)
{
    try
    {
        return GetString(name);
    }
    catch (const qnParamStorageException&)
    {
        return defaultValue;
    }
}

// On success data points to a new[] array that the caller must release with delete[], even for an
// empty value, where 0 is returned. When it throws on a failed query or a wrong type, data is left
// untouched.
std::uint32_t qnWinRegParamStorage::GetBinary(const qnstring& name, unsigned char*& data)
{
    std::uint32_t type = 0;
    std::vector<unsigned char> bytes;
    // The capacity is the largest size the file's 32-bit field can express, so no stored value is
    // too big for it.
    if (int error = QueryValue(m_keyFolder, name, 0xFFFFFFFFu, type, bytes))
        throw qnParamStorageException(qnParamStorageException::ReadFailed,
                                      Detail(L"Couldn't read binary parameter:", name, error));
    if (type != kRegBinary)
        throw qnParamStorageException(qnParamStorageException::ReadFailed,
                                      Detail(L"Parameter type/length mismatch:", name, 0));
    data = new unsigned char[bytes.size()];
    if (!bytes.empty())
        std::memcpy(data, bytes.data(), bytes.size());
    return static_cast<std::uint32_t>(bytes.size());
}

// A null data pointer is accepted with size 0, as MakeValue then reads nothing.
void qnWinRegParamStorage::SetBinary(const qnstring& name, const unsigned char* data, std::uint32_t size)
{
    OpenKey();
    std::vector<Value> update;
    update.push_back(MakeValue(platform::WideToUtf16(name), kRegBinary, data, size));
    if (int error = SetValues(m_keyFolder, std::move(update)))
        throw qnParamStorageException(qnParamStorageException::WriteFailed,
                                      Detail(L"Couldn't write binary parameter:", name, error));
}

// Takes the type from the caller, unlike the other setters. A value stored with a type other than
// kRegBinary is refused by the getters here. The key is not opened again first.
void qnWinRegParamStorage::SetTypedValue(const qnstring& name, std::uint32_t type, const void* data,
                                         std::uint32_t size)
{
    std::vector<Value> update;
    update.push_back(MakeValue(platform::WideToUtf16(name), type, data, size));
    if (int error = SetValues(m_keyFolder, std::move(update)))
        throw qnParamStorageException(qnParamStorageException::WriteFailed,
                                      Detail(L"Couldn't write registry value:", name, error));
}

// Lists the folders directly below the key, leaving the second element of each entry empty.
qnParamStorage::NameList qnWinRegParamStorage::GetSectionNames()
{
    NameList names;
    if (m_keyFolder.empty())
        return names;
    DIR* dir = ::opendir(m_keyFolder.c_str());
    if (dir == nullptr)
        return names;
    std::vector<std::string> found;
    while (const dirent* entry = ::readdir(dir))
    {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat st;
        // lstat does not follow links, so a symbolic link to a folder is not listed as a section.
        if (::lstat((m_keyFolder + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            found.push_back(name);
    }
    ::closedir(dir);
    // readdir promises no order; sorting the UTF-8 names makes the result repeatable.
    std::sort(found.begin(), found.end());
    for (const std::string& name : found)
        names.emplace_back(qnstring(platform::Utf8ToWide(name.c_str(), -1)), qnstring());
    return names;
}

// Names come in the order of the values file. A string parameter contributes two: its length entry
// and its own name.
qnParamStorage::NameList qnWinRegParamStorage::GetParameterNames()
{
    NameList names;
    if (m_keyFolder.empty())
        return names;
    std::vector<Value> values;
    if (LoadValues(m_keyFolder, values) != 0)
        return names;
    for (const Value& v : values)
        names.emplace_back(qnstring(FromUtf16(v.name.data(), v.name.size())), qnstring());
    return names;
}

void qnWinRegParamStorage::DeleteSection(const qnstring& name)
{
    auto fail = [](int code) { return qnParamStorageException(qnParamStorageException::DeleteFailed, SystemText(code)); };
    if (m_keyFolder.empty())
        throw fail(EBADF);
    std::vector<std::string> parts;
    // The name is relative to the open key and may have several parts. One without parts is
    // refused, as it would mean the open key itself.
    if (!AppendKeyParts(name, parts) || parts.empty())
        throw fail(EINVAL);
    std::string folder = m_keyFolder;
    for (const std::string& part : parts)
        folder += "/" + part;
    struct stat st;
    // A symbolic link in the last place is not followed and ends in ENOTDIR below.
    if (::lstat(folder.c_str(), &st) != 0)
        throw fail(errno);
    if (!S_ISDIR(st.st_mode))
        throw fail(ENOTDIR);

    // A key with keys below it is refused before anything is removed.
    std::vector<std::string> files;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        throw fail(errno);
    bool hasSubkeys = false;
    while (const dirent* entry = ::readdir(dir))
    {
        const std::string entryName = entry->d_name;
        if (entryName == "." || entryName == "..")
            continue;
        // A subfolder counts as a key. Of the other entries, just those with the store's own names
        // are collected for removal.
        if (::lstat((folder + "/" + entryName).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            hasSubkeys = true;
        else if (entryName == kValuesFile || entryName == kLockFile || entryName.rfind(kTempPrefix, 0) == 0)
            files.push_back(entryName);
    }
    ::closedir(dir);
    if (hasSubkeys)
        throw fail(ENOTEMPTY);
    // rmdir needs an empty folder, so the store's files have to go first.
    for (const std::string& file : files)
        ::unlink((folder + "/" + file).c_str());
    if (::rmdir(folder.c_str()) != 0)
        throw fail(errno);
}

// Holds the lock through load, erase and save for the same reason as SetValues. A name that is not
// there is an error, ENOENT, and the file is then not rewritten.
void qnWinRegParamStorage::DeleteParameter(const qnstring& name)
{
    auto fail = [](int code) { return qnParamStorageException(qnParamStorageException::DeleteFailed, SystemText(code)); };
    if (m_keyFolder.empty())
        throw fail(EBADF);
    KeyLock lock(m_keyFolder);
    if (int error = lock.Error())
        throw fail(error);
    std::vector<Value> values;
    if (int error = LoadValues(m_keyFolder, values))
        throw fail(error);
    auto it = FindValue(values, platform::WideToUtf16(name));
    if (it == values.end())
        throw fail(ENOENT);
    values.erase(it);
    if (int error = SaveValues(m_keyFolder, values))
        throw fail(error);
}
} // namespace misc
