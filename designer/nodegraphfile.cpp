// The JSON form of node graphs (".nmat", ".nmsk", ".nfn").

#include "app/foundation/jsonnode.h"
#include "app/foundation/jsonwriter.h"
#include "designer/nodegraph.h"
#include "designer/pbroutnode.h"

#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <vector>

namespace Designer {

namespace {

// The argument ids in use while a file is read. Hands out the same id as
// NodeGraph::uniqueArgumentId (the first free one from the wanted id on, past the largest
// back to 1, never 0) in near-constant time however many ids collide: every id taken points
// on to a later candidate, and the chains are shortened as they are walked.
class ArgumentIds final {
  public:
    explicit ArgumentIds(const std::vector<Argument>& existing) {
      for(const Argument& a : existing) {
        if(a.uniqId != 0)
          next.try_emplace(a.uniqId, after(a.uniqId));
      }
    }

    uint32_t claim(uint32_t wanted) {
      const uint32_t first = wanted != 0 ? wanted : 1;
      uint32_t       id    = first;
      for(auto it = next.find(id); it != next.end(); it = next.find(id))
        id = it->second;
      for(uint32_t at = first; at != id;) {
        uint32_t& link = next[at];
        at             = link;
        link           = id;
      }
      next[id] = after(id);
      return id;
    }

  private:
    static uint32_t after(uint32_t id) { return id + 1 != 0 ? id + 1 : 1; }

    std::unordered_map<uint32_t, uint32_t> next; // taken id -> an id at or before the next free one
};

bool readUint(const JsonNode& n, uint64_t& out) {
  if(!n.isUint())
    return false;
  out = n.toUint();
  return true;
}

}

void NodeGraph::read(Tempest::IDevice& in) {
  const bool     emptyFile = in.size() == 0;
  const JsonNode root(in);
  if(!root.isObject()) {
    // The parse error is already in the log. Keep the graph usable, but remember that the
    // file holds something else (an empty file holds nothing to lose).
    unreadable = !emptyFile;
    nodes.push_back(std::make_unique<PbrOutNode>());
    return;
  }

  if(const JsonNode display = root["display"]; !display.isNull())
    displayedName = std::string(display["name"].toString());

  exportWidth  = 0;
  exportHeight = 0;
  if(const JsonNode exp = root["export"]; !exp.isNull()) {
    if(exp["w"].isInt())
      exportWidth = exp["w"].toInt();
    if(exp["h"].isInt())
      exportHeight = exp["h"].toInt();
  }
  const auto validSize = [](int32_t s) { return s >= 1 && s <= MaxExportSize; };
  if(!validSize(exportWidth) || !validSize(exportHeight)) {
    exportWidth  = DefaultExportSize;
    exportHeight = DefaultExportSize;
    exportBits   = 8;
  }

  if(const JsonNode args = root["args"]; args.isArray()) {
    ArgumentIds ids(arguments);
    for(size_t i = 0; i < args.size(); ++i) {
      const JsonNode a = args.at(i);
      if(!a.isObject())
        continue;
      Argument arg;
      arg.load(a);
      arg.uniqId = ids.claim(arg.uniqId != 0 ? arg.uniqId : randomArgumentStart());
      arguments.push_back(std::move(arg));
    }
  }

  // Connections name nodes by their position in the file; skipped nodes must not shift
  // the ones after them onto other connections.
  std::vector<std::optional<size_t>> graphIndex;
  if(const JsonNode list = root["nodes"]; list.isArray()) {
    for(size_t i = 0; i < list.size(); ++i) {
      const JsonNode obj = list.at(i);
      if(!obj.isObject())
        continue;
      std::unique_ptr<Node> node = Node::create(obj["type"].toString());
      if(node == nullptr) {
        graphIndex.emplace_back();
        continue;
      }
      node->load(obj);
      graphIndex.emplace_back(addNode(std::move(node)));
    }
  }

  if(const JsonNode list = root["frames"]; list.isArray()) {
    for(size_t i = 0; i < list.size(); ++i) {
      const JsonNode obj = list.at(i);
      if(!obj.isObject())
        continue;
      Frame f;
      f.name = std::string(obj["name"].toString());
      f.x    = obj["x"].toInt();
      f.y    = obj["y"].toInt();
      f.w    = obj["w"].toInt();
      f.h    = obj["h"].toInt();
      if(f.w > 0 && f.h > 0)
        frames.push_back(std::move(f));
    }
  }

  if(const JsonNode list = root["connections"]; list.isArray()) {
    for(size_t i = 0; i < list.size(); ++i) {
      const JsonNode obj = list.at(i);
      Connection     c;
      uint64_t       prodFile = 0, consFile = 0;
      if(!readUint(obj["producer"], prodFile) || !readUint(obj["prod_slot"], c.prodSlot) ||
         !readUint(obj["consumer"], consFile) || !readUint(obj["cons_slot"], c.consSlot))
        continue;
      c.prodUniq = obj["prod_uniq"].toUint();
      c.consUniq = obj["cons_uniq"].toUint();
      if(prodFile >= graphIndex.size() || consFile >= graphIndex.size() || !graphIndex[prodFile] ||
         !graphIndex[consFile])
        continue;
      c.producer           = *graphIndex[prodFile];
      c.consumer           = *graphIndex[consFile];
      const Node& producer = *nodes[c.producer];
      const Node& consumer = *nodes[c.consumer];
      if(c.prodSlot >= producer.outputs().size())
        continue;
      // A function node's inputs are known only once its function is loaded (refresh).
      if(consumer.kind() != NodeKind::Function && c.consSlot >= consumer.inputs().size())
        continue;
      // One connection per input: the last one written wins.
      removeConnectionsInto(c.consumer, c.consSlot, c.consUniq);
      connections.push_back(c);
    }
  }

  if(nodes.empty())
    nodes.push_back(std::make_unique<PbrOutNode>());
}

void NodeGraph::save(Tempest::ODevice& out) const {
  if(unreadable)
    throw std::runtime_error("unable to write file");
  JsonWriter w(out);
  {
    JsonWriter display = w.object("display");
    display.writeString("name", displayedName);
  }
  {
    JsonWriter exp = w.object("export");
    exp.writeUInt("w", uint32_t(exportWidth));
    exp.writeUInt("h", uint32_t(exportHeight));
  }
  {
    JsonWriter list = w.array("args");
    for(const Argument& a : arguments) {
      JsonWriter obj = list.object("");
      a.save(obj);
    }
  }
  {
    JsonWriter list = w.array("nodes");
    for(const auto& n : nodes) {
      JsonWriter obj = list.object("");
      n->save(obj);
    }
  }
  {
    JsonWriter list = w.array("frames");
    for(const Frame& f : frames) {
      JsonWriter obj = list.object("");
      obj.writeString("name", f.name);
      obj.writeInt("x", f.x);
      obj.writeInt("y", f.y);
      obj.writeInt("w", f.w);
      obj.writeInt("h", f.h);
    }
  }
  {
    JsonWriter list = w.array("connections");
    for(const Connection& c : connections) {
      JsonWriter obj = list.object("");
      obj.writeUInt64("producer", c.producer);
      obj.writeUInt64("prod_slot", c.prodSlot);
      obj.writeUInt("prod_uniq", c.prodUniq);
      obj.writeUInt64("consumer", c.consumer);
      obj.writeUInt64("cons_slot", c.consSlot);
      obj.writeUInt("cons_uniq", c.consUniq);
    }
  }
}

}
