// The engine's loads over any bytes, each into an engine that holds a cut
// stock and a simulation list of its own. Options: bit 0 and 1 choose the
// load (0: the whole snapshot, 1: the stock section, 2: the move list, 3: the
// snapshot from a block file). A refused load leaves the engine as it was:
// its snapshot bytes are the same before and after.
#include "EngineFuzzSupport.h"

#include <qnArdevalCore/persistence/qnEnginePersistence.h>

#include <misc/qnException.h>
#include <misc/qnMemoryIOStream.h>

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const qnfuzz::Input input = qnfuzz::Split(data, size);
    Ardeval::qnvEngine& engine = qnfuzz::SharedEngine();
    const std::vector<std::uint8_t> before = qnfuzz::SnapshotOf(engine);
    bool loaded = false;
    try
    {
        const int kind = input.options & 3;
        if (kind == 3)
        {
            const std::string path = qnfuzz::WriteScratchFile("snapshot.bin", input.data, input.size);
            engine.LoadSimulation(misc::qnstring(path));
        }
        else
        {
            misc::qnMemoryIOStream stream;
            qnfuzz::Load(stream, input.data, input.size);
            if (kind == 0)
                engine.LoadSimulation(stream);
            else if (kind == 1)
                engine.DeserializeCurrentStock(stream);
            else
                engine.DeserializeSimulatedMoveList(stream);
        }
        loaded = true;
    }
    catch (const misc::qnException&)
    {
        if (qnfuzz::SnapshotOf(engine) != before)
            qnfuzz::Broken("a refused load leaves the engine as it was");
    }
    if (loaded && !engine.HasWorkpiece())
    {
        // A snapshot without stock: the next input starts from a stock again.
        qnfuzz::PlaceSmallStock(engine);
    }
    return 0;
}
