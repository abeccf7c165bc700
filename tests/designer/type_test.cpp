/*
 * Checks how types are named in JSON, what tells two types apart and which values a port
 * description starts with. toJson writes a type's name and fromJson turns it back into a pointer
 * to the shared object in Types, so results are compared by address. A name that matches nothing
 * reads as null, and writing a type without a name throws.
 */
#include "designer/type.h"

#include "app/foundation/jsonnode.h"
#include "app/foundation/jsonwriter.h"
#include "designer/portdesc.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace Designer;

TEST(Type, JsonNamesRoundTrip) {
  const Type* named[] = {&Types::texture,     &Types::int1,  &Types::ivec1, &Types::ivec2,  &Types::ivec3,
                         &Types::ivec4,       &Types::vec1,  &Types::vec2,  &Types::vec3,   &Types::vec4,
                         &Types::enumeration, &Types::angle, &Types::color, &Types::colorId};
  for(const Type* t : named) {
    std::vector<uint8_t> out;
    {
      // The inner block destroys the writer and its device before the bytes are read.
      Tempest::MemWriter dev(out);
      JsonWriter         w(dev);
      Type::toJson(t, w);
    }
    const JsonNode doc(std::string_view(reinterpret_cast<const char*>(out.data()), out.size()));
    EXPECT_EQ(Type::fromJson(doc), t) << t->jsonName();
  }
}

TEST(Type, UnrecognisedNames) {
  // Near misses: matching is exact in case and spacing, and a number or a missing key also gives
  // null instead of an error.
  const char* docs[] = {
      R"({"type": "Vec2"})",    R"({"type": "vec2 "})",   R"({"type": ""})",
      R"({"type": 3})",         R"({"type": "colorid"})", R"({})",
      R"({"type": "generic"})",
  };
  for(const char* d : docs)
    EXPECT_EQ(Type::fromJson(JsonNode(std::string_view(d))), nullptr) << d;
}

TEST(Type, TypesWithoutANameCannotBeWritten) {
  std::vector<uint8_t> out;
  Tempest::MemWriter   dev(out);
  JsonWriter           w(dev);
  EXPECT_THROW(Type::toJson(&Types::generic, w), std::runtime_error);
  EXPECT_THROW(Type::toJson(&Types::boolean, w), std::runtime_error);
}

// int1 and ivec1 agree in dimension and scalar kind, so comparing fields would confuse them; code
// that chooses by type has to compare addresses.
TEST(Type, IdentityNotBytesDecides) {
  EXPECT_EQ(Types::int1.dimension, Types::ivec1.dimension);
  EXPECT_EQ(Types::int1.scalarKind, Types::ivec1.scalarKind);
  EXPECT_NE(&Types::int1, &Types::ivec1);
  EXPECT_NE(&Types::vec3, &Types::color);
  EXPECT_EQ(Types::colorId.components(), 3);
  EXPECT_EQ(Types::texture.components(), 0);
}

TEST(PortDesc, ConstructorDefaults) {
  const PortDesc p(&Types::enumeration, "Mode", {"A", "B"});
  EXPECT_EQ(p.type, &Types::enumeration);
  EXPECT_STREQ(p.label, "Mode");
  EXPECT_EQ(p.uniqId, 0u);
  EXPECT_TRUE(p.defaultValue.isEmpty());
  EXPECT_EQ(p.min, (Vec4{0, 0, 0, 0}));
  EXPECT_EQ(p.max, (Vec4{1, 1, 1, 1}));
  EXPECT_EQ(p.items, (std::vector<std::string>{"A", "B"}));
}

}
