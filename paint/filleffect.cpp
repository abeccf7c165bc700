#include "paint/filleffect.h"

namespace Paint {

FillEffect::FillEffect() {
  color = {Vec4{0.75f, 0.75f, 0.75f, 1}, Vec4{0.5f, 0.5f, 1, 1}, Vec4{1, 1, 1, 1}, Vec4{0, 0, 0, 1},
           Vec4{1, 1, 1, 1},             Vec4{0.5f, 0.5f, 0.5f, 1}, Vec4{0, 0, 0, 1}};
}

bool FillEffect::usesFile(const ProjectItem& item) const {
  for(size_t i = 0; i < ChannelCount; ++i) {
    if(useImage[i] != 0 && image[i] == item)
      return true;
  }
  return false;
}

}
