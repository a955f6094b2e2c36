// The engine's input archive over any bytes, loading a simulation player
// and then its simulation list, as a simulation-list file holds them. A
// loaded list holds no move without trace, no empty tool or event; it saves,
// loads and saves again to the same bytes.
#include "FuzzSupport.h"

#include <qnArdevalCore/persistence/qnArdevalBoostArchives.h>
#include <qnArdevalCore/persistence/qnSimulationListRecords.h>

#include <misc/qnException.h>
#include <misc/qnMemoryIOStream.h>

#include <boost/archive/archive_exception.hpp>

#include <cstdio>
#include <vector>

namespace
{
std::vector<std::uint8_t> Saved(const Ardeval::qnvSimulationPlayer& player, const Ardeval::qnvSimulationList& list)
{
    misc::qnMemoryIOStream stream;
    {
        Ardeval::qnArdevalBOBoostArchive archive(&stream);
        archive << player;
        archive << list;
    }
    return qnfuzz::BytesOf(stream);
}

void Load(misc::qnBinInputStream& stream, Ardeval::qnvSimulationPlayer& player, Ardeval::qnvSimulationList& list)
{
    Ardeval::qnArdevalBIBoostArchive archive(&stream);
    archive >> player;
    archive >> list;
}

void Check(const Ardeval::qnvSimulationList& list)
{
    for (const Ardeval::qnvToolMove* move : list.moveList.GetMoves())
        if (move != nullptr && move->GetTrace() == nullptr)
            qnfuzz::Broken("a loaded move has a trace");
    for (const auto& tool : list.tools.GetEntries())
        if (!tool)
            qnfuzz::Broken("a loaded tool entry is not empty");
    for (const auto& entry : list.events.GetEntries())
        if (!entry.event)
            qnfuzz::Broken("a loaded event is not empty");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const qnfuzz::Input input = qnfuzz::Split(data, size);
    misc::qnMemoryIOStream stream;
    qnfuzz::Load(stream, input.data, input.size);
    Ardeval::qnvSimulationList list;
    Ardeval::qnvSimulationPlayer player(list);
    try
    {
        Load(stream, player, list);
    }
    catch (const misc::qnException&)
    {
        return 0;
    }
    catch (const boost::archive::archive_exception&)
    {
        return 0;
    }
    Check(list);
    std::vector<std::uint8_t> once;
    try
    {
        once = Saved(player, list);
    }
    catch (const misc::qnException&)
    {
        // Tools whose cadcam record the writer cannot write again.
        return 0;
    }
    misc::qnMemoryIOStream again;
    qnfuzz::Load(again, once.data(), once.size());
    Ardeval::qnvSimulationList back;
    Ardeval::qnvSimulationPlayer backPlayer(back);
    try
    {
        Load(again, backPlayer, back);
    }
    catch (const misc::qnException& e)
    {
        std::fprintf(stderr, "%ls\n", e.GetMessage().c_str());
        qnfuzz::Broken("a saved list loads again");
    }
    if (Saved(backPlayer, back) != once)
        qnfuzz::Broken("a loaded list saves, loads and saves again to the same bytes");
    return 0;
}
