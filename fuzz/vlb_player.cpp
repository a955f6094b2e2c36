// The call log's player over any bytes: the input becomes a log file in a
// fresh folder, a fresh engine opens it and replays it step by step until
// the empty text. Only the library's exception may leave the player; a replay
// that fails closes the log. The options byte is not read.
#include "FuzzSupport.h"

#include <qnArdevalCore/engine/qnvEngine.h>

#include <misc/qnException.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const qnfuzz::Input input = qnfuzz::Split(data, size);
    const std::string path = qnfuzz::WriteScratchFile("input.vlb", input.data, input.size);
    Ardeval::qnvEngine engine;
    try
    {
        engine.OpenRecord(misc::qnstring(path));
        while (engine.IsRecordOpen())
        {
            if (engine.NextStep().empty())
                break;
        }
    }
    catch (const misc::qnException&)
    {
        if (engine.IsRecordOpen())
            qnfuzz::Broken("a failed replay closes the log");
    }
    engine.CloseRecord();
    return 0;
}
