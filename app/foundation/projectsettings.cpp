#include "app/foundation/projectsettings.h"

#include "app/foundation/assetkind.h"
#include "app/foundation/itemregistry.h"
#include "app/foundation/jsonnode.h"
#include "app/foundation/jsonwriter.h"
#include "app/foundation/projectitem.h"

#include <stdexcept>

namespace Proj {

const char* ExportSlot::formatName() const {
  switch(format) {
  case Jpeg:
    return "jpeg";
  case Tga:
    return "tga";
  default:
    return "png";
  }
}

uint32_t ExportSlot::bitsPerChannel() const { return format == Png ? 16 : 8; }

std::vector<ExportSlot> ProjectSettings::defaultExportMap() {
  std::vector<ExportSlot> map;
  for(const char* name : {"Albedo", "Normal", "Metallic", "Roughness", "Ambient", "Displacement", "Emmission"})
    map.push_back(ExportSlot{name, true, ExportSlot::Png});
  return map;
}

ProjectSettings ProjectSettings::withDefaults() {
  ProjectSettings s;
  s.exportMap = defaultExportMap();
  return s;
}

void ProjectSettings::load(Tempest::IDevice& in) {
  const JsonNode doc(in);
  // The parse error is already in the log. Defaults in place of what the file held would be
  // written over the user's export setup by the next save; an emptied file holds no settings
  // either (a new project's file is written with its settings).
  if(!doc.isObject())
    throw std::runtime_error("invalid file format");

  // Unlike the other keys, a missing preset reads as image files.
  exportPreset = doc["export_preset"].toString() == "unity" ? UnityPackage : ImageFiles;

  const JsonNode dir = doc["export_dir"];
  if(!dir.isNull())
    exportDir = dir.toPath();

  const JsonNode map = doc["export_map"];
  if(!map.isNull()) {
    exportMap.resize(map.size());
    for(size_t i = 0; i < exportMap.size(); ++i) {
      const JsonNode e      = map.at(i);
      const auto     format = e["format"].toString();
      exportMap[i].name     = std::string(e["name"].toString());
      exportMap[i].enable   = e["enable"].toBool();
      exportMap[i].format   = format == "JPEG" ? ExportSlot::Jpeg : format == "TGA" ? ExportSlot::Tga : ExportSlot::Png;
    }
  }
  if(exportMap.empty())
    exportMap = defaultExportMap();

  const JsonNode list = doc["files"];
  if(!list.isNull()) {
    files.resize(list.size());
    ItemRegistry* ws = ItemRegistry::instance();
    for(size_t i = 0; i < files.size(); ++i) {
      const std::string ref(list.at(i).toString());
      // A reference to an item that no longer exists keeps its place as an empty entry. A plain
      // path relative to the project folder names no project: the editor area resolves it.
      const bool plainRelative = !ref.empty() && ref.find(':') == std::string::npos && ref.front() != '/';
      if(plainRelative || (ws != nullptr && ws->resolveReference(ref).kind() != AssetKind::None))
        files[i] = ref;
    }
  }
}

void ProjectSettings::save(Tempest::ODevice& out) const {
  JsonWriter doc(out);
  if(exportPreset == ImageFiles)
    doc.writeString("export_preset", "files");
  else if(exportPreset == UnityPackage)
    doc.writeString("export_preset", "unity");
  doc.writeString("export_dir", exportDir.string());
  {
    JsonWriter map = doc.array("export_map");
    for(const auto& s : exportMap) {
      JsonWriter e = map.object("");
      e.writeString("name", s.name);
      e.writeBool("enable", s.enable);
      e.writeString("format", s.format == ExportSlot::Jpeg ? "JPEG" : s.format == ExportSlot::Tga ? "TGA" : "PNG");
    }
  }
  JsonWriter list = doc.array("files");
  for(const auto& f : files)
    list.writeString("", f);
}

void ProjectSettings::setFiles(const std::vector<std::string>& references) {
  if(&references == &files)
    return;
  files = references;
}

ExportSlot* ProjectSettings::slot(size_t i) { return i < exportMap.size() ? &exportMap[i] : nullptr; }

const ExportSlot* ProjectSettings::slot(size_t i) const { return i < exportMap.size() ? &exportMap[i] : nullptr; }

std::filesystem::path ProjectSettings::exportFolder(const std::filesystem::path& projectFolder) const {
  if(exportDir.empty() || exportDir.is_absolute())
    return exportDir;
  return (projectFolder / exportDir).lexically_normal();
}

}
