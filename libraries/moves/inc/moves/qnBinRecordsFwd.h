#pragma once
// Forward declarations of the move, tool-path, attribute, tool-entry and
// axis-record classes that the cadcam reader chain fills, so that its
// interface can name them without including their definitions.
namespace cadcam
{
template <typename T> class qn3dLine;
class qnCNCMove;
class qn3axMove;
class qn5axMove;
class qn6axMove;
class qnExtendedMoveAttribute;
class qnToolpath;
class qnTPPass;
class qnTPSlice;
class qnTPSection;
class qnTPContour;
class qnTPLink;
class qnTPSectionFit;
class qnTPPolyLineFit;
class qnTPHelixFit;
class qnToolEntry;
class qnAxisRecord;
class qnAxisRecordList;
} // namespace cadcam
