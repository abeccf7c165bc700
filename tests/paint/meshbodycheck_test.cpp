// The read-through of a mesh file before the importer: files cut off, unreadable lines and faces
// that refer past the file's elements are refused with the line and the reason; valid files
// pass, whether or not their last line ends with a line break.

#include "paint/meshbodycheck.h"

#include "tests/app/tempdir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

// A quad of two triangles with texture coordinates, the faces last.
const std::string quad = "v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n";

std::string textPly(const std::string& body) {
  return "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty float y\nproperty float z\n"
         "element face 2\nproperty list uchar int vertex_indices\nend_header\n" +
         body;
}
const std::string plyVertices = "-1 -1 0\n1 -1 0\n1 1 0\n-1 1 0\n";

// A binary little-endian PLY of the quad; its faces' last index is `last`.
std::string binaryPly(int32_t last = 3) {
  std::string s = "ply\nformat binary_little_endian 1.0\nelement vertex 4\nproperty float x\nproperty float y\n"
                  "property float z\nelement face 2\nproperty list uchar int vertex_indices\nend_header\n";
  for(const float v : {-1.f, -1.f, 0.f, 1.f, -1.f, 0.f, 1.f, 1.f, 0.f, -1.f, 1.f, 0.f}) {
    char b[4];
    std::memcpy(b, &v, 4);
    s.append(b, 4);
  }
  const int32_t faces[2][3] = {{0, 1, 2}, {0, 2, last}};
  for(const auto& f : faces) {
    s += '\3';
    for(const int32_t index : f) {
      char b[4];
      std::memcpy(b, &index, 4);
      s.append(b, 4);
    }
  }
  return s;
}

const std::string off = "OFF\n4 2 0\n-1 -1 0\n1 -1 0\n1 1 0\n-1 1 0\n3 0 1 2\n3 0 2 3\n";

std::string crlf(const std::string& s) {
  std::string out;
  for(const char c : s)
    out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

std::string cut(const std::string& s, size_t bytes) { return s.substr(0, s.size() - bytes); }

TEST(MeshBodyCheck, RefusesFilesCutShortGarbledOrReferringPastTheirElements) {
  struct Case {
      const char* what;
      std::string content;
      const char* extension;
      std::string refusal; // empty: the file passes
  };
  const Case cases[] = {
      // Valid files pass, with or without a line break at the end.
      {"an OBJ quad", quad + "f 1/1 2/2 3/3\nf 1/1 3/3 4/4\n", ".obj", ""},
      {"an OBJ whose last line has no line break", quad + "f 1/1 2/2 3/3\nf 1/1 3/3 4/4", ".obj", ""},
      {"CRLF line ends, comments, groups, colours, normals, negative indices",
       "# made by hand\r\no Quad\r\nv -1 -1 0 1 0 0\r\nv 1 -1 0 0 1 0\r\nv 1 1 0 0 0 1\r\nvt 0 0\r\nvt 1 0\r\n"
       "vt 1 1 0\r\nvn 0 0 1\r\nusemtl Red\r\ns off\r\nf -3/-3/-1 -2/-2/-1 -1/-1/-1\r\nf 1//1 2//1 3//1\r\n",
       ".OBJ", ""},
      {"lines ended by a lone carriage return", "v 0 0 0\rv 1 0 0\rv 0 1 0\rvt 0 0\rf 1/1 2/1 3/1\r", ".obj", ""},
      {"faces before the vertices they use", "f 1/1 2/2 3/3\n" + quad, ".obj", ""},
      {"a face carried on by a backslash", quad + "f 1/1 2/2 \\\n3/3\n", ".obj", ""},
      {"lines and points", quad + "l 1 2\np 3\nf 1/1 2/2 3/3\n", ".obj", ""},
      // Cut off inside the last face.
      {"a corner without its texture coordinate", quad + "f 1/1 2/2 3/3\nf 1/1 3/3 4/", ".obj",
       "the file ends early, in line 10: \"f 1/1 3/3 4/\""},
      {"a corner cut before its slash", quad + "f 1/1 2/2 3/3\nf 1/1 3/3 4", ".obj",
       "the file ends early, in line 10: \"f 1/1 3/3 4\""},
      {"two corners of three", quad + "f 1/1/1 2/2", ".obj", "the file ends early, in line 9: \"f 1/1/1 2/2\""},
      {"a bare f", quad + "f 1/1 2/2 3/3\nf", ".obj", "the file ends early, in line 10: \"f\""},
      {"a vertex cut after y", quad + "f 1/1 2/2 3/3\nv 1 -", ".obj", "the file ends early, in line 10: \"v 1 -\""},
      {"a texture coordinate cut in its exponent", quad + "vt 0.5 1e", ".obj",
       "the file ends early, in line 9: \"vt 0.5 1e\""},
      // Cut off where the vertices were: the faces refer past them.
      {"vertices cut away", "v -1 -1 0\nv 1 -1 0\nvt 0 0\nvt 1 0\nvt 1 1\nf 1/1 2/2 3/3\n", ".obj",
       "line 6 refers to vertex 3, but the file has only 2 vertices: \"f 1/1 2/2 3/3\""},
      {"a texture coordinate index past the file's", quad + "f 1/1 2/2 3/3\nf 1/1 3/3 4/9\n", ".obj",
       "line 10 refers to texture coordinate 9, but the file has only 4 texture coordinates: \"f 1/1 3/3 4/9\""},
      {"normals the file lacks", quad + "f 1/1/1 2/2/1 3/3/1\n", ".obj",
       "line 9 refers to normal 1, but the file has no normals: \"f 1/1/1 2/2/1 3/3/1\""},
      {"a relative index before the first vertex", quad + "f -1/1 -2/2 -5/3\n", ".obj",
       "line 9 refers to vertex -5, but only 4 vertices come before it: \"f -1/1 -2/2 -5/3\""},
      {"the most negative index", quad + "f 1/1 2/2 -9223372036854775808/3\n", ".obj",
       "line 9 refers to vertex -9223372036854775808, but only 4 vertices come before it: \"f 1/1 2/2 "
       "-9223372036854775808/3\""},
      // Unreadable lines in the middle of the file.
      {"a letter for an index", quad + "f 1/1 3/3 x/4\nf 1/1 2/2 3/3\n", ".obj",
       "line 9 is unreadable: \"f 1/1 3/3 x/4\""},
      {"index 0", quad + "f 0/1 2/2 3/3\n", ".obj", "line 9 is unreadable: \"f 0/1 2/2 3/3\""},
      {"a face of two corners", quad + "f 1/1 2/2\nf 1/1 3/3 4/4\n", ".obj", "line 9 is unreadable: \"f 1/1 2/2\""},
      {"a vertex of two coordinates", "v 1 2\n" + quad, ".obj", "line 1 is unreadable: \"v 1 2\""},
      {"a normal of two", quad + "vn 0 0\n", ".obj", "line 9 is unreadable: \"vn 0 0\""},
      {"binary bytes, shown as '?' and shortened",
       quad + "v 1 2 3 \x01\x02 and then a long tail of text that goes on and on\nf 1/1 2/2 3/3\n", ".obj",
       "line 9 is unreadable: \"v 1 2 3 ?? and then a long tail of text...\""},
      // Text PLY.
      {"a text PLY quad", textPly(plyVertices + "3 0 1 2\n3 0 2 3\n"), ".ply", ""},
      {"a text PLY with CRLF line ends", crlf(textPly(plyVertices + "3 0 1 2\n3 0 2 3\n")), ".ply", ""},
      {"a text PLY with CRLF line ends cut in its last face", crlf(textPly(plyVertices + "3 0 1 2\n3 0 2")), ".ply",
       "the file ends early, in line 15: \"3 0 2\""},
      {"a text PLY with blank lines between elements", textPly(plyVertices + "\n3 0 1 2\n\n3 0 2 3\n"), ".ply", ""},
      {"a text PLY without the last line break", textPly(plyVertices + "3 0 1 2\n3 0 2 3"), ".ply", ""},
      {"a text PLY cut in its last face", textPly(plyVertices + "3 0 1 2\n3 0 2"), ".ply",
       "the file ends early, in line 15: \"3 0 2\""},
      {"a text PLY without its last face", textPly(plyVertices + "3 0 1 2\n"), ".ply",
       "the file ends early, before face 2 of 2"},
      {"a text PLY cut in its vertices", textPly("-1 -1 0\n1 -1"), ".ply", "the file ends early, in line 11: \"1 -1\""},
      {"a text PLY face past the vertices", textPly(plyVertices + "3 0 1 2\n3 0 2 7\n"), ".ply",
       "line 15 refers to vertex 7, but the file has only 4 vertices: \"3 0 2 7\""},
      {"a text PLY face claiming billions of corners", textPly(plyVertices + "3 0 1 2\n4000000000 0 2 3\n"), ".ply",
       "line 15 is unreadable: \"4000000000 0 2 3\""},
      {"a text PLY vertex that is no number", textPly("-1 -1 0\n1 zz 0\n1 1 0\n-1 1 0\n3 0 1 2\n3 0 2 3\n"), ".ply",
       "line 11 is unreadable: \"1 zz 0\""},
      // Binary PLY.
      {"a binary PLY quad", binaryPly(), ".ply", ""},
      {"a binary PLY cut in its last index", cut(binaryPly(), 2), ".ply", "the file ends early, in face 2 of 2"},
      {"a binary PLY cut in its vertices", cut(binaryPly(), 32), ".ply", "the file ends early, in vertex 4 of 4"},
      {"a binary PLY face past the vertices", binaryPly(9), ".ply",
       "face 2 of 2 refers to vertex 9, but the file has only 4 vertices"},
      {"a binary PLY negative index", binaryPly(-1), ".ply",
       "face 2 of 2 refers to vertex -1, but the file has only 4 vertices"},
      // OFF.
      {"an OFF quad", off, ".off", ""},
      {"an OFF without the last line break", cut(off, 1), ".off", ""},
      {"an OFF cut in its last face", cut(off, 3), ".off", "the file ends early, in line 8: \"3 0 2\""},
      {"an OFF without its last face", cut(off, 8), ".off", "the file ends early, before face 2 of 2"},
      {"an OFF face past the vertices", "OFF\n4 2 0\n-1 -1 0\n1 -1 0\n1 1 0\n-1 1 0\n3 0 1 2\n3 0 2 9\n", ".off",
       "line 8 refers to vertex 9, but the file has only 4 vertices: \"3 0 2 9\""},
      {"an OFF vertex of two coordinates", "OFF\n4 2 0\n-1 -1 0\n1 -1\n1 1 0\n-1 1 0\n3 0 1 2\n3 0 2 3\n", ".off",
       "line 4 is unreadable: \"1 -1\""},
      // What the check does not read goes to the importer.
      {"another format", "solid x\nendsolid x\n", ".stl", ""},
  };
  for(const Case& c : cases)
    EXPECT_EQ(MeshBodyCheck::refusal(c.content, c.extension), c.refusal) << c.what;
}

TEST(MeshBodyCheck, ReadsTheFileItNames) {
  TempDir tmp;
  try {
    MeshBodyCheck::check(tmp.write("cut.obj", quad + "f 1/1/1 2/2"));
    ADD_FAILURE() << "the cut file passed";
  } catch(const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "the file ends early, in line 9: \"f 1/1/1 2/2\"");
  }
  EXPECT_NO_THROW(MeshBodyCheck::check(tmp.write("fine.obj", quad + "f 1/1 2/2 3/3")));
  // What cannot be read is the importer's to report.
  EXPECT_NO_THROW(MeshBodyCheck::check(tmp.path() / "missing.obj"));
}

}
