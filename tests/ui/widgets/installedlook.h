#pragma once

// What the widget-kit test programs share: the interface data and the default environment the
// build installs beside the executable, and the application's look over them.

#include "gpu/resources.h"
#include "platform/core/application.h"
#include "tests/windowprogram.h"
#include "ui/widgets/uistyle.h"

// Where the build puts the interface data and the default environment.
inline Resources::Setup installedResources() {
  Resources::Setup setup;
  setup.dataDir         = WindowProgram::binDir() + "/" + Resources::DefaultDataDir;
  setup.environmentPath = WindowProgram::binDir() + "/" + Resources::DefaultEnvironmentPath;
  return setup;
}

// The style and font the program installs at start-up.
inline void installLook(const Resources& resources) {
  Tempest::Application::setStyle(new UiStyle());
  Tempest::Application::setFont(resources.font);
}
