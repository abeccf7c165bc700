// Files of open documents written over by another program: garbage, a cut, a write in two parts
// and a valid file written slowly. A read that fails never replaces the document; a file being
// written is read once it has been still for the quiet period, and a failure is told only for a
// file that stays unreadable, once.

#include "app/foundation/backgroundworkers.h"
#include "app/foundation/itemstorage.h"
#include "app/foundation/projectitem.h"
#include "app/foundation/projectsettings.h"
#include "app/foundation/projectstorage.h"
#include "app/settings.h"
#include "app/workspace.h"
#include "designer/nodegraph.h"
#include "gpu/gpuexec.h"
#include "jobs/assetloader.h"
#include "paint/paintmesh.h"
#include "platform/core/application.h"
#include "platform/core/clock.h"
#include "tests/app/tempdir.h"
#include "tests/eventually.h"
#include "tests/paint/meshfixture.h"
#include "tests/platform/gfx/gpufixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The workspace's workers: the real loader, nothing else.
class LoaderOnly : public BackgroundWorkers {
  public:
    // Borrows the loader, which therefore has to outlive the workspace that owns this object.
    explicit LoaderOnly(AssetLoader& loader) : loader(loader) {}
    void postLoad(const ProjectItem& item) override {
      // Counted before the read is handed on, so a read under way already shows as posts being
      // ahead of delivered.
      ++posts;
      AssetLoader::post(item.storage());
    }
    void   postCompile(const ProjectItem&) override {}
    void   postMaterial(const ProjectItem&) override {}
    size_t deliverResults(Worker w) override {
      if(w != Loader)
        return 0;
      const size_t n = size_t(loader.deliverResults());
      delivered += int(n);
      return n;
    }
    size_t deliver(Worker w) override { return deliverResults(w); }
    void   stop(Worker) override {}

    AssetLoader& loader;
    // Running totals that are not reset: a read is outstanding while delivered is less than posts,
    // which is what readsDelivered waits on.
    int          posts     = 0;
    int          delivered = 0;
};

// The order matters: nameOf and extension use the value as an index into their arrays.
enum class Kind { Material, Mask, Function, PaintMesh };
// Garbage and Cut leave a file that cannot be read; TwoParts and SlowValid pass through incomplete
// states and end as a whole valid file. nameOf indexes by this order too.
enum class Write { Garbage, Cut, TwoParts, SlowValid };

struct Case {
    Kind  kind;
    Write write;
    bool  modified;
};

// Also the source of the test's name in the suite, so two cases must not give the same text.
std::string nameOf(const Case& c) {
  const char* kinds[]  = {"material", "mask", "function", "paint mesh"};
  const char* writes[] = {"garbage", "cut", "two-part write", "valid file written slowly"};
  return std::string(kinds[int(c.kind)]) + ", " + writes[int(c.write)] + (c.modified ? ", modified" : ", unmodified");
}

// GoogleTest finds this by argument type and prints the name in place of the raw bytes of the
// struct.
void PrintTo(const Case& c, std::ostream* os) { *os << nameOf(c); }

// The full product: 4 kinds, 4 writes and 2 states of the document make 32 cases.
std::vector<Case> allCases() {
  std::vector<Case> out;
  for(Kind k : {Kind::Material, Kind::Mask, Kind::Function, Kind::PaintMesh})
    for(Write w : {Write::Garbage, Write::Cut, Write::TwoParts, Write::SlowValid})
      for(bool m : {false, true})
        out.push_back({k, w, m});
  return out;
}

// The real loader on a workspace whose editors hold every item open, on the loop's clock.
class FileWrites : public ZorvaTest::GpuTest {
  protected:
    // In milliseconds of the manual clock. The tests give their pauses as fractions of it, so they
    // stay shorter or longer than the period if it changes.
    static constexpr uint64_t Quiet = 1000;

    void SetUp() override {
      GpuTest::SetUp();
      if(IsSkipped())
        return;
      settings = std::make_unique<Settings>(dir / "settings.json");
      ctx      = std::make_unique<GpuContext>(dev());
      // The callback does nothing because readsDelivered polls the workspace for results itself.
      loader   = std::make_unique<AssetLoader>(*ctx, [] {});
      auto w   = std::make_unique<LoaderOnly>(*loader);
      // Taken before the move below empties w; from then on the workspace is the owner.
      workers  = w.get();
      ws       = std::make_unique<Workspace>(dir.project("std"), std::move(w));
      ws->fileSettling().setQuietPeriod(Quiet);
      // Plays the editor: each item asked about is open, and it is unsaved once the test sets
      // edited. The "or" keeps an unsaved mark that is already there.
      holdConnection   = ws->askEditorHold.connectScoped([this](const ProjectItem&, ItemRegistry::EditorHold& h) {
        h.open    = true;
        h.unsaved = h.unsaved || edited;
      });
      askedConnection  = ws->onOutsideChange.connectScoped([this](const ProjectItem&) { ++asked; });
      failedConnection = ws->onReloadFailed.connectScoped(
          [this](const ProjectItem&, const std::string& reason) { failures.push_back(reason); });
      replacedConnection = ws->onDocumentReplaced.connectScoped([this](const ProjectItem&) { ++replaced; });
    }
    void TearDown() override {
      // The slots capture this and count into its members, so they are cut off before anything is
      // taken down. After a skipped SetUp the pointers below are empty and resetting them does
      // nothing.
      holdConnection.disconnect();
      askedConnection.disconnect();
      failedConnection.disconnect();
      replacedConnection.disconnect();
      // Users go before what they use: the workspace owns the workers that refer to the loader,
      // the loader was built on the context, and the context on the device that GpuTest releases
      // last.
      ws.reset();
      loader.reset();
      ctx.reset();
      GpuTest::TearDown();
    }

    // The bytes of a valid file of the kind whose document is named `name`.
    std::string validFile(Kind kind, const std::string& name) {
      // A paint mesh file is made by saving a real document to a scratch file and taking its
      // bytes. The scratch name differs from the file under test, so that file is not touched.
      if(kind == Kind::PaintMesh) {
        Paint::PaintMesh doc(MeshFixture::sample());
        doc.textureSets[0].layerAt(0)->name = name;
        const fs::path scratch              = dir / ("scratch-" + name + ".dmat");
        doc.save(scratch, &dev());
        std::ifstream in(scratch, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
      }
      // The smallest graph of the kind: a single output node, whose type is what differs between
      // material, mask and function.
      const char* output = kind == Kind::Material ? "pbr_out" : kind == Kind::Mask ? "msk_out" : "return";
      return std::string(R"({"display": {"name": ")") + name + R"("}, "nodes": [{"type": ")" + output +
             R"(", "x": 10, "y": 20}]})";
    }
    static const char* extension(Kind kind) {
      const char* ext[] = {".nmat", ".nmsk", ".nfn", ".dmat"};
      return ext[int(kind)];
    }

    // What the document is named (display name, or the first layer's name), and where it lives.
    static std::string documentName(const ProjectItem& it) {
      // A missing document gives "(none)", so a comparison of names fails with a readable message
      // instead of following a null pointer.
      if(it.kind() == AssetKind::PaintMesh) {
        const Paint::PaintMesh* m = it.content<Paint::PaintMesh>();
        return m != nullptr ? m->textureSets[0].layerAt(0)->name : "(none)";
      }
      const Designer::NodeGraph* g = it.content<Designer::NodeGraph>();
      return g != nullptr ? g->displayName() : "(none)";
    }
    // Serves as the identity of the document: a reload that puts a new object in place shows here
    // even if its name is the same. It is only compared, not followed.
    static const void* documentAddress(const ProjectItem& it) {
      if(it.kind() == AssetKind::PaintMesh)
        return it.content<Paint::PaintMesh>();
      return it.content<Designer::NodeGraph>();
    }
    // The user's edit: the document gets another name.
    static void edit(const ProjectItem& it, const std::string& name) {
      // Changes the same name that documentName reads, in place, so the address stays. It does not
      // mark the item unsaved; the test sets edited for that.
      if(it.kind() == AssetKind::PaintMesh)
        it.visit<Paint::PaintMesh>([&](Paint::PaintMesh& m) { m.textureSets[0].layerAt(0)->name = name; },
                                   ProjectItem::Write);
      else
        it.visit<Designer::NodeGraph>([&](Designer::NodeGraph& g) { g.displayedName = name; }, ProjectItem::Write);
    }

    // Every read asked for so far has been delivered.
    void readsDelivered() {
      // Polls before comparing, so the counts include what this round brought. A timeout ends only
      // this helper, with the failure recorded, and the calling test goes on.
      ASSERT_TRUE(TestEnv::eventually([&] {
        ws->poll();
        return workers->delivered >= workers->posts;
      }));
    }
    void load(const ProjectItem& it) {
      // Asks for the read directly, whether or not the file has changed, unlike rescan.
      ws->workers()->postLoad(it);
      readsDelivered();
    }
    // The folder watcher saw the file change: the project rescans it.
    void rescan(const ProjectItem& it) {
      it.reloadIfChanged();
      readsDelivered();
    }
    // Time passes on the loop's clock, in steps, with the reads it brings.
    void pass(uint64_t ms) {
      // Small steps let timers run close to their due time and let the reads they start finish
      // before the clock moves on. The time is rounded up to a multiple of 50: 1100 takes 22
      // steps, and 1010 would take 21.
      for(uint64_t t = 0; t < ms; t += 50) {
        clock.advance(50);
        Tempest::Application::processEvents();
        readsDelivered();
      }
    }
    static void writeBytes(const fs::path& p, const std::string& bytes, bool append = false) {
      // The stream closes when the function returns, so the bytes are in the file before the
      // rescan that follows. Binary mode keeps them unaltered.
      std::ofstream out(p, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
      out << bytes;
    }

    // Declared before the application, which holds its address, and so destroyed after it.
    Tempest::ManualClock         clock;
    Tempest::Application         app{&clock};
    TempDir                      dir;
    std::unique_ptr<Settings>    settings;
    std::unique_ptr<GpuContext>  ctx;
    std::unique_ptr<AssetLoader> loader;
    // Not owned, and no longer valid once ws is reset.
    LoaderOnly*                  workers = nullptr;
    std::unique_ptr<Workspace>   ws;
    // Read by the hold slot at the moment it is asked, so setting it takes effect without
    // connecting again.
    bool                         edited = false;
    int                          asked = 0, replaced = 0;
    std::vector<std::string>     failures;
    Tempest::ScopedConnection    holdConnection, askedConnection, failedConnection, replacedConnection;
};

// Adds only the parameter; the fixture is kept apart because the project file tests use it with
// another case type.
class UnreadableFiles : public FileWrites, public ::testing::WithParamInterface<Case> {};

}

TEST_P(UnreadableFiles, TheDocumentStaysUntilTheFileReadsAgain) {
  const Case& c = GetParam();
  SCOPED_TRACE(nameOf(c));
  const fs::path    path  = dir / (std::string("doc") + extension(c.kind));
  // The two files differ in the document's name alone, so the name tells which of them was read.
  const std::string saved = validFile(c.kind, "Saved");
  const std::string newer = validFile(c.kind, "Newer");
  writeBytes(path, saved);
  const ProjectItem it(ws->itemStorage({}, path), 0, 0);
  load(it);
  ASSERT_EQ(documentName(it), "Saved");
  // Taken before the edit, which works in place, so one address serves both the modified and the
  // unmodified cases.
  const void* document = documentAddress(it);
  if(c.modified) {
    edit(it, "Edited");
    edited = true;
  }
  const std::string kept = c.modified ? "Edited" : "Saved";

  // Another program writes the file; the watcher reports each write as it sees it.
  switch(c.write) {
  case Write::Garbage: {
    // A fixed seed gives the same bytes in each run, so a failure can be repeated.
    std::mt19937 random(7);
    std::string  bytes(3000, '\0');
    for(char& b : bytes)
      b = char(random() & 0xFF);
    writeBytes(path, bytes);
    rescan(it);
    break;
  }
  case Write::Cut:
    // The first half starts like a valid file and then ends early, so the fault shows only partway
    // through the read.
    writeBytes(path, saved.substr(0, saved.size() / 2));
    rescan(it);
    break;
  case Write::TwoParts:
    writeBytes(path, newer.substr(0, newer.size() / 3));
    rescan(it);
    // 500 ms is half the quiet period: the incomplete file has been read but has not been still
    // long enough to be reported when the rest arrives.
    pass(Quiet / 2);
    writeBytes(path, newer.substr(newer.size() / 3), true);
    rescan(it);
    break;
  case Write::SlowValid:
    // Each pause is 250 ms but the five together last 1250, longer than the quiet period, so the
    // period has to count from the latest write and not from the first.
    for(size_t part = 0; part < 5; ++part) {
      // Multiplying before dividing makes the parts meet without gap or overlap and end exactly at
      // the size: 103 bytes are cut at 20, 41, 61, 82 and 103. The first part truncates the old
      // file, the others append.
      const size_t from = newer.size() * part / 5, to = newer.size() * (part + 1) / 5;
      writeBytes(path, newer.substr(from, to - from), part != 0);
      rescan(it);
      pass(Quiet / 4);
    }
    break;
  }
  EXPECT_EQ(documentAddress(it), document) << "nothing replaces the document while the file is written";
  EXPECT_TRUE(failures.empty()) << "nothing told before the file has been still";
  // Nothing writes any more, so 1100 ms takes the file past its quiet period and the outcome is
  // settled.
  pass(Quiet + 100);
  // Rescans of the same file, and time, change nothing more.
  rescan(it);
  // A second full period would bring out a repeated failure notice, question or reload, which the
  // exact counts below would catch.
  pass(Quiet + 100);

  const bool unreadable = c.write == Write::Garbage || c.write == Write::Cut;
  if(unreadable) {
    EXPECT_EQ(documentAddress(it), document) << "a read that failed replaced the document";
    EXPECT_EQ(documentName(it), kept);
    ASSERT_EQ(failures.size(), 1u) << "told once, with why";
    EXPECT_FALSE(failures[0].empty());
    EXPECT_TRUE(it.storageRef().keepsDocumentOverUnreadableFile()) << "the document counts as unsaved";
    // There is no readable version from outside to choose, so no question is put to the user.
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(replaced, 0);
    // Saving writes the document the user sees over what the file holds now.
    ProjectItem::SaveReport report;
    // This has to write even when the document was not edited, because the file no longer holds
    // what the document does.
    ASSERT_TRUE(it.saveSafe(&report)) << report.reason;
    EXPECT_FALSE(it.storageRef().keepsDocumentOverUnreadableFile());
    it.storageRef().restore();
    load(it);
    EXPECT_EQ(documentName(it), kept) << "what the save wrote reads back";
    return;
  }
  EXPECT_TRUE(failures.empty()) << "a file that loads in the end is never told as unreadable";
  EXPECT_FALSE(it.storageRef().keepsDocumentOverUnreadableFile());
  if(!c.modified) {
    EXPECT_EQ(asked, 0);
    // Exactly one replacement, although the slow write changed the file five times.
    EXPECT_EQ(replaced, 1);
    EXPECT_EQ(documentName(it), "Newer");
    return;
  }
  // The unsaved edits wait for the user's choice, asked once; each answer does what it says.
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(documentName(it), "Edited");
  // Fatal, because both answers below act on this waiting change.
  ASSERT_TRUE(it.storageRef().hasOutsideChange());
  // Each modified case gives one answer: the two-part write takes the file's version, the slow
  // write keeps the edits.
  if(c.write == Write::TwoParts) {
    it.storageRef().loadOutsideChange();
    EXPECT_EQ(documentName(it), "Newer");
    return;
  }
  it.storageRef().keepEditsOverOutsideChange();
  EXPECT_EQ(documentName(it), "Edited");
  ProjectItem::SaveReport report;
  // The file still holds "Newer" here; after the save and a fresh read the name must be "Edited",
  // which shows that the kept edits reached the file.
  ASSERT_TRUE(it.saveSafe(&report)) << report.reason;
  it.storageRef().restore();
  load(it);
  EXPECT_EQ(documentName(it), "Edited");
}

INSTANTIATE_TEST_SUITE_P(Table, UnreadableFiles, ::testing::ValuesIn(allCases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           std::string n = nameOf(info.param);
                           // Test names may hold only letters, digits and underscores: "mask, cut,
                           // modified" becomes "mask__cut__modified". The cast is needed because
                           // isalnum is undefined for negative char values.
                           for(char& ch : n)
                             if(!std::isalnum(static_cast<unsigned char>(ch)))
                               ch = '_';
                           return n;
                         });

// The project file written over from outside while the project is open. It holds the user's
// export setup and the documents that open with the project: a read that fails keeps them, is
// told once, counts as unsaved, and a save writes them; the good file put back reloads unasked.
namespace {

// The first three leave an unreadable project file, with an empty one counted as a failed read
// too; TwoParts ends as a valid file. nameOf indexes by this order.
enum class ProjectWrite { Garbage, Cut, Empty, TwoParts };
// What follows a failed read: the user saves over the file, or the good file returns.
enum class Then { Save, PutBack };

struct ProjectCase {
    ProjectWrite write;
    bool         modified;
    Then         then;
};

std::string nameOf(const ProjectCase& c) {
  const char* writes[] = {"garbage", "cut", "empty", "two-part write"};
  return std::string(writes[int(c.write)]) + (c.modified ? ", modified" : ", unmodified") +
         (c.write == ProjectWrite::TwoParts ? ""
          : c.then == Then::Save            ? ", then saved"
                                            : ", then put back");
}

void PrintTo(const ProjectCase& c, std::ostream* os) { *os << nameOf(c); }

std::vector<ProjectCase> projectCases() {
  std::vector<ProjectCase> out;
  // Three failing writes with 2 states and 2 endings make 12 cases, and TwoParts adds 2. It gets
  // one ending only, because its test returns before that is looked at and its name leaves it out,
  // so a second would repeat the name, which GoogleTest rejects.
  for(ProjectWrite w : {ProjectWrite::Garbage, ProjectWrite::Cut, ProjectWrite::Empty, ProjectWrite::TwoParts})
    for(bool m : {false, true})
      for(Then t : {Then::Save, Then::PutBack})
        if(w != ProjectWrite::TwoParts || t == Then::Save)
          out.push_back({w, m, t});
  return out;
}

class ProjectFileWrites : public FileWrites, public ::testing::WithParamInterface<ProjectCase> {};

// The two slots differ in name, enabled state and format, so a lost or swapped slot shows in the
// comparison.
const char* const userSetup = R"({"export_preset":"unity","export_dir":"/home/ann/out","export_map":[)"
                              R"({"name":"Albedo","enable":true,"format":"TGA"},)"
                              R"({"name":"Normal","enable":false,"format":"JPEG"}],"files":["rock.dmat"]})";

}

TEST_P(ProjectFileWrites, KeepTheSettingsAndTheOpenDocuments) {
  const ProjectCase c = GetParam();
  SCOPED_TRACE(nameOf(c));
  const fs::path file = dir.project("P", userSetup);
  // The project lists this file, so it is there before the project is opened.
  dir.write("P/rock.dmat");
  ASSERT_TRUE(ws->openProject(file));
  const ProjectItem root = ws->projects().back().rootItem();
  ASSERT_NE(root.content<Proj::ProjectSettings>(), nullptr);
  const std::string keptDir = c.modified ? "/home/ann/edited" : "/home/ann/out";
  if(c.modified) {
    root.visit<Proj::ProjectSettings>([&](Proj::ProjectSettings& s) { s.exportDir = keptDir; }, ProjectItem::Write);
    edited = true;
  }
  // Fetches the settings anew at each call, since a reload may have put another object in place. A
  // null result ends only the lambda, not the test.
  const auto expectUserSetup = [&](const std::string& exportDir) {
    const Proj::ProjectSettings* s = root.content<Proj::ProjectSettings>();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->exportPreset, Proj::ProjectSettings::UnityPackage);
    EXPECT_EQ(s->exportDir, fs::path(exportDir));
    EXPECT_EQ(s->exportMap, (std::vector<Proj::ExportSlot>{{"Albedo", true, Proj::ExportSlot::Tga},
                                                           {"Normal", false, Proj::ExportSlot::Jpeg}}));
    EXPECT_EQ(s->files, std::vector<std::string>{"rock.dmat"});
  };

  std::string newer = userSetup;
  // 13 is the length of "/home/ann/out". Only the export directory changes, so the other checks of
  // expectUserSetup hold for the newer file too, and the file keeps its size.
  newer.replace(newer.find("/home/ann/out"), 13, "/home/ann/new");
  switch(c.write) {
  case ProjectWrite::Garbage: {
    std::mt19937 random(11);
    std::string  bytes(3000, '\0');
    for(char& b : bytes)
      b = char(random() & 0xFF);
    writeBytes(file, bytes);
    break;
  }
  case ProjectWrite::Cut:
    // 60 bytes end inside the key "export_map", after a complete preset and directory. Settings
    // taken from such a part would look right at first but lack the slots and the files.
    writeBytes(file, std::string(userSetup).substr(0, 60));
    break;
  case ProjectWrite::Empty:
    writeBytes(file, "");
    break;
  case ProjectWrite::TwoParts:
    writeBytes(file, newer.substr(0, newer.size() / 3));
    rescan(root);
    // Half the quiet period, so the rest arrives before the first third can be reported as
    // unreadable.
    pass(Quiet / 2);
    writeBytes(file, newer.substr(newer.size() / 3), true);
    break;
  }
  // Reports the last write of each case; for TwoParts this is the appended rest.
  rescan(root);
  pass(Quiet + 100);
  // Seeing the same file again, and a further quiet period, must not add a second notice.
  rescan(root);
  pass(Quiet + 100);

  if(c.write == ProjectWrite::TwoParts) {
    EXPECT_TRUE(failures.empty()) << "a file that loads in the end is never told as unreadable";
    EXPECT_FALSE(root.storageRef().keepsDocumentOverUnreadableFile());
    if(c.modified) {
      // The file now reads, but the edited directory stays until the user answers.
      EXPECT_EQ(asked, 1) << "unsaved settings are not replaced unasked";
      expectUserSetup(keptDir);
    } else {
      EXPECT_EQ(asked, 0);
      expectUserSetup("/home/ann/new");
    }
    return;
  }

  // Holds for edited and unedited settings alike: keptDir is the directory the project had just
  // before the file was overwritten.
  expectUserSetup(keptDir);
  ASSERT_EQ(failures.size(), 1u) << "told once, with why";
  EXPECT_FALSE(failures[0].empty());
  EXPECT_TRUE(root.storageRef().keepsDocumentOverUnreadableFile()) << "the project counts as unsaved";
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(replaced, 0);

  if(c.then == Then::Save) {
    ProjectItem::SaveReport report;
    ASSERT_TRUE(root.saveSafe(&report)) << report.reason;
    EXPECT_FALSE(root.storageRef().keepsDocumentOverUnreadableFile());
    root.storageRef().restore();
    // Reads the project back from the file, so the check covers what was saved and not what was
    // still in memory.
    load(root);
    expectUserSetup(keptDir);
    return;
  }
  // The user puts the good file back: it is the project's again, read without a question when
  // nothing else was edited.
  writeBytes(file, userSetup);
  rescan(root);
  pass(Quiet + 100);
  // Still the one notice from the earlier failure: reading the good file adds none.
  EXPECT_EQ(failures.size(), 1u);
  if(c.modified) {
    EXPECT_EQ(asked, 1) << "the edit made before is not replaced unasked";
    expectUserSetup(keptDir);
    return;
  }
  EXPECT_FALSE(root.storageRef().keepsDocumentOverUnreadableFile());
  EXPECT_EQ(asked, 0);
  // The file put back equals the settings that were kept, so their values cannot show that it was
  // read; this count does.
  EXPECT_EQ(replaced, 1);
  expectUserSetup("/home/ann/out");
}

// The prefix may repeat the one used above because the test suite differs.
INSTANTIATE_TEST_SUITE_P(Table, ProjectFileWrites, ::testing::ValuesIn(projectCases()),
                         [](const ::testing::TestParamInfo<ProjectCase>& info) {
                           std::string n = nameOf(info.param);
                           for(char& ch : n)
                             if(!std::isalnum(static_cast<unsigned char>(ch)))
                               ch = '_';
                           return n;
                         });
