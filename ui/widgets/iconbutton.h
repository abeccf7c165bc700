#pragma once

namespace Tempest {
class Button;
class Icon;
}

// A new flat square button showing the icon, at most 27 x 27 pixels, without margins. The caller
// adds it to a parent, which owns it, and connects its click.
Tempest::Button* makeIconButton(const Tempest::Icon& icon);
