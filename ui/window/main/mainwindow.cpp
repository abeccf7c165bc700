#include "ui/window/main/mainwindow.h"

#include "app/filedialog.h"
#include "app/network.h"
#include "app/settings.h"
#include "app/shellservices.h"
#include "app/workspace.h"
#include "gpu/resources.h"
#include "platform/core/log.h"
#include "platform/ui/events.h"
#include "platform/ui/nativewindow.h"
#include "platform/ui/painter.h"
#include "platform/ui/systemapi.h"
#include "platform/ui/uioverlay.h"
#include "platform/window/sdlwindow.h"
#include "ui/widgets/view3d.h"
#include "ui/window/backgroundpicture.h"
#include "ui/window/main/editorarea.h"
#include "ui/window/main/rootview.h"
#include "ui/window/main/viewrenderfile.h"
#include "ui/window/swapchainframes.h"

#include <cstdlib>

using namespace Tempest;

namespace {

// Covers the window while a file dialog of another program is shown, as the owner of a modal
// dialog is disabled: frames go on, but no pointer input, key or shortcut reaches the widgets
// (the code that asked for the dialog is still waiting for its answer). A close request passes
// on to the window.
class FileDialogShield final : public UiOverlay {
  public:
    FileDialogShield() { setModal(true); }
};

}

MainWindow::MainWindow(Device& device, Resources& resources)
  : Window(SdlWindow::create(NativeWindow::Maximized, Title)), look(WindowLook::from(resources)) {
  // End-to-end checks read which 3D views rendered, and how often, from this file.
  if(const char* renders = std::getenv("ZORVA_VIEW_RENDERS"); renders != nullptr && *renders != '\0')
    viewRenders = std::make_unique<ViewRenderFile>(renders);
  frames = std::make_unique<SwapchainFrames>(
      device, *nativeWindow(), resources.atlas,
      [this](Encoder<CommandBuffer>& enc, uint32_t slot) {
        View3d::renderDirtyViews(enc, slot);
        if(viewRenders != nullptr)
          viewRenders->update();
      },
      [](uint32_t slot, uint64_t gpuMs) { View3d::frameCompleted(slot, gpuMs); });
  const uint64_t handle = nativeWindow()->nativeHandle();
  setNativeTitle(handle, Title);
  setNativeIcon(handle);
  FileDialog::setOwnerWindow(handle);
  // End-to-end tests find the widgets they drive by name in this file.
  if(const char* tree = std::getenv("ZORVA_WIDGET_TREE"); tree != nullptr && *tree != '\0')
    setWidgetTreeFile(tree);
  setUp();
}

MainWindow::MainWindow(int w, int h, std::unique_ptr<FrameBackend> backend, const WindowLook& look)
  : Window(w, h), look(look), frames(std::move(backend)) {
  setUp();
}

void MainWindow::setUp() {
  Workspace* ws = Workspace::instance();
  loop          = std::make_unique<FrameLoop>(*frames, FrameLoop::Hooks{[ws] {
                                                                 if(ws != nullptr)
                                                                   ws->deliverPaintResults();
                                                               },
                                                               [] { return View3d::anyDirty(); }});
  if(ws != nullptr)
    connections.push_back(ws->onTexturesReplacing.connectScoped([this] { onContentChanged(); }));
  connections.push_back(FileDialog::onShown().connectScoped([this](bool shown) { shieldFromInput(shown); }));
  if(Network* net = Network::instance()) {
    net->startResultTimer(NetworkPollMs);
    connections.push_back(net->releaseNotesReceived.connectScoped([](const std::string& notes) {
      if(RootView* r = RootView::instance())
        r->showUpdateDialog(notes);
    }));
  }

  setLayout(Horizontal);
  setMargins(0);
  root = &addWidget(new RootView(*ws, Settings::instance(), look));
  root->setFocus(true);
  // The tabs of a project open at start: the first frame shows them loading, and their
  // documents open once it is on the screen. A start dialog has shown frames already.
  if(!presentedOnce && root->editorArea().tabCount() > 0)
    root->editorArea().holdOpening();
}

MainWindow::~MainWindow() {
  // First: the editors removed below replace textures, which must not reach a window taking
  // itself apart.
  connections.clear();
  if(Network* net = Network::instance())
    net->stopResultTimer();
  // The editors' GPU objects need no wait of their own: the device destroys them once the
  // submissions queued before their release have finished. The frame objects and the swapchain
  // do wait, for the whole queue to be idle (~SwapchainFrames): a frame still queued behind a
  // worker's long work holds the window's end for as long as that work runs.
  removeAllWidgets();
  root = nullptr;
  frames.reset();
  if(nativeWindow() != nullptr)
    FileDialog::setOwnerWindow(0);
}

void MainWindow::requestRepaint() { FrameLoop::requestRepaint(); }

void MainWindow::renderFrame() {
  if(!loop->turn(*this) || presentedOnce)
    return;
  presentedOnce = true;
  if(root != nullptr)
    root->editorArea().releaseOpening();
}

bool MainWindow::wantsFrame() const {
  return loop != nullptr ? loop->wantsTurn(hasRepaintRequest()) : hasRepaintRequest();
}

void MainWindow::shieldFromInput(bool shielded) {
  if(!shielded) {
    delete dialogShield.get();
    return;
  }
  if(dialogShield)
    return;
  auto* shield = new FileDialogShield();
  dialogShield = WidgetRef(shield);
  SystemApi::addOverlay(shield);
}

void MainWindow::onContentChanged() {
  // No wait for the frames in flight: a released texture is destroyed by the device only once
  // every submission made before its release has finished, and waiting here would hold the UI
  // thread behind whatever the workers queued before those frames.
  update();
}

void MainWindow::paintEvent(PaintEvent& e) {
  if(look.background.isEmpty())
    return;
  Painter p(e);
  paintBackgroundPicture(p, look.background, size());
}

void MainWindow::resizeEvent(SizeEvent& e) {
  Window::resizeEvent(e);
  if(frames == nullptr || loop == nullptr)
    return;
  loop->requestReset();
  update();
}

void MainWindow::closeEvent(CloseEvent& e) {
  // Saves left for later ask for the close again once they have worked.
  if(root != nullptr && root->askSaveChanges([this] { requestClose(); }))
    e.accept();
  else
    e.ignore();
}
