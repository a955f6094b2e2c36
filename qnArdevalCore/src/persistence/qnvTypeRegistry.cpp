// The registry's one translation unit: the exported classes with records,
// and every serializer the records use, built during static initialisation
// for both archives.
#include "qnArdevalCore/persistence/qnvTypeRegistry.h"

#include "qnArdevalCore/persistence/qnArdevalBoostArchives.h"
#include "qnArdevalCore/persistence/qnInitStockRecords.h"
#include "qnArdevalCore/persistence/qnMoveRecords.h"
#include "qnArdevalCore/persistence/qnRefinementRecords.h"
#include "qnArdevalCore/persistence/qnSimulationListRecords.h"
#include "qnArdevalCore/persistence/qnStockRecords.h"
#include "qnArdevalCore/persistence/qnTargetRecords.h"
#include "qnArdevalCore/persistence/qnTurningRecords.h"

#include "qnArdevalCore/rendering/qnvExtFieldRenderManager.h"
#include "qnArdevalCore/stock/qnvExtFieldWorkpiece.h"
#include "qnArdevalCore/stock/qnvFieldWorkpiece.h"

#include <boost/archive/detail/iserializer.hpp>
#include <boost/archive/detail/oserializer.hpp>
#include <boost/serialization/singleton.hpp>

// Exporting ties a class to the key declared for it, which the archive stores when an object is
// saved through a base pointer; on loading, that key selects the type to create. It also requests
// the pointer serializers for the archives whose registration is visible at this point, so the
// archive header has to be included above these lines. A class that is saved through a base
// pointer but neither exported nor registered with the archive makes Boost throw at run time, not
// at compile time.
BOOST_CLASS_EXPORT_IMPLEMENT(cadcam::qn2dArc<float>)
BOOST_CLASS_EXPORT_IMPLEMENT(cadcam::qn2dLine<float>)
BOOST_CLASS_EXPORT_IMPLEMENT(cadcam::qn2dContour<float>)
BOOST_CLASS_EXPORT_IMPLEMENT(Ardeval::qnvFieldWorkpiece)
BOOST_CLASS_EXPORT_IMPLEMENT(Ardeval::qnvExtFieldWorkpiece)
BOOST_CLASS_EXPORT_IMPLEMENT(Ardeval::qnvInitStockCube)
BOOST_CLASS_EXPORT_IMPLEMENT(Ardeval::qnvInitStockCylinder)
BOOST_CLASS_EXPORT_IMPLEMENT(Ardeval::qnvInitStockMesh)
BOOST_CLASS_EXPORT_IMPLEMENT(Ardeval::qnvInitStockOffsettedMesh)
BOOST_CLASS_EXPORT_IMPLEMENT(Ardeval::qnvInitStockRevolved)
BOOST_CLASS_EXPORT_IMPLEMENT(Ardeval::qnvGeneralLinearToolTrace)
BOOST_CLASS_EXPORT_IMPLEMENT(Ardeval::qnvRevolvedLinearToolTrace)
BOOST_CLASS_EXPORT_IMPLEMENT(Ardeval::qnvGrindingThreadToolTrace)
BOOST_CLASS_EXPORT_IMPLEMENT(Ardeval::qnvTwoPointHelixToolTrace)
BOOST_CLASS_EXPORT_IMPLEMENT(Ardeval::qnvSweepHelixToolTrace)
BOOST_CLASS_EXPORT_IMPLEMENT(Ardeval::qnvThreadToolTrace)
BOOST_CLASS_EXPORT_IMPLEMENT(ArdevalUtil::qnLinearMove)
BOOST_CLASS_EXPORT_IMPLEMENT(ArdevalUtil::qnCircularMove)
BOOST_CLASS_EXPORT_IMPLEMENT(ArdevalUtil::qnCircularSweepMove)
BOOST_CLASS_EXPORT_IMPLEMENT(Ardeval::ToolChangeEvent)
BOOST_CLASS_EXPORT_IMPLEMENT(Ardeval::DeleteOrKeepChunksEvent)
BOOST_CLASS_EXPORT_IMPLEMENT(Ardeval::ResetTurningSpindleModeEvent)
BOOST_CLASS_EXPORT_IMPLEMENT(Ardeval::SetTurningSpindleModeEvent)
BOOST_CLASS_EXPORT_IMPLEMENT(Ardeval::SetTurningRotaryAxisEvent)
BOOST_CLASS_EXPORT_IMPLEMENT(Ardeval::SetToolBehaviorEvent)
BOOST_CLASS_EXPORT_IMPLEMENT(Ardeval::SetWirePlaneInterpolationEvent)

namespace Ardeval
{
namespace
{
// Asks for the two serializers Boost uses for a T stored by value, one for each archive direction.
// Boost's singleton is created on the first request and handed out again on later ones, so naming
// a type twice, directly or through BuildPointerSerializers, registers nothing twice.
// Instantiating this for a T compiles its save and load code for both archives, so a type without
// serialization functions stops the build here.
template <typename T> void BuildValueSerializers()
{
    // The returned reference can be dropped: the request alone brings the serializer into being.
    boost::serialization::singleton<boost::archive::detail::oserializer<misc::qnBOBoostArchive, T>>::get_const_instance();
    boost::serialization::singleton<boost::archive::detail::iserializer<misc::qnBIBoostArchive, T>>::get_const_instance();
}

// Adds the serializers for a T saved through a T*. They link themselves to the value serializers
// of the same type, which handle the members. Loading through a pointer creates the object, so T
// must be a concrete class, and default-constructible unless it overloads load_construct_data; an
// abstract base can only take the value form.
template <typename T> void BuildPointerSerializers()
{
    BuildValueSerializers<T>();
    boost::serialization::singleton<
        boost::archive::detail::pointer_oserializer<misc::qnBOBoostArchive, T>>::get_const_instance();
    boost::serialization::singleton<
        boost::archive::detail::pointer_iserializer<misc::qnBIBoostArchive, T>>::get_const_instance();
}

// The lambda runs once while the program's static objects are initialised, and its requests are
// the whole purpose; the value exists only to give the initialiser something to store, and nothing
// reads it. The calls may stand in any order, because a serializer that needs another one obtains
// it from its singleton on demand.
[[maybe_unused]] const bool g_built = []
{
    using Triangle = cadcam::qnTTriangle<float, cadcam::qnTPoint3d<float>, cadcam::qnTPoint3d<float>>;
    BuildPointerSerializers<misc::autoPtrData>();
    BuildPointerSerializers<cadcam::qnTMesh<float>>();
    // To Boost the smart pointer is a class of its own, so it needs a value serializer besides
    // whatever its pointee has.
    BuildValueSerializers<misc::qnAutoPointer<cadcam::qn2dGeometry<float>>>();
    BuildValueSerializers<misc::qnAutoPointer<cadcam::qnTMesh<float>>>();
    BuildValueSerializers<misc::qnAutoPointer<qnvInitStockGeometry>>();
    BuildValueSerializers<qnvInitStockGeometry>();
    BuildValueSerializers<misc::qnAutoPointer<qnvWorkpiece>>();
    BuildValueSerializers<qnvWorkpiece>();
    // This class and the next are exported above as well. Both routes end at the same singletons,
    // so nothing is built twice.
    BuildPointerSerializers<qnvFieldWorkpiece>();
    BuildPointerSerializers<qnvExtFieldWorkpiece>();
    BuildValueSerializers<qnvHeightField2d>();
    BuildValueSerializers<qnvListSurface>();
    BuildValueSerializers<qnvExtFieldRenderManager>();
    BuildValueSerializers<qnvGridScalings>();
    BuildValueSerializers<qnvTurningInstanceRecord>();
    BuildValueSerializers<qnvSurfaceElementList>();
    // Only the value form is requested for the contour; its pointer form comes from the export
    // above.
    BuildValueSerializers<cadcam::qn2dContour<float>>();
    BuildValueSerializers<qnvTurningSpindleState>();
    // A container counts as a separate type from its elements, and its exact form matters: a
    // vector of the same pointers would need a line of its own.
    BuildValueSerializers<std::list<misc::qnAutoPointer<cadcam::qn2dGeometry<float>>>>();
    BuildValueSerializers<cadcam::qn2dGeometry<float>>();
    BuildValueSerializers<cadcam::qnGeometryRecords::Mesh>();
    BuildValueSerializers<cadcam::qnTPoint3d<float>>();
    BuildValueSerializers<std::vector<cadcam::qnTPoint3d<float>>>();
    BuildValueSerializers<Triangle>();
    BuildValueSerializers<std::vector<Triangle>>();
    BuildValueSerializers<cadcam::qn2dBoundingBox<float>>();
    BuildValueSerializers<cadcam::qn3dBoundingBox<float>>();
    BuildValueSerializers<misc::qnClampedValue<float>>();
    BuildValueSerializers<MATH::Quaternion<float>>();
    BuildValueSerializers<MATH::Frame<float>>();
    BuildValueSerializers<std::vector<int>>();
    BuildValueSerializers<std::vector<float>>();
    // std::vector<bool> packs its elements into bits that cannot be referenced one by one, so
    // Boost handles it with an overload apart from the other vectors.
    BuildValueSerializers<std::vector<bool>>();
    BuildPointerSerializers<cadcam::qnTFractedMesh<float>>();
    BuildValueSerializers<misc::qnAutoPointer<cadcam::qnTFractedMesh<float>>>();
    BuildValueSerializers<cadcam::qnTFractedMesh<float>::FractedTriangle>();
    BuildValueSerializers<std::vector<cadcam::qnTFractedMesh<float>::FractedTriangle>>();
    BuildPointerSerializers<qnvRotationalField>();
    // The value form was already requested above; this call adds the pointer form, which the
    // vector of qnvSurfaceElementList* further down needs for its elements.
    BuildPointerSerializers<qnvSurfaceElementList>();
    BuildValueSerializers<misc::qnAutoPointer<qnvRotationalField>>();
    BuildValueSerializers<qnvTDexelField1d>();
    BuildValueSerializers<qnvTField1d>();
    BuildValueSerializers<qnvDexelfield_BoundedInitPolicy>();
    BuildValueSerializers<qnvCoordinateSystem_TranslatedOrigin>();
    BuildValueSerializers<ArdevalUtil::qnFieldCoordinateScaling>();
    BuildValueSerializers<std::vector<qnvSurfaceElementList*>>();
    BuildValueSerializers<std::vector<qnvSurfaceElement>>();
    BuildValueSerializers<qnvSurfaceElement>();
    BuildValueSerializers<qnvVertexData>();
    BuildValueSerializers<qnvVertexId>();
    // The vector of qnvToolMove* below saves its elements through plain pointers, so the value
    // form alone would not do.
    BuildPointerSerializers<qnvToolMove>();
    BuildValueSerializers<qnvAdditionalMoveParameters>();
    BuildValueSerializers<qnvToolTrace>();
    BuildValueSerializers<qnvLinearToolTrace>();
    BuildValueSerializers<qnvHelixToolTrace>();
    BuildValueSerializers<ArdevalUtil::qnMove>();
    BuildValueSerializers<ArdevalUtil::qnvToolElementBehavior>();
    BuildValueSerializers<ArdevalUtil::qnvToolBehavior>();
    BuildPointerSerializers<qnvTool>();
    BuildValueSerializers<qnvToolElement>();
    BuildValueSerializers<misc::qnAutoPointer<qnvTool>>();
    BuildValueSerializers<std::vector<misc::qnAutoPointer<qnvTool>>>();
    BuildValueSerializers<qnvToolList>();
    BuildValueSerializers<OldToolListLoader::OldToolContainerEntry>();
    BuildValueSerializers<std::vector<OldToolListLoader::OldToolContainerEntry>>();
    BuildValueSerializers<qnvAdditionalToolData>();
    BuildValueSerializers<qnvAdditionalToolData::BehaviorMap>();
    BuildValueSerializers<std::map<std::int32_t, qnvAdditionalToolData::BehaviorMap>>();
    BuildValueSerializers<qnvWireAnalyzer>();
    BuildPointerSerializers<MoveCache>();
    BuildValueSerializers<qnvMoveList>();
    BuildValueSerializers<std::vector<qnvToolMove*>>();
    BuildValueSerializers<SimulationEvent>();
    BuildValueSerializers<misc::qnAutoPointer<SimulationEvent>>();
    BuildValueSerializers<qnvEventList::IndexedReplayEvent>();
    BuildValueSerializers<qnvEventList::Entries>();
    BuildValueSerializers<qnvEventList>();
    BuildValueSerializers<qnvSimulationList>();
    BuildValueSerializers<qnvSimulationPlayer>();
    BuildValueSerializers<std::vector<MATH::Frame<float>>>();
    BuildValueSerializers<StockRefinedBox>();
    BuildValueSerializers<std::vector<StockRefinedBox>>();
    BuildValueSerializers<StockRefine>();
    BuildValueSerializers<qnvColorData>();
    BuildValueSerializers<std::pair<float, qnvColorData>>();
    BuildValueSerializers<parametersrecord::ColorSchemeView>();
    BuildValueSerializers<parametersrecord::VisualizerView>();
    BuildValueSerializers<parametersrecord::ExperimentalView>();
    BuildValueSerializers<parametersrecord::CollisionColorView>();
    BuildValueSerializers<qnvParameters>();
    BuildPointerSerializers<qnvSharedTarget>();
    BuildValueSerializers<misc::qnAutoPointer<qnvSharedTarget>>();
    BuildValueSerializers<qnvTargetSurface>();
    // A std::map stores pairs with a const key, and pair<const K, V> and pair<K, V> are different
    // types, so the const belongs to the request.
    BuildValueSerializers<std::pair<const std::int32_t, qnvTargetSurface>>();
    BuildValueSerializers<std::map<std::int32_t, qnvTargetSurface>>();
    return true;
}();
} // namespace

// The answer is a constant: it shows that this unit is part of the program, not that its static
// initialisers have already run.
bool TypeRegistryLinked()
{
    // Called from other units' static initialisers only to link this unit:
    // reading g_built here would make their initialisation depend on the
    // order of the units.
    return true;
}

// Registration is done by static initialisation, so a run-time call has nothing to do and is
// answered with an exception naming the function.
void qnArdevalBOBoostArchive::InitTypeRegistration()
{
    throw misc::qnException(
        0, misc::qnstring(L"Ardeval::qnArdevalBOBoostArchive::InitTypeRegistration: this function must not be called"));
}

// The same rule for the input archive: a caller gets the exception instead of a silent return that
// would look like a successful registration.
void qnArdevalBIBoostArchive::InitTypeRegistration()
{
    throw misc::qnException(
        0, misc::qnstring(L"Ardeval::qnArdevalBIBoostArchive::InitTypeRegistration: this function must not be called"));
}
} // namespace Ardeval
