// The stock section byte by byte on a tiny 3-axis stock: the archive's
// header, the present flag, the stock's auto pointer with its framing, and
// the workpiece, height-field and 3-axis records in their field order, read
// back with a cursor of its own and set against the values the stock was made
// from; then the same section written as files up to version 498 hold it.
#include "engine/EnginePersistenceTestSupport.h"

#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>

#include <testsupport/ByteBuilder.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace engine_persistence_test
{
namespace
{
// Reads the section front to back; every read fails the test past the end.
class Cursor
{
public:
    explicit Cursor(const Bytes& bytes) : m_bytes(bytes) {}

    template <class T> T Next()
    {
        T value{};
        if (m_at + sizeof value > m_bytes.size())
        {
            ADD_FAILURE() << "read past the end at " << m_at;
            return value;
        }
        std::memcpy(&value, &m_bytes[m_at], sizeof value);
        m_at += sizeof value;
        return value;
    }
    std::uint8_t Byte() { return Next<std::uint8_t>(); }
    float Float() { return Next<float>(); }
    std::int32_t Int() { return Next<std::int32_t>(); }
    std::uint32_t UInt() { return Next<std::uint32_t>(); }
    std::uint64_t U64() { return Next<std::uint64_t>(); }
    std::int16_t ClassId() { return Next<std::int16_t>(); }
    std::string Key()
    {
        const std::uint64_t n = U64();
        std::string key;
        for (std::uint64_t k = 0; k < n && k < 128; ++k)
            key.push_back(char(Next<std::uint16_t>()));
        return key;
    }
    // The class information of a class met for the first time: its tracking
    // flag and version.
    void ClassInfo(std::uint32_t version, std::uint8_t tracking, const char* what)
    {
        EXPECT_EQ(tracking, Byte()) << what << " tracking";
        EXPECT_EQ(version, UInt()) << what << " version";
    }
    void Point(float x, float y, float z, const char* what)
    {
        EXPECT_EQ(x, Float()) << what;
        EXPECT_EQ(y, Float()) << what;
        EXPECT_EQ(z, Float()) << what;
    }
    std::size_t Left() const { return m_bytes.size() - m_at; }

private:
    const Bytes& m_bytes;
    std::size_t m_at = 0;
};

// A cube of 1 x 1 x 2 at spacing 0.5: 3 x 3 nails.
std::unique_ptr<qnvEngine> TinyEngine()
{
    auto e = std::make_unique<qnvEngine>();
    e->ForceDataModel(1);
    e->SetPrecision(0.5f);
    e->SetStockCube(P3(0, 0, 0), P3(1, 1, 2), enginetest::kNone, enginetest::kNoneMax);
    return e;
}

// The stock section's header up to the first row of the workpiece record,
// with the workpiece's class version as given.
void ReadUpToTheWorkpieceRows(Cursor& c, std::uint32_t workpieceVersion)
{
    EXPECT_EQ(std::uint32_t(0x4C564E51), c.UInt()) << "\"QNVL\"";
    c.UInt();
    c.Byte();
    EXPECT_EQ(1, c.Byte()) << "stock present";
    c.ClassInfo(1, 0, "auto pointer of the stock");
    const std::int16_t stockClass = c.ClassId();
    EXPECT_GE(stockClass, 0);
    EXPECT_EQ("qnvFieldWorkpiece", c.Key());
    c.ClassInfo(0, 1, "3-axis stock");
    c.UInt();
    c.ClassInfo(workpieceVersion, 0, "workpiece base");
}

// Rows 1 to 14 of the workpiece record, shared by every class version from 1.
void ReadWorkpieceRowsToTheWorldBox(Cursor& c, const Ardeval::qnvWorkpiece& stock)
{
    EXPECT_EQ(stock.GetInitialVolume(), c.Float()) << "leading state value";
    EXPECT_EQ(stock.GetTolerance(), c.Float()) << "tolerance";
    EXPECT_EQ(0.5f, c.Float()) << "requested precision";
    EXPECT_EQ(0.5f, c.Float()) << "effective precision";
    c.ClassInfo(0, 0, "box");
    c.ClassInfo(0, 0, "point");
    c.Point(0, 0, 0, "field box minimum");
    c.Point(1, 1, 2, "field box maximum");
    c.Point(1, 1, 2, "field size");
    c.ClassInfo(1, 0, "auto pointer of the geometry");
    c.ClassId();
    EXPECT_EQ("qnvInitStockCube", c.Key());
    c.ClassInfo(0, 1, "cube");
    c.UInt();
    c.Point(0, 0, 0, "first corner");
    c.Point(1, 1, 2, "second corner");
    // The base of a class written through pointers is tracked: it has an object id.
    c.ClassInfo(0, 1, "geometry base");
    c.UInt();
    c.ClassId();
    c.ClassInfo(0, 1, "count block");
    c.UInt();
    c.U64();
    c.ClassInfo(0, 0, "grid scalings");
    c.ClassInfo(0, 0, "coordinate scaling");
    for (const char* axis : {"x", "y"})
    {
        EXPECT_EQ(3, c.Int()) << axis << " count";
        EXPECT_EQ(0.5f, c.Float()) << axis << " spacing";
        EXPECT_EQ(1.0f, c.Float()) << axis << " length";
        EXPECT_EQ(0.0f, c.Float()) << axis << " origin";
    }
    EXPECT_EQ(3.0f, c.Float()) << "nail count x";
    EXPECT_EQ(3.0f, c.Float()) << "nail count y";
    EXPECT_EQ(5.0f, c.Float()) << "stock parameter";
    c.Point(0, 0, 0, "world box minimum");
    c.Point(1, 1, 2, "world box maximum");
}

// The height field and the 3-axis flag, then the count block of the stock.
void ReadHeightFieldToTheEnd(Cursor& c, const Ardeval::qnvFieldWorkpiece& stock)
{
    c.ClassInfo(7, 0, "height field");
    EXPECT_EQ(9u, c.U64()) << "element count";
    for (const Ardeval::qnvSurfaceElement& e : stock.GetHeightField().GetElements())
    {
        EXPECT_EQ(e.height, c.Float());
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(e.vertexData.normal[k], c.Float());
        EXPECT_EQ(e.vertexData.stamp, c.Int()) << "move stamp";
        EXPECT_EQ(e.vertexData.chunkId, c.Int()) << "identifier";
        EXPECT_EQ(e.vertexData.flag0, c.Byte()) << "first flag byte";
        EXPECT_EQ(e.vertexData.flag1, c.Byte()) << "second flag byte";
        EXPECT_EQ(e.vertexData.deviation, c.Int()) << "deviation bits";
        EXPECT_EQ(e.vertexData.flag2, c.Byte()) << "third flag byte";
        EXPECT_EQ(e.vertexData.auxId, c.Int()) << "second identifier";
        EXPECT_EQ(std::uint64_t(e.GetUserValue()), c.U64()) << "vertex identifier";
    }
    c.Byte();
    c.ClassId();
    c.UInt();
    EXPECT_EQ(0u, c.Left()) << "the stock's count block ends the section";
}
} // namespace

TEST_F(EnginePersistence, TheStockSectionHoldsTheStockRecordsInTheirFieldOrder)
{
    std::unique_ptr<qnvEngine> e = TinyEngine();
    misc::qnMemoryIOStream stream;
    e->SerializeCurrentStock(stream);
    const Bytes bytes = ToBytes(stream);
    const auto& stock = dynamic_cast<const Ardeval::qnvFieldWorkpiece&>(*e->GetWorkpiece());
    Cursor c(bytes);
    ReadUpToTheWorkpieceRows(c, 5);
    ReadWorkpieceRowsToTheWorldBox(c, stock);
    EXPECT_EQ(0, c.Byte()) << "first flag";
    EXPECT_EQ(1, c.Byte()) << "second flag";
    ReadHeightFieldToTheEnd(c, stock);
}

// Version 3 of the workpiece record: two dropped bytes, the stored mesh and
// the first flag in place of the two flags.
TEST_F(EnginePersistence, TheOlderStockSectionHoldsTheStoredMeshInTheWorkpieceRecord)
{
    std::unique_ptr<qnvEngine> e = TinyEngine();
    const auto mesh = misc::qnAutoPointer<cadcam::qnTMesh<float>>(
        new cadcam::qnTMesh<float>(targetmeshtest::MakeBox(cadcam::qnTPoint3d<double>(0, 0, 0),
                                                           cadcam::qnTPoint3d<double>(1, 1, 1), 1)));
    misc::qnMemoryIOStream stream;
    Ardeval::SaveStockWithStoredMeshToBinStream(e->GetStockHolder(), mesh, stream);
    const Bytes bytes = ToBytes(stream);
    const auto& stock = dynamic_cast<const Ardeval::qnvFieldWorkpiece&>(*e->GetWorkpiece());
    Cursor c(bytes);
    ReadUpToTheWorkpieceRows(c, 3);
    ReadWorkpieceRowsToTheWorldBox(c, stock);
    EXPECT_EQ(0, c.Byte()) << "dropped";
    EXPECT_EQ(0, c.Byte()) << "dropped";
    c.ClassInfo(1, 0, "auto pointer of the mesh");
    EXPECT_GE(c.ClassId(), 0);
    // The mesh record itself is the geometry records' (Part of the mesh tests):
    // skipped by finding where the first flag and the height field begin.
    Bytes heightField;
    {
        testsupport::ByteBuilder b;
        b.Byte(0).UInt32(7).UInt64(9);
        heightField.assign(b.Get().begin(), b.Get().end());
    }
    const auto at = std::search(bytes.begin(), bytes.end(), heightField.begin(), heightField.end());
    ASSERT_NE(bytes.end(), at);
    const Bytes rest(at - 1, bytes.end());
    Cursor tail(rest);
    EXPECT_EQ(0, tail.Byte()) << "first flag";
    ReadHeightFieldToTheEnd(tail, stock);

    // Read back, the record's mesh is the stock's stored mesh.
    misc::qnMemoryIOStream in;
    Feed(in, bytes);
    auto loaded = std::make_unique<qnvEngine>();
    loaded->DeserializeCurrentStock(in);
    EXPECT_EQ(0u, in.GetRemainingBytes());
    ASSERT_FALSE(loaded->GetWorkpiece()->GetStoredMesh().IsNull());
    EXPECT_EQ(mesh->GetPoints(), loaded->GetWorkpiece()->GetStoredMesh()->GetPoints());
    EXPECT_EQ(Elements(*e), Elements(*loaded));
}
// The three-direction record's two mode bytes carry the stock's check-stock
// and smoothing switches, each on its own, into a stock of a fresh engine.
TEST_F(EnginePersistence, TheModeBytesCarryTheCheckStockAndSmoothingSwitches)
{
    for (const bool check : {false, true})
        for (const bool smooth : {false, true})
        {
            SCOPED_TRACE(testing::Message() << check << smooth);
            auto saved = std::make_unique<qnvEngine>();
            saved->ForceDataModel(3);
            saved->SetPrecision(0.5f);
            saved->SetCheckStock(check);
            saved->SetMeshOption(smooth);
            saved->SetStockCube(P3(0, 0, 0), P3(2, 2, 2), enginetest::kNone, enginetest::kNoneMax);
            const auto& was = dynamic_cast<const Ardeval::qnvExtFieldWorkpiece&>(*saved->GetWorkpiece());
            ASSERT_EQ(check, was.GetCheckStock());
            ASSERT_EQ(smooth, was.GetSmoothing());
            misc::qnMemoryIOStream stream;
            saved->SerializeCurrentStock(stream);
            stream.SetPosition(0);
            auto loaded = std::make_unique<qnvEngine>();
            loaded->DeserializeCurrentStock(stream);
            const auto& is = dynamic_cast<const Ardeval::qnvExtFieldWorkpiece&>(*loaded->GetWorkpiece());
            EXPECT_EQ(check, is.GetCheckStock());
            EXPECT_EQ(smooth, is.GetSmoothing());
            EXPECT_TRUE(is.GetSecondSwitch()) << "the second switch keeps the default every stock is set up with";
        }
}
// A snapshot's three-direction stock brings the engine's turning axis and
// spindle mode along in its spindle state; a 3-axis stock leaves the engine's own.
TEST_F(EnginePersistence, ALoadedSnapshotTakesTheTurningAxisAndModeOfItsStock)
{
    auto saved = std::make_unique<qnvEngine>();
    saved->ForceDataModel(3);
    saved->SetPrecision(0.5f);
    saved->SetStockCylinder(20, 5, P3(0, 0, 0), P3(0, 1, 0), enginetest::kNone, enginetest::kNoneMax);
    saved->SetTurningSpindleMode(1);
    const std::int32_t axis = saved->GetTurningRotaryAxis();
    auto fresh = std::make_unique<qnvEngine>();
    ASSERT_NE(fresh->GetTurningRotaryAxis(), axis) << "the stock's axis differs from a new engine's";
    ASSERT_NE(fresh->GetTurningSpindleMode(), 1);
    Transfer(*saved, *fresh, true);
    EXPECT_EQ(axis, fresh->GetTurningRotaryAxis());
    EXPECT_EQ(1, fresh->GetTurningSpindleMode());

    std::unique_ptr<qnvEngine> milled = TinyEngine();
    auto other = std::make_unique<qnvEngine>();
    other->SetTurningSpindleMode(0);
    Transfer(*milled, *other, true);
    EXPECT_EQ(0, other->GetTurningSpindleMode());
}
} // namespace engine_persistence_test
