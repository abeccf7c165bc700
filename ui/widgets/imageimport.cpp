/*
 * Looks for a workspace, a user project's folder and an imported file in turn, and gives up
 * without an item at the first one lacking.
 */
#include "ui/widgets/imageimport.h"

#include "app/workspace.h"

#include <filesystem>
#include <string>

std::optional<ProjectItem> importImageIntoProject() {
  auto* ws = Workspace::instance();
  if(ws == nullptr)
    return std::nullopt;
  std::filesystem::path folder;
  for(const auto& p : ws->projects())
    if(p.isUserProject()) {
      folder = p.rootFolder();
      break;
    }
  if(folder.empty())
    return std::nullopt;
  const auto copies = ws->importAsset(folder, false);
  if(copies.empty())
    return std::nullopt;
  ws->refreshProjects();
  // u8string() holds char8_t units, so they are copied into a plain string that stays UTF-8.
  const std::u8string path = copies.front().u8string();
  return ws->resolveReference(std::string(path.begin(), path.end()));
}
