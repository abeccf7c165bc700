/*
 * Collapses runs of '/' and compares the results: "a//b" matches "a/b", but "a/b/" does not, as a
 * trailing separator stays.
 */
#include "app/foundation/pathkey.h"

std::string pathKey(const std::filesystem::path& path) {
  const std::string& in = path.native();
  std::string        key;
  key.reserve(in.size());
  for(char c : in) {
    if(c == '/' && !key.empty() && key.back() == '/')
      continue;
    key.push_back(c);
  }
  return key;
}

bool samePath(const std::filesystem::path& a, const std::filesystem::path& b) { return pathKey(a) == pathKey(b); }
