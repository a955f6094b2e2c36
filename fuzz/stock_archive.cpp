// The engine's input archive over any bytes, loading in turn what a stock
// holds beside its nails: the auto pointer of its initial stock geometry,
// its turning spindle state, the auto pointer of its rotational field.
// With bit 1 of the options the archive holds a whole stock instead: the
// auto pointer of a 3-axis or three-direction stock. Options: bit 0 reads
// the bytes as a block file, otherwise from memory. A refused load leaves
// its auto pointer empty; a loaded field has a nail at every grid position,
// a loaded stock a nail at every cell of its grids.
#include "FuzzSupport.h"

#include <qnArdevalCore/persistence/qnArdevalBoostArchives.h>
#include <qnArdevalCore/persistence/qnInitStockRecords.h>
#include <qnArdevalCore/persistence/qnStockRecords.h>
#include <qnArdevalCore/persistence/qnTurningRecords.h>
#include <qnArdevalCore/persistence/qnvCompressedFileStream.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>

#include <misc/qnException.h>
#include <misc/qnMemoryIOStream.h>

#include <boost/archive/archive_exception.hpp>

#include <memory>

namespace
{
void CheckGrid(const Ardeval::qnvWorkpiece& stock)
{
    if (const auto* field = dynamic_cast<const Ardeval::qnvFieldWorkpiece*>(&stock))
    {
        const Ardeval::qnvHeightField2d& h = field->GetHeightField();
        if (h.GetElements().size() != std::size_t(h.GetCountX()) * std::size_t(h.GetCountY()))
            qnfuzz::Broken("a height field has one element per grid position");
        return;
    }
    const auto& ext = dynamic_cast<const Ardeval::qnvExtFieldWorkpiece&>(stock);
    for (int d = 0; d < 3; ++d)
    {
        const Ardeval::qnvListSurface& s = ext.GetSurface(d);
        if (s.GetCells().size() != std::size_t(s.GetScalingU().count) * std::size_t(s.GetScalingV().count))
            qnfuzz::Broken("a list surface has one cell per grid position");
        for (const auto* cell : s.GetCells())
            if (cell == nullptr)
                qnfuzz::Broken("no cell of a loaded surface is null");
    }
}

void LoadWholeStock(misc::qnBinInputStream& stream)
{
    misc::qnAutoPointer<Ardeval::qnvWorkpiece> stock;
    try
    {
        Ardeval::qnArdevalBIBoostArchive archive(&stream);
        archive >> stock;
        if (!stock.IsNull())
            CheckGrid(*stock);
    }
    catch (const misc::qnException&)
    {
        if (!stock.IsNull())
            qnfuzz::Broken("a refused load leaves the auto pointer empty");
    }
    catch (const boost::archive::archive_exception&)
    {
        if (!stock.IsNull())
            qnfuzz::Broken("a refused load leaves the auto pointer empty");
    }
}

void LoadStock(misc::qnBinInputStream& stream)
{
    misc::qnAutoPointer<Ardeval::qnvInitStockGeometry> geometry;
    misc::qnAutoPointer<Ardeval::qnvRotationalField> field;
    int stage = 0;
    auto refused = [&]() {
        if ((stage == 0 && !geometry.IsNull()) || (stage == 2 && !field.IsNull()))
            qnfuzz::Broken("a refused load leaves the auto pointer empty");
    };
    try
    {
        Ardeval::qnArdevalBIBoostArchive archive(&stream);
        archive >> geometry;
        stage = 1;
        Ardeval::qnvTurningSpindleState spindle;
        archive >> spindle;
        stage = 2;
        archive >> field;
        stage = 3;
        if (!field.IsNull())
            for (const auto* f : {field->radialNails.get(), field->axialNails.get()})
            {
                if (f->nails.size() != static_cast<std::size_t>(f->GetCount()))
                    qnfuzz::Broken("a field has one nail per grid position");
                for (const auto& nail : f->nails)
                    if (!nail)
                        qnfuzz::Broken("no nail of a loaded field is null");
            }
    }
    catch (const misc::qnException&)
    {
        refused();
    }
    catch (const boost::archive::archive_exception&)
    {
        refused();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const qnfuzz::Input input = qnfuzz::Split(data, size);
    if ((input.options & 1) != 0)
    {
        const std::string path = qnfuzz::WriteScratchFile("stock.zlib", input.data, input.size);
        std::unique_ptr<Ardeval::qnvCompressedInputFileStream> stream;
        try
        {
            stream.reset(new Ardeval::qnvCompressedInputFileStream{misc::qnstring(path)});
        }
        catch (const misc::qnException&)
        {
            return 0;
        }
        if ((input.options & 2) != 0)
            LoadWholeStock(*stream);
        else
            LoadStock(*stream);
    }
    else
    {
        misc::qnMemoryIOStream stream;
        qnfuzz::Load(stream, input.data, input.size);
        if ((input.options & 2) != 0)
            LoadWholeStock(stream);
        else
            LoadStock(stream);
    }
    return 0;
}
