#pragma once

#include "app/foundation/itemstorage.h"
#include "app/foundation/projectitem.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

// Another program writes the item's file: other bytes (none for a touch) and a time later than
// the one the item knows, so that the change shows however coarse the file system's clock is.
inline void writeOutside(const ProjectItem& it, const char* text) {
  const uint64_t before = it.storageRef().lastWriteTime();
  for(int i = 1; it.storageRef().lastWriteTime() == before; ++i) {
    if(text != nullptr)
      std::ofstream(it.path(), std::ios::binary) << text;
    std::filesystem::last_write_time(it.path(),
                                     std::filesystem::file_time_type::clock::now() + std::chrono::seconds(i));
  }
}

inline void writeOutside(const ProjectItem& it, const std::string& text) { writeOutside(it, text.c_str()); }
