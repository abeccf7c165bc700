#pragma once

#include "platform/os/shell.h"

#include <mutex>
#include <string>
#include <sys/types.h>
#include <vector>

namespace Tempest {

// The freedesktop shell: targets go to xdg-open, started directly (never through a shell),
// and the documents folder is the one xdg-user-dir reports: XDG_DOCUMENTS_DIR from
// user-dirs.dirs in $XDG_CONFIG_HOME (default ~/.config), else ~/Documents.
class XdgShell final : public Shell {
  public:
    explicit XdgShell(std::string opener = "xdg-open");
    ~XdgShell() override;
    XdgShell(const XdgShell&)            = delete;
    XdgShell& operator=(const XdgShell&) = delete;

    bool                  open(const std::string& target) override;
    std::filesystem::path documentsDir() const override;

  private:
    void reapFinished();

    std::string opener;
    std::mutex  sync;
    // Openers still running (xdg-open may live as long as the program it started); reaped
    // as they end, so none is left behind as a zombie.
    std::vector<pid_t> children;
};

}
