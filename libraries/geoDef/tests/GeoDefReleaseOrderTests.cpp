/*
 * Checks the order in which placed geometries let go of their frames and links. Frames that append
 * a letter to a string on destruction turn that order into text that can be compared. One test
 * follows a chain of two links owned by an arc, the other a link shared between a helix and a
 * local handle.
 */
#include <geoDef/qnGeoDef.h>

#include <gtest/gtest.h>

#include <string>

namespace geo_def_release_order_tests
{
namespace
{
using CS = geoDef::qnTAbstractCoordSystem3d<double>;
using V = mathdef::qnTVector3<double>;
using Link = geoDef::qnTCoordSystemLink<CS>;

// A frame that writes its name into a log when it is destroyed.
class LoggingFrame : public CS
{
public:
    LoggingFrame(std::string* log, char name) : m_log(log), m_name(name) {}
    ~LoggingFrame() override { *m_log += m_name; }

    V ProjectOntoAxes(const V& p) const override { return p; }
    V ToGlobal(const V& local) const override { return local; }
    // The clone logs to the same string under the same letter, so a copy made on the way would
    // show up as a repeated letter.
    misc::qnAutoPointer<CS> Clone() const override { return misc::qnAutoPointer<CS>(new LoggingFrame(m_log, m_name)); }
    void Accept(geoDef::qnTCSGetter3dIntf<double>& visitor) override { visitor.Visit(*this); }
    void Accept(geoDef::qnTCSGetter3dIntf<double>& visitor) const override { visitor.Visit(*this); }
    void SetOrigin(const V&) override {}
    const V& GetOrigin() const override { return m_origin; }

private:
    std::string* m_log;
    char m_name;
    V m_origin;
};

TEST(GeoDefReleaseOrder, PlacedGeometryReleasesItsLinkChainBeforeItsFrame)
{
    // Declared outside the inner scope because the frames write to it from their destructors.
    std::string log;
    {
        misc::qnAutoPointer<Link> inner(new Link);
        inner->coordSystem = misc::qnAutoPointer<CS>(new LoggingFrame(&log, 'C'));
        misc::qnAutoPointer<Link> outer(new Link);
        outer->coordSystem = misc::qnAutoPointer<CS>(new LoggingFrame(&log, 'B'));
        outer->next = inner;
        // Leaves the outer link as the sole owner of the inner one; a handle still held here would
        // delay the C until after the arc is gone.
        inner.Reset();
        const geoDef::qnTArcCircleBase<double> base(1.0, 0.0, 1.0);
        geoDef::qnTArcCircle<double, CS> arc(base, misc::qnAutoPointer<CS>(new LoggingFrame(&log, 'A')), outer);
        outer.Reset();
        EXPECT_EQ(log, "");
    }
    // The link first (its own link before its frame), then the geometry's frame.
    EXPECT_EQ(log, "CBA");
}

TEST(GeoDefReleaseOrder, SharedLinkOutlivesTheFirstGeometry)
{
    std::string log;
    misc::qnAutoPointer<Link> link(new Link);
    link->coordSystem = misc::qnAutoPointer<CS>(new LoggingFrame(&log, 'L'));
    {
        const geoDef::qnTHelixBase<double> base(1.0, 1.0, 1.0);
        geoDef::qnTHelix<double, CS> helix(base, misc::qnAutoPointer<CS>(new LoggingFrame(&log, 'H')), link);
        // One reference is the local handle, the other is the helix's.
        EXPECT_EQ(link.GetRefCount(), 2);
    }
    EXPECT_EQ(log, "H");
    EXPECT_EQ(link.GetRefCount(), 1);
    link.Reset();
    EXPECT_EQ(log, "HL");
}
} // namespace
} // namespace geo_def_release_order_tests
