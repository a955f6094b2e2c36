// The engine's files of older versions and the records that changed with
// them: the targets as the map of target surfaces (and the stock record of
// the oldest files), list sections whose player carries the list, the full
// parameters record, and the turned and milled job saved and loaded.
#include "engine/EnginePersistenceTestSupport.h"

// The parameters record as files of an older class version hold it, written
// by the record's own member list with that version.
namespace engine_persistence_test
{
// Wraps a parameters object so that Boost writes it under class version V. The pointer is
// borrowed, so the wrapped object must live until the archive has written the wrapper. The test
// below reads the bytes back as a plain qnvParameters, which then takes its branch for version V.
template <unsigned int V> struct OlderParameters
{
    Ardeval::qnvParameters* parameters;
    // The version handed in by the archive is ignored, and V goes to the member list instead, so
    // the layout written agrees with the version number stored in front of it.
    template <class Archive> void serialize(Archive& archive, const unsigned int)
    {
        Ardeval::parametersrecord::Members(archive, *parameters, V);
    }
};
} // namespace engine_persistence_test
namespace boost
{
namespace serialization
{
// BOOST_CLASS_VERSION takes one concrete type, so the trait is specialized by hand to cover every
// V. Without it Boost would store version 0 for the wrapper, and the reader would expect another
// layout than the one written.
template <unsigned int V> struct version<engine_persistence_test::OlderParameters<V>>
{
    typedef mpl::int_<V> type;
    typedef mpl::integral_c_tag tag;
    BOOST_STATIC_CONSTANT(int, value = V);
};
} // namespace serialization
} // namespace boost

namespace engine_persistence_test
{
// Where the snapshot's five archives begin: parameters, stock, targets, list,
// collision meshes.
std::vector<std::size_t> ArchiveStarts(const Bytes& snapshot)
{
    // Bytes 4 to 7 of this head are the ones the tests below overwrite with an older version
    // number. Starts must therefore be looked up in the untouched snapshot, since a patched
    // section no longer matches.
    const Bytes head = {'Q', 'N', 'V', 'L', 0x72, 0x03, 0, 0, 1};
    std::vector<std::size_t> at;
    // The search goes on one byte after each hit, so every occurrence is counted, including one
    // that turned up by chance inside a section's data. Callers check for exactly five to notice
    // that. An empty snapshot gives an empty list.
    for (auto i = std::search(snapshot.begin(), snapshot.end(), head.begin(), head.end()); i != snapshot.end();
         i = std::search(i + 1, snapshot.end(), head.begin(), head.end()))
        at.push_back(std::size_t(i - snapshot.begin()));
    return at;
}

// The snapshot with its targets section replaced.
Bytes WithTargetsSection(const Bytes& snapshot, const Bytes& targets)
{
    const std::vector<std::size_t> at = ArchiveStarts(snapshot);
    // GoogleTest's ASSERT macros need a function returning void, so this is an EXPECT. The
    // indexing below relies on the five starts being there.
    EXPECT_EQ(at.size(), 5u);
    // Sections are taken by index: 2 is the targets and 3 the list. Everything before at[2] and
    // from at[3] on is copied unchanged, and the replacement may have any length.
    Bytes result(snapshot.begin(), snapshot.begin() + std::ptrdiff_t(at[2]));
    result.insert(result.end(), targets.begin(), targets.end());
    result.insert(result.end(), snapshot.begin() + std::ptrdiff_t(at[3]), snapshot.end());
    return result;
}

// Each call allocates a new mesh, so two calls with the same arguments give equal geometry in two
// distinct objects. The sharing test depends on that difference.
misc::qnAutoPointer<cadcam::qnTMesh<float>> TargetBox(double top, int k)
{
    using P3d = cadcam::qnTPoint3d<double>;
    return misc::qnAutoPointer<cadcam::qnTMesh<float>>(
        new cadcam::qnTMesh<float>(targetmeshtest::MakeBox(P3d(2, 2, 0), P3d(18, 18, top), k)));
}

// The local pointer gives up its hold on return, so the result is only good while the engine keeps
// the target. It serves for comparing identity and for reading sizes, not for storing.
const cadcam::qnTMesh<float>* TargetMeshOf(qnvEngine& engine, std::int32_t id)
{
    misc::qnAutoPointer<cadcam::qnTMesh<float>> mesh;
    engine.GetTarget(mesh, id);
    return mesh.Get();
}

// The targets are the handler's map of target surfaces: every id with its
// tolerances and colour comes back, a mesh shared by two targets is stored
// once and loads as one mesh, and the comparison flag is kept.
TEST_F(EnginePersistence, TargetsComeBackWithTheirSettingsAndSharedMeshes)
{
    // Builds two engines that differ in one point: whether targets 0 and 1 hold the same mesh
    // object or two equal ones. Any difference in size between their snapshots then comes from the
    // mesh sharing.
    const auto withTargets = [&](bool shareMesh)
    {
        std::unique_ptr<qnvEngine> e = CutEngine(1, 0);
        const auto first = TargetBox(6, 2);
        Ardeval::qnvTargetDescription a, b, c;
        a.mesh = first;
        a.gougeTolerance = -0.25f;
        a.excessTolerance = 0.5f;
        b.mesh = shareMesh ? first : TargetBox(6, 2);
        b.gougeTolerance = -0.125f;
        b.excessTolerance = 0.75f;
        b.color[0] = 0.0f;
        b.color[2] = 1.0f;
        c.mesh = TargetBox(4, 1);
        e->SetTargets({a, b, c}, true);
        // Target 2 keeps the description's default tolerances and gets its colour by id
        // afterwards, while target 1 has its colour set in the description. Both ways of setting a
        // colour are saved this way.
        e->SetTargetColor(0.2f, 0.4f, 0.6f, 0.8f, 2);
        return e;
    };
    std::unique_ptr<qnvEngine> shared = withTargets(true);
    std::unique_ptr<qnvEngine> distinct = withTargets(false);
    ASSERT_EQ(shared->GetTargets(), 3);
    // Equal addresses show that the engine kept the sharing in memory. Without that the size
    // comparison below would say nothing about the file.
    ASSERT_EQ(TargetMeshOf(*shared, 0), TargetMeshOf(*shared, 1));
    // The bound counts only the indices of one extra mesh: three per triangle at 4 bytes each make
    // 12 bytes. The points would add more, so the check doesn't depend on the exact mesh layout.
    const std::size_t triangles = TargetMeshOf(*shared, 0)->GetTriangles().size();
    // A float mesh stores at least 3 floats per point and 3 indices per triangle.
    EXPECT_GE(Snapshot(*distinct).size(), Snapshot(*shared).size() + 12 * triangles);
    for (qnvEngine* saved : {shared.get(), distinct.get()})
    {
        auto loaded = std::make_unique<qnvEngine>();
        misc::qnMemoryIOStream bytes;
        saved->SaveSimulation(bytes);
        // Saving leaves the stream positioned at its end, so it has to be rewound before the load.
        bytes.SetPosition(0);
        loaded->LoadSimulation(bytes);
        const auto& was = saved->GetTargetComparisonHandler()->GetTargets();
        const auto& is = loaded->GetTargetComparisonHandler()->GetTargets();
        ASSERT_EQ(was.size(), is.size());
        // The two maps are walked in step. The fatal size check above keeps j from running past
        // its end.
        for (auto i = was.begin(), j = is.begin(); i != was.end(); ++i, ++j)
        {
            SCOPED_TRACE(i->first);
            EXPECT_EQ(i->first, j->first);
            EXPECT_EQ(i->second.gougeTolerance, j->second.gougeTolerance);
            EXPECT_EQ(i->second.excessTolerance, j->second.excessTolerance);
            EXPECT_EQ(i->second.color, j->second.color);
            const cadcam::qnTMesh<float>* m = TargetMeshOf(*loaded, i->first);
            ASSERT_NE(m, nullptr);
            EXPECT_EQ(m->GetTriangles().size(), TargetMeshOf(*saved, i->first)->GetTriangles().size());
            EXPECT_EQ(m->GetPoints().size(), TargetMeshOf(*saved, i->first)->GetPoints().size());
        }
        // This checks both directions: the shared pair must load as one mesh, and the two equal
        // but separate meshes must not be merged into one.
        EXPECT_EQ(TargetMeshOf(*loaded, 0) == TargetMeshOf(*loaded, 1), saved == shared.get());
        EXPECT_TRUE(loaded->GetTargetComparisonHandler()->GetTryToCloseBorders());
        // Saving the loaded engine again must give the same bytes, which also covers stored
        // members that the checks above don't name.
        EXPECT_EQ(Snapshot(*saved), Snapshot(*loaded));
    }
}

// Targets sections up to version 498 are a stock record: its stored mesh is
// target 0 with a new handler's tolerances, a record without one leaves the
// engine without targets, and the sections after it are read whole.
TEST_F(EnginePersistence, OlderTargetSectionsAreAStockWithItsStoredMesh)
{
    std::unique_ptr<qnvEngine> saved = CutEngine(3, 4);
    saved->SetTarget(TargetBox(6, 1), false);
    const Bytes snapshot = Snapshot(*saved);
    // This box differs from the target set on the saved engine (top 5 instead of 6), so the mesh
    // found after loading can only come from the replaced section.
    const auto mesh = TargetBox(5, 3);
    for (const bool withMesh : {true, false})
    {
        SCOPED_TRACE(withMesh);
        misc::qnMemoryIOStream section;
        // A null mesh pointer produces the record without a stored mesh.
        Ardeval::SaveStockWithStoredMeshToBinStream(
            saved->GetStockHolder(), withMesh ? mesh : misc::qnAutoPointer<cadcam::qnTMesh<float>>(), section);
        Bytes targets = ToBytes(section);
        const std::int32_t version = 498;
        // The section was just written with the current version number. Overwriting the four bytes
        // at offset 4 makes the reader choose the old stock layout, with 498 as the last version
        // that has it.
        std::memcpy(targets.data() + 4, &version, 4);
        misc::qnMemoryIOStream stream;
        Feed(stream, WithTargetsSection(snapshot, targets));
        auto loaded = std::make_unique<qnvEngine>();
        loaded->LoadSimulation(stream);
        EXPECT_EQ(stream.GetRemainingBytes(), 0u) << "every later section read whole";
        EXPECT_EQ(Elements(*loaded), Elements(*saved));
        EXPECT_EQ(loaded->GetSimulationList()->GetMoveCount(), saved->GetSimulationList()->GetMoveCount());
        // The collision meshes are in the last archive, so finding both shows that the reader left
        // the replaced section at the right byte.
        EXPECT_EQ(loaded->GetMeshCollisionChecker()->GetMeshCount(), 2u);
        if (!withMesh)
        {
            EXPECT_EQ(loaded->GetTargets(), 0);
            continue;
        }
        ASSERT_EQ(loaded->GetTargets(), 1);
        const auto& target = loaded->GetTargetComparisonHandler()->GetTargets().at(0);
        EXPECT_EQ(target.gougeTolerance, -0.1f);
        EXPECT_EQ(target.excessTolerance, 0.1f);
        const cadcam::qnTMesh<float>* m = TargetMeshOf(*loaded, 0);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->GetTriangles().size(), mesh->GetTriangles().size());
        EXPECT_EQ(m->GetPoints(), mesh->GetPoints());
        EXPECT_TRUE(loaded->GetTargetComparisonHandler()->GetTryToCloseBorders()) << "no flag byte up to 712";
    }
    // The same record as a stock file of that version loads its stock and drops the mesh.
    misc::qnMemoryIOStream section;
    Ardeval::SaveStockWithStoredMeshToBinStream(saved->GetStockHolder(), mesh, section);
    Bytes stock = ToBytes(section);
    const std::int32_t version = 498;
    std::memcpy(stock.data() + 4, &version, 4);
    misc::qnMemoryIOStream stream;
    Feed(stream, stock);
    auto loaded = std::make_unique<qnvEngine>();
    // A stock stream has no parameters archive to bring the data model along, as a full simulation
    // has. The fresh engine is therefore put on the model of the saved one, which was built with
    // 3, before the stock is read.
    loaded->ForceDataModel(3);
    loaded->DeserializeCurrentStock(stream);
    // The stored mesh has to be read past even though it isn't kept. Bytes left over here would
    // mean the reader stopped at the end of the stock.
    EXPECT_EQ(stream.GetRemainingBytes(), 0u);
    EXPECT_EQ(Elements(*loaded), Elements(*saved));
}

// A targets section whose targets all lack a mesh leaves the engine's
// handler without targets, the old ones included.
TEST_F(EnginePersistence, TargetsWithoutAMeshAreDropped)
{
    std::unique_ptr<qnvEngine> empty = CutEngine(1, 0);
    Ardeval::qnvTargetComparisonHandler::Targets meshless;
    // The ids 0 and 3 leave a gap, and both entries have a target object that holds no mesh. The
    // entries themselves are thus present in the file, unlike in an empty map.
    meshless[0].target = misc::qnAutoPointer<Ardeval::qnvSharedTarget>(new Ardeval::qnvSharedTarget());
    meshless[3].target = misc::qnAutoPointer<Ardeval::qnvSharedTarget>(new Ardeval::qnvSharedTarget());
    misc::qnMemoryIOStream section;
    {
        // The inner scope ends the archive before the stream's bytes are collected. The map comes
        // first and the flag after it, the order of a current targets section.
        misc::qnBOBoostArchive archive(&section);
        archive << meshless;
        const bool flag = false;
        archive << flag;
    }
    std::unique_ptr<qnvEngine> loaded = CutEngine(1, 0);
    // The engine that loads starts out with a target of its own, so a count of 0 afterwards proves
    // that the load removed it and didn't just add nothing.
    loaded->SetTarget(TargetBox(6, 1), false);
    ASSERT_EQ(loaded->GetTargets(), 1);
    misc::qnMemoryIOStream stream;
    Feed(stream, WithTargetsSection(Snapshot(*empty), ToBytes(section)));
    loaded->LoadSimulation(stream);
    EXPECT_EQ(loaded->GetTargets(), 0);
    EXPECT_EQ(Elements(*loaded), Elements(*empty));
}
// List sections before version 702: an older player record that carries the
// whole list is read without a list record; a current player record is
// followed by its list record as in newer files.
TEST_F(EnginePersistence, OlderListSectionsWithTheListInThePlayer)
{
    // The 6 is the number of moves left in the buffer, and the simulation at the end of the loop
    // has to report just as many.
    std::unique_ptr<qnvEngine> saved = CutEngine(1, 6);
    const Bytes snapshot = Snapshot(*saved);
    const std::vector<std::size_t> at = ArchiveStarts(snapshot);
    ASSERT_EQ(at.size(), 5u);
    // Both references, and the pointers collected from them below, point into the saved engine,
    // which is replaced at the end of each round. The legacy record must be turned into bytes
    // before the loop, and neither reference may be used after that.
    const Ardeval::qnvSimulationList& list = *saved->GetSimulationList();
    const Ardeval::qnvSimulationPlayer& player = *saved->GetSimulationPlayer();
    recordstest::LegacyPlayer legacy;
    for (Ardeval::qnvToolMove* move : list.moveList.GetMoves())
        legacy.moves.push_back(move);
    // The legacy record stores each tool together with its last position, where the current
    // classes keep them in two containers with matching indices. The at() call throws if the
    // player has fewer positions than the list has tools.
    for (std::uint64_t i = 0; i < list.tools.GetCount(); ++i)
        legacy.tools.push_back({list.tools.GetEntries()[i], player.lastToolPositions.at(i)});
    legacy.next = player.nextMoveToSimulate;
    legacy.toolBase = player.activeToolBase;
    legacy.events = &list.events;
    legacy.data = &list.additionalToolData;
    misc::qnMemoryIOStream section;
    {
        Ardeval::qnArdevalBOBoostArchive archive(&section);
        archive << legacy;
    }
    const std::int32_t version = 701;
    // The refinement of archive A follows the list section.
    misc::qnMemoryIOStream listOnly;
    // The list section is written alone just to learn its length, because the data that follows it
    // has no head of its own to search for. If the section starts at 1000 and is 400 bytes long,
    // it ends at 1400.
    saved->SerializeSimulatedMoveList(listOnly);
    const std::size_t listEnd = at[3] + std::size_t(listOnly.GetSize());
    // The strict comparison confirms that there are bytes between the list section and the next
    // head. They are copied unchanged behind whichever list section is put in.
    ASSERT_LT(listEnd, at[4]);
    for (const bool older : {true, false})
    {
        SCOPED_TRACE(older ? "player with the list" : "player and list record");
        Bytes bytes(snapshot.begin(), snapshot.begin() + std::ptrdiff_t(at[3]));
        // The second round keeps the current section byte for byte and changes only its version
        // number. The two rounds thus share version 701 and differ in the player record, so the
        // reader has to tell them apart by that record.
        Bytes listSection = older ? ToBytes(section)
                                  : Bytes(snapshot.begin() + std::ptrdiff_t(at[3]),
                                          snapshot.begin() + std::ptrdiff_t(listEnd));
        std::memcpy(listSection.data() + 4, &version, 4);
        bytes.insert(bytes.end(), listSection.begin(), listSection.end());
        bytes.insert(bytes.end(), snapshot.begin() + std::ptrdiff_t(listEnd), snapshot.end());
        misc::qnMemoryIOStream stream;
        Feed(stream, bytes);
        auto loaded = std::make_unique<qnvEngine>();
        loaded->LoadSimulation(stream);
        EXPECT_EQ(stream.GetRemainingBytes(), 0u);
        // The older layout holds no wire analyzer.
        if (older)
            loaded->GetSimulationList()->wireAnalyzer = saved->GetSimulationList()->wireAnalyzer;
        ExpectSameEngines(*saved, *loaded);
        EXPECT_EQ(loaded->GetSimulationList()->events.GetEntries().size(),
                  saved->GetSimulationList()->events.GetEntries().size())
            << "the marker is gone";
        // Equal state after loading isn't enough: the buffered moves must also run alike, with the
        // same number of reports and the same resulting stock.
        std::vector<Ardeval::qnvMoveReport> a, b;
        saved->SimulateBufferedCuts(a);
        loaded->SimulateBufferedCuts(b);
        EXPECT_EQ(a.size(), 6u);
        EXPECT_EQ(a.size(), b.size());
        EXPECT_EQ(Elements(*saved), Elements(*loaded));
        // The simulation above used up the buffered moves of the saved engine. The next round
        // compares against the snapshot's state again, so the engine is rebuilt with the same
        // arguments, which relies on CutEngine giving the same result each time.
        saved = CutEngine(1, 6);
    }
}
// Every member of the parameters record, as text, to compare two objects.
std::vector<std::string> ParameterMembers(Ardeval::qnvParameters& p)
{
    std::vector<std::string> m;
    std::ostringstream out;
    // The channels are cast to int because a stream would print 8-bit values as characters.
    const auto color = [&](const Ardeval::qnvColorData& c)
    { out << int(c.red) << ',' << int(c.green) << ',' << int(c.blue) << ',' << int(c.alpha) << ' '; };
    const auto& c = p.collisionColorMode;
    out << c.collisionColoring << c.projectedCollisionColor << c.markCollidingElementsOnly << ' ' << int(p.geometryOption)
        << p.checkStock << ' ';
    for (int type = 1; type <= 4; ++type)
    {
        const auto* b = ArdevalUtil::qnvToolBehavior::GetToolElementBehavior(p.toolBehavior, type);
        out << b->RemovesMaterial << b->IsCollisionChecked << b->RapidCollisionReportSuppressed << b->SimulateHoles
            << b->SimulateThicknessInTurning << b->IsSafetyDistanceChecked << b->AddsMaterial << ' ';
    }
    out << p.toolBehavior.FiveAxisToleranceMode << ' ' << p.turningRotaryAxis << ' ' << p.turningSpindleMode << ' '
        << p.precision << ' ';
    for (const Ardeval::qnvRelaxedFloat* f :
         {&p.collisionTolerance, &p.fluteCollisionTolerance, &p.shaftCollisionTolerance, &p.arborCollisionTolerance,
          &p.holderCollisionTolerance, &p.rapidCollisionTolerance, &p.rapidAccelerationTolerance, &p.cuttingTolerance,
          &p.initialStockTolerance})
        out << f->Get() << ' ';
    out << p.targetsShown << p.toolShown << p.workpieceShown << p.meshDisplayOption << ' ';
    for (const auto* k : {&p.targetColor, &p.secondColor, &p.cuttingEdgeColor, &p.nonCuttingEdgeColor, &p.arborColor,
                          &p.holderColor})
        color(*k);
    // A missing display tool is written as "none" and -1. For a present one the kind and the id
    // are compared, not its geometry.
    const auto& f = p.toolDisplayFrame;
    out << int(p.drawOption) << ' ' << f.position.x << ',' << f.position.y << ',' << f.position.z << ' '
        << (p.displayTool ? cadcam::NameToolKind(&p.displayTool->GetTool()) : "none") << ' '
        << (p.displayTool ? p.displayTool->uniqueId : -1) << ' '
        << p.dataModel << ' ' << p.floatingPointExceptionsRequested;
    m.push_back(out.str());
    // Empties the stream so that the next group starts without the text of the one just stored.
    out.str("");
    Ardeval::qnvVertexDataVisualizer& v = *p.GetVertexDataVisualizer();
    out << v.GetDrawMode() << ' ' << v.GetRenderSwitch() << ' ' << v.GetEdgesThreshold() << ' '
        << v.GetShowColorEdges() << ' ' << v.GetMeshQuality() << ' ';
    color(v.GetDefaultColor());
    color(v.GetSharpEdgeColor());
    for (qnDravikArdevalColorScheme* scheme :
         {v.GetToolColorScheme(), v.GetOperationColorScheme(), v.GetDeviationColorScheme(), v.GetToolPathColorScheme(),
          v.GetHeightChangeColorScheme(), v.GetOrientationChangeColorScheme(), v.GetChunksColorScheme()})
    {
        // The cast to a reference throws if a scheme doesn't implement the serialization
        // interface, which fails the test instead of skipping that scheme.
        auto& r = dynamic_cast<Ardeval::qnvColorSchemeSerializationInterface&>(*scheme);
        out << '[' << r.GetPersistentFlag() << ' ' << r.GetLowValue() << ' ' << r.GetHighValue() << ' '
            << r.GetOffsetValue();
        for (const auto& entry : r.GetEntries())
        {
            out << ' ' << entry.first << ':';
            color(entry.second);
        }
        out << ']';
    }
    m.push_back(out.str());
    out.str("");
    const auto& e = p.experimentalSettings;
    out << e.m_subVolumeSize << e.m_eliminateTVertices << e.m_solidStampingMaxAngle5x << ' ' << e.m_solidStampingMaxError
        << e.m_disable2dHoleOptimization << e.m_decimationQuality << e.m_targetsFinal << e.m_fastMeshDecimation
        << e.m_refineFactorParallelNails << e.m_suppressRedrawOnWorkpieceDrawModeChange << e.m_useSweepDist
        << e.m_sweepDistMoveRange << e.m_correctStampingRotation << e.m_contourPointsMustLieOnWorkpieceGrid
        << e.m_disableParallelTriangulation << e.m_enableSharpEdges << e.m_useTurningToolOctree;
    m.push_back(out.str());
    return m;
}

// Every member a fresh object has otherwise.
void ChangeEveryParameter(Ardeval::qnvParameters& p)
{
    p.collisionColorMode = {false, true, true};
    p.geometryOption = 3;
    p.checkStock = true;
    for (int type = 1; type <= 4; ++type)
    {
        auto* b = ArdevalUtil::qnvToolBehavior::GetToolElementBehavior(p.toolBehavior, type);
        // The pattern depends on the element type: material removal is on for 2 and 4, the safety
        // distance only for 3. A behaviour read into the wrong element thus shows in most cases.
        b->RemovesMaterial = type % 2 == 0;
        b->SimulateHoles = true;
        b->IsSafetyDistanceChecked = type == 3;
    }
    p.toolBehavior.FiveAxisToleranceMode = 2;
    p.turningRotaryAxis = 1;
    p.turningSpindleMode = 1;
    p.precision = 0.25f;
    // The nine tolerances become 0.625, 0.75 and so on up to 1.625. Steps of 0.125 are exact in
    // binary, so each has its own value and prints without rounding.
    float value = 0.5f;
    for (Ardeval::qnvRelaxedFloat* f :
         {&p.collisionTolerance, &p.fluteCollisionTolerance, &p.shaftCollisionTolerance, &p.arborCollisionTolerance,
          &p.holderCollisionTolerance, &p.rapidCollisionTolerance, &p.rapidAccelerationTolerance, &p.cuttingTolerance,
          &p.initialStockTolerance})
        f->Set(value += 0.125f);
    // The switches are negated instead of set, so they differ from a fresh object whatever its
    // defaults are.
    p.targetsShown = !p.targetsShown;
    p.toolShown = !p.toolShown;
    p.workpieceShown = !p.workpieceShown;
    p.meshDisplayOption = !p.meshDisplayOption;
    // Each colour gets four consecutive numbers and the next starts 10 higher: 10 to 13, then 20
    // to 23, up to 60 to 63. No channel value occurs twice, so mixed-up channels or colours are
    // noticed.
    std::uint8_t k = 10;
    for (auto* c : {&p.targetColor, &p.secondColor, &p.cuttingEdgeColor, &p.nonCuttingEdgeColor, &p.arborColor,
                    &p.holderColor})
    {
        *c = Ardeval::qnvColorData(k, std::uint8_t(k + 1), std::uint8_t(k + 2), std::uint8_t(k + 3));
        k = std::uint8_t(k + 10);
    }
    p.drawOption = 5;
    p.toolDisplayFrame.position = P3(1, 2, 3);
    p.displayTool = misc::qnAutoPointer<Ardeval::qnvTool>(new Ardeval::qnvTool(
        Ardeval::qnvTool::ToolPointer(Ardeval::qnGenericToolHelper::ConvertToGenericTool(*enginetooltest::EndMill(), 0.01f)),
        4, Ardeval::TB_GENERIC));
    p.dataModel = 3;
    p.floatingPointExceptionsRequested = true;
    Ardeval::qnvVertexDataVisualizer& v = *p.GetVertexDataVisualizer();
    v.GetDrawModeRef() = 4;
    v.GetRenderSwitchRef() = !v.GetRenderSwitch();
    v.GetEdgesThresholdRef() = 33.0f;
    v.GetShowColorEdgesRef() = !v.GetShowColorEdges();
    v.GetMeshQualityRef() = 7;
    v.GetDefaultColor() = Ardeval::qnvColorData(1, 2, 3, 4);
    v.GetSharpEdgeColor() = Ardeval::qnvColorData(5, 6, 7, 8);
    auto& deviation = dynamic_cast<Ardeval::qnvColorSchemeSerializationInterface&>(*v.GetDeviationColorScheme());
    // The two entries have different keys, and only the second gives an alpha value, so the order
    // of the entries and the fourth channel are both part of the comparison.
    deviation.GetEntries() = {{-1.0f, Ardeval::qnvColorData(9, 9, 9)}, {2.5f, Ardeval::qnvColorData(1, 200, 3, 40)}};
    deviation.GetPersistentFlagRef() = !deviation.GetPersistentFlag();
    deviation.GetLowValueRef() = -3.0f;
    deviation.GetHighValueRef() = 4.0f;
    deviation.GetOffsetValueRef() = 0.75f;
    auto& e = p.experimentalSettings;
    e.m_subVolumeSize = 16;
    e.m_eliminateTVertices = true;
    e.m_solidStampingMaxAngle5x = 2.0f;
    e.m_solidStampingMaxError = 0.01f;
    e.m_decimationQuality = 0.5f;
    e.m_refineFactorParallelNails = 3;
    e.m_sweepDistMoveRange = 9;
    e.m_useTurningToolOctree = true;
}

// The parameters file holds every member of the record: a fresh engine
// loading it has each of them; the older class versions read their own
// layouts into the same members and leave what they lack as it was.
TEST_F(EnginePersistence, ParametersKeepEveryMemberOfTheirRecord)
{
    auto saved = std::make_unique<qnvEngine>();
    Ardeval::qnvParameters& p = *saved->GetParameters();
    ChangeEveryParameter(p);
    const Ardeval::qnvParameters fresh;
    // Guards the test itself: if the changed object looked like a fresh one, the comparisons below
    // would pass without anything having been loaded.
    ASSERT_NE(ParameterMembers(p), ParameterMembers(const_cast<Ardeval::qnvParameters&>(fresh)));
    const std::wstring file = folder.WFile("every.par");
    saved->SaveParameters(file);
    engine->LoadParameters(file);
    EXPECT_EQ(ParameterMembers(p), ParameterMembers(*engine->GetParameters()));
    std::unique_ptr<qnvEngine> again = CutEngine(1, 0);
    ChangeEveryParameter(*again->GetParameters());
    // This engine holds a stock built with data model 1, and ChangeEveryParameter has just written
    // 3 into the parameters. The value is put back so that it agrees with the stock before the
    // engine is transferred.
    again->GetParameters()->dataModel = 1;
    auto loaded = std::make_unique<qnvEngine>();
    Transfer(*again, *loaded, true);
    EXPECT_EQ(ParameterMembers(*again->GetParameters()), ParameterMembers(*loaded->GetParameters()));

    // Writes the wrapper and reads the bytes as a plain parameters object. This works because the
    // archive stores a class version but no type name for an object written by value. The reading
    // object is new, so members missing from the old layout show their default values.
    const auto older = [&](auto wrapper)
    {
        misc::qnMemoryIOStream bytes;
        {
            misc::qnBOBoostArchive archive(&bytes);
            archive << wrapper;
        }
        bytes.SetPosition(0);
        Ardeval::qnvParameters read;
        misc::qnBIBoostArchive archive(&bytes);
        archive >> read;
        // Nothing may be left over: the reader's branch for this version must take exactly the
        // bytes that the member list wrote for it.
        EXPECT_EQ(bytes.GetRemainingBytes(), 0u);
        return ParameterMembers(read);
    };
    const std::vector<std::string> all = ParameterMembers(p);
    // Version 3 lacks the experimental settings; 2 the behaviour's leading int
    // and the behaviour object; 1 carries no collision colouring flag.
    const std::vector<std::string> v3 = older(OlderParameters<3>{&p});
    EXPECT_EQ(v3[0], all[0]);
    EXPECT_EQ(v3[1], all[1]);
    EXPECT_EQ(v3[2], ParameterMembers(const_cast<Ardeval::qnvParameters&>(fresh))[2]);
    const std::vector<std::string> v2 = older(OlderParameters<2>{&p});
    EXPECT_EQ(v2[1], all[1]);
    // Starts as a copy of the saved values and then loses what version 2 doesn't hold. The object
    // is used again for version 1, which lacks the same members and one more, so the resets must
    // stay in this order.
    Ardeval::qnvParameters expected;
    ChangeEveryParameter(expected);
    expected.toolBehavior.FiveAxisToleranceMode = fresh.toolBehavior.FiveAxisToleranceMode;
    // ChangeEveryParameter doesn't touch AddsMaterial, so it would still have its fresh value
    // here. A version 2 record is expected to load it as false for all four element types.
    for (int type = 1; type <= 4; ++type)
        ArdevalUtil::qnvToolBehavior::GetToolElementBehavior(expected.toolBehavior, type)->AddsMaterial = false;
    expected.experimentalSettings = fresh.experimentalSettings;
    EXPECT_EQ(v2[0], ParameterMembers(expected)[0]);
    const std::vector<std::string> v1 = older(OlderParameters<1>{&p});
    expected.collisionColorMode.collisionColoring = fresh.collisionColorMode.collisionColoring;
    EXPECT_EQ(v1[0], ParameterMembers(expected)[0]);
}
// The job on a three-direction stock: a turning operation, then milling with
// 100 moves left in the buffer, a target and two collision meshes. The loaded
// engine simulates the buffer and 50 more moves exactly as the saved one.
TEST_F(EnginePersistence, ATurnedAndMilledJobWithManyBufferedMovesGoesOnAlike)
{
    // The turning moves stay in the plane y = 0, so a position needs only x and z.
    const auto frame = [](float x, float z)
    {
        MATH::Frame<float> f;
        f.position = P3(x, 0, z);
        return f;
    };
    auto saved = std::make_unique<qnvEngine>();
    saved->ForceDataModel(3);
    saved->SetPrecision(0.5f);
    saved->SetStockCylinder(20, 5, P3(0, 0, 0), P3(1, 0, 0), enginetest::kNone, enginetest::kNoneMax);
    saved->SetTurningSpindleMode(1);
    saved->SetTool(enginetooltest::ToolPointer(new cadcam::qnRoundTurningTool()), 1);
    saved->Cut(frame(10, 9), frame(10, 6));
    saved->Cut(frame(10, 6), frame(12, 6));
    // The spindle mode is on only for the two turning cuts and goes back to 0 before the end mill
    // is set, so the file holds a job that has changed its mode midway.
    saved->SetTurningSpindleMode(0);
    saved->SetTool(enginetooltest::EndMill(), 7);
    for (int i = 0; i < 100; ++i)
    {
        // The offset y runs through 13 values from -3 to 3, and the end height through 5 values
        // from 4.5 down to 4.3. Move 14, for example, has y = -2.5 and ends at 4.3. As 13 and 5
        // share no factor, the first 65 moves all differ, and a move lost or out of order changes
        // the result.
        const float y = -3.0f + 0.5f * float(i % 13);
        saved->BufferedCut(At(2, y, 4.5f), At(8, y, 4.5f - 0.05f * float(i % 5)));
    }
    saved->SetTarget(TargetBox(4, 1), false);
    Ardeval::qnvMeshCollisionChecker& checker = *saved->GetMeshCollisionChecker();
    checker.AddMesh(Box(30, 0, 0), {1.0f, 0.5f});
    checker.AddMesh(Box(0, 30, 5), {2.0f});
    ASSERT_EQ(saved->GetTargets(), 1);
    const std::wstring file = folder.WFile("turned-job.bin");
    saved->SaveSimulation(file);
    auto loaded = std::make_unique<qnvEngine>();
    loaded->LoadSimulation(file);
    EXPECT_EQ(loaded->GetTargets(), 1);
    // Comparing before any further move separates a loading error from a difference that arises
    // only in the simulation below.
    ExpectSameEngines(*saved, *loaded);
    ExpectSameTurning(Turning(*saved, false, true), Turning(*loaded, false, true));
    for (qnvEngine* e : {saved.get(), loaded.get()})
    {
        std::vector<Ardeval::qnvMoveReport> reports;
        e->SimulateBufferedCuts(reports);
        // One report for each buffered move shows that saving left the buffer as it was and that
        // loading brought all of it back.
        EXPECT_EQ(reports.size(), 100u);
        for (int i = 0; i < 50; ++i)
        {
            // The x position cycles from 3 to 9 while the height falls by 0.02 per move, from 4.0
            // to 3.02 at the last one, so each cut goes a little lower than the one before.
            const float x = 3.0f + float(i % 7);
            e->Cut(At(x, -4, 4.0f - 0.02f * float(i)), At(x, 4, 4.0f - 0.02f * float(i)));
        }
    }
    ExpectSameEngines(*saved, *loaded);
    std::vector<ArdevalUtil::GougeReport> a, b;
    // The gouges are asked for after the last cuts, whose programmed height falls below the
    // target's top at 4. Both engines must find the same number, which also puts the loaded target
    // to use.
    saved->GetGougeList(0.1f, a);
    loaded->GetGougeList(0.1f, b);
    EXPECT_EQ(a.size(), b.size());
}
} // namespace engine_persistence_test
