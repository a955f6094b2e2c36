// The row set-up that the divisions of a parallel run share for a move along
// the column axis: divisions that read it, whichever filled it and in which
// order they come, leave every nail (height, normal, stamp, flags) as
// divisions that each make their own; a share keyed for another move, blocks
// still being filled and a scan of more rows than a share holds fall back.
#include "ThreeAxisCutSupport.h"

#include "SolidIntersection/Intersectors/qnvSIScanShare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace shared_scan_set_up_test
{
using Ardeval::FieldInterleaving;
using Ardeval::SI::qnvSIScanShare;
using sioracle::OracleMove;
using sioracle::ToolShape;
using namespace sitest;

namespace
{
// Passes along X joined by step-overs along Y (swapped, then not), level
// and ramping, forward and back; Y moves in a chain (the previous end
// region kept) and after a break (none); a retract and a plunge; a move
// off the column axis by less than the swap ratio; a report-only Y move.
std::vector<OracleMove> Moves()
{
    return {
        M(2.0, 3.0, 9.2, 16.0, 3.0, 9.2),  M(16.0, 3.0, 9.2, 16.0, 4.0, 9.2),  M(16.0, 4.0, 9.2, 2.0, 4.0, 9.0),
        M(2.0, 4.0, 9.0, 2.0, 5.0, 8.8),   M(2.0, 5.0, 8.8, 16.0, 5.0, 8.8),   M(16.0, 5.0, 8.8, 16.0, 7.0, 9.3),
        M(16.0, 7.0, 9.3, 16.0, 9.5, 9.3), M(16.0, 9.5, 9.3, 16.0, 8.5, 8.9),  M(16.0, 8.5, 8.9, 16.0, 8.5, 11.0),
        M(10.0, 12.0, 11.0, 10.0, 12.0, 9.1), M(10.0, 12.0, 9.1, 10.0, 17.0, 9.1),
        M(10.0, 17.0, 9.1, 10.0, 13.0, 9.6), M(4.0, 13.0, 9.4, 4.0, 17.5, 8.7),
        M(4.0, 17.5, 8.7, 4.02, 12.5, 8.7), M(7.0, 6.0, 9.0, 7.0, 11.0, 9.0, false),
        M(13.05, 2.0, 9.1, 13.05, 18.0, 9.1), M(13.05, 18.0, 9.1, 3.0, 18.0, 9.1),
    };
}

// The table stock at a finer spacing: 401 x 401 nails.
std::unique_ptr<Ardeval::qnvFieldWorkpiece> FineTableStock(int divisions)
{
    using P = Ardeval::qnvFieldWorkpiece::Point;
    auto stock = std::make_unique<Ardeval::qnvFieldWorkpiece>();
    stock->InitializeFromGeometry(Ardeval::qnvInitStockCube(P(0, 0, 0), P(20, 20, 12)), 0.0f,
                                  Ardeval::qnvFieldWorkpiece::Box(), 0.05f, Ardeval::qnvFieldWorkpiece::Box());
    stock->SetInterleaving(std::uint64_t(divisions), true);
    ShapeStock(*stock, sioracle::TableStockHeight);
    return stock;
}

// Every division's intersector over one stock.
struct Team
{
    Team(ToolShape shape, int divisions, bool groups, float diameter, bool fine = false)
        : stock(fine ? FineTableStock(divisions) : MakeTableStock(divisions, groups))
    {
        for (int k = 0; k < divisions; ++k)
            members.push_back(MakeIntersector(shape, *stock, FieldInterleaving(divisions, k), diameter));
    }

    // Move m on division k with the share (or none), stamped m.
    void Cut(int k, const std::vector<OracleMove>& moves, std::size_t m, qnvSIScanShare* share)
    {
        Ardeval::qnvIntersectionRequest request(members[k]->GetOptions());
        request.cut = moves[m].cut;
        request.scanShare = share;
        Ardeval::qnvSolidIntersectResult result;
        members[k]->IntersectPositions(result, Position(moves[m].start), Position(moves[m].end),
                                       Stamp(int(m)), request);
    }
    void Finish()
    {
        for (auto& member : members)
        {
            bool changed = false;
            member->Finish(changed);
        }
    }

    std::unique_ptr<Ardeval::qnvFieldWorkpiece> stock;
    std::vector<std::unique_ptr<Ardeval::qnvSolidIntersector>> members;
};

// The nails' bits that differ, the first few described.
std::string Differences(const Ardeval::qnvFieldWorkpiece& a, const Ardeval::qnvFieldWorkpiece& b)
{
    const Ardeval::qnvHeightField2d& fa = a.GetHeightField();
    const Ardeval::qnvHeightField2d& fb = b.GetHeightField();
    int count = 0;
    std::ostringstream out;
    for (int j = 0; j < fa.GetScalingY().count; ++j)
    {
        for (int i = 0; i < fa.GetScalingX().count; ++i)
        {
            const Ardeval::qnvSurfaceElement& x = fa.At(i, j);
            const Ardeval::qnvSurfaceElement& y = fb.At(i, j);
            const bool same = std::memcmp(&x.height, &y.height, sizeof x.height) == 0 &&
                              std::memcmp(x.vertexData.normal, y.vertexData.normal, sizeof x.vertexData.normal) ==
                                  0 &&
                              x.vertexData.stamp == y.vertexData.stamp &&
                              x.vertexData.deviation == y.vertexData.deviation &&
                              x.vertexData.flag0 == y.vertexData.flag0;
            if (same)
                continue;
            if (++count <= 5)
                out << " (" << i << "," << j << ") height " << x.height << " / " << y.height << ", stamp "
                    << x.vertexData.stamp << " / " << y.vertexData.stamp;
        }
    }
    return count == 0 ? std::string() : std::to_string(count) + " nails differ:" + out.str();
}

// Each division on its own, one after another, without shares.
std::unique_ptr<Ardeval::qnvFieldWorkpiece> Alone(ToolShape shape, int divisions, bool groups, float diameter,
                                                  const std::vector<OracleMove>& moves, bool fine = false)
{
    Team team(shape, divisions, groups, diameter, fine);
    for (int k = 0; k < divisions; ++k)
        for (std::size_t m = 0; m < moves.size(); ++m)
            team.Cut(k, moves, m, nullptr);
    team.Finish();
    return std::move(team.stock);
}

// How many of the shares were filled for a move along the column axis.
int Filled(const std::vector<std::unique_ptr<qnvSIScanShare>>& shares)
{
    int filled = 0;
    for (const auto& share : shares)
        filled += share->lastRow >= share->firstRow ? 1 : 0;
    return filled;
}

struct Case
{
    ToolShape shape;
    int divisions;
    bool groups;
};

const Case kCases[] = {{ToolShape::Ball, 2, true},    {ToolShape::Ball, 3, false}, {ToolShape::Ball, 8, true},
                       {ToolShape::FlatEnd, 2, false}, {ToolShape::FlatEnd, 3, true}, {ToolShape::FlatEnd, 8, true}};

std::string NameOf(const Case& c)
{
    return std::string(ShapeName(c.shape)) + ", " + std::to_string(c.divisions) + " divisions" +
           (c.groups ? ", block maxima" : "");
}

// Move by move, every division in turn, through one share for all moves
// (its rows made by each division alone when asked); the share it leaves.
std::unique_ptr<Ardeval::qnvFieldWorkpiece> ThroughOneShare(const Case& c, float diameter,
                                                            const std::vector<OracleMove>& moves,
                                                            bool rowsAlone, qnvSIScanShare& one)
{
    one.SetRowsMadeAlone(rowsAlone);
    Team team(c.shape, c.divisions, c.groups, diameter);
    for (std::size_t m = 0; m < moves.size(); ++m)
        for (int k = 0; k < c.divisions; ++k)
            team.Cut(k, moves, m, &one);
    team.Finish();
    return std::move(team.stock);
}
} // namespace

// Divisions in turn (the last one fills every share) and move by move with
// the filling division changing from move to move.
TEST(SharedScanSetUp, DivisionsReadingTheShareLowerTheNailsAsDivisionsOnTheirOwn)
{
    constexpr float kDiameter = 4.0f;
    const std::vector<OracleMove> moves = Moves();
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(NameOf(c));
        const auto expected = Alone(c.shape, c.divisions, c.groups, kDiameter, moves);
        for (bool lockstep : {false, true})
        {
            SCOPED_TRACE(lockstep ? "move by move" : "division by division");
            std::vector<std::unique_ptr<qnvSIScanShare>> shares;
            for (std::size_t m = 0; m < moves.size(); ++m)
                shares.push_back(std::make_unique<qnvSIScanShare>());
            Team team(c.shape, c.divisions, c.groups, kDiameter);
            if (lockstep)
            {
                for (std::size_t m = 0; m < moves.size(); ++m)
                    for (int j = 0; j < c.divisions; ++j)
                        team.Cut(int((m + std::size_t(j)) % std::size_t(c.divisions)), moves, m, shares[m].get());
            }
            else
            {
                for (int k = c.divisions - 1; k >= 0; --k)
                    for (std::size_t m = 0; m < moves.size(); ++m)
                        team.Cut(k, moves, m, shares[m].get());
            }
            team.Finish();
            EXPECT_EQ("", Differences(*team.stock, *expected));
            // The Y moves along the column axis that cut; the report-only
            // one shares too.
            EXPECT_EQ(10, Filled(shares));
        }
    }
}

// One share for every move: the first Y move keys it and the others find
// another key; a share keyed for another move is never read, nor are the
// blocks that another division has taken and not finished.
TEST(SharedScanSetUp, AShareOfAnotherMoveOrABlockStillBeingFilledIsNotRead)
{
    constexpr float kDiameter = 4.0f;
    const std::vector<OracleMove> moves = Moves();
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(NameOf(c));
        const auto expected = Alone(c.shape, c.divisions, c.groups, kDiameter, moves);
        {
            SCOPED_TRACE("one share for all moves");
            qnvSIScanShare one;
            EXPECT_EQ("", Differences(*ThroughOneShare(c, kDiameter, moves, false, one), *expected));
            EXPECT_LE(one.firstRow, one.lastRow);
        }
        {
            SCOPED_TRACE("keyed for another move");
            std::vector<std::unique_ptr<qnvSIScanShare>> shares;
            for (std::size_t m = 0; m < moves.size(); ++m)
            {
                shares.push_back(std::make_unique<qnvSIScanShare>());
                qnvSIScanShare::Key other;
                other.Add(std::int32_t(m));
                ASSERT_NE(nullptr, shares.back()->Open(other, 0, 200, 1, false, 0, -1));
            }
            Team team(c.shape, c.divisions, c.groups, kDiameter);
            for (std::size_t m = 0; m < moves.size(); ++m)
                for (int k = 0; k < c.divisions; ++k)
                    team.Cut(k, moves, m, shares[m].get());
            team.Finish();
            EXPECT_EQ("", Differences(*team.stock, *expected));
            for (const auto& share : shares)
                EXPECT_FALSE(share->IsReady(0));
        }
        for (const bool all : {true, false})
        {
            SCOPED_TRACE(all ? "every block taken and left unfinished" : "every other block taken");
            // Keyed as the team keys them, by a division of another team.
            std::vector<std::unique_ptr<qnvSIScanShare>> keyed, shares;
            Team scratch(c.shape, c.divisions, c.groups, kDiameter);
            int taken = 0;
            for (std::size_t m = 0; m < moves.size(); ++m)
            {
                keyed.push_back(std::make_unique<qnvSIScanShare>());
                scratch.Cut(0, moves, m, keyed.back().get());
                shares.push_back(std::make_unique<qnvSIScanShare>());
                const qnvSIScanShare& k = *keyed.back();
                if (k.firstRow > k.lastRow)
                    continue;
                ASSERT_EQ(shares.back().get(), shares.back()->Open(k.GetKey(), k.firstRow, k.lastRow, k.BlockCount(),
                                                                   k.hasJoint, k.jointFirstRow, k.jointLastRow));
                for (std::int32_t b = 0; b < k.BlockCount(); b += all ? 1 : 2)
                    taken += shares.back()->ClaimBlock(b) ? 1 : 0;
            }
            EXPECT_EQ(10 * ((std::min(c.divisions, qnvSIScanShare::kMaxBlocks) + (all ? 0 : 1)) / (all ? 1 : 2)),
                      taken);
            Team team(c.shape, c.divisions, c.groups, kDiameter);
            for (std::size_t m = 0; m < moves.size(); ++m)
                for (int k = 0; k < c.divisions; ++k)
                    team.Cut(k, moves, m, shares[m].get());
            team.Finish();
            EXPECT_EQ("", Differences(*team.stock, *expected));
            for (std::size_t m = 0; m < moves.size(); ++m)
            {
                if (shares[m]->firstRow > shares[m]->lastRow)
                    continue;
                EXPECT_NE(all, shares[m]->IsReady(shares[m]->BlockFirstRow(1)));
            }
        }
    }
}

// A tool wider than a share's rows: nothing is kept and every division makes
// its own set-up; the share stays free for the next move.
TEST(SharedScanSetUp, AScanOfMoreRowsThanAShareHoldsKeepsNothing)
{
    const std::vector<OracleMove> moves = {M(10.0, 2.0, 9.0, 10.0, 18.0, 9.0), M(10.0, 18.0, 9.0, 10.0, 3.0, 8.6)};
    for (ToolShape shape : {ToolShape::Ball, ToolShape::FlatEnd})
    {
        SCOPED_TRACE(ShapeName(shape));
        // More rows than a share holds, fewer than the grid's 401.
        const float wide = float(qnvSIScanShare::kMaxRows + 10) * 0.05f;
        const auto expected = Alone(shape, 3, true, wide, moves, true);
        std::vector<std::unique_ptr<qnvSIScanShare>> shares;
        for (std::size_t m = 0; m < moves.size(); ++m)
            shares.push_back(std::make_unique<qnvSIScanShare>());
        Team team(shape, 3, true, wide, true);
        for (std::size_t m = 0; m < moves.size(); ++m)
            for (int k = 0; k < 3; ++k)
                team.Cut(k, moves, m, shares[m].get());
        team.Finish();
        EXPECT_EQ("", Differences(*team.stock, *expected));
        EXPECT_EQ(0, Filled(shares));
        // Nothing keyed it: it still takes a narrower scan's rows, and after
        // a reset another key.
        qnvSIScanShare::Key key, other;
        key.Add(std::int32_t(1));
        other.Add(std::int32_t(2));
        EXPECT_EQ(nullptr, shares[0]->Open(key, 0, qnvSIScanShare::kMaxRows, 4, false, 0, -1));
        EXPECT_EQ(nullptr, shares[0]->Open(key, 0, 9, qnvSIScanShare::kMaxBlocks + 1, false, 0, -1));
        EXPECT_EQ(shares[0].get(), shares[0]->Open(key, 0, qnvSIScanShare::kMaxRows - 1, 4, false, 0, -1));
        EXPECT_EQ(shares[0].get(), shares[0]->Open(key, 0, 9, 1, false, 0, -1));
        EXPECT_EQ(nullptr, shares[0]->Open(other, 0, 9, 1, false, 0, -1));
        shares[0]->Reset();
        EXPECT_EQ(shares[0].get(), shares[0]->Open(other, 0, 9, 1, false, 0, -1));
        EXPECT_EQ(9, shares[0]->lastRow);
    }
}
// Y moves at the grid's low edge, wholly or partly beyond it and ending a
// fraction of a nail short of it, forward and back, level and ramping, each
// after a break (so that the joint ball reads the share too): the shared
// rows round their columns on both sides of zero as each division does.
TEST(SharedScanSetUp, RowsAtTheGridsLowEdgeRoundTheirColumnsAsTheDivisionsOwn)
{
    constexpr float kDiameter = 4.0f;
    const std::vector<OracleMove> moves = {
        M(8.0, -3.0, 9.0, 8.0, -0.02, 9.0), M(12.0, -0.02, 9.0, 12.0, -3.03, 8.8),
        M(5.0, -0.03, 9.1, 5.0, 5.0, 9.1),  M(15.0, 5.0, 9.1, 15.0, -0.01, 9.3),
        M(3.0, 1.01, 9.2, 3.0, -0.04, 9.0), M(17.0, -0.07, 8.9, 17.0, 0.93, 9.2),
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(NameOf(c));
        const auto expected = Alone(c.shape, c.divisions, c.groups, kDiameter, moves);
        std::vector<std::unique_ptr<qnvSIScanShare>> shares;
        for (std::size_t m = 0; m < moves.size(); ++m)
            shares.push_back(std::make_unique<qnvSIScanShare>());
        Team team(c.shape, c.divisions, c.groups, kDiameter);
        for (std::size_t m = 0; m < moves.size(); ++m)
            for (int j = 0; j < c.divisions; ++j)
                team.Cut(int((m + std::size_t(j)) % std::size_t(c.divisions)), moves, m, shares[m].get());
        team.Finish();
        EXPECT_EQ("", Differences(*team.stock, *expected));
        EXPECT_EQ(int(moves.size()), Filled(shares));
    }
}

// Rows made alone: each division makes a Y move's rows in a set-up of its
// own, whichever order the divisions come in, with a share for each move or
// one for all. The nails are those of divisions without shares, no share is
// keyed for rows, and each share carries the move line as a share of the
// divisions' rows does.
TEST(SharedScanSetUp, DivisionsMakingTheRowsAloneLowerTheNailsAsWithoutSharesAndKeepNoRowsInTheShare)
{
    constexpr float kDiameter = 4.0f;
    const std::vector<OracleMove> moves = Moves();
    const auto sharesFor = [&](bool alone)
    {
        std::vector<std::unique_ptr<qnvSIScanShare>> shares;
        for (std::size_t m = 0; m < moves.size(); ++m)
        {
            shares.push_back(std::make_unique<qnvSIScanShare>());
            shares.back()->SetRowsMadeAlone(alone);
        }
        return shares;
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(NameOf(c));
        const auto expected = Alone(c.shape, c.divisions, c.groups, kDiameter, moves);
        for (bool lockstep : {false, true})
        {
            SCOPED_TRACE(lockstep ? "move by move" : "division by division");
            std::vector<std::unique_ptr<qnvSIScanShare>> shares[2] = {sharesFor(false), sharesFor(true)};
            for (int alone = 0; alone < 2; ++alone)
            {
                Team team(c.shape, c.divisions, c.groups, kDiameter);
                for (std::size_t m = 0; m < moves.size(); ++m)
                    for (int j = 0; j < c.divisions; ++j)
                    {
                        const int k = lockstep ? int((m + std::size_t(j)) % std::size_t(c.divisions))
                                               : c.divisions - 1 - j;
                        team.Cut(k, moves, m, shares[alone][m].get());
                    }
                team.Finish();
                EXPECT_EQ("", Differences(*team.stock, *expected));
            }
            EXPECT_EQ(0, Filled(shares[1]));
            EXPECT_EQ(10, Filled(shares[0]));
            for (std::size_t m = 0; m < moves.size(); ++m)
                EXPECT_EQ(shares[0][m]->PublishedMoveLineKey() != nullptr,
                          shares[1][m]->PublishedMoveLineKey() != nullptr)
                    << "move " << m;
        }
        {
            SCOPED_TRACE("one share for all moves");
            qnvSIScanShare one;
            EXPECT_EQ("", Differences(*ThroughOneShare(c, kDiameter, moves, true, one), *expected));
            EXPECT_GT(one.firstRow, one.lastRow);
        }
    }
}

namespace
{
using Line = Ardeval::qnvSIMoveLine;

// Whether two lines hold the same bits, each pointing into itself.
std::string LineDifference(const Line& a, const Line& b)
{
    const auto same = [](const auto& x, const auto& y) { return std::memcmp(&x, &y, sizeof x) == 0; };
    std::string out;
    const auto check = [&](const char* name, bool equal)
    {
        if (!equal)
            out += std::string(" ") + name;
    };
    check("start", same(a.start, b.start));
    check("end", same(a.end, b.end));
    check("radius", same(a.radius, b.radius));
    check("radiusSquared", same(a.radiusSquared, b.radiusSquared));
    check("delta", same(a.delta, b.delta));
    check("length", same(a.length, b.length));
    check("direction", same(a.direction, b.direction));
    check("deltaXY", same(a.deltaXY, b.deltaXY));
    check("lengthXY", same(a.lengthXY, b.lengthXY));
    check("directionXY", same(a.directionXY, b.directionXY));
    check("slope", same(a.slope, b.slope));
    check("sinElevation", same(a.sinElevation, b.sinElevation));
    check("cosElevation", same(a.cosElevation, b.cosElevation));
    check("upNormal", same(a.upNormal, b.upNormal));
    check("sign", a.sign == b.sign);
    check("rising", a.rising == b.rising);
    check("upper", (a.upper == &a.end) == (b.upper == &b.end) && (a.upper == &a.end || a.upper == &a.start));
    check("lower", (a.lower == &a.end) == (b.lower == &b.end) && (a.lower == &a.end || a.lower == &a.start));
    return out;
}

// Whether the share holds a line published with the key.
bool PublishedWith(const qnvSIScanShare& share, const std::uint32_t (&key)[qnvSIScanShare::kLineKeyWords])
{
    const std::uint32_t* published = share.PublishedMoveLineKey();
    return published != nullptr && std::memcmp(published, key, sizeof key) == 0;
}

Line LineOf(const Ardeval::qnvSIMoveLine::Point3& s, const Ardeval::qnvSIMoveLine::Point3& e, float radius)
{
    Line line;
    line.start = s;
    line.end = e;
    line.radius = radius;
    return line;
}
} // namespace

// The move line through the share: the first division makes and publishes
// it, the others read it; a division whose start, end or radius differs in
// any bit (a signed zero, another radius) makes its own, and a NaN's bits
// read as they were made. Every line is the one Update makes alone.
TEST(SharedScanSetUp, TheMoveLineReadFromTheShareIsTheLineEachDivisionMakes)
{
    using P = Ardeval::qnvSIMoveLine::Point3;
    const float nan = std::nanf("");
    struct LineCase
    {
        const char* name;
        P start, end;
        float radius;
    };
    const LineCase cases[] = {
        {"oblique rising", P(1.0f, 2.0f, 3.0f), P(4.5f, 3.25f, 3.5f), 2.0f},
        {"falling", P(4.5f, 3.25f, 3.5f), P(1.0f, 2.0f, 3.0f), 2.0f},
        {"along Y, level", P(7.0f, 2.0f, 9.0f), P(7.0f, 3.0f, 9.0f), 5.0f},
        {"along Y, back and down", P(7.0f, 3.0f, 9.0f), P(7.0f, 2.0f, 8.5f), 5.0f},
        {"vertical", P(7.0f, 3.0f, 9.0f), P(7.0f, 3.0f, 12.0f), 5.0f},
        {"no length", P(7.0f, 3.0f, 9.0f), P(7.0f, 3.0f, 9.0f), 5.0f},
        {"signed zeros", P(-0.0f, 0.0f, -0.0f), P(0.0f, -0.0f, 1.0f), 1.0f},
        {"NaN", P(nan, 1.0f, 2.0f), P(3.0f, 4.0f, 5.0f), 1.0f},
    };
    for (const LineCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Line alone = LineOf(c.start, c.end, c.radius);
        alone.Update();
        qnvSIScanShare share;
        share.Reset();
        for (int division = 0; division < 4; ++division)
        {
            SCOPED_TRACE(division);
            Line line = LineOf(c.start, c.end, c.radius);
            line.Update(&share);
            EXPECT_EQ("", LineDifference(line, alone));
        }
        std::uint32_t key[qnvSIScanShare::kLineKeyWords];
        const float keys[] = {c.start.x, c.start.y, c.start.z, c.end.x, c.end.y, c.end.z, c.radius};
        std::memcpy(key, keys, sizeof key);
        EXPECT_TRUE(PublishedWith(share, key));
        // Another radius, and the start's zero of the other sign: made here.
        Line wider = LineOf(c.start, c.end, c.radius * 2.0f);
        Line wideAlone = wider;
        wider.Update(&share);
        wideAlone.Update();
        EXPECT_EQ("", LineDifference(wider, wideAlone));
        Line flipped =
            LineOf(P(c.start.x == 0.0f ? -c.start.x : c.start.x, c.start.y, c.start.z), c.end, c.radius);
        Line flippedAlone = flipped;
        flipped.Update(&share);
        flippedAlone.Update();
        EXPECT_EQ("", LineDifference(flipped, flippedAlone));
        // A copy points into itself.
        const Line copy = alone;
        EXPECT_EQ("", LineDifference(copy, alone));
    }
    // Words published under a key are what a division with that key takes,
    // till the share is reset; then the next division publishes its own.
    qnvSIScanShare share;
    share.Reset();
    Line first = LineOf(P(1.0f, 2.0f, 3.0f), P(1.0f, 5.0f, 3.0f), 2.0f);
    first.Update(&share);
    Line other = LineOf(P(1.0f, 2.0f, 3.0f), P(1.0f, 6.0f, 3.0f), 2.0f);
    Line otherAlone = other;
    otherAlone.Update();
    other.Update(&share);
    EXPECT_EQ("", LineDifference(other, otherAlone));
    std::uint32_t otherKey[qnvSIScanShare::kLineKeyWords];
    const float otherKeys[] = {1.0f, 2.0f, 3.0f, 1.0f, 6.0f, 3.0f, 2.0f};
    std::memcpy(otherKey, otherKeys, sizeof otherKey);
    EXPECT_FALSE(PublishedWith(share, otherKey));
    share.Reset();
    EXPECT_FALSE(PublishedWith(share, otherKey));
    other.Update(&share);
    EXPECT_TRUE(PublishedWith(share, otherKey));
    EXPECT_EQ("", LineDifference(other, otherAlone));
}

// Random chains of moves along Y (forward and back, level and ramping),
// along X and oblique, with breaks, on 1 to 8 divisions that come to each
// move in a random order, each move with its own share: every nail as the
// divisions leave it on their own.
TEST(SharedScanSetUp, RandomMovesInAnyOrderOfTheDivisionsLowerTheNailsAsWithoutShares)
{
    constexpr float kDiameter = 4.0f;
    std::mt19937 random(167);
    const auto uniform = [&](double lo, double hi)
    { return std::uniform_real_distribution<double>(lo, hi)(random); };
    for (int divisions = 1; divisions <= 8; ++divisions)
    {
        for (ToolShape shape : {ToolShape::Ball, ToolShape::FlatEnd})
        {
            const bool groups = divisions % 2 == 0;
            SCOPED_TRACE(NameOf({shape, divisions, groups}));
            std::vector<OracleMove> moves;
            double x = uniform(2.0, 18.0), y = uniform(2.0, 18.0), z = uniform(8.6, 9.6);
            for (int m = 0; m < 24; ++m)
            {
                const int kind = int(random() % 6);
                if (kind == 5)
                {
                    // A break: the next chain starts elsewhere.
                    x = uniform(2.0, 18.0);
                    y = uniform(2.0, 18.0);
                    continue;
                }
                double nx = x, ny = y;
                if (kind <= 2)
                    ny = std::min(18.5, std::max(1.5, y + uniform(-4.0, 4.0)));
                else if (kind == 3)
                    nx = std::min(18.5, std::max(1.5, x + uniform(-6.0, 6.0)));
                else
                {
                    nx = std::min(18.5, std::max(1.5, x + uniform(-3.0, 3.0)));
                    ny = std::min(18.5, std::max(1.5, y + uniform(-3.0, 3.0)));
                }
                const double nz = kind == 0 ? z : std::min(9.8, std::max(8.4, z + uniform(-0.5, 0.5)));
                moves.push_back(M(x, y, z, nx, ny, nz));
                x = nx;
                y = ny;
                z = nz;
            }
            const auto expected = Alone(shape, divisions, groups, kDiameter, moves);
            std::vector<std::unique_ptr<qnvSIScanShare>> shares;
            for (std::size_t m = 0; m < moves.size(); ++m)
                shares.push_back(std::make_unique<qnvSIScanShare>());
            Team team(shape, divisions, groups, kDiameter);
            std::vector<int> order(static_cast<std::size_t>(divisions));
            for (int k = 0; k < divisions; ++k)
                order[std::size_t(k)] = k;
            for (std::size_t m = 0; m < moves.size(); ++m)
            {
                std::shuffle(order.begin(), order.end(), random);
                for (int k : order)
                    team.Cut(k, moves, m, shares[m].get());
            }
            team.Finish();
            EXPECT_EQ("", Differences(*team.stock, *expected));
        }
    }
}
} // namespace shared_scan_set_up_test
