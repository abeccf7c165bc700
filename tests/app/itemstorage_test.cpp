#include "app/foundation/assetkind.h"
#include "app/foundation/itemstorage.h"
#include "app/foundation/projectitem.h"
#include "app/workspace.h"
#include "tests/eventually.h"

#include "standin.h"
#include "workspacefixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Names a content type as a plain value, so that the case tables and loops can carry it where a
// template argument could not go. Other stands for a type that items do not offer.
enum class Type { Image, Graph, Mesh, Settings, Bytecode, Material, Maps, Text, Other };

// Without a default label, a compiler can warn when a new enumerator has no case here. The final
// return is reached only for a value outside the enumeration.
int32_t typeIdOf(Type t) {
  switch(t) {
  case Type::Image:
    return contentTypeId<Tempest::Texture2d>();
  case Type::Graph:
    return contentTypeId<Designer::NodeGraph>();
  case Type::Mesh:
    return contentTypeId<Paint::PaintMesh>();
  case Type::Settings:
    return contentTypeId<Proj::ProjectSettings>();
  case Type::Bytecode:
    return contentTypeId<Designer::MaterialBytecode>();
  case Type::Material:
    return contentTypeId<ChannelSet>();
  case Type::Maps:
    return contentTypeId<Paint::MeshMaps>();
  case Type::Text:
    return contentTypeId<std::string>();
  case Type::Other:
    return contentTypeId<double>();
  }
  return 0;
}

struct ItemFixture : WorkspaceTest {
    // With create false only the path is built, so the item refers to a file that is not there.
    // The written bytes are the same for each extension and are no real image or graph; tests that
    // need content must call load() or an apply method themselves.
    ProjectItem item(const std::string& rel, bool create = true) {
      const auto path = create ? dir.write(rel, "data") : dir / rel;
      return ProjectItem(ws->itemStorage({}, path), 0, 0);
    }
    static ItemStorage& st(const ProjectItem& it) { return it.storageRef(); }

    // Delivers what the loader would read for the item's kind.
    static void load(const ProjectItem& it, int value = 1) {
      // The item's kind selects both the fields to fill and the apply method. Each call passes the
      // storage's own lastWriteTime(), so no test depends on the clock or on when the file was
      // written.
      auto&       s = st(it);
      ItemContent r;
      switch(it.kind()) {
      case AssetKind::Project:
        r.settings = standIn<Proj::ProjectSettings>(value);
        s.applyProjectSettings(std::move(r), s.lastWriteTime());
        break;
      case AssetKind::Text:
        r.text = "text " + std::to_string(value);
        s.applyText(std::move(r), s.lastWriteTime());
        break;
      case AssetKind::Image:
      case AssetKind::Environment:
        // Images and environments share this branch and get both fields. With a value other than 0
        // the environment counts as filled; ContentPointers builds its own result with 0 to get
        // the empty case.
        r.image       = standIn<Tempest::Texture2d>(value);
        r.environment = standIn<Environment>(value);
        s.applyImage(std::move(r), s.lastWriteTime());
        break;
      case AssetKind::PaintMesh:
        r.paintMesh = standIn<Paint::PaintMesh>(value);
        r.meshMaps  = standIn<Paint::MeshMaps>(value);
        s.applyPaintMesh(std::move(r), s.lastWriteTime());
        break;
      case AssetKind::NodeMaterial:
      case AssetKind::NodeMask:
      case AssetKind::NodeFunction:
        r.graph = standIn<Designer::NodeGraph>(value);
        s.applyGraph(std::move(r), s.lastWriteTime());
        break;
      default:
        // FAIL() returns from the function, which compiles only because load() returns void.
        FAIL() << "no document for kind " << int(it.kind());
      }
    }

    // stamp is the revision the bytecode was made from. A fresh item has revision 1 and a load
    // raises it to 2, so bytecode stamped 2 can be visited until a write visit makes the revision
    // 3; after that a visit answers NotReady.
    static void deliverBytecode(const ProjectItem& it, int value, int32_t stamp) {
      ItemContent r;
      r.bytecode = standIn<Designer::MaterialBytecode>(value);
      st(it).applyBytecode(std::move(r), stamp);
    }

    // Visits a stand-in field; returns the result and how often the visitor ran.
    static std::pair<int32_t, int> visitCount(const ProjectItem& it, Type t, int32_t mode = ProjectItem::Read) {
      int  ran = 0;
      auto fn  = [&](StandIn&) { ++ran; };
      // The elements of a braced list are evaluated from left to right, so the visit has finished
      // before ran is read. Passing both as arguments of a function call would leave that order
      // open.
      return {it.visit(typeIdOf(t), standInVisitor(fn), mode), ran};
    }
};

// Fresh means nothing was delivered, Loaded means load() ran, and Failed means load() ran and the
// status was then set to -1. A failed item therefore still has its content, and only the status
// can be why a visit is turned down.
enum class Setup { Fresh, Loaded, Failed };

// result is the number visit() returns: 0 when the visitor ran, 2 when the content is not ready, 1
// for failed content and for types that cannot be visited. The three counts are the jobs this one
// visit may post for the item.
struct VisitCase {
    const char* name;
    const char* file;
    Setup       setup;
    Type        type;
    int32_t     result;
    int         loads, compiles, materials;
};

class VisitTable : public ItemFixture, public ::testing::WithParamInterface<VisitCase> {};

}

TEST_P(VisitTable, ResultAndRequests) {
  const auto& c  = GetParam();
  // The file is left out for one row only, which is found by its name "missingFile". Renaming that
  // row would create the file and the case would no longer test a missing one.
  ProjectItem it = item(c.file, c.setup != Setup::Fresh || std::string(c.name) != "missingFile");
  if(c.setup != Setup::Fresh)
    load(it);
  if(c.setup == Setup::Failed)
    st(it).setStatus(-1);
  // Setting up may post jobs of its own, so the counts start again here and cover just the visit.
  workers->clearCounts();

  const auto [result, ran] = visitCount(it, c.type);
  EXPECT_EQ(result, c.result);
  EXPECT_EQ(ran, result == ProjectItem::Visited ? 1 : 0);
  EXPECT_EQ(workers->posted(CountingWorkers::Load, it), c.loads);
  EXPECT_EQ(workers->posted(CountingWorkers::Compile, it), c.compiles);
  EXPECT_EQ(workers->posted(CountingWorkers::Material, it), c.materials);
}

// The last four numbers of a row are result, loads, compiles and materials. For "bytecodeStale"
// the graph is loaded but no bytecode was delivered, so the visit answers 2 and posts one load and
// one compile. In "bytecodeGraphFresh" there is no graph to compile yet, so only the load is
// posted.
INSTANTIATE_TEST_SUITE_P(
    ByTypeAndStatus, VisitTable,
    ::testing::Values(VisitCase{"imageFresh", "a.png", Setup::Fresh, Type::Image, 2, 1, 0, 0},
                      VisitCase{"imageLoaded", "a.png", Setup::Loaded, Type::Image, 0, 0, 0, 0},
                      VisitCase{"imageFailed", "a.png", Setup::Failed, Type::Image, 1, 0, 0, 0},
                      VisitCase{"hdrLoaded", "sky.hdr", Setup::Loaded, Type::Image, 0, 0, 0, 0},
                      VisitCase{"missingFile", "gone.png", Setup::Fresh, Type::Image, 2, 1, 0, 0},
                      VisitCase{"graphFresh", "m.nmat", Setup::Fresh, Type::Graph, 2, 1, 0, 0},
                      VisitCase{"graphLoaded", "m.nmat", Setup::Loaded, Type::Graph, 0, 0, 0, 0},
                      VisitCase{"maskLoaded", "m.nmsk", Setup::Loaded, Type::Graph, 0, 0, 0, 0},
                      VisitCase{"functionLoaded", "f.nfn", Setup::Loaded, Type::Graph, 0, 0, 0, 0},
                      VisitCase{"graphFailed", "m.nmat", Setup::Failed, Type::Graph, 1, 0, 0, 0},
                      VisitCase{"graphAsPaintMesh", "m.nmat", Setup::Loaded, Type::Mesh, 2, 0, 0, 0},
                      VisitCase{"freshGraphAsPaintMesh", "m.nmat", Setup::Fresh, Type::Mesh, 2, 0, 0, 0},
                      VisitCase{"meshFresh", "m.dmat", Setup::Fresh, Type::Mesh, 2, 1, 0, 0},
                      VisitCase{"meshLoaded", "m.dmat", Setup::Loaded, Type::Mesh, 0, 0, 0, 0},
                      VisitCase{"mapsLoaded", "m.dmat", Setup::Loaded, Type::Maps, 0, 0, 0, 0},
                      VisitCase{"mapsFresh", "m.dmat", Setup::Fresh, Type::Maps, 2, 1, 0, 0},
                      VisitCase{"mapsOfGraph", "m.nmat", Setup::Loaded, Type::Maps, 2, 1, 0, 0},
                      VisitCase{"settingsFresh", "p.rpro", Setup::Fresh, Type::Settings, 2, 1, 0, 0},
                      VisitCase{"settingsLoaded", "p.rpro", Setup::Loaded, Type::Settings, 0, 0, 0, 0},
                      VisitCase{"bytecodeStale", "m.nmat", Setup::Loaded, Type::Bytecode, 2, 1, 1, 0},
                      VisitCase{"bytecodeGraphFresh", "m.nmat", Setup::Fresh, Type::Bytecode, 2, 1, 0, 0},
                      VisitCase{"bytecodeOfImage", "a.png", Setup::Loaded, Type::Bytecode, 2, 1, 0, 0},
                      VisitCase{"bytecodeFailed", "m.nmat", Setup::Failed, Type::Bytecode, 1, 0, 0, 0},
                      VisitCase{"materialStale", "m.nmat", Setup::Loaded, Type::Material, 2, 1, 0, 1},
                      VisitCase{"materialOfImage", "a.png", Setup::Loaded, Type::Material, 2, 0, 0, 0},
                      VisitCase{"materialOfFreshMesh", "m.dmat", Setup::Fresh, Type::Material, 2, 1, 0, 0},
                      VisitCase{"textIsNotVisited", "n.txt", Setup::Loaded, Type::Text, 1, 0, 0, 0},
                      VisitCase{"otherType", "m.nmat", Setup::Loaded, Type::Other, 1, 0, 0, 0}),
    [](const auto& info) { return info.param.name; });

// Covers a default-constructed item and one built on a null storage. Both must answer without a
// storage to ask, even in Write mode.
TEST_F(ItemFixture, NullItemVisitsNothingOfAnyType) {
  ProjectItem null;
  for(Type t : {Type::Image, Type::Graph, Type::Mesh, Type::Settings, Type::Bytecode, Type::Material, Type::Maps,
                Type::Text, Type::Other})
    EXPECT_EQ(visitCount(null, t, ProjectItem::Write).first, ProjectItem::NothingToVisit);
  int  ran = 0;
  auto fn  = [&](StandIn&, StandIn&) { ++ran; };
  EXPECT_EQ(null.visitPaintMesh(PaintMeshVisitor::of<StandIn, StandIn>(fn)), ProjectItem::NothingToVisit);
  EXPECT_EQ(null.kind(), AssetKind::None);
  // Content requests neither: a job posted for the null item could only fail, and its failure
  // would mark every default handle failed.
  for(const ProjectItem& none : {null, ProjectItem(nullptr, 0, 0)}) {
    for(Type t : {Type::Image, Type::Graph, Type::Mesh, Type::Settings, Type::Bytecode, Type::Text})
      EXPECT_EQ(none.content(typeIdOf(t)), nullptr);
    EXPECT_EQ(none.materialPreview(), nullptr);
    EXPECT_EQ(none.displayName(), "");
  }
  // The totals are not tied to an item, so a job posted under any other handle would be noticed as
  // well.
  EXPECT_EQ(workers->postedTotal(CountingWorkers::Load), 0);
  EXPECT_EQ(workers->postedTotal(CountingWorkers::Compile), 0);
  EXPECT_EQ(workers->postedTotal(CountingWorkers::Material), 0);
}

namespace {

// mode is a plain number so that the table can also pass 2, which is no known mode: the visit
// answers 1 and the revision stays. delta is the expected rise of the revision.
struct RevisionCase {
    const char* name;
    int32_t     mode;
    bool        clearFlag;
    int32_t     result;
    int32_t     delta;
};

class DocumentRevision : public ItemFixture, public ::testing::WithParamInterface<RevisionCase> {};

}

// The revision follows the mode, not the data: the visitor changes the value in read mode too, yet
// the revision stays. Only mode 3 looks at the changed flag, which starts out true. With the flag
// left alone the revision rises by 1, with the flag cleared by 0, while mode 1 raises it either
// way.
TEST_P(DocumentRevision, WriteVisitsRaiseIt) {
  const auto& c  = GetParam();
  ProjectItem it = item("m.nmat");
  load(it);
  const int32_t before = st(it).revision();
  auto          fn     = [&](StandIn& s, bool& changed) {
    s.value += 1;
    if(c.clearFlag)
      changed = false;
  };
  EXPECT_EQ(it.visit(typeIdOf(Type::Graph), standInVisitor(fn), c.mode), c.result);
  EXPECT_EQ(st(it).revision() - before, c.delta);
}

INSTANTIATE_TEST_SUITE_P(Modes, DocumentRevision,
                         ::testing::Values(RevisionCase{"read", 0, false, 0, 0}, RevisionCase{"write", 1, false, 0, 1},
                                           RevisionCase{"writeFlagIgnored", 1, true, 0, 1},
                                           RevisionCase{"writeIfChangedKept", 3, false, 0, 1},
                                           RevisionCase{"writeIfChangedCleared", 3, true, 0, 0},
                                           RevisionCase{"tryWriteOfAFreeDocument", 4, false, 0, 1},
                                           RevisionCase{"unknownMode", 2, false, 1, 0}),
                         [](const auto& info) { return info.param.name; });

// Bytecode is derived from the graph, so raising the revision for a write to it would make that
// same bytecode stale at once. Mesh maps count as part of the document, and writing them raises
// the revision like an edit of the mesh.
TEST_F(ItemFixture, DerivedWriteVisitsKeepRevisionMeshMapsRaiseIt) {
  ProjectItem graph = item("m.nmat");
  load(graph);
  // The stamp has to be the current revision. With an older one the visit below would answer 2 and
  // the visitor would not run.
  deliverBytecode(graph, 7, st(graph).revision());
  const int32_t rev = st(graph).revision();
  EXPECT_EQ(visitCount(graph, Type::Bytecode, ProjectItem::Write), std::make_pair(0, 1));
  EXPECT_EQ(st(graph).revision(), rev);

  ProjectItem mesh = item("m.dmat");
  load(mesh);
  const int32_t meshRev = st(mesh).revision();
  EXPECT_EQ(visitCount(mesh, Type::Maps, ProjectItem::Write), std::make_pair(0, 1));
  EXPECT_EQ(st(mesh).revision(), meshRev + 1);
}

// The revision goes from 1 to 2 with the load and stays at 2 through the bytecode and the material
// result. If a derived result raised it, each delivery would outdate its own stamp.
TEST_F(ItemFixture, LoadsRaiseRevisionDerivedResultsDoNot) {
  ProjectItem   it    = item("m.nmat");
  const int32_t fresh = st(it).revision();
  EXPECT_EQ(fresh, 1);
  load(it);
  EXPECT_EQ(st(it).revision(), fresh + 1);
  deliverBytecode(it, 1, st(it).revision());
  ItemContent r;
  r.materialChannels = standIn<ChannelSet>(1);
  st(it).applyMaterialResult(std::move(r), st(it).revision());
  EXPECT_EQ(st(it).revision(), fresh + 1);
  EXPECT_EQ(it.isFailed(), false);
  EXPECT_TRUE(it.hasStatus());
}

TEST_F(ItemFixture, BytecodeAfterEditPostsOneCompileAndIsFreshAfterDelivery) {
  ProjectItem it = item("m.nmat");
  load(it);
  deliverBytecode(it, 1, st(it).revision());
  ASSERT_EQ(visitCount(it, Type::Bytecode).first, ProjectItem::Visited);

  // An edit makes the bytecode stale.
  auto edit = [](StandIn& g) { g.value = 2; };
  ASSERT_EQ(it.visit(typeIdOf(Type::Graph), standInVisitor(edit), ProjectItem::Write), ProjectItem::Visited);
  workers->clearCounts();
  // The edit raised the revision past the bytecode's stamp, so the visitor must not run on the old
  // bytecode. The visit asks for new bytecode instead, with one compile and one load.
  EXPECT_EQ(visitCount(it, Type::Bytecode), std::make_pair(2, 0));
  EXPECT_EQ(workers->posted(CountingWorkers::Compile, it), 1);
  EXPECT_EQ(workers->posted(CountingWorkers::Load, it), 1);

  // The compiler delivers the bytecode stamped with the revision it compiled.
  const int32_t stamp = st(it).revision();
  // The stamp is taken before the delivery is queued, as a compiler would note the revision it
  // started from. The visit further down relies on the delivery having run by the time yield()
  // returns.
  workers->queue(BackgroundWorkers::Compiler, [&] { deliverBytecode(it, 2, stamp); });
  Workspace::yield();
  int  seen = 0;
  auto read = [&](StandIn& b) { seen = b.value; };
  EXPECT_EQ(it.visit(typeIdOf(Type::Bytecode), standInVisitor(read), ProjectItem::Read), ProjectItem::Visited);
  EXPECT_EQ(seen, 2);
  // Still the one compile from before: a visit that finds fresh bytecode posts no further job.
  EXPECT_EQ(workers->posted(CountingWorkers::Compile, it), 1);
}

TEST_F(ItemFixture, StaleResultDeliveredLateIsNotVisited) {
  ProjectItem it = item("m.nmat");
  load(it);
  const int32_t old  = st(it).revision();
  // The visitor changes nothing, but a visit in Write mode raises the revision all the same. That
  // is enough to make the stamp in old outdated.
  auto          edit = [](StandIn&) {};
  it.visit(typeIdOf(Type::Graph), standInVisitor(edit), ProjectItem::Write);
  deliverBytecode(it, 1, old);
  workers->clearCounts();
  EXPECT_EQ(visitCount(it, Type::Bytecode).first, ProjectItem::NotReady);
  EXPECT_EQ(workers->posted(CountingWorkers::Compile, it), 1);
}

TEST_F(ItemFixture, ThrowingVisitorReleasesLockAndPassesExceptionOn) {
  ProjectItem it = item("m.nmat");
  load(it);
  const int32_t rev = st(it).revision();
  auto          bad = [](StandIn&) { throw std::runtime_error("visitor failed"); };
  EXPECT_THROW(it.visit(typeIdOf(Type::Graph), standInVisitor(bad), ProjectItem::Write), std::runtime_error);
  // State 0 means that nobody holds the lock. A lock left behind by the exception would block
  // later writers for good.
  EXPECT_EQ(st(it).lock.state(), 0);
  // The visitor may have changed part of the document before it threw, so the revision must rise
  // although the visit did not finish. Otherwise results derived from the former state would still
  // pass as fresh.
  EXPECT_GT(st(it).revision(), rev);
  EXPECT_THROW(it.visit(typeIdOf(Type::Graph), standInVisitor(bad), ProjectItem::Read), std::runtime_error);
  EXPECT_EQ(st(it).lock.state(), 0);
  // An empty visitor fails only when it is called, with the lock already taken, so this exception
  // has to release the lock on its way out too.
  EXPECT_THROW(it.visit(typeIdOf(Type::Graph), ContentVisitor(), ProjectItem::Read), std::bad_function_call);
  EXPECT_EQ(st(it).lock.state(), 0);
}

TEST_F(ItemFixture, PaintMeshVisitHoldsMapsAgainstWriters) {
  ProjectItem it = item("m.dmat");
  load(it, 5);
  // entered stays set: a writer scheduled only after the visit ended must not wait forever.
  std::atomic<bool> inVisit{false}, entered{false}, writerRanDuringVisit{false}, writerDone{false};

  std::thread visitor([&] {
    auto fn = [&](StandIn& mesh, StandIn& maps) {
      EXPECT_EQ(mesh.value, 5);
      EXPECT_EQ(maps.value, 5);
      // inVisit is set before entered. A writer that has seen entered therefore cannot miss that
      // the visit is going on.
      inVisit = true;
      entered = true;
      // Stay until the writer is waiting for the maps, so that the visit really holds it off.
      EXPECT_TRUE(TestEnv::eventually([&] { return st(it).derivedLock.waitingWriters() > 0; }));
      // Cleared while the visit still holds the maps. A writer that is properly held off gets in
      // only later and reads false; one that got in earlier would read true and be reported.
      inVisit = false;
    };
    EXPECT_EQ(it.visitPaintMesh(PaintMeshVisitor::of<StandIn, StandIn>(fn)), ProjectItem::Visited);
  });
  std::thread writer([&] {
    // The writer must not reach the maps first. It would then be finished before the visit began,
    // and the visitor would wait for a waiting writer in vain.
    while(!entered)
      std::this_thread::yield();
    auto fn = [&](StandIn& maps) {
      if(inVisit)
        writerRanDuringVisit = true;
      maps.value = 6;
    };
    it.visit(typeIdOf(Type::Maps), standInVisitor(fn), ProjectItem::Write);
    writerDone = true;
  });
  visitor.join();
  writer.join();
  EXPECT_TRUE(writerDone);
  EXPECT_FALSE(writerRanDuringVisit);
}

TEST_F(ItemFixture, TryWriteAnswersBusyWhileAPaintMeshVisitHoldsTheDocument) {
  ProjectItem it = item("m.dmat");
  load(it, 5);
  std::promise<void> inVisit, leave;
  std::thread        composer([&] {
    auto fn = [&](StandIn&, StandIn&) {
      // Signals from inside the visit and then stays there, so the document is held for the whole
      // time the main thread makes its attempts.
      inVisit.set_value();
      leave.get_future().wait();
    };
    it.visitPaintMesh(PaintMeshVisitor::of<StandIn, StandIn>(fn));
  });
  inVisit.get_future().wait();
  const int32_t rev = st(it).revision();
  for(const Type t : {Type::Mesh, Type::Maps}) {
    SCOPED_TRACE(int(t));
    // TryWrite has to return at once. If it waited for the lock the test would hang, because leave
    // is set by this same thread only after the loop.
    EXPECT_EQ(visitCount(it, t, ProjectItem::TryWrite), std::make_pair(int32_t(ProjectItem::Busy), 0));
  }
  EXPECT_EQ(st(it).revision(), rev) << "a busy try changes nothing";
  leave.set_value();
  composer.join();
  // With the composer gone the same call succeeds, runs the visitor once and raises the revision
  // by 1, so the refused attempts left nothing behind that blocks it.
  EXPECT_EQ(visitCount(it, Type::Mesh, ProjectItem::TryWrite), std::make_pair(0, 1));
  EXPECT_EQ(st(it).revision(), rev + 1);
  EXPECT_EQ(st(it).lock.state(), 0);
}

TEST_F(ItemFixture, ConcurrentVisitsWhileUiThreadEditsAndDelivers) {
  ProjectItem it = item("m.nmat");
  load(it);
  std::atomic<bool> stop{false};
  std::atomic<int>  bad{0}, visited{0};

  std::vector<std::thread> readers;
  for(int i = 0; i < 4; ++i)
    readers.emplace_back([&] {
      while(!stop) {
        auto graph = [&](StandIn& g) {
          // Valid graph values are 1 from a load and 1000 to 1299 from the edits. For 1250 the
          // check computes 1000 + 250 and matches; 7 would give 1007, and a value like that means
          // a reader saw something nobody wrote.
          if(g.value != 1000 + g.value % 1000 && g.value != 1)
            ++bad;
        };
        const int32_t r = it.visit(typeIdOf(Type::Graph), standInVisitor(graph), ProjectItem::Read);
        // Once loaded, the graph must stay visitable, even while a reload replaces it. NotReady is
        // accepted only for the bytecode below, which is stale between an edit and the next
        // delivery.
        if(r != ProjectItem::Visited)
          ++bad;
        auto code = [&](StandIn& b) {
          if(b.value <= 0)
            ++bad;
          ++visited;
        };
        const int32_t rb = it.visit(typeIdOf(Type::Bytecode), standInVisitor(code), ProjectItem::Read);
        if(rb != ProjectItem::Visited && rb != ProjectItem::NotReady)
          ++bad;
      }
    });

  for(int n = 0; n < 300; ++n) {
    auto edit = [&](StandIn& g) { g.value = 1000 + n % 1000; };
    it.visit(typeIdOf(Type::Graph), standInVisitor(edit), ProjectItem::Write);
    // This thread is the only one that changes the document, so the revision read here is still
    // the one left by the edit above. The value n + 1 is at least 1, which is why readers count
    // anything from 0 down as bad.
    deliverBytecode(it, n + 1, st(it).revision());
    // Reloads happen at n = 0, 50, 100 and so on up to 250. Each raises the revision after the
    // delivery, so the bytecode stays stale until the next round delivers again.
    if(n % 50 == 0)
      load(it, 1); // a reload replaces the whole document
  }
  stop = true;
  for(auto& t : readers)
    t.join();
  EXPECT_EQ(bad.load(), 0);
  EXPECT_EQ(st(it).lock.state(), 0);
  EXPECT_EQ(st(it).derivedLock.state(), 0);
}

// Content pointers follow the same rules as visits: a request for something not there yet returns
// null and posts the job that would provide it, and a later request after the delivery returns the
// object.
TEST_F(ItemFixture, ContentPointers) {
  ProjectItem text = item("n.txt");
  EXPECT_EQ(text.content<std::string>(), nullptr);
  EXPECT_EQ(workers->posted(CountingWorkers::Load, text), 1);
  load(text, 4);
  ASSERT_NE(text.content<std::string>(), nullptr);
  EXPECT_EQ(*text.content<std::string>(), "text 4");

  ProjectItem graph = item("m.nmat");
  load(graph);
  EXPECT_NE(graph.content(typeIdOf(Type::Graph)), nullptr);
  EXPECT_EQ(graph.content(typeIdOf(Type::Bytecode)), nullptr);
  EXPECT_EQ(workers->posted(CountingWorkers::Compile, graph), 1);
  deliverBytecode(graph, 3, st(graph).revision());
  EXPECT_NE(graph.content(typeIdOf(Type::Bytecode)), nullptr);
  EXPECT_EQ(graph.content(typeIdOf(Type::Other)), nullptr);
  // A negative status hides the graph and the bytecode alike, although both were delivered and the
  // bytecode's stamp still matches.
  st(graph).setStatus(-3);
  EXPECT_EQ(graph.content(typeIdOf(Type::Graph)), nullptr);
  EXPECT_EQ(graph.content(typeIdOf(Type::Bytecode)), nullptr);

  ProjectItem mesh = item("m.dmat");
  // load() delivers no composed sets for a mesh. The pointer turns non-null simply because the
  // mesh is loaded.
  EXPECT_EQ(mesh.content<ItemContent::ComposedSets>(), nullptr);
  load(mesh);
  EXPECT_NE(mesh.content<ItemContent::ComposedSets>(), nullptr);

  // An environment that holds nothing counts as not loaded.
  ProjectItem sky = item("sky.hdr");
  ItemContent r;
  r.image       = standIn<Tempest::Texture2d>(1);
  r.environment = standIn<Environment>(0);
  st(sky).applyImage(std::move(r), st(sky).lastWriteTime());
  workers->clearCounts();
  EXPECT_NE(sky.content<Tempest::Texture2d>(), nullptr);
  EXPECT_EQ(sky.content<Environment>(), nullptr);
  // The image being present does not satisfy the request for the environment, which posts a load
  // of its own.
  EXPECT_EQ(workers->posted(CountingWorkers::Load, sky), 1);
}

#ifndef NDEBUG
TEST_F(ItemFixture, ContentPointersOffTheUiThreadAreCaughtInDebugBuilds) {
  // In the "threadsafe" style the child process starts the test program anew and runs only this
  // test, instead of going on from a fork of a process that may already have threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ProjectItem it = item("n.txt");
  EXPECT_DEATH(std::thread([&] { it.content<std::string>(); }).join(), "UI thread");
}
#endif

// A graph can carry a name of its own, so asking a fresh one for its name answers with the file
// name and posts a load to find out. An image is named after its file, so there is nothing to
// load.
TEST_F(ItemFixture, DisplayNameAndPreview) {
  ProjectItem graph = item("m.nmat");
  EXPECT_EQ(graph.displayName(), "m.nmat");
  EXPECT_EQ(workers->posted(CountingWorkers::Load, graph), 1);

  ItemContent r;
  r.graph = standIn<Designer::NodeGraph>(1, "Rusty metal");
  st(graph).applyGraph(std::move(r), st(graph).lastWriteTime());
  workers->clearCounts();
  EXPECT_EQ(graph.displayName(), "Rusty metal");
  EXPECT_EQ(workers->postedTotal(CountingWorkers::Load), 0);

  ProjectItem image = item("a.png");
  EXPECT_EQ(image.displayName(), "a.png");
  EXPECT_EQ(workers->postedTotal(CountingWorkers::Load), 0);

  // The preview is rendered for graphs (and items not loaded yet), not for images.
  EXPECT_EQ(graph.materialPreview(), nullptr);
  EXPECT_EQ(workers->posted(CountingWorkers::Material, graph), 1);
  load(image);
  image.materialPreview();
  EXPECT_EQ(workers->posted(CountingWorkers::Material, image), 0);

  ItemContent preview;
  preview.materialPreview = standIn<Tempest::Attachment>(9);
  // Stamped with the current revision, the preview counts as fresh, and asking for it again posts
  // no job.
  st(graph).applyMaterialTexture(std::move(preview), st(graph).revision());
  workers->clearCounts();
  EXPECT_NE(graph.materialPreview(), nullptr);
  EXPECT_EQ(workers->posted(CountingWorkers::Material, graph), 0);
}

// Reading stays silent. Write and WriteIfChanged each tell the listeners once, which makes 2; the
// visitor from visitCount() has no flag to clear, so WriteIfChanged counts as a change.
TEST_F(ItemFixture, SettingsWriteVisitTellsListeners) {
  ProjectItem it = item("p.rpro");
  load(it);
  int written = 0;
  ws->onProjectSettingsWritten.connect([&] { ++written; });
  visitCount(it, Type::Settings, ProjectItem::Read);
  EXPECT_EQ(written, 0);
  visitCount(it, Type::Settings, ProjectItem::Write);
  visitCount(it, Type::Settings, ProjectItem::WriteIfChanged);
  EXPECT_EQ(written, 2);
}
