#include "designer/itemjson.h"

#include "app/jsonnode.h"
#include "app/jsonwriter.h"
#include "app/projectitem.h"
#include "app/workspace.h"

namespace Designer {

void writeItem(JsonWriter& writer, const char* key, const ProjectItem& item) {
  writer.writeString(key, item.reference());
}

ProjectItem readItem(const JsonNode& node) {
  const std::string_view ref = node.toString();
  const Workspace*       ws  = Workspace::instance();
  if(ref.empty() || ws == nullptr)
    return ProjectItem();
  return ws->resolveReference(ref);
}

}
