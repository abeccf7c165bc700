/*
 * Parses JSON text into one document and hands out light views of the values in it. A parsing
 * constructor fills the text buffer, then parse() points document and value at the root; lookups
 * return nodes with the same document pointer and another value, and conversions read through
 * value. A null value stands for every kind of miss, so a chain of lookups keeps yielding null
 * nodes after the first one that fails. Assignment compares document pointers to tell a view into
 * the node's own document from one that must replace it.
 */
#include "app/foundation/jsonnode.h"

#include "platform/core/errors.h"
#include "platform/core/log.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <algorithm>
#include <cstring>
#include <system_error>
#include <utility>

JsonNode::JsonNode() = default;

JsonNode::JsonNode(const rapidjson::Document* document, const rapidjson::Value* value)
  : document(document), value(value) {}

JsonNode::JsonNode(Tempest::IDevice& in) {
  const size_t size = in.size();
  // The extra byte holds the terminator at which the in-place parser stops. An empty device leaves
  // just that terminator, which parses as an error and gives the null node.
  text              = std::make_unique_for_overwrite<char[]>(size + 1);
  std::memset(text.get(), ' ', size);
  text[size] = '\0';
  if(in.read(text.get(), size) != size)
    throw std::system_error(Tempest::SystemErrc::TryAgain);
  parse();
}

// The parser writes into its input, so it needs this private, terminated copy. A NUL inside source
// ends the parsed text there.
JsonNode::JsonNode(std::string_view source) {
  text = std::make_unique_for_overwrite<char[]>(source.size() + 1);
  std::memcpy(text.get(), source.data(), source.size());
  text[source.size()] = '\0';
  parse();
}

void JsonNode::parse() {
  // In place: string values stay inside text, which lives as long as this node. The
  // iterative parser keeps its state on the heap, so deeply nested input cannot exhaust
  // the call stack. The document's pool allocator frees everything at once without
  // walking the tree, so destruction is not recursive either.
  auto doc = std::make_unique<rapidjson::Document>();
  doc->ParseInsitu<rapidjson::kParseIterativeFlag>(text.get());
  if(doc->HasParseError()) {
    // The message is a static string, so it outlives doc, which is freed on return. The text goes
    // too, since an in-place parse may have rewritten part of it already.
    failure = rapidjson::GetParseError_En(doc->GetParseError());
    Tempest::Log::d("node-json parse error: \"", failure, "\"");
    text.reset();
    return;
  }
  // Reached only after a successful parse, so a node never owns a broken document. The root may be
  // any JSON value, not just an object.
  owned    = std::move(doc);
  document = owned.get();
  value    = document;
}

// Frees the document before the text its strings point into. For a view both pointers are empty
// and only the references are dropped; for an owner, all views taken from it dangle afterwards.
void JsonNode::release() noexcept {
  owned.reset();
  text.reset();
  document = nullptr;
  value    = nullptr;
}

JsonNode::JsonNode(const JsonNode& other) : document(other.document), value(other.value) {}

JsonNode& JsonNode::operator=(const JsonNode& other) noexcept {
  // A view of the document this node owns (root = root["key"]) keeps the ownership.
  if(other.document != document || document == nullptr) {
    const auto* val = other.value;
    auto*       doc = other.document;
    release();
    document = doc;
    value    = val;
  } else {
    value = other.value;
  }
  return *this;
}

// The heap buffers keep their addresses when the pointers move, so views taken from the source
// stay valid as long as the new owner lives.
JsonNode::JsonNode(JsonNode&& other) noexcept
  : text(std::move(other.text)), owned(std::move(other.owned)), document(std::exchange(other.document, nullptr)),
    value(std::exchange(other.value, nullptr)) {}

JsonNode& JsonNode::operator=(JsonNode&& other) noexcept {
  // The temporary in root = root["key"] arrives here as an rvalue without ownership; the copy
  // assignment then sees the shared document and keeps root's buffers alive.
  if(other.owned == nullptr)
    return *this = static_cast<const JsonNode&>(other); // a view: nothing to hand over
  if(this != &other) {
    release();
    text     = std::move(other.text);
    owned    = std::move(other.owned);
    document = std::exchange(other.document, nullptr);
    value    = std::exchange(other.value, nullptr);
  }
  return *this;
}

JsonNode::~JsonNode() { release(); }

JsonNode JsonNode::operator[](const char* key) const {
  if(value == nullptr || !value->IsObject() || key == nullptr)
    return JsonNode();
  // StringRef borrows the key without copying it, which is enough for a name that lives only
  // during the search. FindMember scans the members in order, so a duplicate key yields the first
  // one.
  const rapidjson::Value name(rapidjson::StringRef(key, std::strlen(key)));
  const auto             it = value->FindMember(name);
  if(it == value->MemberEnd())
    return JsonNode();
  return JsonNode(document, &it->value);
}

JsonNode JsonNode::operator[](std::string_view key) const {
  if(value == nullptr || !value->IsObject())
    return JsonNode();
  // A key of 130 characters is searched as its first 127 and matches a member named by exactly
  // those 127, since the comparison covers the whole member name.
  if(key.size() > MaxKeyLength)
    key = key.substr(0, MaxKeyLength);
  const rapidjson::Value name(rapidjson::StringRef(key.data(), rapidjson::SizeType(key.size())));
  const auto             it = value->FindMember(name);
  if(it == value->MemberEnd())
    return JsonNode();
  return JsonNode(document, &it->value);
}

JsonNode JsonNode::at(size_t index) const {
  // The index is checked as size_t before it is narrowed to SizeType, so a huge index cannot wrap
  // round to a valid element.
  if(value == nullptr || !value->IsArray() || index >= value->Size())
    return JsonNode();
  return JsonNode(document, &(*value)[rapidjson::SizeType(index)]);
}

bool JsonNode::isObject() const { return value && value->IsObject(); }
bool JsonNode::isArray() const { return value && value->IsArray(); }
bool JsonNode::isBool() const { return value && value->IsBool(); }
bool JsonNode::isNumber() const { return value && value->IsNumber(); }
bool JsonNode::isInt() const { return value && value->IsInt(); }
bool JsonNode::isUint() const { return value && value->IsUint(); }
bool JsonNode::isString() const { return value && value->IsString(); }

size_t JsonNode::size() const { return isArray() ? value->Size() : 0; }

// Only the literal true counts; the number 1 and the string "true" both give false.
bool JsonNode::toBool() const { return value && value->IsTrue(); }

// 3000000000 does not fit int32_t, so it gives 0 here and its value from toUint(); 2.0 gives 0
// from both, being written with a fraction.
int32_t JsonNode::toInt() const { return isInt() ? value->GetInt() : 0; }

uint32_t JsonNode::toUint() const { return isUint() ? value->GetUint() : 0; }

float JsonNode::toFloat() const { return isNumber() ? float(value->GetDouble()) : 0.f; }

std::string_view JsonNode::toString() const {
  // Strings parsed in place are NUL-terminated; an escaped \u0000 ends the text early.
  return isString() ? std::string_view(value->GetString()) : std::string_view();
}

std::filesystem::path JsonNode::toPath() const {
  const std::string_view utf8 = toString();
  // The char8_t view makes the path constructor read the bytes as UTF-8 instead of the platform's
  // narrow encoding.
  return std::filesystem::path(std::u8string_view(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

std::array<float, 4> JsonNode::toVec(size_t n) const {
  std::array<float, 4> v = {};
  if(isNumber()) {
    v[0] = float(value->GetDouble());
  } else if(isArray()) {
    // Bounded by the request, the array and the four slots: toVec(2) of [1, 2, 3] gives (1, 2, 0,
    // 0), and toVec(3) of [1, "x"] gives (1, 0, 0, 0).
    const size_t count = std::min({n, size_t(value->Size()), v.size()});
    for(size_t i = 0; i < count; ++i) {
      const auto& e = (*value)[rapidjson::SizeType(i)];
      v[i]          = e.IsNumber() ? float(e.GetDouble()) : 0.f;
    }
  }
  return v;
}

void JsonNode::toFloatList(std::vector<float>& out) const {
  if(!isArray()) {
    out.clear();
    return;
  }
  // Reuses the caller's storage and overwrites every element. Non-numbers keep their place, so [1,
  // "a", 3] becomes 1, 0, 3 and indices still match the array.
  out.resize(value->Size());
  for(size_t i = 0; i < out.size(); ++i) {
    const auto& e = (*value)[rapidjson::SizeType(i)];
    out[i]        = e.IsNumber() ? float(e.GetDouble()) : 0.f;
  }
}
