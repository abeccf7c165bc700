#pragma once

#include "app/foundation/projectitem.h"

#include <optional>

// Lets the user pick an image file, copies it into the first open user project and answers the
// copy's item. Nothing without a workspace or a user project, or when the user cancels.
std::optional<ProjectItem> importImageIntoProject();
