/*
 * Chooses a graphics device from the list that devices() gives, logging each name before the
 * choice.
 */
#include "platform/gfx/abstractgraphicsapi.h"

#include "platform/core/log.h"

namespace Tempest {

std::optional<AbstractGraphicsApi::Props> AbstractGraphicsApi::chooseDevice() const {
  const auto list = devices();
  for(const auto& d : list)
    Log::d("device discovered: ", d.name);
  const int i = pickDevice(list);
  if(i < 0)
    return std::nullopt;
  return list[size_t(i)];
}

int AbstractGraphicsApi::pickDevice(const std::vector<Props>& list) {
  // The first discrete entry wins: integrated, discrete, discrete gives index 1.
  for(size_t i = 0; i < list.size(); ++i)
    if(list[i].type == DeviceType::Discrete)
      return int(i);
  return list.empty() ? -1 : 0;
}

}
