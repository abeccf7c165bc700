#pragma once

#include <string_view>

class JsonNode;
class JsonWriter;
class ProjectItem;

namespace Designer {

// Items are stored in node-graph files as item references (project name, colon, path).
void writeItem(JsonWriter& writer, const char* key, const ProjectItem& item);
// The item a string value names, or the null item.
ProjectItem readItem(const JsonNode& node);

}
