// What a typed key hands the focused widget once SDL's modifiers are translated: the character
// with no modifier, with Shift and with AltGr; none with Ctrl or the left Alt.

#include "platform/window/sdlinput.h"
#include "tests/platform/ui/uifixture.h"

#include <gtest/gtest.h>

using namespace Tempest;
using UiTest::Harness;

TEST(TypedCharacters, CtrlAndLeftAltTypeNothingAltGrTypes) {
  struct Case {
      uint16_t    sdlMod;
      const char* text;
      char32_t    code;
  };
  const Case cases[] = {
      {KMOD_NONE, "a", U'a'},
      {KMOD_LSHIFT, "A", U'A'},
      {KMOD_NONE, "\xc3\xa9", U'\u00e9'},
      {KMOD_LCTRL, "a", 0},
      {KMOD_RCTRL | KMOD_LSHIFT, "A", 0},
      {KMOD_LALT, "a", 0},
      {KMOD_RALT, "@", U'@'},
      {KMOD_MODE, "\xe2\x82\xac", U'\u20ac'},
      {KMOD_NONE, "\xff", U'\ufffd'},
  };
  for(const Case& c : cases) {
    Harness h;
    auto&   target    = h.probe(h.window, "edit", {0, 0, 100, 100});
    target.acceptKeys = true;
    target.setFocus(true);
    h.log.clear();
    h.window.keyDown(Event::K_A, c.text, SdlInput::modifiersOf(c.sdlMod), SdlInput::isAltGr(c.sdlMod));
    ASSERT_EQ(h.log.size(), 1u);
    EXPECT_EQ(h.log[0],
              "edit:key 48 " + std::to_string(uint32_t(c.code)) + " " + std::to_string(SdlInput::modifiersOf(c.sdlMod)))
        << "mod " << c.sdlMod << " text " << c.text;
  }
}
