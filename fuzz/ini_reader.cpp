// The INI reader over any file: sections and keys that the file names and a
// few fixed ones, every buffer length from 0 up. Options: the maximum length.
#include "FuzzSupport.h"

#include <misc/qnException.h>
#include <misc/qnFileName.h>

#include <string>
#include <vector>

namespace
{
// The first "[section]" and the first "key=" of the text, as the file spells them.
void NamesIn(const std::string& text, std::string& section, std::string& key)
{
    const std::size_t open = text.find('[');
    if (open != std::string::npos)
    {
        const std::size_t close = text.find(']', open);
        if (close != std::string::npos)
            section = text.substr(open + 1, close - open - 1);
    }
    const std::size_t equals = text.find('=');
    if (equals != std::string::npos)
    {
        const std::size_t start = text.find_last_of("\r\n", equals);
        key = text.substr(start == std::string::npos ? 0 : start + 1, equals - (start == std::string::npos ? 0 : start + 1));
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const qnfuzz::Input input = qnfuzz::Split(data, size);
    const std::string path = qnfuzz::WriteScratchFile("input.ini", input.data, input.size);
    const std::string text(reinterpret_cast<const char*>(input.data), input.size);
    std::string section = "DebugEngine", key = "GroupSize";
    NamesIn(text, section, key);
    const std::vector<std::string> sections = {section, "DebugEngine", "Turning", ""};
    const std::vector<std::string> keys = {key, "GroupSize", "SupportLog", ""};
    const misc::qnstring file(path);
    const misc::qnstring fallback(L"  default  ");
    for (const std::uint32_t length : {static_cast<std::uint32_t>(input.options), 2048u})
        for (const std::string& s : sections)
            for (const std::string& k : keys)
            {
                const misc::qnstring value =
                    misc::ReadIniString(misc::qnstring(s), misc::qnstring(k), fallback, file, length);
                if (value.size() > (length == 0 ? 0 : length - 1))
                    qnfuzz::Broken("at most maxLength - 1 characters come back");
            }
    return 0;
}
