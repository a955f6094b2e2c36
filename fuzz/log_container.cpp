// The log container's reader over any bytes: the header, then by the option
// byte a tool argument, a wide string or an entry count with entries as the
// tool state file holds them; then two mesh arguments around a tool
// position. Every refusal is the library's exception.
#include "FuzzSupport.h"

#include <qnArdevalCore/persistence/qnvBinLogStreams.h>

#include <mesh/qnTMesh.h>
#include <misc/qnException.h>
#include <moves/qnBinBasicTypes.h>
#include <tools/qnTool.h>

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const qnfuzz::Input input = qnfuzz::Split(data, size);
    const std::string path = qnfuzz::WriteScratchFile("log.vlb", input.data, input.size);
    try
    {
        ArdevalUtil::qnvBinInputStream in{misc::qnstring(path)};
        for (int i = 0; i < 4; ++i)
        {
            switch ((input.options >> (2 * i)) & 3)
            {
            case 0:
                in.ReadTool();
                break;
            case 1:
            {
                std::wstring text;
                in.Basic().ReadWString(text);
                break;
            }
            case 2:
            {
                std::int32_t value = 0;
                in.Basic().ReadInt(value);
                break;
            }
            default:
            {
                std::uint64_t value = 0;
                in.Basic().ReadUInt64(value);
                break;
            }
            }
        }
        // Then the arguments that need a whole log: meshes by id and a tool position.
        in.ReadMesh();
        in.ReadToolPosition();
        in.ReadMesh();
    }
    catch (const misc::qnException&)
    {
    }
    return 0;
}
