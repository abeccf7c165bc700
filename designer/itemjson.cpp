/*
 * Converts project items to and from the reference strings kept in JSON.
 */
#include "designer/itemjson.h"

#include "app/foundation/itemregistry.h"
#include "app/foundation/jsonnode.h"
#include "app/foundation/jsonwriter.h"
#include "app/foundation/projectitem.h"

namespace Designer {

void writeItem(JsonWriter& writer, const char* key, const ProjectItem& item) {
  writer.writeString(key, item.reference());
}

ProjectItem readItem(const JsonNode& node) {
  const std::string_view ref = node.toString();
  const ItemRegistry*    ws  = ItemRegistry::instance();
  // A missing registry also gives the null item, so null does not prove that the stored string was
  // empty.
  if(ref.empty() || ws == nullptr)
    return ProjectItem();
  return ws->resolveReference(ref);
}

}
