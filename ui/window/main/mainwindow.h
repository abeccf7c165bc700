#pragma once

#include "platform/core/signal.h"
#include "platform/ui/window.h"
#include "ui/window/frameloop.h"
#include "ui/window/main/windowlook.h"

#include <memory>
#include <vector>

class Resources;
class RootView;
class ViewRenderFile;

namespace Tempest {
class Device;
}

// The program's only top-level window: the maximised native window titled "Zorva Materials",
// its swapchain and frame slots, the background picture and the root view as its only child.
// Once per idle turn of the event loop it hands the paint worker's results to their items and
// draws a frame when something asked for one, at most once per 10 ms.
class MainWindow : public Tempest::Window {
  public:
    static constexpr const char* Title = "Zorva Materials";

    // On the screen. Needs the settings, the workspace and the network client to exist; the
    // root view's constructor may run the start dialog before this one returns.
    MainWindow(Tempest::Device& device, Resources& resources);
    // Without a native window (tests): a window of that size whose frames go to backend.
    MainWindow(int w, int h, std::unique_ptr<FrameBackend> backend, const WindowLook& look);
    ~MainWindow() override;

    // Any thread: the widget tree is repainted at the next frame (the bake worker calls it when it
    // starts a map).
    static void requestRepaint();

    void renderFrame() override;
    bool wantsFrame() const override;

    RootView&        rootView() const { return *root; }
    const FrameLoop& frameLoop() const { return *loop; }

  protected:
    void paintEvent(Tempest::PaintEvent& e) override;
    void resizeEvent(Tempest::SizeEvent& e) override;
    void closeEvent(Tempest::CloseEvent& e) override;

  private:
    void setUp();
    // Textures that frames in flight may still sample are about to be replaced.
    void onContentChanged();
    // Keeps input from the widgets while a file dialog is shown.
    void shieldFromInput(bool shielded);

    // The network client's results are run on the UI thread at this interval.
    static constexpr uint64_t NetworkPollMs = 10;

    WindowLook                      look;
    std::unique_ptr<ViewRenderFile> viewRenders;
    std::unique_ptr<FrameBackend>   frames;
    std::unique_ptr<FrameLoop>      loop;
    Tempest::WidgetRef              dialogShield;
    RootView*                       root = nullptr;
    // A frame reached the screen; until then the tabs restored at start wait to open.
    bool presentedOnce = false;
    // To the workspace, the file dialog and the network client.
    std::vector<Tempest::ScopedConnection> connections;
};
