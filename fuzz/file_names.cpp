// File names from any text: split and joined again, a path comes back whole
// with its separators written as '/'; then the parts are changed and the
// file-system queries asked (they only look). Options: unused.
#include "FuzzSupport.h"

#include <misc/qnFileName.h>
#include <misc/qnstring.h>

#include <algorithm>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const qnfuzz::Input input = qnfuzz::Split(data, size);
    const std::string text(reinterpret_cast<const char*>(input.data), input.size);
    std::wstring path = misc::AnsiToWide(text.c_str(), static_cast<std::ptrdiff_t>(text.size()));
    const qnFileName name{misc::qnstring(path)};
    std::replace(path.begin(), path.end(), L'\\', L'/');
    if (std::wstring(name.GetFullPath()) != path)
        qnfuzz::Broken("a path comes back whole");
    if (!name.GetFolder().empty() && name.GetFolder().back() != L'/')
        qnfuzz::Broken("a folder ends with its separator");

    qnFileName changed(name);
    changed.AppendToFolder(misc::qnstring(L"\\sub"));
    changed.AppendToName(misc::qnstring(L"_1"));
    changed.SetExtension(misc::qnstring(L".bin"));
    changed.AppendToExtension(misc::qnstring(L"x"));
    if (changed.GetExtension() != L"binx" || changed.GetFolder().back() != L'/')
        qnfuzz::Broken("changed parts read back");
    misc::qnFileSystem::FileExists(name.GetFullPath());
    misc::qnFileSystem::DirectoryExists(name.GetFullPath());
    misc::qnFileSystem::GetFileLength(name.GetFullPath());
    return 0;
}
