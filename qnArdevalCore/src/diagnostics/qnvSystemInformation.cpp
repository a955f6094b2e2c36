/*
 * Builds a plain-text report on the build, operating system, hardware, memory and graphics driver.
 * GetSystemInformationString passes one stream through the section writers in a fixed order and
 * returns the collected text widened. After the opening word, each line is started by a newline
 * instead of being ended by one, so sections join without blank lines and the text has no trailing
 * newline. Values that cannot be read are left out or replaced by a zero or a fallback text, so
 * one failed query does not stop the sections after it.
 */
#include <qnArdevalCore/diagnostics/qnvSystemInformation.h>

#include <qnArdevalCore/diagnostics/qnvMemoryFigures.h>

#include <qnArdevalUtil/qnGLFunctions.h>

#include <misc/qnVersion.h>

#include <fstream>
#include <locale>
#include <ostream>
#include <sstream>
#include <sys/utsname.h>
#include <unistd.h>

namespace Ardeval
{
namespace
{
// A property text that does not fit the 256-byte buffer it is read into is
// left out.
constexpr std::size_t kPropertyBufferSize = 256;

// The processor-type code the report carries on x86-64 machines.
#if defined(__x86_64__)
constexpr unsigned kProcessorType = 8664;
#else
constexpr unsigned kProcessorType = 0;
#endif

// Quoted text ends at the first matching unescaped quote and whatever follows is dropped: "a\"b" x
// gives a"b. If the closing quote is missing, the rest of the value is taken.
std::string Unquote(const std::string& value)
{
    if (value.empty() || (value[0] != '"' && value[0] != '\''))
    {
        // Also strips the carriage return that getline leaves on CRLF lines; an empty or all-blank
        // value yields npos and so an empty string.
        const std::size_t end = value.find_last_not_of(" \t\r");
        return end == std::string::npos ? std::string() : value.substr(0, end + 1);
    }
    const char quote = value[0];
    std::string text;
    for (std::size_t i = 1; i < value.size() && value[i] != quote; ++i)
    {
        // Backslash escapes count only inside double quotes; a backslash that is the last
        // character has nothing to escape and is kept.
        if (value[i] == '\\' && quote == '"' && i + 1 < value.size())
            ++i;
        text += value[i];
    }
    return text;
}

std::string OperatingSystemVersion()
{
    std::string name = ReadOsReleasePrettyName("/etc/os-release");
    // The second path is read only if the first gave no name, whether the file was missing, had no
    // such key or held an empty value.
    if (name.empty())
        name = ReadOsReleasePrettyName("/usr/lib/os-release");
    utsname system{};
    if (uname(&system) == 0)
    {
        // Joined as "name, sysname release", or the kernel part alone without a name; the result
        // is empty only if both sources fail.
        const std::string kernel = std::string(system.sysname) + " " + system.release;
        name = name.empty() ? kernel : name + ", " + kernel;
    }
    return name;
}

using GL = ArdevalUtil::qnGLFunctions;
using GetStringProc = const unsigned char* (*)(unsigned int name);

std::string GLText(GetStringProc getString, unsigned int name)
{
    // glGetString returns null on error, and building a std::string from null is undefined.
    const char* text = reinterpret_cast<const char*>(getString(name));
    return text != nullptr ? std::string(text) : std::string();
}

void WriteProperty(std::ostream& out, const char* label, const std::string& text)
{
    // The strict comparison leaves room for a terminating zero: 255 characters are written, 256
    // are not.
    if (!text.empty() && text.size() < kPropertyBufferSize)
        out << "\n " << label << ": " << text;
}

void WriteHardwareInformation(std::ostream& out)
{
    // sysconf reports failure as -1, which the casts below would turn into a huge unsigned number,
    // hence the clamping to 0.
    const long processors = sysconf(_SC_NPROCESSORS_ONLN);
    const long pageSize = sysconf(_SC_PAGESIZE);
    out << "\nHARDWARE";
    out << "\n OEM ID: " << 0u;
    out << "\n #processors: " << static_cast<unsigned long>(processors > 0 ? processors : 0);
    out << "\n page size: " << static_cast<unsigned long>(pageSize > 0 ? pageSize : 0);
    out << "\n processor type: " << kProcessorType;
}

void WriteMemoryInformation(std::ostream& out)
{
    const qnvMemoryStatus status = ReadMemoryStatus();
    out << "\nMEMORY";
    // Shifting by 20 divides by 1048576 and rounds down, so 8589934592 prints as 8192.
    out << "\n phys. total: " << (status.ullTotalPhys >> 20) << " MB";
    out << "\n phys. available: " << (status.ullAvailPhys >> 20) << " MB";
}

void WriteOpenGLInformation(std::ostream& out)
{
    out << "\nOPENGL";
    std::int32_t major = 0;
    std::int32_t minor = 0;
    // Without a context the version is not asked for (nor reported missing).
    if (GL::HasCurrentContext() && GL::GetGLVersion(major, minor))
        out << "\n version: " << major << "." << minor;
    else
        out << "\n unsupported.";
}
} // namespace

std::string ReadOsReleasePrettyName(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line))
    {
        // Leading blanks are allowed before the key. The first matching line decides the result,
        // even if its value is empty.
        const std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, 12, "PRETTY_NAME=") != 0)
            continue;
        return Unquote(line.substr(start + 12));
    }
    return std::string();
}

void WriteArdevalBuildInformation(std::ostream& out)
{
    out << "ARDEVAL";
    out << "\n compile date: " << misc::GetCompileDay() << "." << misc::GetCompileMonth() << "."
        << misc::GetCompileYear();
    out << "\n version: " << misc::GetVersionText();
    out << "\n revision: " << misc::GetRevisionText();
    out << "\n release: " << misc::GetReleaseText();
    out << "\n wpo: " << misc::GetWpoText();
    out << "\n configuration: " << misc::GetConfigurationText();
    out << "\n platform: " << misc::GetPlatformText();
}

void WriteWindowsInformation(std::ostream& out)
{
    out << "\nWINDOWS";
    const std::string version = OperatingSystemVersion();
    if (!version.empty())
        out << "\n version: " << version;
    else
        out << "\n failed to detect windows version";
    out << "\n variant: "
        << "64 bit";
}

bool WriteVideoDriverInformation(std::ostream& out)
{
    if (!GL::HasCurrentContext())
        return false;
    const auto getString = reinterpret_cast<GetStringProc>(GL::LoadAddress("glGetString"));
    if (getString == nullptr)
        return false;
    const std::string vendor = GLText(getString, GL::GL_VENDOR);
    const std::string renderer = GLText(getString, GL::GL_RENDERER);
    // The space is added only between two non-empty parts, so a lone vendor or renderer carries no
    // stray blank.
    const std::string separator = !vendor.empty() && !renderer.empty() ? " " : "";
    WriteProperty(out, "name", vendor + separator + renderer);
    WriteProperty(out, "version", GLText(getString, GL::GL_VERSION));
    return true;
}

misc::qnstring GetSystemInformationString()
{
    std::ostringstream out;
    // The classic locale keeps numbers free of digit grouping, whatever global locale the host
    // application has set.
    out.imbue(std::locale::classic());
    WriteArdevalBuildInformation(out);
    WriteWindowsInformation(out);
    WriteHardwareInformation(out);
    WriteMemoryInformation(out);
    WriteOpenGLInformation(out);
    out << "\nVIDEO DRIVER";
    // The result is ignored on purpose: without a context the heading simply stands alone.
    WriteVideoDriverInformation(out);
    return misc::qnstring(misc::AnsiToWide(out.str().c_str()));
}
} // namespace Ardeval
