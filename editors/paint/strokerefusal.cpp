/*
 * Decides whether the addressed effect takes strokes and words the reason when it does not, then
 * reports such a reason to the user. The checks go from the texture set to the layer to the
 * effect, so the message names the outermost thing that is missing.
 */
#include "editors/paint/strokerefusal.h"

#include "paint/effect.h"
#include "paint/paintmesh.h"
#include "platform/core/application.h"
#include "platform/core/log.h"
#include "platform/ui/widget.h"
#include "ui/window/questionbox.h"

#include <utility>

std::string strokeRefusal(const Paint::PaintMesh& doc, const Paint::EffectAddress& at) {
  if(at.set >= doc.textureSets.size())
    return "There is no texture set to paint on";
  const Paint::Layer* layer = doc.textureSets[at.set].layerAt(at.layer);
  if(layer == nullptr)
    return "Texture set \"" + doc.textureSets[at.set].name + "\" has no layer to paint on: add a paint layer";
  const Paint::Effect* effect = doc.effectAt(at);
  const uint8_t        type   = effect != nullptr ? effect->typeId() : 0;
  // The empty string is the caller's sign that painting may go ahead.
  if(type == Paint::Effect::PaintMaterial || type == Paint::Effect::PaintMask)
    return {};
  static constexpr std::pair<uint8_t, const char*> Kinds[] = {{Paint::Effect::NodeMaterial, "a material layer"},
                                                              {Paint::Effect::Fill, "a fill layer"},
                                                              {Paint::Effect::Folder, "a folder"},
                                                              {Paint::Effect::NodeMask, "a smart mask"}};
  // Stays as the wording for a type the table does not list.
  const char*                                      kind    = "not a paint layer";
  for(const auto& [known, said] : Kinds)
    if(known == type)
      kind = said;
  return "Nothing was painted: \"" + layer->name + "\" is " + kind +
         ". Strokes paint on paint layers and paint masks: add a paint layer, or a paint mask to this layer";
}

void tellAfterRelease(const Tempest::Widget& from, const std::string& text) {
  Tempest::Log::i(text);
  // The text is captured by value because the caller's string may be gone when the event loop runs
  // this, and the widget through a reference that can be tested then.
  Tempest::Application::post([text, alive = Tempest::WidgetRef(const_cast<Tempest::Widget*>(&from))] {
    if(alive)
      QuestionBox::ask(text, QuestionBox::Ok);
  });
}
