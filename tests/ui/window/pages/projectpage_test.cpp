// The new-project and new-item page: what Done says and asks for, and the mesh preview's import.

#include "startfixture.h"
#include "tests/eventually.h"

#include "tests/app/workspacefixture.h"

#include "tests/ui/window/combopick.h"

#include "paint/import/meshtext.h"
#include "platform/core/errors.h"
#include "platform/ui/checkbox.h"
#include "platform/ui/combobox.h"
#include "ui/window/browser/actionbutton.h"
#include "ui/window/browser/sizeedit.h"
#include "ui/window/pages/projectpage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <unistd.h>

using namespace Tempest;
using ZorvaTest::StartPagesTest;

namespace {

// Puts the page in the fixture's window and records what it does: requests receives each request
// that onDone delivers, while questions, from the base, holds the messages shown. A Done that is
// refused therefore leaves requests empty and adds a question.
class ProjectPageTest : public StartPagesTest {
  protected:
    void SetUp() override {
      StartPagesTest::SetUp();
      // A skip inside the base's SetUp returns from that function only. Without this check the
      // lines below would go on with a window that may not have been set up.
      if(IsSkipped())
        return;
      page = &window->addWidget(new ProjectPage());
      page->setGeometry(0, 0, 1000, 700);
      page->onDone.connect([this](const NewItemRequest& r) { requests.push_back(r); });
    }
    void TearDown() override {
      // Cleared before the base takes its window down, so the pointer does not outlast the widget.
      page = nullptr;
      StartPagesTest::TearDown();
    }

    // Enters the name by focus and key events as a user does, not by setText. The keys add to what
    // the field holds, so it should be empty before. Giving the focus up at the end matters to
    // later imports, which fill the name only in a field without focus.
    void typeName(const std::string& name) {
      page->nameInput().setFocus(true);
      input->type(name);
      page->nameInput().setFocus(false);
    }

    ProjectPage*                page = nullptr;
    std::vector<NewItemRequest> requests;
};

TEST_F(ProjectPageTest, DoneHintSaysWhatIsMissingInProjectMode) {
  EXPECT_EQ(page->titleLabel().text(), "New project: ");
  EXPECT_EQ(page->nameInput().placeholder(), "type project name here");
  EXPECT_EQ(page->hint(), "click import mesh first");
  // The push button marks the next step: Import while the mesh is missing, Done once both mesh and
  // name are there. The other one is flat meanwhile, and the two swap below.
  EXPECT_EQ(page->doneButton().widgetState().button, WidgetState::T_FlatButton);
  EXPECT_EQ(page->importButton().widgetState().button, WidgetState::T_PushButton);

  importObj(page->view(), "meshes/quad.obj");
  ASSERT_FALSE(page->view().shownMesh().isEmpty());
  EXPECT_EQ(page->nameInput().text(), "quad") << "an empty, unfocused name takes the file's stem";
  // The import has just filled in "quad", so the name must be emptied to reach the state of a mesh
  // without a name.
  page->nameInput().setText("");
  EXPECT_EQ(page->hint(), "enter project name");

  typeName("Rock");
  EXPECT_EQ(page->hint(), "start new awesome project!");
  EXPECT_EQ(page->doneButton().widgetState().button, WidgetState::T_PushButton);
  EXPECT_EQ(page->importButton().widgetState().button, WidgetState::T_FlatButton);
}

TEST_F(ProjectPageTest, ItemModeTextsAndTheProceduralPanel) {
  page->setNewItemMode();
  EXPECT_EQ(page->titleLabel().text(), "New item: ");
  EXPECT_EQ(page->nameInput().placeholder(), "type item name here");
  EXPECT_TRUE(page->view().isVisible());
  EXPECT_FALSE(page->itemKindPanel().isVisible());

  UiTest::pickComboRow(*window, *input, page->kindCombo(), ProjectPage::Procedural);
  EXPECT_FALSE(page->view().isVisible());
  EXPECT_FALSE(page->importColumn().isVisible());
  EXPECT_TRUE(page->itemKindPanel().isVisible());
  EXPECT_TRUE(page->proceduralColumn().isVisible());
  EXPECT_EQ(page->sizeEdit().size(), SizeEdit::Value(1024, 1024));
  // A procedural item needs no mesh, so the hint goes straight to the name, where painting on a
  // mesh would first ask for the import.
  EXPECT_EQ(page->hint(), "enter item name");

  typeName("Moss");
  EXPECT_EQ(page->hint(), "add new item to project");
}

TEST_F(ProjectPageTest, NamesThatAreNoFileNamesAreRefusedWithTheReason) {
  page->setNewMaterialMode();
  // 255 bytes is the longest file name Linux file systems commonly take, but the kind's extension
  // still comes after the name: with ".nmat" it would be 260.
  const std::string longName(255, 'a');
  // Joined to a folder, "../x" would climb out of it and "/abs" would replace it, because the path
  // operator / drops its left side when the right side is absolute. The others carry a separator,
  // a dot or blank at either end, a control character or a backslash.
  const char*       refused[] = {"../x",   "a/b",     "/abs", ".",         "..",         " lead",
                                 "trail ", ".hidden", "end.", "tab\there", "back\\slash"};
  for(const char* name : refused) {
    SCOPED_TRACE(name);
    page->nameInput().setText(name);
    EXPECT_FALSE(page->isReady());
    EXPECT_NE(page->hint(), "add new item to project");
    EXPECT_NE(page->hint(), "");
    questions.clear();
    page->done();
    EXPECT_EQ(questions, std::vector<std::string>{page->hint()}) << "a Done that cannot act says why";
  }
  page->nameInput().setText(longName);
  EXPECT_EQ(page->hint(), "name is too long");
  page->done();
  // requests is not cleared in the loop, so this covers each refused name and not just the last.
  // The next line adds that a refusal leaves the disk alone: not even the documents folder is
  // made.
  EXPECT_TRUE(requests.empty());
  EXPECT_FALSE(std::filesystem::exists(docs()));
}

TEST_F(ProjectPageTest, RequestPathsFollowTheKind) {
  struct Case {
      const char*           name;
      size_t                itemKind;
      std::filesystem::path item;
      uint8_t               kind;
  };
  // The second column is the row of the item kind combo: 0 material, 1 mask, 2 function. The path
  // is the name, the kind's folder, then the name with the kind's extension, so "rock" with row 2
  // gives rock/nodes/rock.nfn below the documents folder.
  const Case cases[] = {
      {"rock", 2, "rock/nodes/rock.nfn", NewItemRequest::NodeFunction},
      {"Rock", 1, "Rock/masks/Rock.nmsk", NewItemRequest::NodeMask},
      {"Крыша", 0, "Крыша/materials/Крыша.nmat", NewItemRequest::NodeMaterial},
  };
  UiTest::pickComboRow(*window, *input, page->kindCombo(), ProjectPage::Procedural);
  // Width and height differ so that swapping them would show. The size is set once and has to
  // survive the changes of kind and name in the loop.
  page->sizeEdit().setSize(2048, 512);
  for(const Case& c : cases) {
    SCOPED_TRACE(c.name);
    requests.clear();
    page->itemKindCombo().setCurrentIndex(c.itemKind);
    page->nameInput().setText(c.name);
    page->done();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, c.kind);
    EXPECT_EQ(requests[0].itemPath, docs() / c.item);
    EXPECT_EQ(requests[0].projectFolder, docs() / c.name);
    EXPECT_EQ(requests[0].mesh, nullptr);
    EXPECT_EQ(requests[0].width, 2048);
    EXPECT_EQ(requests[0].height, 512);
  }
  // requests is cleared at the start of a pass, not at its end, so it still holds the last case's
  // request here.
  EXPECT_EQ(requests[0].projectFile, docs() / "Крыша" / "Крыша.rpro");
}

// A dot in a name is the user's: the file is the name as typed with the kind's extension after
// it, for the project file and for the first item of every kind.
TEST_F(ProjectPageTest, ANameWithDotsKeepsItsWholeTextInEveryFileName) {
  // One import serves the paint cases of each name: without a mesh Done would refuse them, and the
  // preview keeps its mesh while the combo switches to procedural and back.
  importObj(page->view(), "crate.obj");
  for(const char* name : {"Quad v1.2", "Walk 2.0", "rock.png", "a.b.c", "v.1.dmat"})
    for(const uint8_t kind : {NewItemRequest::PaintMesh, NewItemRequest::NodeMaterial, NewItemRequest::NodeMask,
                              NewItemRequest::NodeFunction}) {
      SCOPED_TRACE(std::string(name) + " as kind " + std::to_string(kind));
      requests.clear();
      page->kindCombo().setCurrentIndex(kind == NewItemRequest::PaintMesh ? ProjectPage::PaintOnMesh
                                                                          : ProjectPage::Procedural);
      // The combo's rows follow the kinds' numbers from NodeMaterial on, so the difference is the
      // row: 0 for NodeMaterial, 1 for NodeMask, 2 for NodeFunction. A kind put between them must
      // get its row at the same place.
      if(kind != NewItemRequest::PaintMesh)
        page->itemKindCombo().setCurrentIndex(kind - NewItemRequest::NodeMaterial);
      page->nameInput().setText(name);
      page->done();
      ASSERT_EQ(requests.size(), 1u);
      const std::filesystem::path folder = docs() / name;
      EXPECT_EQ(requests[0].kind, kind);
      EXPECT_EQ(requests[0].projectFolder, folder);
      // The extension is added to the text. Replacing the extension of a path instead would take
      // ".2" for one and turn "Quad v1.2" into "Quad v1.rpro".
      EXPECT_EQ(requests[0].projectFile, folder / (std::string(name) + ".rpro"));
      EXPECT_EQ(requests[0].itemPath, folder / std::string(NewItemRequest::subFolder(kind)) /
                                          (name + std::string(NewItemRequest::extension(kind))));
      // stem() takes off the last extension only: "v.1.dmat" as a painted mesh is stored as
      // "v.1.dmat.dmat", whose stem is the typed name again.
      EXPECT_EQ(requests[0].itemPath.stem(), name) << "the item is called as typed";
    }
}

TEST_F(ProjectPageTest, PaintOnMeshRequestCarriesThePreviewsMesh) {
  importObj(page->view(), "crate.obj");
  page->nameInput().setText("Rock");
  page->done();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].kind, NewItemRequest::PaintMesh);
  // The addresses are compared: the request points at the preview's own mesh and holds no copy, so
  // it is good only as long as the preview keeps that mesh.
  EXPECT_EQ(requests[0].mesh, &page->view().shownMesh());
  EXPECT_EQ(requests[0].width, 1024);
  EXPECT_EQ(requests[0].projectFile, docs() / "Rock" / "Rock.rpro");
  EXPECT_EQ(requests[0].itemPath, docs() / "Rock" / "meshes" / "Rock.dmat");
}

TEST_F(ProjectPageTest, AnExistingItemIsRefusedWithItsName) {
  ASSERT_TRUE(ws->openProject(dir.project("user")));
  dir.write("user/masks/solid.nmsk", "{}");
  page->setNewMaterialMode();
  // Row 1 is the mask kind, which looks in masks/ for a .nmsk file; that is where the test has
  // just put solid.nmsk.
  page->itemKindCombo().setCurrentIndex(1);
  page->nameInput().setText("solid");
  page->done();
  EXPECT_TRUE(requests.empty());
  EXPECT_EQ(questions, std::vector<std::string>{"File \"solid\" already exists"});

  page->nameInput().setText("solid2");
  page->done();
  ASSERT_EQ(requests.size(), 1u);
  // With a project open the item goes into that project's folder instead of a new one below the
  // documents folder, and projectFile stays empty because there is no project to create.
  EXPECT_EQ(requests[0].itemPath, dir / "user" / "masks" / "solid2.nmsk");
  EXPECT_TRUE(requests[0].projectFile.empty());
}

TEST_F(ProjectPageTest, AnExistenceCheckThatFailsIsShownNotThrown) {
  ASSERT_TRUE(ws->openProject(dir.project("user")));
  // A folder that is a link to itself: every look below it fails (ELOOP), for the superuser too.
  std::filesystem::remove_all(dir / "user" / "masks");
  // A relative link target is looked up in the link's own folder, so "masks" leads back to "masks"
  // without end.
  std::filesystem::create_directory_symlink("masks", dir / "user" / "masks");
  page->setNewMaterialMode();
  page->itemKindCombo().setCurrentIndex(1);
  page->nameInput().setText("locked");
  page->done();
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_NE(questions[0].find("Unable to create item"), std::string::npos) << questions[0];
  EXPECT_TRUE(requests.empty());
}

// Goes through three states of the field. With "Kept" in it the import leaves it alone. Empty but
// focused it stays empty, since a name appearing there would mix with what the user is typing.
// Empty and unfocused it takes "crate" from crate.obj.
TEST_F(ProjectPageTest, ImportFillsTheNameOnlyWhenEmptyAndUnfocused) {
  page->nameInput().setText("Kept");
  importObj(page->view(), "crate.obj");
  EXPECT_EQ(page->nameInput().text(), "Kept");

  page->nameInput().setText("");
  page->nameInput().setFocus(true);
  importObj(page->view(), "barrel.obj");
  EXPECT_EQ(page->nameInput().text(), "");

  page->nameInput().setFocus(false);
  importObj(page->view(), "crate.obj");
  EXPECT_EQ(page->nameInput().text(), "crate");
  EXPECT_EQ(page->view().fileStem(), "crate");

  // Names are UTF-8 whatever the process's locale.
  page->nameInput().setText("");
  importObj(page->view(), "Крыша/Купол.obj");
  EXPECT_TRUE(questions.empty()) << (questions.empty() ? "" : questions[0]);
  EXPECT_EQ(page->nameInput().text(), "Купол");
}

// The mesh is imported before the switch to procedural, so reset() has to empty the preview even
// while it is hidden.
TEST_F(ProjectPageTest, ResetClearsNameAndPreviewButKeepsTheChoices) {
  page->setNewItemMode();
  importObj(page->view(), "crate.obj");
  UiTest::pickComboRow(*window, *input, page->kindCombo(), ProjectPage::Procedural);
  page->reset();
  EXPECT_EQ(page->nameInput().text(), "");
  EXPECT_TRUE(page->view().shownMesh().isEmpty());
  EXPECT_EQ(page->kindCombo().currentIndex(), size_t(ProjectPage::Procedural));
  EXPECT_TRUE(page->isItemMode());
}

// The preview's import through an import function the test controls.
class ImportTest : public ProjectPageTest {
  protected:
    // Goes through page on each call, so it must not be used once a test has removed the page and
    // set the pointer to null.
    ProjectPage::ImportMeshView& view() { return page->view(); }
};

TEST_F(ImportTest, ProgressShowsAsLoadingPercentAndClearsWithTheMesh) {
  // The test steers the importer's thread through these: it writes report and release, and reads
  // from reported how many values have been passed on.
  std::atomic<float> report{0.f};
  std::atomic<int>   reported{0};
  std::atomic<bool>  release{false};
  const auto         obj = dir.write("big.obj", ZorvaTest::quadObj(true));
  view().setImportFunction([&](const std::filesystem::path& p, std::shared_ptr<Mesh::ImportCallback> cb) {
    float last = -1;
    while(!release) {
      // Reports a value only when it changes, so reported counts the values and not the rounds.
      // last starts at -1 to make the initial 0 count: 0 is the first report, 0.42 the second, 1
      // the third.
      if(report != last) {
        last = report;
        if(!cb->progress(last))
          throw std::runtime_error("mesh import cancelled");
        ++reported;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return Mesh(p.wstring(), cb, res->device);
  });
  // ASSERT_TRUE leaves only this lambda. After a timeout the failure is recorded and the test goes
  // on to release the importer.
  auto waitReported = [&](int n) { ASSERT_TRUE(TestEnv::eventually([&] { return reported >= n; })); };
  view().startImport(obj);
  waitReported(1);
  report = 0.42f;
  waitReported(2);
  // The poll carries the last reported value over to the status text, so it has to come after the
  // wait and before the check.
  view().pollImport();
  EXPECT_EQ(view().statusText(), "Loading: 42%");
  report = 1.f;
  waitReported(3);
  view().pollImport();
  // A report of 1 still shows as 99% because the mesh has not been delivered yet; the text goes
  // away with the mesh's arrival.
  EXPECT_EQ(view().statusText(), "Loading: 99%");
  // Must come before finishImport, which waits for an import that would otherwise stay in its
  // loop.
  release = true;
  finishImport(view());
  EXPECT_EQ(view().statusText(), "");
  EXPECT_FALSE(view().shownMesh().isEmpty());
  EXPECT_TRUE(questions.empty());
}

TEST_F(ImportTest, FailuresShowOneMessageEachAndLeaveThePreviewEmpty) {
  struct Case {
      const char*           name;
      std::function<void()> fail;
      std::string           shown;
  };
  // The type thrown decides the text. Graphics and disk codes and bad_alloc have fixed texts,
  // while another system_error or a runtime_error shows its own what(). A logic_error or a thrown
  // int gets the general sentence. As system_error derives from runtime_error, its codes have to
  // be looked at before the general runtime_error case.
  const Case cases[] = {
      {"gpu memory", [] { throw std::system_error(make_error_code(GraphicsErrc::OutOfVideoMemory)); },
       "Import error: Out of gpu memory"},
      {"host memory", [] { throw std::system_error(make_error_code(GraphicsErrc::OutOfHostMemory)); },
       "Import error: Out of memory"},
      {"disk", [] { throw std::system_error(make_error_code(SystemErrc::DiskError)); }, "Import error: Disk error"},
      {"allocation", [] { throw std::bad_alloc(); }, "Import error: Out of memory"},
      {"importer", [] { throw std::runtime_error("mesh has no UV coordinates"); },
       "Import error: mesh has no UV coordinates"},
      {"another system error",
       [] { throw std::system_error(std::make_error_code(std::errc::permission_denied), "open"); },
       std::string("Import error: ") +
           std::system_error(std::make_error_code(std::errc::permission_denied), "open").what()},
      {"anything else", [] { throw 42; }, "Import error: Unable to import mesh"},
      {"a logic error", [] { throw std::logic_error("bug"); }, "Import error: Unable to import mesh"},
  };
  for(const Case& c : cases) {
    SCOPED_TRACE(c.name);
    questions.clear();
    // Each pass starts with a mesh in the preview, so finding it empty at the end shows that the
    // failure cleared it.
    importObj(view(), "quad.obj");
    // The failure is an error in the log too, naming the file and the reason.
    LogCapture errors(int(Tempest::Log::Error));
    ASSERT_FALSE(view().shownMesh().isEmpty());
    view().setImportFunction([&](const std::filesystem::path&, std::shared_ptr<Mesh::ImportCallback>) -> Mesh {
      c.fail();
      return Mesh();
    });
    view().startImport(dir / "quad.obj");
    finishImport(view());
    EXPECT_EQ(questions, std::vector<std::string>{c.shown});
    // The log entry names the full path and then the same reason as the message, without its
    // "Import error: " prefix.
    EXPECT_EQ(errors.snapshot(), std::vector<std::string>{"mesh import failed: " + (dir / "quad.obj").string() + ": " +
                                                          c.shown.substr(std::string("Import error: ").size())});
    EXPECT_TRUE(view().shownMesh().isEmpty());
    // An empty function brings back the view's own importer, which importObj needs at the start of
    // the next pass, and drops the lambda that refers to this pass's case.
    view().setImportFunction({});
  }
}

TEST_F(ImportTest, RealImportsOfBadFilesShowTheImportersMessage) {
  struct Case {
      const char* file;
      std::string content;
      std::string shown;
  };
  const Case cases[] = {
      {"nouv.obj", ZorvaTest::quadObj(false), "Import error: mesh has no UV coordinates"},
      {"notamesh.obj", "this is not a mesh\n\x01\x02", ""},
      {"empty.obj", "", ""},
      {"points.obj", "v 0 0 0\nv 1 0 0\nvt 0 0\n", ""},
      {"claims.off", "OFF\n353535235358 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n",
       "Import error: the header claims 353535235358 vertices, more than the 47 bytes of the file can hold"},
      {"cut.obj", ZorvaTest::quadObj(true).substr(0, ZorvaTest::quadObj(true).size() - 9),
       "Import error: the file ends early, in line 11: \"f 1/1/1 3/3\""},
      {"garbled.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nf 1/1 2/1 3/1\nf 1/1 3/1 x\n",
       "Import error: line 6 is unreadable: \"f 1/1 3/1 x\""},
  };
  for(const Case& c : cases) {
    SCOPED_TRACE(c.file);
    questions.clear();
    view().startImport(dir.write(c.file, c.content));
    finishImport(view());
    // Stops the test here when there is no message, since questions[0] is read below.
    ASSERT_EQ(questions.size(), 1u);
    if(!c.shown.empty()) {
      EXPECT_EQ(questions[0], c.shown);
    }
    EXPECT_EQ(questions[0].rfind("Import error: ", 0), 0u) << questions[0];
    EXPECT_TRUE(view().shownMesh().isEmpty());
    EXPECT_EQ(page->hint(), "click import mesh first");
  }
}

// The import runs in a process of its own: whatever happens to it there is told on the page, and
// the program goes on to import the next file.
TEST_F(ImportTest, AnImporterThatFailsInAnyWayIsToldOnThePage) {
  const auto importWith = [&](uint64_t cap) {
    // cap is copied because the function runs after importWith has returned and its parameter is
    // gone. The other captures refer to the test, which outlives the import.
    view().setImportFunction([&, cap](const std::filesystem::path& p, std::shared_ptr<Mesh::ImportCallback> cb) {
      return Mesh(p, std::move(cb), res->device, MeshImportProcess::Options{ZORVA_FAKE_IMPORTER, cap});
    });
  };
  const std::string failed = std::string("Import error: ") + MeshImportProcess::Failure;
  struct Case {
      const char* what;
      std::string file;
      std::string shown;
  };
  // The file's first line tells the fake importer how to fail; for "reply" the text after it is
  // what it answers. The last case sends "?" where a record should begin, and 63 in the message is
  // that character's code.
  const Case cases[] = {
      {"a crash", "crash\n", failed + "the importer stopped (SIGSEGV)"},
      {"an abort", "abort\n", failed + "the importer stopped (SIGABRT)"},
      {"memory past the cap", "allocate\n", failed + "the importer used more than 200 MB of memory"},
      {"a cut reply", "reply\nZMIMPRT1M", failed + "the importer's reply was cut short"},
      {"a malformed reply", "reply\nZMIMPRT1?", failed + "the importer's reply is malformed (an unknown record 63)"},
  };
  for(const Case& c : cases) {
    SCOPED_TRACE(c.what);
    questions.clear();
    // 200 shifted by 20 is 209715200 bytes, which the message of the memory case gives as 200 MB.
    // Changing the cap means changing that text too.
    importWith(uint64_t(200) << 20);
    view().startImport(dir.write("fake.obj", c.file));
    finishImport(view());
    EXPECT_EQ(questions, std::vector<std::string>{c.shown});
    EXPECT_TRUE(view().shownMesh().isEmpty());
    // The next file imports in the importer beside the program.
    questions.clear();
    view().setImportFunction({});
    importObj(view(), "quad.obj");
    EXPECT_TRUE(questions.empty());
    EXPECT_FALSE(view().shownMesh().isEmpty());
  }
}

// Back and the page's end (the window's close) end a held import's process at once: nothing of
// it is left, not even a zombie, and no thread waits on it.
TEST_F(ImportTest, BackAndTheCloseEndAHeldImportsProcess) {
  view().setImportFunction([&](const std::filesystem::path& p, std::shared_ptr<Mesh::ImportCallback> cb) {
    return Mesh(p, std::move(cb), res->device, MeshImportProcess::Options{ZORVA_FAKE_IMPORTER, uint64_t(1) << 30});
  });
  // Starts an import that does not end by itself and returns its process id, which the fake
  // importer leaves in a file beside the mesh. An old id file is removed first, so that the id
  // read belongs to this import. The result is 0 if no id appears in time, and the callers check
  // for that.
  const auto startHeld = [&](const std::string& name) {
    const auto file = dir.write(name, "hang\n");
    std::filesystem::remove(file.string() + ".pid");
    view().startImport(file);
    pid_t pid = 0;
    // EXPECT and not ASSERT, because an ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(TestEnv::eventually([&] {
      // While the file is missing or empty, pid stays 0 and the next round opens it again.
      std::ifstream(file.string() + ".pid") >> pid;
      return pid > 0;
    }));
    return pid;
  };
  // Signal 0 sends nothing and only asks whether the process exists. A zombie still exists for
  // kill, so ESRCH means that the process has ended and has been waited for.
  const auto gone = [](pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; };

  const pid_t backed = startHeld("back.obj");
  ASSERT_GT(backed, 0);
  EXPECT_FALSE(gone(backed));
  ZorvaTest::clickOn(*input, page->backButton());
  EXPECT_TRUE(TestEnv::eventually([&] { return gone(backed); })) << "the importer of an import left by Back";
  EXPECT_TRUE(TestEnv::eventually([&] {
    // The count of cancelled imports falls when a poll finds their threads ended, so the wait has
    // to poll too.
    view().pollImport();
    return view().cancelledImports() == 0;
  })) << "its thread ended";
  EXPECT_TRUE(questions.empty());

  const pid_t closed = startHeld("close.obj");
  ASSERT_GT(closed, 0);
  window->removeWidget(page);
  // The page is gone after removeWidget, so the pointer is cleared before anything can follow it.
  page = nullptr;
  // Checked without waiting, unlike after Back: removing the page must not return before the
  // process has ended and been collected.
  EXPECT_TRUE(gone(closed)) << "the importer outlived the page";
}

TEST_F(ImportTest, ASecondFileCancelsTheFirstWhoseResultNeverShows) {
  // Atomic because the two imports can run at the same time on threads of their own.
  std::atomic<int> started{0};
  view().setImportFunction([&](const std::filesystem::path& p, std::shared_ptr<Mesh::ImportCallback> cb) {
    ++started;
    if(p.filename() == "slow.obj") {
      // Reports until cancelled, then fails as a cancelled import does.
      while(cb->progress(0.1f))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      throw std::runtime_error("mesh import cancelled");
    }
    return Mesh(p.wstring(), cb, res->device);
  });
  // This import leaves its loop only when progress answers false, so the second startImport has to
  // cancel it.
  view().startImport(dir.write("slow.obj", ZorvaTest::quadObj(true)));
  view().startImport(dir.write("fast.obj", ZorvaTest::quadObj(true)));
  finishImport(view());
  EXPECT_EQ(started, 2);
  EXPECT_TRUE(questions.empty()) << "the cancelled import's error is not shown";
  EXPECT_FALSE(view().shownMesh().isEmpty());
  EXPECT_EQ(view().fileStem(), "fast");
  view().pollImport();
  EXPECT_FALSE(view().shownMesh().isEmpty()) << "a later poll has nothing to wipe it with";
}

// The back arrow leaves the page: an import under way is cancelled, and what it leaves is
// neither shown nor reported on a page the user left.
TEST_F(ImportTest, BackCancelsTheImport) {
  std::atomic<bool> cancelled{false};
  view().setImportFunction([&](const std::filesystem::path&, std::shared_ptr<Mesh::ImportCallback> cb) -> Mesh {
    while(cb->progress(0.1f))
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Reached only after progress has answered false, so the wait below proves that the cancel
    // came through to the importer's thread.
    cancelled = true;
    throw std::runtime_error("mesh import cancelled");
  });
  int backs = 0;
  page->onBack.connect([&] { ++backs; });
  view().startImport(dir.write("slow.obj", ZorvaTest::quadObj(true)));
  // Without an import under way at the click, the checks after it would prove nothing.
  ASSERT_TRUE(view().isImporting());
  ZorvaTest::clickOn(*input, page->backButton());
  EXPECT_EQ(backs, 1);
  EXPECT_TRUE(TestEnv::eventually([&] { return cancelled.load(); })) << "the import went on";
  view().pollImport();
  EXPECT_TRUE(questions.empty());
  EXPECT_TRUE(view().shownMesh().isEmpty());
  // The function refers to a local of this test, while the page lives on until TearDown.
  view().setImportFunction({});
}

// With the real import, Back stops it inside the checks that read a large file through before
// the importer: they ask whether to go on after each MiB, and the thread ends at the next
// question instead of reading the file to its end.
TEST_F(ImportTest, BackStopsTheImportInsideItsChecks) {
  // A good triangle with 48 steps' worth of normals between its points and its face. The file
  // holds nothing to fail on, so only the cancel should end its import early.
  std::string big = "v -1 -1 0\rv 1 -1 0\rv 1 1 0\rvt 0 0\rvt 1 0\rvt 1 1\r";
  while(big.size() < 48 * MeshText::Poll::Step)
    big += "vn 0.25 0.5 0.75\r";
  big += "f 1/1 2/2 3/3\r";
  const auto       path = dir.write("lonecr.obj", big);
  std::atomic<int> asked{0};
  std::atomic<int> ended{0};
  view().setImportFunction([&](const std::filesystem::path& p, std::shared_ptr<Mesh::ImportCallback> cb) {
    // Stands in for the view's callback to count the questions, and hands the view's answer back
    // so that a cancel still reaches the checks. It holds cb by value, which keeps that callback
    // alive as long as this one.
    auto counting      = std::make_shared<Mesh::ImportCallback>();
    counting->progress = [&asked, cb](float f) {
      ++asked;
      return cb->progress(f);
    };
    try {
      Mesh m(p.wstring(), counting, res->device);
      ++ended;
      return m;
    } catch(...) {
      // Counted on both ways out, so the wait below ends whether the import stops or runs through.
      // The exception is passed on for the view to deal with.
      ++ended;
      throw;
    }
  });
  view().startImport(path);
  ASSERT_TRUE(TestEnv::eventually([&] { return asked.load() > 0; })) << "the checks never asked";
  ZorvaTest::clickOn(*input, page->backButton());
  ASSERT_TRUE(TestEnv::eventually([&] {
    // Waits for the thread to be collected too, since it uses the test's locals.
    view().pollImport();
    return ended.load() == 1 && view().cancelledImports() == 0;
  }));
  // Reading and checking the whole file asks twice per MiB.
  EXPECT_LT(asked.load(), 2 * 48) << "the checks read on after the cancel";
  EXPECT_TRUE(questions.empty());
  EXPECT_TRUE(view().shownMesh().isEmpty());
  view().setImportFunction({});
}

TEST_F(ImportTest, StopImportDropsAResultWaitingForThePoll) {
  importObj(view(), "first.obj");
  // A quad without UV coordinates fails to import, so a result that got past stopImport would show
  // as a message.
  view().startImport(dir.write("second.obj", ZorvaTest::quadObj(false)));
  // isImporting() turns false when the import has ended, although no poll has fetched its result
  // yet. The test needs just this gap.
  ASSERT_TRUE(TestEnv::eventually([&] { return !view().isImporting(); })) << "the import ended";
  view().stopImport();
  view().pollImport();
  EXPECT_TRUE(questions.empty());
}

// An importer that reports no progress for a long time (a large file inside the reader) cannot
// hold the page: the cancel returns at once, the next file imports, and what the cancelled
// import delivers in the end, a mesh or a failure, never shows.
TEST_F(ImportTest, CancelReturnsWhileTheImporterIsSilentAndItsLateResultIsDropped) {
  struct Case {
      const char*           name;
      std::function<Mesh()> finish;
  };
  const auto slow    = dir.write("slow.obj", ZorvaTest::quadObj(true));
  const Case cases[] = {
      {"a mesh", [&] { return Mesh(slow.wstring(), nullptr, res->device); }},
      {"a failure", []() -> Mesh { throw std::runtime_error("disk went away"); }},
  };
  for(const Case& c : cases) {
    SCOPED_TRACE(c.name);
    questions.clear();
    std::atomic<bool> entered{false}, release{false};
    view().setImportFunction([&](const std::filesystem::path& p, std::shared_ptr<Mesh::ImportCallback> cb) {
      // Only slow.obj is held, so next.obj can import while the first thread still waits.
      if(p.filename() != "slow.obj")
        return Mesh(p.wstring(), cb, res->device);
      // From here on the function does not ask cb, so the cancel cannot reach it; only release
      // lets it go.
      entered = true;
      while(!release)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return c.finish();
    });
    view().startImport(slow);
    ASSERT_TRUE(TestEnv::eventually([&] { return entered.load(); }));

    // A cancel that waited for the importer would never return: the rescuer lets it go and
    // the test fails instead of hanging.
    std::atomic<bool> stopped{false}, rescued{false};
    std::thread       rescuer([&] {
      if(!TestEnv::eventually([&] { return stopped.load(); })) {
        rescued = true;
        release = true;
      }
    });
    view().stopImport();
    // Ends the rescuer's wait. It must be joined before the pass ends, as it uses the pass's
    // locals.
    stopped = true;
    rescuer.join();
    EXPECT_FALSE(rescued) << "the cancel waited for the importer";
    EXPECT_FALSE(view().isImporting());
    // The importer is still held, so the cancelled import stays counted while the page is already
    // free for the next one.
    EXPECT_EQ(view().cancelledImports(), 1u);

    importObj(view(), "next.obj");
    EXPECT_EQ(view().fileStem(), "next");

    release = true;
    // Has to finish within the pass: the held thread reads release and the case, and release goes
    // away with the pass.
    ASSERT_TRUE(TestEnv::eventually([&] {
      view().pollImport();
      return view().cancelledImports() == 0;
    })) << "the cancelled import's thread is joined once it ends";
    EXPECT_EQ(view().fileStem(), "next");
    EXPECT_FALSE(view().shownMesh().isEmpty());
    EXPECT_TRUE(questions.empty());
    view().setImportFunction({});
  }
}

TEST_F(ImportTest, YUpAppliesToTheShownMeshAndLaterOnes) {
  importObj(view(), "a.obj");
  EXPECT_EQ(view().shownMesh().yUp, 1);
  // The box starts switched on, and Space turns it off as a user at the keyboard would. That has
  // to change the mesh already shown, without a new import.
  page->yUpBox().setFocus(true);
  input->key(Event::K_Space);
  EXPECT_FALSE(view().isYUp());
  EXPECT_EQ(view().shownMesh().yUp, 0);
  importObj(view(), "b.obj");
  EXPECT_EQ(view().shownMesh().yUp, 0);
}

TEST_F(ImportTest, EveryProgressReportIsLoggedInOrder) {
  LogCapture log(int(Tempest::Log::Debug));
  importObj(view(), "logged.obj");
  std::vector<int> reported;
  for(const auto& l : log.snapshot()) {
    // The prefix is 13 characters long, so substr(13) starts at the number, and stoi stops at the
    // first character that is not a digit. Failure entries begin with "mesh import failed" and do
    // not match.
    if(l.rfind("mesh import: ", 0) == 0)
      reported.push_back(std::stoi(l.substr(13)));
  }
  // front() and back() below need at least one entry.
  ASSERT_FALSE(reported.empty());
  // Equal neighbours pass as sorted, so a percentage may be reported twice but may not go back.
  EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
  EXPECT_GE(reported.front(), 0);
  EXPECT_LE(reported.back(), 100);
}

}
