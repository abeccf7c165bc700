/*
 * Exports one project item as image files. Construction copies what the export needs from the item
 * and posts its composition; run() checks the planned names, waits for the composed sets and
 * passes them tile by tile to exportTile. There the calling thread does all the GPU work, while a
 * team of threads encodes and writes the files. Planning and writing build their names with the
 * same helpers, so the checks made beforehand cover the files written later. The atomic running
 * flag is polled between steps, which is how cancel() takes effect from another thread.
 */
#include "jobs/exportprovider.h"

#include "app/foundation/assetkind.h"
#include "app/foundation/itemcontent.h"
#include "app/foundation/itemregistry.h"
#include "app/foundation/projectitem.h"
#include "app/foundation/safefile.h"
#include "app/foundation/taskteam.h"
#include "gpu/resources.h"
#include "jobs/exportfilecheck.h"
#include "jobs/exportjob.h"
#include "jobs/exportunity.h"
#include "paint/paintmesh.h"
#include "platform/core/log.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {

// The constructor calls this to initialise gpu, its first member to need it, so without the
// resources it throws before a composition is posted.
const GpuContext& exportContext() {
  const Resources* res = Resources::instance();
  if(res == nullptr)
    throw std::logic_error("export converts channels with the GPU resources, which do not exist");
  return *res;
}

// The control test comes first because strchr also finds the terminator of its string, so a zero
// byte would match there too. Only single-byte characters are passed in.
bool isReplaced(unsigned char c) { return c < 0x20 || std::strchr("\"*/:<>?\\|", c) != nullptr; }

// The number of bytes of the UTF-8 sequence led by c, 0 for a byte that cannot lead one.
size_t sequenceLength(unsigned char c) {
  if(c < 0x80)
    return 1;
  // For example 0xC3 & 0xE0 is 0xC0, so two bytes. A continuation byte such as 0xA9 fits none of
  // the patterns and gives 0.
  if((c & 0xE0) == 0xC0)
    return 2;
  if((c & 0xF0) == 0xE0)
    return 3;
  if((c & 0xF8) == 0xF0)
    return 4;
  return 0;
}

}

std::string exportFileStem(std::string_view path) {
  const size_t     slash = path.find_last_of("/\\");
  std::string_view file  = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // Without this, ".." would be cut at its last dot, index 1, and become ".".
  if(file == "." || file == "..")
    return std::string(file);
  const size_t dot = file.find_last_of('.');
  // A dot at index 0 is no extension: ".cfg" stays whole, while "a/b.tar.gz" gives "b.tar".
  if(dot != std::string_view::npos && dot > 0)
    file = file.substr(0, dot);
  return std::string(file);
}

// Walks the stem one UTF-8 sequence at a time, so a replacement never lands inside a multi-byte
// character. "a:b" followed by a lone 0xC3 gives "a_b". The result can be empty.
std::string sanitizeFileStem(std::string_view stem) {
  std::string out;
  out.reserve(stem.size());
  for(size_t i = 0; i < stem.size();) {
    const auto   c = static_cast<unsigned char>(stem[i]);
    const size_t n = sequenceLength(c);
    if(n == 1) {
      out.push_back(isReplaced(c) ? '_' : char(c));
      ++i;
      continue;
    }
    // A lead byte counts only with all of its continuation bytes; otherwise it is dropped
    // and the next byte is looked at on its own (it may be a separator).
    bool whole = n != 0 && i + n <= stem.size();
    // The length test above keeps stem[i + k] in range, and the loop stops at the first byte that
    // is not a continuation (10xxxxxx).
    for(size_t k = 1; whole && k < n; ++k)
      whole = (static_cast<unsigned char>(stem[i + k]) & 0xC0) == 0x80;
    if(whole) {
      out.append(stem.substr(i, n));
      i += n;
    } else {
      ++i;
    }
  }
  return out;
}

// Only the stem is cleaned; the extension is appended as it is, so callers must pass one that is
// already fit for a file name.
std::string sanitizeFileName(std::string_view stem, std::string_view extension) {
  std::string out = sanitizeFileStem(stem);
  out.push_back('.');
  out.append(extension);
  return out;
}

// Numbers are unique only for u from 0 to 9: (10, 0) and (0, 1) both give 1011, which is why
// checkTileNumbers exists.
int32_t udimOf(int32_t u, int32_t v) { return 1001 + u + 10 * v; }

namespace {

// Pads to four digits, 7 becoming "0007". The size test also keeps the unsigned subtraction from
// wrapping for longer numbers.
std::string udimText(int32_t udim) {
  std::string digits = std::to_string(udim);
  if(digits.size() < 4)
    digits.insert(0, 4 - digits.size(), '0');
  return digits;
}

}

std::string imageFileStem(std::string_view exportName, const ExportProvider::Target* target, size_t tile,
                          std::string_view channel) {
  if(target == nullptr)
    return std::string(channel);
  std::string stem = std::string(exportName) + "_" + target->name + "_" + std::string(channel);
  // The number appears only when tiles need telling apart: tile 1 of {1001, 1002} adds "_1002",
  // and a single tile adds nothing. at() throws std::out_of_range for an index past the tiles.
  if(target->tiles.size() > 1)
    stem += "_" + udimText(target->tiles.at(tile));
  return stem;
}

std::string packageFileStem(std::string_view exportName, const ExportProvider::Target* target, size_t tile) {
  if(target == nullptr)
    return std::string(exportName);
  std::string stem = std::string(exportName) + "_" + target->name;
  if(target->tiles.size() > 1)
    stem += "_" + udimText(target->tiles.at(tile));
  return stem;
}

Tempest::Pixmap withComponents(const Tempest::Pixmap& image, uint32_t components) {
  const uint32_t have = Tempest::Pixmap::componentCount(image.format());
  if(components == 0 || components > have)
    throw std::invalid_argument("withComponents: " + std::to_string(components) + " of " + std::to_string(have));
  if(components == have)
    return image;
  const uint32_t  size = Tempest::Pixmap::bytesPerComponent(image.format());
  Tempest::Pixmap out(image.w(), image.h(), Tempest::Pixmap::formatOf(components, size));
  const auto*     src    = static_cast<const uint8_t*>(image.data());
  auto*           dst    = static_cast<uint8_t*>(out.data());
  const size_t    pixels = size_t(image.w()) * image.h();
  // Components are interleaved, so each pixel keeps its leading bytes and skips the rest. From
  // four to three components of 2 bytes, pixel p moves 6 bytes from offset 8p to 6p.
  for(size_t p = 0; p < pixels; ++p)
    std::memcpy(dst + p * components * size, src + p * have * size, components * size);
  return out;
}

ExportProvider::ExportProvider(const Proj::ProjectSettings& settings, const ProjectItem& item)
  : gpu(exportContext()), name(exportFileStem(item.path().string())), project(settings) {
  const AssetKind kind = item.kind();
  // For other kinds composition stays null, which run() reports as a failed composition.
  if(kind == AssetKind::PaintMesh || kind == AssetKind::NodeMaterial)
    composition = PaintWorker::postExport(item);
  // Names and tiles are copied here, so that the export thread does not go back to the item.
  sets = targetsOf(item);
}

std::vector<ExportProvider::Target> ExportProvider::targetsOf(const ProjectItem& item) {
  std::vector<Target> targets;
  if(item.kind() != AssetKind::PaintMesh)
    return targets;
  if(const auto* mesh = item.content<Paint::PaintMesh>()) {
    for(size_t i = 0; i < mesh->textureSets.size(); ++i) {
      // The index matters: exportAll pairs target i with composed set i, so unused sets are kept
      // in the list and only marked.
      const Paint::TextureSet& set = mesh->textureSets[i];
      Target                   target;
      target.name = set.name;
      target.used = set.used != 0;
      // Materials match texture sets by index. A set without a material gets no tiles, and its
      // file names then carry no number.
      if(i < mesh->mesh.materials.size())
        for(const Mesh::Tile& t : mesh->mesh.materials[i].tiles)
          target.tiles.push_back(udimOf(t.u, t.v));
      targets.push_back(std::move(target));
    }
  }
  return targets;
}

std::vector<std::filesystem::path> plannedExportFiles(const Proj::ProjectSettings&               settings,
                                                      std::string_view                           exportName,
                                                      const std::vector<ExportProvider::Target>& targets) {
  std::vector<std::filesystem::path> files;
  const bool                         packages = settings.exportPreset == Proj::ProjectSettings::UnityPackage;
  const auto                         planSet  = [&](const ExportProvider::Target* target) {
    // A set without tiles still composes one (a node material, a mesh read without UVs).
    const size_t tiles = target != nullptr ? std::max<size_t>(target->tiles.size(), 1) : 1;
    for(size_t t = 0; t < tiles; ++t) {
      if(packages) {
        files.push_back(settings.exportDir / sanitizeFileName(packageFileStem(exportName, target, t), "unitypackage"));
        continue;
      }
      // Which channels the composition will fill is not known yet, so the enabled slots alone
      // decide.
      for(size_t k = 0; k < ChannelTargets::Count; ++k) {
        const Proj::ExportSlot* slot = settings.slot(k);
        if(slot == nullptr || !slot->enable)
          continue;
        const std::string stem = imageFileStem(exportName, target, t, channelName(uint8_t(k)));
        files.push_back(settings.exportDir / sanitizeFileName(stem, slot->formatName()));
      }
    }
  };
  // No targets at all means one unnamed set. A mesh whose sets are all unused has targets, so it
  // plans no files.
  if(targets.empty())
    planSet(nullptr);
  for(const ExportProvider::Target& target : targets)
    if(target.used)
      planSet(&target);
  return files;
}

std::vector<std::filesystem::path> plannedExportFiles(const Proj::ProjectSettings& settings, const ProjectItem& item) {
  return plannedExportFiles(settings, exportFileStem(item.path().string()), ExportProvider::targetsOf(item));
}

ExportProvider::~ExportProvider() = default;

// Only lowers the flag; the posted composition is not told and may run on.
void ExportProvider::cancel() { running.store(0); }

// Calling an empty std::function would throw std::bad_function_call.
void ExportProvider::report(uint8_t percent) const {
  if(progress)
    progress(percent);
}

void ExportProvider::checkTileNumbers() const {
  for(const Target& set : sets) {
    // A set with fewer than two tiles has no number in its file names, so nothing can clash.
    if(!set.used || set.tiles.size() < 2)
      continue;
    // Sorts a copy, because the position in set.tiles is the tile index used for naming. Sorting
    // brings equal numbers together: {1011, 1001, 1011} becomes {1001, 1011, 1011}, and
    // adjacent_find stops at the first 1011.
    std::vector<int32_t> numbers = set.tiles;
    std::sort(numbers.begin(), numbers.end());
    const auto twice = std::adjacent_find(numbers.begin(), numbers.end());
    if(twice != numbers.end()) {
      const std::string message = "texture set " + set.name + " has two UV tiles numbered " + udimText(*twice) +
                                  ": their files would overwrite each other";
      Tempest::Log::e(message);
      throw std::runtime_error(message);
    }
  }
}

std::vector<std::filesystem::path> ExportProvider::plannedFiles() const {
  return plannedExportFiles(project, name, sets);
}

void ExportProvider::checkPlannedFiles() const {
  if(const std::string refused = firstExportRefusal(plannedFiles()); !refused.empty()) {
    Tempest::Log::e("export refused: ", refused);
    throw std::runtime_error(refused);
  }
}

void ExportProvider::writeExportFile(const std::string&                            fileName,
                                     const std::function<void(Tempest::ODevice&)>& produce) {
  writeFileWhole(outputPath(fileName), produce);
  // Counted only after the write returned, so a file that threw is left out. The counter is atomic
  // because several encoder threads get here at once.
  written.fetch_add(1);
}

// The cheap checks come before the wait, so a hopeless export fails at once instead of after a
// long composition.
void ExportProvider::run() {
  checkTileNumbers();
  checkPlannedFiles();
  report(1);
  // A cancel also ends the wait: the composition may be waiting for inputs that take long.
  ItemRegistry::waitUntil([&] { return BaseWorker::Job::isDone(composition) || !shouldContinue(); });
  report(50);
  // Tested before the status: a cancelled wait can leave the composition unfinished, which must
  // end quietly and not as a failure.
  if(!shouldContinue())
    return;
  if(composition != nullptr && composition->status() == ItemContent::NothingToDeliver) {
    // A file protected while the composition ran stops the export before its first file too.
    checkPlannedFiles();
    // outputFor returns an untyped pointer, so the type asked for and the type cast to must stay
    // the same. The sets belong to the job, which composition keeps alive during exportAll.
    const auto* composed =
        static_cast<const std::vector<ChannelSet>*>(composition->outputFor(contentTypeId<std::vector<ChannelSet>>()));
    exportAll(*composed);
    if(shouldContinue())
      report(100);
    return;
  }
  Tempest::Log::e("layer composing failed");
  throw std::runtime_error("layer composing failed");
}

void ExportProvider::exportAll(const std::vector<ChannelSet>& composed) {
  const size_t n = composed.size();
  for(size_t i = 0; i < n; ++i) {
    // Sets beyond the targets have no used mark and are exported; this is the path of a node
    // material, whose target list is empty.
    if(i < sets.size() && !sets[i].used)
      continue;
    const ChannelSet& set = composed[i];
    for(size_t t = 0; t < set.size(); ++t) {
      if(!shouldContinue())
        return;
      exportTile(composed, set, i, set[t], t);
    }
    if(!shouldContinue())
      return;
    // Uses the index of the set just finished, so four sets report 50, 62, 75 and 87, and 100 is
    // left to run(). Skipped sets report nothing.
    report(uint8_t(50.0 + 50.0 * double(i) / double(n)));
  }
}

// Callers dereference the channel's slot once this returned true, so the null test must stay part
// of it.
bool ExportProvider::isExported(const ChannelTargets& tile, size_t channel) const {
  const RenderTarget&     target = tile[channel];
  const Proj::ExportSlot* slot   = project.slot(channel);
  return !target.isEmpty() && target.w() > 0 && target.h() > 0 && slot != nullptr && slot->enable;
}

const ExportProvider::Target* ExportProvider::targetOf(size_t setIndex) const {
  return setIndex < sets.size() ? &sets[setIndex] : nullptr;
}

// Joining with an absolute path would discard the export directory; names from sanitizeFileName
// hold no separators, so they stay inside it.
std::filesystem::path ExportProvider::outputPath(const std::string& fileName) const {
  return project.exportDir / std::filesystem::path(fileName);
}

RenderTarget ExportProvider::convert(const Tempest::Texture2d& source, PixelFormat format) {
  RenderTarget out(gpu.context().device, gpu.context().attachmentFormats, format);
  gpu.setAlpha(out, source);
  return out;
}

// The result may refer to the texture inside `converted`, so the caller must keep that target
// alive until the pixels are read.
const Tempest::Texture2d& ExportProvider::forFile(const Tempest::Texture2d& source, uint8_t bits,
                                                  RenderTarget& converted, PixelFormat& format) {
  format = PixelFormat::fromTexture(source);
  // Image files hold at most three unsigned components: anything deeper or in floating point is
  // drawn into a format they can hold, which clamps to [0, 1]. A channel of fewer bits than the
  // file allows keeps them. Alpha alone needs no pass: the read-back leaves it out, and the
  // other components stay as they are.
  const bool drawn  = bits < format.bits || format.isFloat;
  // `drawn` was settled against the source's own format, before these lines overwrite it. With 8
  // bits allowed, a 16-bit source is drawn down to 8; with 16 allowed, an 8-bit source stays at 8
  // and needs no pass.
  format.bits       = std::min(bits, format.bits);
  format.components = std::min<uint8_t>(format.components, 3);
  format.isFloat    = false;
  if(drawn) {
    converted = convert(source, format);
    return converted.texture();
  }
  return source;
}

void ExportProvider::exportTile(const std::vector<ChannelSet>&, const ChannelSet&, size_t setIndex,
                                const ChannelTargets& tile, size_t tileIndex) {
  // The channels' files are independent: each is read back here, where the GPU is driven, and
  // encoded and written by the team, as many at once as it has threads. A batch holds no more
  // images than the team takes at once.
  if(encoders == nullptr)
    encoders = std::make_unique<TaskTeam>(TaskTeam::availableThreads(MaxEncoders));
  size_t batch = 0;
  for(uint8_t k = 0; k < ChannelTargets::Count; ++k) {
    if(!isExported(tile, k))
      continue;
    if(!shouldContinue())
      break;
    const Proj::ExportSlot&   slot = *project.slot(k);
    PixelFormat               format;
    RenderTarget              converted;
    const Tempest::Texture2d& exported = forFile(tile[k].texture(), uint8_t(slot.bitsPerChannel()), converted, format);
    // One read-back buffer for every channel: an image of a large set is a mapping of its own,
    // whose pages would be faulted in anew each time.
    gpu.context().device.readPixels(exported, readBack);
    // readBack is overwritten by the next channel, so the task gets an image of its own. The
    // shared pointer is captured by value and keeps that image alive until the task is gone.
    auto image = std::make_shared<const Tempest::Pixmap>(withComponents(readBack, format.components));

    const std::string stem = imageFileStem(name, targetOf(setIndex), tileIndex, channelName(k));
    const char*       ext  = slot.formatName();
    // The file name is moved into the task because it outlives this iteration. The flag is read
    // again inside, so a cancel after queuing still skips the file.
    encoders->add(1, [this, image, file = sanitizeFileName(stem, ext), ext] {
      if(shouldContinue())
        writeExportFile(file, [&](Tempest::ODevice& out) { image->save(out, ext); });
    });
    // Running a full batch before the next read-back bounds how many images are in memory.
    if(++batch == encoders->size()) {
      encoders->run();
      batch = 0;
    }
  }
  // Takes the last, partly filled batch. After a cancel it still runs the queued tasks, which then
  // skip their writes.
  encoders->run();
}

std::shared_ptr<ExportProvider> makeExportProvider(const Proj::ProjectSettings& settings, const ProjectItem& item) {
  // plannedExportFiles tests the same preset to predict the names, so a new preset has to be
  // handled in both places.
  if(settings.exportPreset == Proj::ProjectSettings::UnityPackage)
    return std::make_shared<ExportUnity>(settings, item);
  return std::make_shared<ExportProvider>(settings, item);
}
