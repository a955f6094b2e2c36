// A cut stock written twice, by the engine's current stock record and by a
// test-side writer of the older stock stream, loaded into two new engines
// through the same call: the archive's file version alone picks the reader,
// and both loads give the same nails in what the older layout holds.
#include "StockElementsTestSupport.h"
#include "engine/EngineCutTestSupport.h"
#include "persistence/PersistenceTestSupport.h"

#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>

#include <misc/qnMemoryIOStream.h>
#include <testsupport/ByteBuilder.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <tuple>
#include <typeinfo>
#include <vector>

namespace olderstockoracletest
{
using namespace Ardeval;
using enginecuttest::At;
using persistencetest::Bytes;
using Builder = testsupport::ByteBuilder;
using Point = qnvWorkpiece::Point;

// The archive header of the given file version (wide characters, 64-bit sizes).
Builder Head(std::uint16_t version)
{
    Builder b;
    b.Bytes({'Q', 'N', 'V', 'L', std::uint8_t(version & 0xFF), std::uint8_t(version >> 8), 0, 0, 1});
    return b;
}

void PutPoint(Builder& b, const Point& p)
{
    b.Float(p.x).Float(p.y).Float(p.z);
}

// height, normal, move index, first flag byte, deviation.
void PutOlder(Builder& b, const qnvSurfaceElement& e)
{
    const qnvVertexData& d = e.vertexData;
    const std::int32_t index = (d.stamp >> 2) - 1;
    float deviation = 0.0f;
    std::memcpy(&deviation, &d.deviation, 4);
    b.Float(e.height).Float(d.normal[0]).Float(d.normal[1]).Float(d.normal[2]);
    b.Int32(index < 0 ? -1 : index).Byte(std::uint8_t(d.flag0)).Float(deviation);
}

void PutSurface(Builder& b, const qnvListSurface& surface)
{
    b.Size(std::uint64_t(surface.GetCountU()) * std::uint64_t(surface.GetCountV()));
    for (int j = 0; j < surface.GetCountV(); ++j)
        for (int i = 0; i < surface.GetCountU(); ++i)
        {
            const qnvSurfaceElementList* nail = surface.GetNail(i, j);
            b.Size(nail == nullptr ? 0 : nail->size());
            if (nail != nullptr)
                for (const qnvSurfaceElement& e : *nail)
                    PutOlder(b, e);
        }
}

// The older stream of `stock` behind a header of `version`; the precision
// is the one the stock was asked for, which sizes the same grid again.
Bytes OlderStream(const qnvWorkpiece& stock, std::uint16_t version)
{
    Builder b = Head(version);
    const Point low = stock.GetWorldBoxMin();
    const Point high = stock.GetWorldBoxMax();
    if (const auto* ext = dynamic_cast<const qnvExtFieldWorkpiece*>(&stock))
    {
        b.WString(u"Ardeval ext-field-workpiece ");
        PutPoint(b, low);
        PutPoint(b, high);
        b.Bool(ext->IsAllDirections()).Float(ext->GetRequestedPrecision());
        PutPoint(b, low);
        PutPoint(b, high);
        PutSurface(b, ext->GetSurface(2));
        if (ext->IsAllDirections())
        {
            PutSurface(b, ext->GetSurface(0));
            PutSurface(b, ext->GetSurface(1));
        }
        return b.Get();
    }
    const auto& field = dynamic_cast<const qnvFieldWorkpiece&>(stock);
    b.WString(u"Ardeval field-workpiece ");
    PutPoint(b, low);
    PutPoint(b, high);
    b.Float(field.GetRequestedPrecision());
    PutPoint(b, high - low);
    PutPoint(b, low);
    b.Size(std::uint64_t(field.GetNailCountX()) * std::uint64_t(field.GetNailCountY()));
    for (int j = 0; j < field.GetNailCountY(); ++j)
        for (int i = 0; i < field.GetNailCountX(); ++i)
            PutOlder(b, field.GetNail(i, j));
    return b.Get();
}

// What the older element layout holds: height, deviation, normal, the move
// stamp without its code bits, the first flag byte.
using Held = std::tuple<float, std::int32_t, float, float, float, std::int32_t, int>;

std::vector<Held> HeldOf(const std::vector<stockelements::Element>& elements)
{
    std::vector<Held> held;
    for (const stockelements::Element& e : elements)
        held.emplace_back(std::get<0>(e), std::get<1>(e), std::get<2>(e), std::get<3>(e), std::get<4>(e),
                          std::get<5>(e) & ~3, std::get<7>(e));
    return held;
}

class SimulationRecordsOlderStockOracle : public enginecuttest::CutEngineTest,
                                          public ::testing::WithParamInterface<std::int32_t>
{
protected:
    std::unique_ptr<qnvEngine> Loaded(const Bytes& bytes)
    {
        auto loaded = std::make_unique<qnvEngine>();
        misc::qnMemoryIOStream stream;
        stream.Write(bytes.data(), bytes.size());
        stream.SetPosition(0);
        EXPECT_EQ(L"", persistencetest::MessageOf([&] { loaded->DeserializeCurrentStock(stream); }));
        EXPECT_EQ(0u, stream.GetRemainingBytes());
        return loaded;
    }
};

TEST_P(SimulationRecordsOlderStockOracle, OlderStreamAndCurrentRecordGiveTheSameNails)
{
    MakeEngine(std::string(), false);
    PlaceStock(GetParam(), 12.0f, 6.0f, 0.5f);
    engine->Cut(At(3, 3, 9), At(3, 3, 4));
    engine->Cut(At(3, 3, 4), At(9, 7, 4.5f));
    engine->Cut(At(9, 7, 4.5f), At(9, 2, 2));
    const std::vector<stockelements::Element> cut = stockelements::Elements(*engine);

    misc::qnMemoryIOStream current;
    engine->SerializeCurrentStock(current);
    const auto fromRecord = Loaded(Bytes(current.GetBuffer(), current.GetBuffer() + current.GetSize()));
    const auto fromOlder = Loaded(OlderStream(*engine->GetWorkpiece(), 438));
    const std::vector<stockelements::Element> record = stockelements::Elements(*fromRecord);
    const std::vector<stockelements::Element> older = stockelements::Elements(*fromOlder);
    ASSERT_FALSE(older.empty());
    EXPECT_EQ(cut, record);
    EXPECT_EQ(HeldOf(record), HeldOf(older));
    // The cut reached the stream: some nails stand below the top.
    EXPECT_TRUE(std::any_of(older.begin(), older.end(),
                            [](const stockelements::Element& e) { return std::get<0>(e) > 0.0f && std::get<0>(e) < 5.5f; }));
    const qnvWorkpiece& a = *fromRecord->GetWorkpiece();
    const qnvWorkpiece& b = *fromOlder->GetWorkpiece();
    EXPECT_EQ(typeid(a), typeid(b));
    EXPECT_EQ(a.GetPrecision(), b.GetPrecision());
    qnvWorkpiece::Scaling sa[3], sb[3];
    a.GetFieldScaling(sa[0], sa[1], sa[2]);
    b.GetFieldScaling(sb[0], sb[1], sb[2]);
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_EQ(sa[k].count, sb[k].count) << k;
        EXPECT_EQ(sa[k].origin, sb[k].origin) << k;
        EXPECT_EQ(sa[k].length, sb[k].length) << k;
    }
    // List-surface elements come back with second flag byte 0.
    if (GetParam() == 3)
    {
        for (const stockelements::Element& e : older)
            EXPECT_EQ(0, std::get<8>(e));
    }
}

// One version later the same bytes are no stock record: refused, and the
// engine keeps the stock it has.
TEST_P(SimulationRecordsOlderStockOracle, FilesAfterVersion438AreNotReadAsTheOlderStream)
{
    MakeEngine(std::string(), false);
    PlaceStock(GetParam(), 12.0f, 6.0f, 0.5f);
    engine->Cut(At(3, 3, 9), At(3, 3, 4));
    const Bytes later = OlderStream(*engine->GetWorkpiece(), 439);
    auto loaded = std::make_unique<qnvEngine>();
    loaded->ForceDataModel(GetParam());
    loaded->SetPrecision(1.0f);
    loaded->SetStockCube(Point(0, 0, 0), Point(4, 4, 4), enginetest::kNone, enginetest::kNoneMax);
    const std::vector<stockelements::Element> before = stockelements::Elements(*loaded);
    misc::qnMemoryIOStream stream;
    stream.Write(later.data(), later.size());
    stream.SetPosition(0);
    EXPECT_THROW(loaded->DeserializeCurrentStock(stream), misc::qnException);
    EXPECT_EQ(before, stockelements::Elements(*loaded));
}

INSTANTIATE_TEST_SUITE_P(DataModels, SimulationRecordsOlderStockOracle, ::testing::Values(1, 3),
                         [](const ::testing::TestParamInfo<std::int32_t>& info)
                         { return info.param == 1 ? std::string("Field") : std::string("ExtendedField"); });
} // namespace olderstockoracletest
