/*
 * Decodes a list of pictures on a few threads that claim indices from a shared atomic counter.
 * Each result goes into the slot of its source, so no lock is needed, and take() joins the workers
 * before it reads the slots.
 */
#include "gpu/interfacepictures.h"

#include "gpu/resources.h"
#include "platform/gfx/mipchain.h"
#include "platform/ui/textureatlas.h"

#include <algorithm>
#include <system_error>

namespace {

// Most pictures are small; one or two large ones set the pace, so a few threads are enough.
constexpr size_t MaxThreads = 4;

InterfacePictures::Picture readPicture(const InterfacePictures::Source& source) {
  InterfacePictures::Picture out;
  try {
    // Converted first, because packing and mip generation both read four bytes per pixel.
    out.picture = Tempest::TextureAtlas::toRgba8(Tempest::Pixmap(source.path));
  } catch(const std::system_error& e) {
    throw Resources::DataFileError(source.path, e.code().message());
  } catch(const std::exception& e) {
    throw Resources::DataFileError(source.path, e.what());
  }
  if(source.packed)
    out.packed = Tempest::packOpaqueRgba8(static_cast<const uint8_t*>(out.picture.data()),
                                          size_t(out.picture.w()) * out.picture.h());
  if(source.mipChain)
    out.mipChain =
        Tempest::mipChainRgba8(static_cast<const uint8_t*>(out.picture.data()), out.picture.w(), out.picture.h());
  return out;
}

}

InterfacePictures::InterfacePictures(std::vector<Source> sources) : files(std::move(sources)), results(files.size()) {
  // hardware_concurrency() may return 0, hence the floor of 1. Eight cores and two files give two
  // threads; no files give none.
  const size_t threads = std::min({std::max<size_t>(std::thread::hardware_concurrency(), 1), MaxThreads, files.size()});
  try {
    for(size_t i = 0; i < threads; ++i)
      workers.emplace_back([this] { decodeUntilDone(); });
  } catch(const std::system_error&) {
    // Fewer threads than asked for: take() decodes what they leave.
  }
}

InterfacePictures::~InterfacePictures() {
  // Nothing is left for the workers to start.
  nextFile = files.size();
  // Pictures already being decoded are still finished.
  join();
}

std::vector<InterfacePictures::Picture> InterfacePictures::take() {
  decodeUntilDone();
  join();
  std::vector<Picture> out;
  out.reserve(results.size());
  for(auto& r : results) {
    // The first failure in source order is thrown, whichever happened first.
    if(r.error)
      std::rethrow_exception(r.error);
    out.push_back(std::move(r.picture));
  }
  results.clear();
  return out;
}

void InterfacePictures::decodeUntilDone() {
  // The counter runs past the end, so later calls find nothing to do.
  for(size_t i = nextFile++; i < files.size(); i = nextFile++) {
    try {
      results[i].picture = readPicture(files[i]);
    } catch(...) {
      // An exception escaping a worker thread would terminate the program.
      results[i].error = std::current_exception();
    }
  }
}

void InterfacePictures::join() {
  for(auto& t : workers)
    t.join();
  // Lets the destructor join again after take().
  workers.clear();
}
