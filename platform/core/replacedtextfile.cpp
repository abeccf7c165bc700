/*
 * Replaces a file by writing a neighbour and renaming it, remembering the text only once the
 * rename has succeeded.
 */
#include "platform/core/replacedtextfile.h"

#include <fstream>
#include <system_error>

namespace Tempest {

ReplacedTextFile::ReplacedTextFile(std::filesystem::path path) : path(std::move(path)) {}

void ReplacedTextFile::write(std::string text) {
  // Until a first success current is false, so even an empty first text is written.
  if(current && text == written)
    return;
  std::filesystem::path part = path;
  part += ".part";
  {
    std::ofstream file(part, std::ios::binary | std::ios::trunc);
    file << text;
    if(!file.flush())
      return;
  }
  std::error_code ec;
  std::filesystem::rename(part, path, ec);
  if(!ec) {
    written = std::move(text);
    current = true;
  }
}

}
