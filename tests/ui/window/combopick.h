#pragma once

// Picks a row of a combo box the way a user does: a click opens its list, and a click on the row,
// made once the list's modal loop runs, chooses it.

#include "platform/core/application.h"
#include "platform/ui/combobox.h"
#include "platform/ui/inputdriver.h"
#include "platform/ui/listview.h"
#include "platform/ui/modalloop.h"
#include "platform/ui/systemapi.h"
#include "platform/ui/uioverlay.h"
#include "platform/ui/window.h"

#include <gtest/gtest.h>

namespace UiTest {

inline void pickComboRow(Tempest::Window& window, Tempest::InputDriver& input, Tempest::ComboBox& combo, size_t row) {
  auto hook = Tempest::SystemApi::onModalLoopStarted().connect([&](Tempest::ModalLoop&) {
    Tempest::Application::post([&] {
      auto& list = dynamic_cast<Tempest::ListView&>(window.overlay(window.overlaysCount() - 1).widget(0).widget(0));
      const Tempest::Widget& r = list.row(row);
      input.click(r.mapToRoot(Tempest::Point{r.w() / 2, r.h() / 2}));
    });
  });
  input.click(combo.mapToRoot(Tempest::Point{combo.w() / 2, combo.h() / 2}));
  Tempest::SystemApi::onModalLoopStarted().disconnect(hook);
  EXPECT_FALSE(combo.isPopupOpen());
}

}
