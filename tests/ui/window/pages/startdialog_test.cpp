// The start dialog with its welcome page: which page shows, what it writes and what it opens.

#include "startfixture.h"

#include "tests/app/workspacefixture.h"

#include "app/foundation/jsonnode.h"
#include "designer/nodegraph.h"
#include "designer/nodekinds.h"
#include "paint/paintmesh.h"
#include "platform/core/file.h"
#include "platform/ui/listview.h"
#include "ui/window/browser/actionbutton.h"
#include "ui/window/browser/sizeedit.h"
#include "ui/window/dialogs/newfiledialog.h"
#include "ui/window/pages/projectpage.h"
#include "ui/window/pages/wellcomepage.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>

using namespace Tempest;
using ZorvaTest::StartPagesTest;

namespace {

// Gives each test a dialog whose three actions only record what they were asked, except that
// opening a project also really opens it in the workspace. Tests either set up a page and call
// done() directly, or go through execWith() when focus, clicks or closing matter. The outcome is
// then read from the recorded paths, from the questions shown and from the files on disk. Since
// the workspace is real, whether a user project is open carries over from one step of a test to
// the next.
class StartDialogTest : public StartPagesTest {
  protected:
    void SetUp() override {
      StartPagesTest::SetUp();
      // A skip in the base SetUp only returns from that function, so it has to be checked here
      // before anything is built on the fixture.
      if(IsSkipped())
        return;
      dialog = std::make_unique<NewFileDialog>();
      // The order is choose, open project, open item. Choosing answers false, which means nothing
      // was opened and leaves the dialog up; the second passes on whether the project really
      // loaded.
      dialog->setActions({
          [this] {
            ++chosen;
            return false;
          },
          [this](const std::filesystem::path& p) {
            openedProjects.push_back(p);
            return ws->openProject(p);
          },
          [this](const std::filesystem::path& p) { openedItems.push_back(p); },
      });
    }
    void TearDown() override {
      // The dialog goes first because it was built on top of what the base fixture set up, and its
      // actions use ws.
      dialog.reset();
      StartPagesTest::TearDown();
    }

    // Runs the dialog modally; act runs once its loop has started.
    int execWith(std::function<void()> act) {
      auto      hook = SystemApi::onModalLoopStarted().connect([&](ModalLoop&) {
        // The exchange empties act, so a further modal loop started from within act, or after it,
        // does not run it a second time.
        auto once = std::exchange(act, nullptr);
        if(once)
          Application::post(once);
      });
      const int r    = dialog->exec();
      // The handler captures act by reference, so it must be disconnected before this function
      // returns.
      SystemApi::onModalLoopStarted().disconnect(hook);
      return r;
    }

    // The names of a graph's nodes and its export size.
    static std::pair<std::vector<std::string>, std::pair<int, int>> graphOf(const std::filesystem::path& p) {
      // Reads the file back through the designer's own loader, so a graph that cannot be parsed
      // does not pass. A new mask of 2048 by 4096 gives {{"msk_out"}, {2048, 4096}}.
      RFile                    f(p.string());
      Designer::NodeGraph      g(f);
      std::vector<std::string> names;
      for(const auto& n : g.nodes)
        names.emplace_back(Designer::kindName(n->kind()));
      return {names, {g.exportWidth, g.exportHeight}};
    }

    // Only fills in the page; the caller still has to call done(). itemKind is the index in the
    // combo: 0 is a material, 1 a mask and 2 a function.
    ProjectPage& fillProceduralProject(const std::string& name, size_t itemKind) {
      ProjectPage& page = dialog->projectPage();
      page.kindCombo().setCurrentIndex(ProjectPage::Procedural);
      page.itemKindCombo().setCurrentIndex(itemKind);
      page.nameInput().setText(name);
      return page;
    }

    // Every file below a folder with its bytes, and every folder ("/" for its bytes).
    static std::map<std::filesystem::path, std::string> filesBelow(const std::filesystem::path& folder) {
      std::map<std::filesystem::path, std::string> out;
      for(const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
        std::ifstream in(e.path(), std::ios::binary);
        // Folders get an entry of their own, so comparing two of these maps also finds an empty
        // folder left behind, not just new or changed files.
        out[e.path()] = e.is_directory() ? "/" : std::string(std::istreambuf_iterator<char>(in), {});
      }
      return out;
    }

    std::unique_ptr<NewFileDialog>     dialog;
    int                                chosen = 0;
    // Holds every path the dialog asked to open, including those that failed to load.
    std::vector<std::filesystem::path> openedProjects;
    std::vector<std::filesystem::path> openedItems;
};

TEST_F(StartDialogTest, ShowsTheWelcomePageWithoutAUserProjectAndTheItemPageWithOne) {
  // The same call chooses a different page depending on whether the workspace has a user project
  // at that moment.
  dialog->showStart();
  EXPECT_EQ(dialog->visiblePage(), size_t(NewFileDialog::Welcome));
  ASSERT_TRUE(ws->openProject(dir.project("user")));
  dialog->showStart();
  EXPECT_EQ(dialog->visiblePage(), size_t(NewFileDialog::NewItem));
  dialog->showNewItem(NewItemRequest::NodeMask);
  EXPECT_EQ(dialog->itemPage().kindCombo().currentIndex(), size_t(ProjectPage::Procedural));
  dialog->showNewItem(NewItemRequest::PaintMesh);
  EXPECT_EQ(dialog->itemPage().kindCombo().currentIndex(), size_t(ProjectPage::PaintOnMesh));
  EXPECT_TRUE(dialog->itemPage().isItemMode());
  EXPECT_FALSE(dialog->projectPage().isItemMode());
}

TEST_F(StartDialogTest, ClosingWithoutAUserProjectEndsTheApplication) {
  dialog->showStart();
  // requestClose() is the way a user closes the dialog. With no project to fall back on, exec()
  // returns -1 and the application stops, unlike with close().
  EXPECT_EQ(execWith([this] { dialog->requestClose(); }), -1);
  EXPECT_FALSE(Application::isRunning());
}

TEST_F(StartDialogTest, ClosingWithAUserProjectOrFromCodeOnlyClosesTheDialog) {
  // This has to come before the project is opened: it shows that close() returns 0 even where
  // requestClose() would end the program.
  EXPECT_EQ(execWith([this] { dialog->close(); }), 0) << "a close from code never exits";
  ASSERT_TRUE(ws->openProject(dir.project("user")));
  EXPECT_EQ(execWith([this] { dialog->requestClose(); }), 0);
  EXPECT_TRUE(Application::isRunning());
}

TEST_F(StartDialogTest, WelcomePageNavigatesToTheNewProjectPageAndBack) {
  dialog->showStart();
  execWith([this] {
    ZorvaTest::clickOn(*input, dialog->welcomePage().newButton());
    EXPECT_EQ(dialog->visiblePage(), size_t(NewFileDialog::NewProject));
    ZorvaTest::clickOn(*input, dialog->projectPage().backButton());
    EXPECT_EQ(dialog->visiblePage(), size_t(NewFileDialog::Welcome));
    // The choose action answers false, so the dialog must count the click but stay open.
    ZorvaTest::clickOn(*input, dialog->welcomePage().openButton());
    EXPECT_EQ(chosen, 1);
    EXPECT_TRUE(dialog->isOpen()) << "nothing was opened";
    dialog->close();
  });
}

// Typing goes into the name at once, and the dialog opens in the middle of the window it is
// shown in, also when that window grew since the last showing.
TEST_F(StartDialogTest, TheNameFieldHasTheKeyboardAndTheDialogIsCentredAtEveryShowing) {
  dialog->showStart();
  execWith([this] {
    EXPECT_EQ(dialog->x(), (window->w() - dialog->w()) / 2);
    ZorvaTest::clickOn(*input, dialog->welcomePage().newButton());
    EXPECT_TRUE(dialog->projectPage().nameInput().hasFocus());
    dialog->close();
  });
  ASSERT_TRUE(ws->openProject(dir.project("user")));
  // The window grows by 400 and 200, so a dialog of unchanged size has to move 200 right and 100
  // down. A position kept from the first showing would fail the checks below.
  window->resize(window->w() + 400, window->h() + 200);
  dialog->showNewItem(NewItemRequest::PaintMesh);
  execWith([this] {
    EXPECT_EQ(dialog->x(), (window->w() - dialog->w()) / 2);
    EXPECT_EQ(dialog->y(), (window->h() - dialog->h()) / 2);
    EXPECT_TRUE(dialog->itemPage().nameInput().hasFocus());
    dialog->close();
  });
}

// Ctrl+N opens the new-item page fresh whichever way it was left: after Back, after a closed
// dialog and after an item was made, no name, no mesh and no lit Done are left over. A Done on
// such a page says what is missing instead of doing nothing.
TEST_F(StartDialogTest, TheNewItemPageOpensFreshAfterBackAndAfterDone) {
  ASSERT_TRUE(ws->openProject(dir.project("user")));
  ProjectPage& page        = dialog->itemPage();
  // Checks everything a page could carry over; the label says which way of leaving it is being
  // tested.
  const auto   expectFresh = [&](const char* after) {
    SCOPED_TRACE(after);
    EXPECT_EQ(page.nameInput().text(), "");
    EXPECT_TRUE(page.view().shownMesh().isEmpty());
    EXPECT_EQ(page.doneButton().widgetState().button, WidgetState::T_FlatButton) << "Done is not lit";
    EXPECT_EQ(page.hint(), "click import mesh first");
  };

  // Left with Back, with a mesh shown: the mesh goes at once, not at the next showing.
  dialog->showStart();
  execWith([&] {
    // Typing goes to whatever has the focus, so this relies on the page having put the keyboard
    // into its name field.
    input->type("Rust");
    importObj(page.view(), "Cube.obj");
    ASSERT_FALSE(page.view().shownMesh().isEmpty());
    page.backButton().onClick();
  });
  EXPECT_FALSE(dialog->isOpen()) << "Back closes the dialog";
  // Checked before the next showStart(), so Back itself must have reset the page.
  expectFresh("back");

  // Closed with a name typed, then opened again.
  dialog->showStart();
  execWith([&] {
    input->type("Bark");
    dialog->requestClose();
  });
  // After an ordinary close the page only has to be clean once it is shown again, so here the
  // check follows showStart().
  dialog->showStart();
  expectFresh("close");

  // An item made: the mesh went into the document, and the page shows nothing more to add.
  dialog->showStart();
  execWith([&] {
    input->type("Wuson");
    importObj(page.view(), "Wuson.obj");
    ASSERT_EQ(page.nameInput().text(), "Wuson");
    page.doneButton().onClick();
  });
  // The typed name gives the file name, and the kind gives the folder and the extension, inside
  // the open project.
  ASSERT_EQ(openedItems, std::vector<std::filesystem::path>{dir / "user" / "meshes" / "Wuson.dmat"});
  dialog->showStart();
  expectFresh("done");
  execWith([&] {
    input->type("Cube2");
    EXPECT_EQ(page.nameInput().text(), "Cube2") << "typing starts a new name";
    // No mesh was imported in this round, so Done has to ask for one, create nothing and leave the
    // dialog open.
    page.doneButton().onClick();
    EXPECT_TRUE(dialog->isOpen());
    dialog->close();
  });
  // Exactly one question over the whole test also shows that the successful Done above raised
  // none.
  EXPECT_EQ(questions, std::vector<std::string>{"click import mesh first"});
  EXPECT_EQ(openedItems.size(), 1u);
}

// Back from the new-project page gives its mesh back before the page is opened again.
TEST_F(StartDialogTest, BackFromTheNewProjectPageReleasesItsMesh) {
  dialog->showStart();
  execWith([this] {
    ZorvaTest::clickOn(*input, dialog->welcomePage().newButton());
    importObj(dialog->projectPage().view(), "Rock.obj");
    ASSERT_FALSE(dialog->projectPage().view().shownMesh().isEmpty());
    ZorvaTest::clickOn(*input, dialog->projectPage().backButton());
    EXPECT_EQ(dialog->visiblePage(), size_t(NewFileDialog::Welcome));
    // Checked while the welcome page is showing, so the mesh cannot have been released by opening
    // the project page again.
    EXPECT_TRUE(dialog->projectPage().view().shownMesh().isEmpty());
    EXPECT_EQ(dialog->projectPage().nameInput().text(), "");
    dialog->close();
  });
}

TEST_F(StartDialogTest, RecentRowsShowTheProjectAndOpenIt) {
  const auto rock  = dir.project("p/Rock");
  settings->recent = {rock, "/p/Gone/Gone.rpro"};
  // Built again after recent is set, so its welcome page is made with these two entries. Only the
  // project action is given, as nothing here chooses a file or opens an item.
  dialog           = std::make_unique<NewFileDialog>();
  dialog->setActions({{},
                      [this](const std::filesystem::path& p) {
                        openedProjects.push_back(p);
                        return ws->openProject(p);
                      },
                      {}});
  ListView& list = dialog->welcomePage().recentList();
  dialog->showStart();
  execWith([&] {
    ASSERT_EQ(list.rowsCount(), 2u);
    // Rows follow the order of settings->recent, so row 1 is the project whose file is missing. A
    // row of another type makes the cast throw and fails the test.
    auto& row = dynamic_cast<ActionButton&>(list.row(1));
    EXPECT_EQ(row.titleLabel().text(), "Gone");
    EXPECT_EQ(row.descriptionLabel().text(), "/p/Gone/Gone.rpro");
    // The missing project is clicked first, because its failure leaves the dialog open for the
    // second click. The other way round, the dialog would already be closed.
    ZorvaTest::clickOn(*input, row);
    EXPECT_EQ(questions, std::vector<std::string>{"Unable to load project!"});
    EXPECT_TRUE(dialog->isOpen());
    // No close() is needed: opening the project closes the dialog and so ends execWith().
    ZorvaTest::clickOn(*input, list.row(0));
  });
  EXPECT_FALSE(dialog->isOpen());
  EXPECT_EQ(openedProjects, (std::vector<std::filesystem::path>{"/p/Gone/Gone.rpro", rock}));
  EXPECT_TRUE(ws->hasUserProject());
}

TEST_F(StartDialogTest, WelcomeRowOfOneRecentProject) {
  settings->recent = {"/p/Rock/Rock.rpro"};
  // This page is never placed in the window; it only shows how a row is built from the path, the
  // title being the file name without .rpro.
  WellcomePage page;
  ASSERT_EQ(page.recentList().rowsCount(), 1u);
  auto& row = dynamic_cast<ActionButton&>(page.recentList().row(0));
  EXPECT_EQ(row.titleLabel().text(), "Rock");
  EXPECT_EQ(row.descriptionLabel().text(), "/p/Rock/Rock.rpro");
  std::vector<std::filesystem::path> emitted;
  page.onOpenRecent.connect([&](const std::filesystem::path& p) { emitted.push_back(p); });
  window->addWidget(new Widget()); // keeps the window's tree non-empty for the click below
  auto& placed = window->addWidget(new WellcomePage());
  // The page needs a size before its rows have a place that can be clicked.
  placed.setGeometry(0, 0, 800, 500);
  placed.onOpenRecent.connect([&](const std::filesystem::path& p) { emitted.push_back(p); });
  ZorvaTest::clickOn(*input, placed.recentList().row(0));
  // Both pages report into emitted, so a single entry shows that the click reached only the page
  // it was made on.
  EXPECT_EQ(emitted, std::vector<std::filesystem::path>{"/p/Rock/Rock.rpro"});
  ZorvaTest::clickOn(*input, placed.linkButton(1));
  EXPECT_EQ(shell->opened.size(), 1u);
}

TEST_F(StartDialogTest, ProceduralProjectWritesTheProjectAndTheGraphAndOpensThem) {
  struct Case {
      const char*           name;
      size_t                itemKind;
      std::filesystem::path item;
      std::string           node;
  };
  // One case for each item kind. "rock.png" checks that a dot in the name is not taken for an
  // extension, and the Cyrillic name that text outside ASCII survives into folders and files.
  const Case cases[] = {
      {"Rock", 1, "Rock/masks/Rock.nmsk", "msk_out"},
      {"rock.png", 2, "rock.png/nodes/rock.png.nfn", "return"},
      {"Крыша", 0, "Крыша/materials/Крыша.nmat", "pbr_out"},
  };
  for(const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each case, while questions is not, so one unexpected question also fails the
    // cases after it.
    openedItems.clear();
    ProjectPage& page = fillProceduralProject(c.name, c.itemKind);
    // Width and height differ so that swapping them anywhere on the way to the file would be
    // noticed.
    page.sizeEdit().setSize(2048, 4096);
    page.done();
    EXPECT_TRUE(questions.empty()) << (questions.empty() ? "" : questions[0]);
    const std::filesystem::path folder = docs() / std::filesystem::path(c.name);
    // The extension is appended, not replaced: "rock.png" has to give "rock.png.rpro", where
    // replace_extension would give "rock.rpro".
    const std::filesystem::path rpro   = folder / (std::string(c.name) + ".rpro");
    EXPECT_TRUE(std::filesystem::is_regular_file(rpro));
    const auto graph = graphOf(docs() / c.item);
    // A new graph starts with nothing but the output node of its kind.
    EXPECT_EQ(graph.first, std::vector<std::string>{c.node});
    EXPECT_EQ(graph.second, std::make_pair(2048, 4096));
    EXPECT_EQ(openedItems, std::vector<std::filesystem::path>{docs() / c.item});
    EXPECT_EQ(ws->currentProjectPath(), folder);
    // Only the first item's folder is made.
    size_t folders = 0;
    for(const auto& e : std::filesystem::directory_iterator(folder))
      folders += e.is_directory() ? 1 : 0;
    EXPECT_EQ(folders, 1u);
    // No temporary is left beside the files.
    for(const auto& e : std::filesystem::recursive_directory_iterator(folder))
      EXPECT_TRUE(e.is_directory() || e.path() == rpro || e.path() == docs() / c.item) << e.path();
  }
}

TEST_F(StartDialogTest, PaintOnMeshProjectWritesADocumentOfTheMeshAndEmptiesThePreview) {
  ProjectPage& page = dialog->projectPage();
  importObj(page.view(), "Rock.obj");
  // Importing fills the empty name field from the mesh file, so "Rock.obj" names both the project
  // and its first document without any typing.
  ASSERT_EQ(page.nameInput().text(), "Rock");
  page.done();
  EXPECT_TRUE(questions.empty()) << (questions.empty() ? "" : questions[0]);
  const auto dmat = docs() / "Rock" / "meshes" / "Rock.dmat";
  EXPECT_TRUE(std::filesystem::is_regular_file(docs() / "Rock" / "Rock.rpro"));
  const std::string bytes = dir.read(dmat);
  // The length is given because the text ends in a zero byte that belongs to the file: 24
  // characters plus the zero make 25. Without it the string would stop before the zero.
  const std::string magic("ZorvaMaterials/PaintMesh\0", 25);
  // Guards the reads below: 25 bytes of text and 2 of number make 27.
  ASSERT_GE(bytes.size(), 27u);
  EXPECT_EQ(bytes.substr(0, 25), magic);
  // The number is stored low byte first, so 20 is the bytes 20 and 0. The casts keep a byte above
  // 127 from turning negative where char is signed.
  EXPECT_EQ(uint8_t(bytes[25]) | uint8_t(bytes[26]) << 8, 20);
  EXPECT_TRUE(page.view().shownMesh().isEmpty());

  Paint::PaintMesh doc;
  // Loading the document again shows that it is usable and not merely present. The test never sets
  // a size, so 1024 is what the page starts with.
  doc.load(dmat, res->device, {});
  ASSERT_EQ(doc.textureSets.size(), 1u);
  EXPECT_EQ(doc.textureSets[0].format.width, 1024);
  ASSERT_EQ(doc.textureSets[0].layers.size(), 1u);
  EXPECT_EQ(doc.textureSets[0].layers[0].name, "Paint");
  EXPECT_EQ(openedItems, std::vector<std::filesystem::path>{dmat});
}

TEST_F(StartDialogTest, FailedCreationShowsWhyWritesNothingAndKeepsTheMesh) {
  ProjectPage& page = dialog->projectPage();
  importObj(page.view(), "Rock.obj");
  // A file where the project's meshes folder must go.
  dir.write("docs/ZorvaMaterials/Rock/meshes", "in the way");
  // Taken after the blocking file is written, so that file is part of both sides of the comparison
  // below.
  const auto before = filesBelow(docs());
  page.done();
  ASSERT_EQ(questions.size(), 1u);
  // rfind with position 0 only matches at the start, so this tests the prefix and leaves the
  // reason after it open.
  EXPECT_EQ(questions[0].rfind("unable to create project: ", 0), 0u) << questions[0];
  EXPECT_FALSE(page.view().shownMesh().isEmpty()) << "the mesh stays for another try";
  // Compares names, bytes and folders, so a project file written before the failure and not
  // removed again would be found.
  EXPECT_EQ(filesBelow(docs()), before);
  EXPECT_TRUE(openedItems.empty());
  EXPECT_FALSE(ws->hasUserProject());
}

// "Spider Walk" made earlier, with an export setup and four documents: a new project of that name,
// of any kind, with or without the first item's file there, is refused before anything is
// written, naming the project file; the page refuses it as the dialog does.
TEST_F(StartDialogTest, ANewProjectWhereOneIsIsRefusedAndEveryFileStaysAsItWas) {
  // Hides the fixture's settings within this test; here it is the text of the existing project
  // file.
  const std::string settings =
      R"({"export_preset":"unity","export_dir":"/exports/spider","export_map":[{"name":"Albedo","enable":true,)"
      R"("format":"TGA"}],"files":["meshes/a.dmat","meshes/b.dmat","materials/c.nmat","masks/d.nmsk"]})";
  const std::filesystem::path folder = docs() / "Spider Walk";
  const std::filesystem::path rpro   = folder / "Spider Walk.rpro";
  ProjectPage&                page   = dialog->projectPage();
  // Imported once for all eight rounds, four kinds with and without the item, so each refusal has
  // to leave the mesh in place for the next.
  importObj(page.view(), "Spider Walk.obj");
  for(const uint8_t kind :
      {NewItemRequest::PaintMesh, NewItemRequest::NodeMaterial, NewItemRequest::NodeMask, NewItemRequest::NodeFunction})
    for(const bool itemThere : {false, true}) {
      SCOPED_TRACE(std::to_string(kind) + (itemThere ? " with its first item" : " without its first item"));
      // Every round starts from the same folder, whatever the one before did to it.
      std::filesystem::remove_all(folder);
      // dir.write() is given paths relative to the test directory, hence the conversion here and
      // below.
      dir.write(rpro.lexically_relative(dir.path()), settings);
      dir.write((folder / "images" / "skin.png").lexically_relative(dir.path()), "the user's image");
      NewItemRequest r;
      r.kind          = kind;
      // Points at the page's own preview mesh rather than a copy, and is set only for the kind
      // that needs one.
      r.mesh          = kind == NewItemRequest::PaintMesh ? &page.view().shownMesh() : nullptr;
      r.width         = 1024;
      r.height        = 1024;
      r.projectFolder = folder;
      r.projectFile   = rpro;
      // For a mask this gives "Spider Walk/masks/Spider Walk.nmsk".
      r.itemPath      = folder / std::string(NewItemRequest::subFolder(kind)) /
                   ("Spider Walk" + std::string(NewItemRequest::extension(kind)));
      if(itemThere)
        dir.write(r.itemPath.lexically_relative(dir.path()), "the user's first item");
      // Taken once the round's files are all in place, so any difference afterwards comes from the
      // request.
      const auto before = filesBelow(docs());
      questions.clear();

      // Hands the finished request straight to the dialog, without the checks of page.done(), so
      // the dialog must refuse it on its own. The page's way is tested after the loop.
      page.onDone(r);

      EXPECT_EQ(questions, std::vector<std::string>{NewItemRequest::projectExistsText(rpro)});
      EXPECT_EQ(filesBelow(docs()), before);
      EXPECT_FALSE(ws->hasUserProject());
      EXPECT_TRUE(openedItems.empty());
      EXPECT_FALSE(page.view().shownMesh().isEmpty()) << "the mesh stays for another name";
    }

  questions.clear();
  const auto before = filesBelow(docs());
  fillProceduralProject("Spider Walk", 0).done();
  // An ASSERT, because the lines below read questions[0].
  ASSERT_EQ(questions, std::vector<std::string>{NewItemRequest::projectExistsText(rpro)});
  EXPECT_NE(questions[0].find(rpro.string()), std::string::npos);
  EXPECT_NE(questions[0].find("Open project"), std::string::npos) << "says how to open it";
  EXPECT_EQ(filesBelow(docs()), before);
}

// A project made before names were kept whole ("Walk 2.0" made "Walk 2.rpro") is that folder's
// project still: a new "Walk 2.0" is refused naming the file there.
TEST_F(StartDialogTest, AProjectFileOfAnotherNameInTheFolderIsAProjectToo) {
  const auto old = dir.write("docs/ZorvaMaterials/Walk 2.0/Walk 2.rpro", R"({"export_preset":"unity"})");
  fillProceduralProject("Walk 2.0", 0).done();
  // The message has to name the file that is really there. Looking only for "Walk 2.0.rpro" would
  // find nothing and let the new project through.
  EXPECT_EQ(questions, std::vector<std::string>{NewItemRequest::projectExistsText(old)});
  EXPECT_EQ(dir.read(old.lexically_relative(dir.path())), R"({"export_preset":"unity"})");
  EXPECT_FALSE(std::filesystem::exists(docs() / "Walk 2.0" / "materials"));
}

// Names that differ only after a dot name two items of each kind, each file the name typed with
// the kind's extension.
TEST_F(StartDialogTest, NamesDifferingAfterADotMakeTwoItems) {
  ASSERT_TRUE(ws->openProject(dir.project("user")));
  for(const uint8_t kind : {NewItemRequest::PaintMesh, NewItemRequest::NodeMaterial, NewItemRequest::NodeMask,
                            NewItemRequest::NodeFunction}) {
    // Cast because a uint8_t would be printed as a character.
    SCOPED_TRACE(int(kind));
    dialog->showNewItem(kind);
    ProjectPage& page = dialog->itemPage();
    // Relies on the node kinds following each other in the order of the combo: the material gives
    // 0, the mask 1 and the function 2. A paint item has no entry there.
    if(kind != NewItemRequest::PaintMesh)
      page.itemKindCombo().setCurrentIndex(kind - NewItemRequest::NodeMaterial);
    // If the part after the last dot were taken for an extension, both names would end up as "Quad
    // v1" plus the kind's extension, and the second item would collide with the first.
    for(const char* name : {"Quad v1.2", "Quad v1.5"}) {
      // Needed for each name, since making an item takes the mesh out of the preview. The import
      // comes before setText() because it can fill in the name itself.
      if(kind == NewItemRequest::PaintMesh)
        importObj(page.view(), "quad.obj");
      page.nameInput().setText(name);
      page.done();
      EXPECT_TRUE(questions.empty()) << (questions.empty() ? "" : questions[0]);
      const auto file = dir / "user" / std::string(NewItemRequest::subFolder(kind)) /
                        (name + std::string(NewItemRequest::extension(kind)));
      EXPECT_TRUE(std::filesystem::is_regular_file(file)) << file;
    }
    const auto folder = dir / "user" / std::string(NewItemRequest::subFolder(kind));
    // Exactly two entries, so a leftover temporary file or an overwritten item fails here.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 2);
  }
}

TEST_F(StartDialogTest, NewItemGoesIntoTheOpenProjectAndAnExistingOneIsRefused) {
  ASSERT_TRUE(ws->openProject(dir.project("user")));
  dir.write("user/masks/solid.nmsk", "{}");
  dialog->showNewItem(NewItemRequest::NodeMask);
  ProjectPage& page = dialog->itemPage();
  page.itemKindCombo().setCurrentIndex(1);
  page.nameInput().setText("solid");
  page.done();
  EXPECT_EQ(questions, std::vector<std::string>{"File \"solid\" already exists"});
  // The refusal must come before anything is written, so the existing file keeps its bytes.
  EXPECT_EQ(dir.read("user/masks/solid.nmsk"), "{}");

  // The same page goes on to work with another name, without being shown again after the refusal.
  page.nameInput().setText("dirt");
  page.done();
  EXPECT_EQ(graphOf(dir / "user" / "masks" / "dirt.nmsk").first, std::vector<std::string>{"msk_out"});
  EXPECT_EQ(openedItems, std::vector<std::filesystem::path>{dir / "user" / "masks" / "dirt.nmsk"});
  EXPECT_EQ(ws->currentProjectPath(), dir / "user") << "the project is not reopened";
}

TEST_F(StartDialogTest, ImportImagesCopiesIntoTheProjectAndClosesOrShowsTheError) {
  ASSERT_TRUE(ws->openProject(dir.project("user")));
  chooser.answer = {dir.write("in/wood.png", "png")};
  // Nothing here closes the dialog but the import itself, so execWith() only returns if a
  // successful import does so.
  EXPECT_EQ(execWith([&] { dialog->importImages(); }), 0);
  EXPECT_FALSE(dialog->isOpen());
  EXPECT_TRUE(std::filesystem::exists(dir / "user" / "images" / "wood.png"));

  // A file where the images folder must go.
  std::filesystem::remove_all(dir / "user" / "images");
  dir.write("user/images", "in the way");
  chooser.answer = {dir.write("in/stone.png", "png")};
  // Called without a modal loop, as only the question it raises is of interest.
  dialog->importImages();
  ASSERT_EQ(questions.size(), 1u);
  // Looks just for the name of the failed operation and leaves the rest of the message open.
  EXPECT_NE(questions[0].find("create_directory"), std::string::npos) << questions[0];
}

}
