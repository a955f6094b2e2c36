#pragma once
// The lines of the NC text log: one writer per line kind (moves, arcs,
// threads, stock, targets, boolean meshes, collision meshes, spindle mode),
// the contour form of profiles and the tool definitions. Every writer takes
// the open wide stream of the log file; the caller holds the NC log mutex
// around them and has set the stream's precision to 8. Lines that other
// threads' writers may meet in one file are written under the process-wide
// writer mutex, taken per line (per element of a contour).
//
// Stream numbers are the stream's general notation, fixed numbers six
// decimals, line breaks a single L'\n' (the file's facet writes CR LF).
#include <qnArdevalMath/Quaternion.h>

#include <cadcam/qn2dContour.h>

#include <misc/qnstring.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <ostream>

namespace cadcam
{
class qnTool;
template <typename T> class qnTMesh;
} // namespace cadcam

namespace ArdevalUtil
{
namespace qnvNcLoggerUtil
{
using Frame = MATH::Frame<float>;
using Point = cadcam::qnTPoint3d<float>;

// Names the STL dump of a mesh solid and writes it (the logger's file namer
// and mesh file cache); returns the dump's path.
using MeshSolidDumper = std::function<misc::qnstring(const cadcam::qnTMesh<double>&)>;

// The process-wide writer mutex.
std::mutex& WriterMutex();

// The tool axis (+Z turned by the orientation) and the roll in degrees.
Point ToolAxis(const Frame& frame);
float Roll(const Frame& frame);

// "MOVE " or "CUT "/"RAPID ", then " X " ... " ROLL " roll " ;".
void Move_Serialize(std::wostream& out, const Point& position, const Point& axis, float roll, bool rapid,
                    bool positioning);
// Guard, positioning move when the start differs from the last frame, cut.
void LinearCut_Serialize(std::wostream& out, const Frame& start, const Frame& end, const Frame& last, bool rapid);
void ArcCC_Serialize(std::wostream& out, const Frame& start, const Frame& end, const Frame& last,
                     const Point& centre, const Point& normal, bool rapid);
void ArcCut_Serialize(std::wostream& out, const Frame& start, float sweep, float heightChange, float radiusChange,
                      const Frame& last, const Point& centre, const Point& normal, bool rapid);
void Thread_Serialize(std::wostream& out, const Frame& start, const Frame& end, const Frame& last, float pitch,
                      float offset, bool rapid);
void GrindingThread_Serialize(std::wostream& out, const Frame& start, const Frame& end, const Frame& last);

void Stock_Serialize(std::wostream& out, const Point& first, const Point& second);
void StockCylinder_Serialize(std::wostream& out, float height, float radius, const Point& base, const Point& axis);
// The dump's name without folder.
void StockFile_Serialize(std::wostream& out, const misc::qnstring& path);
void StockProfile_Serialize(std::wostream& out, std::int32_t axis, const cadcam::qn2dContour<float>& profile);
void TargetFile_Serialize(std::wostream& out, const misc::qnstring& path, float gougeTolerance,
                          float excessTolerance, const float (&colour)[4]);
void CombineFile_Serialize(std::wostream& out, const misc::qnstring& path);
void SubtractFile_Serialize(std::wostream& out, const misc::qnstring& path);
void AddCollisionMesh_Serialize(std::wostream& out, const misc::qnstring& path);
void MoveCollisionMesh_Serialize(std::wostream& out, const Frame& frame);
void CollisionMeshSafety_Serialize(std::wostream& out, float distance);
void TurningSpindleMode_Serialize(std::wostream& out, std::int32_t mode);

// The contour form; offset is read and updated.
void Contour_Serialize(std::wostream& out, const cadcam::qn2dContour<float>& contour, float& offset);
void Contour_Serialize(std::wostream& out, const cadcam::qn2dContour<double>& contour, double& offset);
// The tool definition. An optic diamond tool throws the geometry library's
// error 2020.
void Tool_Serialize(std::wostream& out, const cadcam::qnTool& tool, const MeshSolidDumper& dumpMeshSolid);
// "class cadcam::" and the tool's class, told by the tool visitor.
misc::qnstring ToolClassName(const cadcam::qnTool& tool);
const wchar_t* PartKindName(int kind);
// The file name and extension of a path, without its folder.
misc::qnstring FileNameOnly(const misc::qnstring& path);
} // namespace qnvNcLoggerUtil
} // namespace ArdevalUtil
