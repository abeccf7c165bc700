// dmat-check: reads the files a project holds as the program does and prints what they hold,
// for the end-to-end tests. Exits with 1 when the file does not read back, 2 on a wrong call.
//
//   dmat-check <file.dmat>
//     A summary line of the texture sets, then one line per layer in the order the layer panel
//     shows them (folders before their children) with the strokes recorded in its painted
//     effects and masks, its depth, whether it is hidden, whether its mask stack is on and how
//     many masks it holds, then the sizes of its strokes and the albedo colour of its first
//     fill, when it has them. After these: one "texture set" line per set (name, size, used),
//     one "effect" line per effect of a layer (its kind and the item it uses) and one "stroke"
//     line per recorded stroke (UV space, point count, the range of its points).
//   dmat-check --project <file.rpro>
//     "files", "export_dir" and "export_preset" of a project file.
//   dmat-check --nmat <file.nmat>
//     The nodes of a node graph (index, kind, position) and its connections.
//   dmat-check --png <file.png> [row]
//     Size, bits per component and components of an image, the spread of its grey values,
//     and, for a row, the grey value (0 to 255) of every pixel of that row.
//   dmat-check --unitypackage <file.unitypackage>
//     The compression, every entry with its size, the text of each "pathname" entry and the
//     first line of each ".meta" entry.

#include "app/foundation/itemregistry.h"
#include "app/foundation/itemstorage.h"
#include "app/foundation/projectsettings.h"
#include "app/foundation/projectstorage.h"
#include "designer/nodegraph.h"
#include "designer/nodekinds.h"
#include "paint/filleffect.h"
#include "paint/foldereffect.h"
#include "paint/nodeeffect.h"
#include "paint/painteffect.h"
#include "paint/paintmesh.h"
#include "platform/core/file.h"
#include "platform/gfx/device.h"
#include "platform/gfx/vulkanapi.h"
#include "platform/image/pixmap.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

// References of items read from a document ("project:relative/path") become items under "/",
// so that the path a document names can be printed without the project being open.
class ReferenceResolver final : public ItemRegistry {
  public:
    ~ReferenceResolver() override { unregister(); }

    std::shared_ptr<const std::vector<ProjectRef>> projectsSnapshot() const override {
      return std::make_shared<const std::vector<ProjectRef>>();
    }
    const ProjectRef* findProject(const ProjectStorage*) const override { return nullptr; }
    ProjectItem       resolveReference(std::string_view reference) const override {
      const size_t           colon    = reference.find(':');
      const std::string_view relative = colon == std::string_view::npos ? reference : reference.substr(colon + 1);
      return ProjectItem(std::make_shared<ItemStorage>(std::weak_ptr<ProjectStorage>(),
                                                       std::filesystem::path("/") / std::string(relative)),
                               0, 0);
    }
    std::shared_ptr<ItemStorage> itemStorage(const std::weak_ptr<ProjectStorage>&,
                                             const std::filesystem::path& path) override {
      return std::make_shared<ItemStorage>(std::weak_ptr<ProjectStorage>(), path);
    }
    BackgroundWorkers* workers() const override { return nullptr; }
};

std::string itemPath(const ProjectItem& item) {
  return item.path().empty() ? std::string() : item.path().relative_path().string();
}

const char* effectKind(uint8_t typeId) {
  switch(typeId) {
  case Paint::Effect::Fill:
    return "fill";
  case Paint::Effect::NodeMaterial:
    return "node_material";
  case Paint::Effect::PaintMask:
    return "paint_mask";
  case Paint::Effect::Folder:
    return "folder";
  case Paint::Effect::NodeMask:
    return "node_mask";
  case Paint::Effect::PaintMaterial:
    return "paint_material";
  }
  return "unknown";
}

void printLayers(size_t set, const std::vector<Paint::Layer>& layers, int depth) {
  for(const auto& layer : layers) {
    size_t                   strokes = 0;
    std::string              sizes;
    const Paint::FillEffect* fill = nullptr;
    for(const auto& e : layer.effects)
      if(fill == nullptr)
        fill = dynamic_cast<const Paint::FillEffect*>(e.get());
    for(const auto* list : {&layer.effects, &layer.masks})
      for(const auto& e : *list)
        if(const auto* painted = dynamic_cast<const Paint::PaintEffect*>(e.get())) {
          strokes += painted->strokes.size();
          for(const auto& stroke : painted->strokes)
            sizes += (sizes.empty() ? "" : ",") + std::to_string(int(stroke.size));
        }
    std::printf("set %zu layer \"%s\" strokes=%zu depth=%d hidden=%d mask_stack=%d masks=%zu", set, layer.name.c_str(),
                strokes, depth, int(layer.hidden), int(layer.maskEnabled), layer.masks.size());
    std::printf(" opacity=%.3f", double(layer.channels[0].opacity));
    if(!sizes.empty())
      std::printf(" sizes=%s", sizes.c_str());
    if(fill != nullptr) {
      const auto& c = fill->color[0];
      std::printf(" albedo=%.3f,%.3f,%.3f,%.3f", c.x, c.y, c.z, c.w);
    }
    std::printf("\n");
    if(const Paint::FolderEffect* f = layer.folder())
      printLayers(set, f->children, depth + 1);
  }
}

void printEffects(size_t set, const std::vector<Paint::Layer>& layers) {
  for(const auto& layer : layers) {
    for(const auto* list : {&layer.effects, &layer.masks})
      for(size_t i = 0; i < list->size(); ++i) {
        const Paint::Effect& e = *(*list)[i];
        std::printf("effect set=%zu layer=\"%s\" %s=%zu kind=%s", set, layer.name.c_str(),
                    list == &layer.masks ? "mask" : "index", i, effectKind(e.typeId()));
        if(const auto* node = dynamic_cast<const Paint::NodeEffect*>(&e))
          std::printf(" item=\"%s\"", itemPath(node->material).c_str());
        std::printf("\n");
        const auto* painted = dynamic_cast<const Paint::PaintEffect*>(&e);
        if(painted == nullptr)
          continue;
        for(size_t s = 0; s < painted->strokes.size(); ++s) {
          const Paint::Stroke& stroke = painted->strokes[s];
          std::printf("stroke set=%zu layer=\"%s\" index=%zu uv=%d points=%zu", set, layer.name.c_str(), s,
                      int(stroke.uvSpace), stroke.points.size());
          if(!stroke.points.empty()) {
            float x0 = stroke.points[0].x, x1 = x0, y0 = stroke.points[0].y, y1 = y0;
            for(const auto& p : stroke.points) {
              x0 = std::min(x0, p.x);
              x1 = std::max(x1, p.x);
              y0 = std::min(y0, p.y);
              y1 = std::max(y1, p.y);
            }
            std::printf(" x=%.4f..%.4f y=%.4f..%.4f size=%.1f unit=%.6f", x0, x1, y0, y1, stroke.size, stroke.unit);
          }
          std::printf("\n");
        }
      }
    if(const Paint::FolderEffect* f = layer.folder())
      printEffects(set, f->children);
  }
}

int checkPaintMesh(const char* path) {
  Tempest::VulkanApi api;
  Tempest::Device    device(api);
  Paint::PaintMesh   doc;
  // Painted images only need a target of their size here: their pixels are not looked at.
  const Paint::TargetUpload upload = [&device](const Tempest::Pixmap& image, bool) {
    return RenderTarget(device, Tempest::TextureFormat::RGBA8, image.w(), image.h());
  };
  doc.load(path, device, upload);
  std::printf("texture sets=%zu", doc.textureSets.size());
  for(const auto& set : doc.textureSets)
    std::printf(" [%dx%d layers=%zu first=\"%s\"]", set.format.width, set.format.height, set.layers.size(),
                set.layers.empty() ? "" : set.layers[0].name.c_str());
  std::printf("\n");
  for(size_t i = 0; i < doc.textureSets.size(); ++i)
    printLayers(i, doc.textureSets[i].layers, 0);
  for(size_t i = 0; i < doc.textureSets.size(); ++i) {
    const auto& set = doc.textureSets[i];
    std::printf("texture set %zu name=\"%s\" size=%dx%d used=%d\n", i, set.name.c_str(), set.format.width,
                set.format.height, int(set.used));
  }
  for(size_t i = 0; i < doc.textureSets.size(); ++i)
    printEffects(i, doc.textureSets[i].layers);
  return doc.textureSets.empty() || doc.mesh.isEmpty() ? 1 : 0;
}

int checkProject(const char* path) {
  Proj::ProjectSettings settings = Proj::ProjectSettings::withDefaults();
  Tempest::RFile        file(path);
  try {
    settings.load(file);
  } catch(const std::runtime_error&) {
    std::fprintf(stderr, "dmat-check: %s is not a project file\n", path);
    return 1;
  }
  for(const auto& reference : settings.files)
    std::printf("file \"%s\"\n", reference.c_str());
  std::printf("export_dir \"%s\"\n", settings.exportDir.string().c_str());
  std::printf("export_preset %s\n", settings.exportPreset == Proj::ProjectSettings::UnityPackage ? "unity" : "images");
  return 0;
}

int checkNodeGraph(const char* path) {
  Tempest::RFile            file(path);
  const Designer::NodeGraph graph(file);
  if(graph.unreadable) {
    std::fprintf(stderr, "dmat-check: %s is not a node graph\n", path);
    return 1;
  }
  std::printf("graph name=\"%s\" nodes=%zu connections=%zu\n", graph.displayName().c_str(), graph.nodes.size(),
              graph.connections.size());
  for(size_t i = 0; i < graph.nodes.size(); ++i) {
    const auto& node = *graph.nodes[i];
    std::printf("node %zu %s x=%d y=%d\n", i, std::string(Designer::kindName(node.kind())).c_str(), node.x, node.y);
  }
  for(const auto& c : graph.connections)
    std::printf("connection %llu.%llu -> %llu.%llu\n", (unsigned long long)c.producer, (unsigned long long)c.prodSlot,
                (unsigned long long)c.consumer, (unsigned long long)c.consSlot);
  return 0;
}

// The grey value of pixel (x, y) from 0 to 255: the mean of its colour components.
double grey(const Tempest::Pixmap& image, uint32_t x, uint32_t y, uint32_t components, uint32_t bytes) {
  const auto*    row = static_cast<const uint8_t*>(image.data()) + size_t(y) * image.w() * components * bytes;
  const auto*    px  = row + size_t(x) * components * bytes;
  const uint32_t n   = std::min(components, 3u);
  double         sum = 0;
  for(uint32_t c = 0; c < n; ++c) {
    if(bytes == 1) {
      sum += px[c];
    } else if(bytes == 2) {
      uint16_t v;
      std::memcpy(&v, px + 2 * c, 2);
      sum += v / 257.0;
    } else {
      float v;
      std::memcpy(&v, px + 4 * c, 4);
      sum += std::clamp(v, 0.f, 1.f) * 255.0;
    }
  }
  return sum / n;
}

int checkImage(const char* path, const char* rowArg) {
  const Tempest::Pixmap image(path);
  const auto            fmt        = uint32_t(image.format());
  const uint32_t        components = fmt % 4 + 1;
  const uint32_t        bytes      = fmt < 4 ? 1 : fmt < 8 ? 2 : 4;
  double                sum = 0, sum2 = 0;
  for(uint32_t y = 0; y < image.h(); ++y)
    for(uint32_t x = 0; x < image.w(); ++x) {
      const double g = grey(image, x, y, components, bytes);
      sum += g;
      sum2 += g * g;
    }
  const double count = double(image.w()) * image.h();
  const double mean  = sum / count;
  std::printf("image %ux%u bits=%u components=%u mean=%.1f stddev=%.1f\n", image.w(), image.h(), bytes * 8, components,
              mean, std::sqrt(std::max(0.0, sum2 / count - mean * mean)));
  if(rowArg == nullptr)
    return 0;
  const long y = std::strtol(rowArg, nullptr, 10);
  if(y < 0 || y >= long(image.h())) {
    std::fprintf(stderr, "dmat-check: row %ld is outside the image\n", y);
    return 2;
  }
  std::printf("row %ld:", y);
  for(uint32_t x = 0; x < image.w(); ++x)
    std::printf(" %d", int(std::lround(grey(image, x, uint32_t(y), components, bytes))));
  std::printf("\n");
  return 0;
}

struct ArchiveReader {
    struct archive* a = archive_read_new();
    ~ArchiveReader() { archive_read_free(a); }
};

int checkPackage(const char* path) {
  ArchiveReader reader;
  archive_read_support_filter_all(reader.a);
  archive_read_support_format_tar(reader.a);
  if(archive_read_open_filename(reader.a, path, 1 << 16) != ARCHIVE_OK)
    throw std::runtime_error(std::string("not a tar archive: ") + archive_error_string(reader.a));
  struct archive_entry* entry = nullptr;
  bool                  first = true;
  int                   r     = ARCHIVE_OK;
  while((r = archive_read_next_header(reader.a, &entry)) == ARCHIVE_OK) {
    if(first)
      std::printf("compression %s\n", archive_filter_name(reader.a, 0));
    first                  = false;
    const std::string name = archive_entry_pathname(entry);
    std::string       content;
    char              buf[1 << 16];
    la_ssize_t        n = 0;
    while((n = archive_read_data(reader.a, buf, sizeof(buf))) > 0)
      content.append(buf, size_t(n));
    if(n < 0)
      throw std::runtime_error(name + ": " + archive_error_string(reader.a));
    std::printf("entry \"%s\" size=%zu\n", name.c_str(), content.size());
    const auto ends = [&name](const char* tail) {
      const size_t t = std::strlen(tail);
      return name.size() >= t && name.compare(name.size() - t, t, tail) == 0;
    };
    if(ends("/pathname") || name == "pathname")
      std::printf("pathname \"%s\"\n", content.substr(0, content.find('\n')).c_str());
    if(ends(".meta"))
      std::printf("meta \"%s\" first=\"%s\"\n", name.c_str(), content.substr(0, content.find('\n')).c_str());
  }
  if(r != ARCHIVE_EOF)
    throw std::runtime_error(std::string("cut archive: ") + archive_error_string(reader.a));
  return first ? 1 : 0;
}

}

int main(int argc, char** argv) {
  const std::string mode = argc >= 2 ? argv[1] : "";
  try {
    const ReferenceResolver resolver;
    if(mode == "--project" && argc == 3)
      return checkProject(argv[2]);
    if(mode == "--nmat" && argc == 3)
      return checkNodeGraph(argv[2]);
    if(mode == "--png" && (argc == 3 || argc == 4))
      return checkImage(argv[2], argc == 4 ? argv[3] : nullptr);
    if(mode == "--unitypackage" && argc == 3)
      return checkPackage(argv[2]);
    if(argc == 2 && mode.rfind("--", 0) != 0)
      return checkPaintMesh(argv[1]);
  } catch(const std::exception& e) {
    std::fprintf(stderr, "dmat-check: %s\n", e.what());
    return 1;
  }
  std::fprintf(stderr, "usage: dmat-check <file.dmat> | --project <file.rpro> | --nmat <file.nmat> |\n"
                       "       --png <file.png> [row] | --unitypackage <file.unitypackage>\n");
  return 2;
}
