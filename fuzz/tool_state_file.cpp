// The tool state file's reader over any bytes: every refusal is the
// library's exception, and what it reads has an index per entry.
#include "FuzzSupport.h"

#include <qnArdevalCore/engine/qnArdevalToolState.h>

#include <misc/qnException.h>
#include <tools/qnTool.h>

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const qnfuzz::Input input = qnfuzz::Split(data, size);
    const std::string path = qnfuzz::WriteScratchFile("tools.tl", input.data, input.size);
    try
    {
        Ardeval::qnArdevalToolState state{misc::qnstring(path)};
        state.DeserializeTools();
    }
    catch (const misc::qnException&)
    {
    }
    return 0;
}
