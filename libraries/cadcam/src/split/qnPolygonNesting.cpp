/*
 * Works out which closed polylines lie inside which and splits a flat list into groups, each made
 * of a root polygon and what is nested in it. The shared idea is the parent array: entry i holds
 * the index of the innermost polygon around i, or i itself for a root, and a level is the number
 * of steps up to the root. GroupPolygonsByLevel builds the parents, derives the levels and fills
 * parallel lists, which GetOuterPolygons and GetInnerPolygons can then filter. The other functions
 * orient contours, build them from polylines and copy their geometries.
 */
#include "cadcam/qnPolygonNesting.h"

#include "cadcam/qn2dSelfIntersectionChecker.h"
#include "cadcam/qnGeometryCopy.h"
#include "cadcam/qnIsInside.h"
#include "cadcam/qnIsIntersect.h"

#include <misc/qnException.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <map>
#include <utility>

namespace cadcam
{
namespace
{
void CheckNestedPolygon(const qn2dPolyLine<double>& outer, const qn2dPolyLine<double>& inner)
{
    if (outer.empty() || inner.empty())
        return;
    // Lying wholly inside or wholly outside is fine; having parts on both sides means the two
    // boundaries cross.
    if (qnIsIntersect::IsSomePartInside(inner, outer) && qnIsIntersect::IsSomePartOutside(inner, outer))
        throw misc::qnException(0, misc::qnstring(L"Contours must not have intersection."));
}

void CheckSiblingPolygons(const qnPolygonList& polygons, const qnPolygonParents& parent)
{
    // Roots are their own parent and enter no list, so the pairs compared are those that share a
    // real parent.
    std::vector<std::vector<std::size_t>> children(polygons.size());
    for (std::size_t i = 0; i < parent.size(); ++i)
        if (parent[i] != i)
            children[parent[i]].push_back(i);
    for (const std::vector<std::size_t>& list : children)
        for (std::size_t a = 0; a < list.size(); ++a)
            for (std::size_t b = a + 1; b < list.size(); ++b)
                if (qnIsIntersect::IsSomePartInside(polygons[list[a]], polygons[list[b]]))
                    throw misc::qnException(0, misc::qnstring(L"Contours must not have common area."));
}

qnPolygonLevels LevelsFromParents(const qnPolygonParents& parent)
{
    qnPolygonLevels levels(parent.size(), 0);
    // The walk ends because a parent comes later in the area order than its child, which rules out
    // cycles. Parents {0, 0, 1} give levels {0, 1, 2}.
    for (std::size_t i = 0; i < parent.size(); ++i)
        for (std::uint64_t j = i; parent[j] != j; j = parent[j])
            ++levels[i];
    return levels;
}

qnPolygonList SelectByLevel(const qnPolygonList& group, const qnPolygonLevels& givenLevels, bool outer)
{
    // An empty level list asks for the levels to be worked out from the group itself.
    const qnPolygonLevels levels = givenLevels.empty() ? GetPolygonLevels(group) : givenLevels;
    qnPolygonList result;
    // The shorter list sets the limit, so a polygon without a level is left out of the result.
    for (std::size_t i = 0; i < group.size() && i < levels.size(); ++i)
        if ((levels[i] == 0) == outer)
            result.push_back(group[i]);
    return result;
}
} // namespace

qnPolygonParents GetPolygonParents(const qnPolygonList& polygons, bool validate)
{
    if (validate)
        for (const qn2dPolyLine<double>& polygon : polygons)
            if (HasSelfIntersections(polygon))
                throw misc::qnException(0, misc::qnstring(L"Input polygon must not have selfintersections."));

    // Ascending area, equal areas by index: the first container found is the innermost.
    std::vector<std::pair<double, std::size_t>> keys;
    keys.reserve(polygons.size());
    for (std::size_t i = 0; i < polygons.size(); ++i)
        keys.emplace_back(std::fabs(polygons[i].GetSignedArea()), i);
    std::sort(keys.begin(), keys.end());

    qnPolygonParents parent(polygons.size());
    // Each polygon starts as a root and stays one unless a container turns up below.
    for (std::size_t i = 0; i < parent.size(); ++i)
        parent[i] = i;
    for (std::size_t j = 0; j < keys.size(); ++j)
    {
        const std::size_t b = keys[j].second;
        // A container cannot have the smaller area, so only later entries of the sorted order are
        // tried.
        for (std::size_t k = j + 1; k < keys.size(); ++k)
        {
            const std::size_t c = keys[k].second;
            // This runs before the containment test, so a crossing with a larger polygon is
            // reported even if that polygon is no container. Polygons beyond the innermost
            // container are not compared with this one.
            if (validate)
                CheckNestedPolygon(polygons[c], polygons[b]);
            if (qnIsInside<double>::IsPolygonInsidePolygon(polygons[c], polygons[b]))
            {
                parent[b] = c;
                break;
            }
        }
    }
    return parent;
}

qnPolygonLevels GetPolygonLevels(const qnPolygonList& polygons)
{
    return LevelsFromParents(GetPolygonParents(polygons, false));
}

std::vector<qnPolygonList> GroupPolygonsByLevel(const qnPolygonList& polygons, std::uint64_t levelModulus,
                                                std::vector<qnPolygonLevels>& levelsOut, bool validate)
{
    std::vector<qnPolygonList> groups;
    // On this path levelsOut keeps whatever the caller had in it.
    if (polygons.empty())
        return groups;
    qnPolygonParents parent = GetPolygonParents(polygons, validate);
    if (validate)
        CheckSiblingPolygons(polygons, parent);
    qnPolygonLevels levels = LevelsFromParents(parent);
    // Cuts deep nesting into separate groups; 0 leaves it whole. With modulus 2, levels 0, 1, 2, 3
    // become 0, 1, 0, 1, and the polygon formerly at level 2 becomes the root of its own group.
    // Its parent link must be cut as well, or the walk to the root below would run past it.
    if (levelModulus != 0)
        for (std::size_t i = 0; i < levels.size(); ++i)
        {
            levels[i] %= levelModulus;
            if (levels[i] == 0)
                parent[i] = i;
        }

    std::map<std::size_t, std::size_t> groupOfRoot;
    for (std::size_t i = 0; i < levels.size(); ++i)
        if (levels[i] == 0)
        {
            // The size is read before the insertion: in a single statement, operator[] could
            // insert first under rules before C++17 and shift the number by one.
            const std::size_t number = groupOfRoot.size();
            groupOfRoot[i] = number;
        }
    groups.resize(groupOfRoot.size());
    std::vector<qnPolygonLevels> groupLevels(groupOfRoot.size());
    for (std::size_t j = 0; j < polygons.size(); ++j)
    {
        // The walk stops at a polygon that is its own parent. Those are exactly the ones with
        // level 0, so the lookup with at() finds an entry.
        std::uint64_t root = j;
        while (parent[root] != root)
            root = parent[root];
        const std::size_t g = groupOfRoot.at(root);
        groups[g].push_back(polygons[j]);
        groupLevels[g].push_back(levels[j]);
    }
    // Assigned last, so a validation error leaves the caller's levels unchanged. levelsOut[g][n]
    // belongs to the polygon groups[g][n].
    levelsOut = groupLevels;
    return groups;
}

qnPolygonList GetOuterPolygons(const qnPolygonList& group, const qnPolygonLevels& levels)
{
    return SelectByLevel(group, levels, true);
}

qnPolygonList GetInnerPolygons(const qnPolygonList& group, const qnPolygonLevels& levels)
{
    return SelectByLevel(group, levels, false);
}

void OrientContour(qn2dContour<double>& contour, bool clockwise)
{
    if (!contour.IsClosed())
        throw misc::qnException(0, misc::qnstring(L"Can't orient open contour."));
    // Equality means the direction is the wrong one: clockwise is wanted and the contour runs
    // counter-clockwise, or the other way round.
    if (clockwise == contour.IsCounterClockwise())
        contour.Reverse();
}

qn2dContour<double> MakeContourFromPolyLine(const qn2dPolyLine<double>& polyLine)
{
    qn2dContour<double> contour;
    // Fewer than two points form no segment, so the contour stays empty.
    if (polyLine.size() < 2)
        return contour;
    const qn2dPolyLine<double>::LineIterator end = polyLine.GetLinesEnd();
    for (qn2dPolyLine<double>::LineIterator it = polyLine.GetLinesBegin(); it != end; ++it)
        contour.AddGeometry(qn2dContour<double>::GeometryPointer(new qn2dLine<double>(*it)));
    return contour;
}

std::vector<boost::shared_ptr<qn2dGeometry<double>>> CopyContourGeometries(const qn2dContour<double>& contour)
{
    std::vector<boost::shared_ptr<qn2dGeometry<double>>> copies;
    copies.reserve(contour.size());
    for (const qn2dContour<double>::GeometryPointer& member : contour)
        copies.push_back(qnGeometryCopy::Copy<qnGeometryCopy::SharedGeometry>(*member));
    return copies;
}

std::vector<boost::shared_ptr<qn2dGeometry<double>>>
CopyContourGeometries(const std::vector<qn2dContour<double>>& contours)
{
    std::vector<boost::shared_ptr<qn2dGeometry<double>>> copies;
    for (const qn2dContour<double>& contour : contours)
    {
        std::vector<boost::shared_ptr<qn2dGeometry<double>>> part = CopyContourGeometries(contour);
        // The result is one flat list in contour order; where one contour ends and the next begins
        // is not recorded.
        copies.insert(copies.end(), part.begin(), part.end());
    }
    return copies;
}
} // namespace cadcam
