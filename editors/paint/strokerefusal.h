#pragma once

#include "paint/effectaddress.h"

#include <string>

namespace Paint {
class PaintMesh;
}
namespace Tempest {
class Widget;
}

// Why a stroke or fill on the selected effect cannot change the document, in the user's words:
// only paint layers and masks take strokes. Empty when the effect takes them.
std::string strokeRefusal(const Paint::PaintMesh& doc, const Paint::EffectAddress& at);

// Logs the text and shows it in a question box from the event loop, after the release that ended
// the stroke (the box takes the pointer); nothing once `from` is gone.
void tellAfterRelease(const Tempest::Widget& from, const std::string& text);
