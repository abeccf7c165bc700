// The read-through of a mesh file before the importer: files cut off, unreadable lines and faces
// that refer past the file's elements are refused with the line and the reason; valid files
// pass, whether or not their last line ends with a line break.

#include "paint/import/meshbodycheck.h"

#include "tests/app/tempdir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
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

// A row of the tables: a file's bytes and name, and its refusal (empty: the file passes).
struct Case {
    const char* what;
    std::string content;
    const char* extension;
    std::string refusal;
};

TEST(MeshBodyCheck, RefusesFilesCutShortGarbledOrReferringPastTheirElements) {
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

namespace {

// A short nOFF of dimension 3 with a comment; its faces' indices are single digits, so that a
// cut in the last face always leaves it short.
const std::string nOff = "nOFF\n3\n4 2 0\n# corners\n-1 -1 0\n1 -1 0\n1 1 0\n-1 1 0\n3 0 1 2\n3 0 2 3\n";

// The line of nOff (numbered from 1) that holds byte `at`, with where it starts and ends.
struct LineAt {
    size_t number = 0, start = 0, end = 0;
};
LineAt lineAt(const std::string& s, size_t at) {
  LineAt l{1, 0, 0};
  for(size_t i = 0; i < at; ++i)
    if(s[i] == '\n') {
      ++l.number;
      l.start = i + 1;
    }
  l.end = s.find('\n', l.start);
  return l;
}

// Every cut of the nOFF is refused with its message: in the header "the file ends early, in
// its header"; at a line's end the element that is missing; inside a line that line. Only the
// whole file, with or without its last line break, passes.
TEST(MeshBodyCheck, EveryCutOfAShortNOffIsRefused) {
  const size_t headerEnd  = nOff.find("# corners");
  const char*  elements[] = {"vertex 1 of 4", "vertex 2 of 4", "vertex 3 of 4",
                             "vertex 4 of 4", "face 1 of 2",   "face 2 of 2"};
  for(size_t cut = 0; cut < nOff.size(); ++cut) {
    const std::string file = nOff.substr(0, cut);
    std::string       expected;
    const LineAt      l = lineAt(nOff, cut);
    if(cut < headerEnd - 1) {
      // "nOFF\n3\n4 2" already holds both counts: the vertices are missing after it.
      expected =
          cut >= headerEnd - 3 ? "the file ends early, before vertex 1 of 4" : "the file ends early, in its header";
    } else if(cut + 1 == nOff.size()) {
      expected = "";
    } else if(l.number <= 4) {
      expected = "the file ends early, before vertex 1 of 4";
    } else if(cut == l.start || cut == l.end) {
      // A whole line: the next element is missing.
      expected = std::string("the file ends early, before ") + elements[l.number - 5 + (cut == l.end ? 1 : 0)];
    } else {
      std::string shown = nOff.substr(l.start, cut - l.start);
      while(shown.ends_with(' '))
        shown.pop_back();
      expected = "the file ends early, in line " + std::to_string(l.number) + ": \"" + shown + "\"";
    }
    EXPECT_EQ(MeshBodyCheck::refusal(file, ".off"), expected) << "cut at " << cut << ": " << file;
  }
}

TEST(MeshBodyCheck, EveryOffVariantTheImporterReadsIsRead) {
  const std::string faces   = "3 0 1 2\n3 0 2 3\n";
  const Case        cases[] = {
             {"nOFF of dimension 1", "nOFF\n1\n4 2 0\n-1\n1\n1\n-1\n" + faces, ".off", ""},
             {"nOFF of dimension 2, all on the keyword's line", "nOFF 2 4 2 0\n-1 -1\n1 -1\n1 1\n-1 1\n" + faces, ".off", ""},
             {"nOFF of dimension 2 whose vertex lacks a coordinate", "nOFF 2 4 2 0\n-1 -1\n1\n1 1\n-1 1\n" + faces, ".off",
              "line 3 is unreadable: \"1\""},
             {"4nOFF of dimension 2: three numbers a vertex", "4nOFF\n2\n4 2 0\n-1 -1 1\n1 -1 1\n1 1 1\n-1 1 1\n" + faces,
              ".off", ""},
             {"4nOFF of dimension 2 without the homogeneous coordinate",
              "4nOFF\n2\n4 2 0\n-1 -1 1\n1 -1\n1 1 1\n-1 1 1\n" + faces, ".off", "line 5 is unreadable: \"1 -1\""},
             {"every letter of the keyword",
              "STCN4nOFF\n3\n4 2 0\n-1 -1 0 1 0 0 1 1 0 0 0 0\n1 -1 0 1 0 0 1 1 0 0 1 0\n1 1 0 1 0 0 1 1 0 0 1 1\n"
                     "-1 1 0 1 0 0 1 1 0 0 0 1\n" +
                  faces,
              ".off", ""},
             {"lone carriage returns", "OFF\r4 2 0\r-1 -1 0\r1 -1 0\r1 1 0\r-1 1 0\r3 0 1 2\r3 0 2 3\r", ".off", ""},
             {"no keyword in a file named .off",
              "8 2 0\n" + std::string("-1 -1 0\n1 -1 0\n1 1 0\n-1 1 0\n") + "-1 -1 0\n1 -1 0\n1 1 0\n-1 1 0\n" + faces, ".off",
              ""},
             // Lies.
             {"dimension 0", "nOFF\n0\n200000000 2 0\n" + faces, ".off",
              "line 2 gives the vertices 0 coordinates, but the importer reads 1 to 3: \"0\""},
             {"dimension 4", "nOFF 4 4 2 0\n-1 -1 0 0\n", ".off",
              "line 1 gives the vertices 4 coordinates, but the importer reads 1 to 3: \"nOFF 4 4 2 0\""},
             {"a dimension that is no number", "nOFF\nthree\n4 2 0\n", ".off", "line 2 is unreadable: \"three\""},
             {"a binary OFF", "OFF BINARY\n", ".off", "line 1 is unreadable: \"OFF BINARY\""},
             {"a 4OFF whose first line lost its line break", "4OFF8 6 0\n-1 -1 0 1\n", ".off",
              "line 1 is unreadable: \"4OFF8 6 0\""},
             {"an unknown keyword", "OFX\n4 2 0\n", ".off", "line 1 is unreadable: \"OFX\""},
             {"no keyword before a count the importer misreads", "4 2 0\n-1 -1 0\n1 -1 0\n1 1 0\n-1 1 0\n" + faces, ".off",
              "line 1 needs the OFF keyword before its counts: \"4 2 0\""},
             {"a NUL byte in a comment",
              "OFF\n4 2 0\n# c" + std::string(1, '\0') + "mment\n-1 -1 0\n1 -1 0\n1 1 0\n-1 1 0\n" + faces, ".off",
              "line 3 is unreadable: \"# c?mment\""},
             {"a NUL byte in the header", "OFF\n" + std::string(1, '\0') + "4 2 0\n", ".off",
              "line 2 is unreadable: \"?4 2 0\""},
             {"a cut keyword", "nOF", ".off", "the file ends early, in its header"},
             {"an empty file named .off", "", ".off", "the file ends early, in its header"},
             {"a face of no corners", "OFF\n4 2 0\n-1 -1 0\n1 -1 0\n1 1 0\n-1 1 0\n 0 1 2\n3 0 2 3\n", ".off",
              "line 7 is a face without corners: \" 0 1 2\""},
             {"faces of two corners: no triangles", "OFF\n4 2 0\n-1 -1 0\n1 -1 0\n1 1 0\n-1 1 0\n2 0 1\n2 0 2\n", ".off",
              "mesh has no triangles"},
             {"no faces", "OFF\n4 0 0\n-1 -1 0\n1 -1 0\n1 1 0\n-1 1 0\n", ".off", "mesh has no triangles"},
             {"binary bytes in a file of another name", "\x01\x02\x03\n", ".stl", ""},
  };
  for(const Case& c : cases)
    EXPECT_EQ(MeshBodyCheck::refusal(c.content, c.extension), c.refusal) << c.what;
}

// The header of the binary PLY quad, whose words the tables below damage.
std::string binaryPlyHeader() { return binaryPly().substr(0, binaryPly().find("end_header\n") + 11); }

TEST(MeshBodyCheck, EveryCutOfAPlyHeaderIsRefused) {
  const std::string header = binaryPlyHeader();
  for(size_t cut = 0; cut < header.size(); ++cut)
    EXPECT_EQ(MeshBodyCheck::refusal(header.substr(0, cut), ".ply"), "the file ends early, in its header")
        << "cut at " << cut << ": " << header.substr(0, cut);
  EXPECT_EQ(MeshBodyCheck::refusal(header, ".ply"), "the file ends early, in vertex 1 of 4");
  EXPECT_EQ(MeshBodyCheck::refusal(crlf(header).substr(0, crlf(header).size() - 2), ".ply"),
            "the file ends early, in its header");
}

// Each word of the binary PLY's header with its first letter replaced: every word the check
// reads is refused. Element and property names are the file's to choose: a renamed colour or
// texture coordinate is no lie, so a renamed x, y or z is refused only because the importer
// needs them, a renamed face element or index list because no triangle is left.
TEST(MeshBodyCheck, EveryDamagedWordOfABinaryPlyHeaderIsRefused) {
  const std::string ply        = binaryPly();
  const std::string header     = binaryPlyHeader();
  const char*       refusals[] = {
            "line 1 is unreadable: \"Xly\"",
            "the header has no format line",
            "unknown format \"Xinary_little_endian\" in line 2",
            "unknown format version \"X.0\" in line 2",
            "the header has no vertex element before its faces",
            "the header has no vertex element before its faces",
            "line 3 is unreadable: \"element vertex X\"",
            "the header gives the vertices no x coordinate",
            "unknown property type \"Xloat\" in line 4",
            "the header gives the vertices no x coordinate",
            "the header gives the vertices no y coordinate",
            "unknown property type \"Xloat\" in line 5",
            "the header gives the vertices no y coordinate",
            "the header gives the vertices no z coordinate",
            "unknown property type \"Xloat\" in line 6",
            "the header gives the vertices no z coordinate",
            "mesh has no triangles",
            "mesh has no triangles",
            "line 7 is unreadable: \"element face X\"",
            "mesh has no triangles",
            "line 8 is unreadable: \"property Xist uchar int vertex_indices\"",
            "unknown property type \"Xchar\" in line 8",
            "unknown property type \"Xnt\" in line 8",
            "mesh has no triangles",
            "the file ends early, in its header",
  };
  size_t word = 0;
  for(size_t i = 0; i < header.size(); ++i) {
    if(header[i] == ' ' || header[i] == '\n' || (i > 0 && header[i - 1] != ' ' && header[i - 1] != '\n'))
      continue;
    ASSERT_LT(word, std::size(refusals));
    std::string damaged = ply;
    damaged[i]          = 'X';
    EXPECT_EQ(MeshBodyCheck::refusal(damaged, ".ply"), refusals[word]) << "word " << word;
    ++word;
  }
  EXPECT_EQ(word, std::size(refusals));
}

TEST(MeshBodyCheck, PlyLiesAreRefused) {
  struct Case {
      const char* what;
      std::string content;
      std::string refusal;
  };
  const std::string header  = binaryPlyHeader();
  const Case        cases[] = {
             {"end_header without its line break", header.substr(0, header.size() - 1), "the file ends early, in its header"},
             {"a header cut in a comment", "ply\nformat ascii 1.0\ncomment C", "the file ends early, in its header"},
             {"no signature", "solid\nformat ascii 1.0\n", "line 1 is unreadable: \"solid\""},
             {"the signature cut", "pl", "the file ends early, in its header"},
             {"a property of a type the format lacks",
              "ply\nformat binary_big_endian 1.0\nelement vertex 1\nproperty float128 x\nend_header\n",
              "unknown property type \"float128\" in line 4"},
             {"a list of float lengths",
              "ply\nformat ascii 1.0\nelement face 1\nproperty list float int vertex_indices\nend_header\n",
              "line 4 is unreadable: \"property list float int vertex_indices\""},
             {"no format", "ply\nelement vertex 0\nend_header\n", "the header has no format line"},
             {"a text PLY that ends at end_header", textPly("").substr(0, textPly("").size() - 1),
              "the file ends early, in its header"},
             {"no elements", "ply\nformat ascii 1.0\nend_header\n", "mesh has no triangles"},
             {"element face 0",
              "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nproperty float y\nproperty float z\n"
                     "element face 0\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n",
              "mesh has no triangles"},
             {"faces of two corners", textPly(plyVertices + "2 0 1\n2 0 2\n"), "mesh has no triangles"},
             {"a NUL byte in a blank line between elements",
              textPly(plyVertices + std::string(1, '\0') + "\n3 0 1 2\n3 0 2 3\n"), "line 14 is unreadable: \"?\""},
             {"a text face of no corners, which the importer's triangulation fails on", textPly(plyVertices + "3 0 1 2\n0\n"),
              "line 15 is a face without corners: \"0\""},
             {"a binary face of no corners", binaryPly().substr(0, binaryPlyHeader().size() + 48 + 13) + '\0',
              "face 2 of 2 has no corners"},
             {"a binary body whose first byte is a line feed",
              [] {
         std::string s               = binaryPly();
         s[binaryPlyHeader().size()] = '\n';
         return s;
       }(),
              "the binary body begins with a line feed, which the importer skips"},
             {"a NUL byte in a header line", "ply\nformat ascii 1.0\ncomment a" + std::string(1, '\0') + "b\nend_header\n",
              "line 3 is unreadable: \"comment a?b\""},
             {"a form feed in a header line, where the importer ends the line", "ply\nformat ascii 1.0\nelement vertex\f4\n",
              "line 3 is unreadable: \"element vertex?4\""},
             {"an empty header line ended by a lone carriage return, which hides the next lines from the importer",
              "ply\nformat ascii 1.0\r\relement vertex 0\nend_header\n", "line 3 is unreadable: \"\""},
             // The importer skips one empty line after a line ended by "\n" alone, and reads any other
             // line as an element.
             {"a blank CRLF line between elements", crlf(textPly(plyVertices + "\n3 0 1 2\n3 0 2 3\n")),
              "line 14 is unreadable: \"\""},
             {"two blank lines between elements", textPly(plyVertices + "\n\n3 0 1 2\n3 0 2 3\n"),
              "line 15 is unreadable: \"\""},
             {"a comment line between elements", textPly(plyVertices + "# faces\n3 0 1 2\n3 0 2 3\n"),
              "line 14 is unreadable: \"# faces\""},
             {"upper-case signature", "PLY\n" + textPly(plyVertices + "3 0 1 2\n3 0 2 3\n").substr(4), ""},
             {"a binary PLY with lone carriage returns in its header",
              [] {
         std::string  s   = binaryPly();
         const size_t end = s.find("end_header\n") + 11;
         for(size_t i = 0; i < end; ++i)
           if(s[i] == '\n')
             s[i] = '\r';
         return s;
       }(),
              ""},
  };
  for(const Case& c : cases)
    EXPECT_EQ(MeshBodyCheck::refusal(c.content, ".ply"), c.refusal) << c.what;
}

TEST(MeshBodyCheck, AnObjWithoutFacesHasNoTriangles) {
  EXPECT_EQ(MeshBodyCheck::refusal(quad + "l 1 2\np 3\n", ".obj"), "mesh has no triangles");
  EXPECT_EQ(MeshBodyCheck::refusal("", ".obj"), "mesh has no triangles");
}

// A refusal shows 40 characters of its line, never part of one: "é" is two bytes, "€" three.
TEST(MeshBodyCheck, AQuotedLineIsCutBetweenCharacters) {
  const std::string e39 = std::string(39, 'e');
  EXPECT_EQ(MeshBodyCheck::refusal(quad + "v " + std::string(37, 'x') + "\xC3\xA9\xE2\x82\xAC tail\n", ".obj"),
            "line 9 is unreadable: \"v " + std::string(37, 'x') + "\xC3\xA9...\"");
  EXPECT_EQ(MeshBodyCheck::refusal(quad + "v \xE2\x82\xAC" + e39 + "\n", ".obj"),
            "line 9 is unreadable: \"v \xE2\x82\xAC" + e39.substr(0, 37) + "...\"");
  // Exactly 40 characters, however many bytes: shown whole.
  EXPECT_EQ(MeshBodyCheck::refusal(quad + "v " + std::string(37, 'x') + "\xE2\x82\xAC\n", ".obj"),
            "line 9 is unreadable: \"v " + std::string(37, 'x') + "\xE2\x82\xAC\"");
}

// The check asks whether to go on after each MiB it reads or checks, and stops at once when
// the answer is no; a file of lone carriage returns is read in the same steps.
TEST(MeshBodyCheck, AsksWhetherToGoOnAndStopsWhenCancelled) {
  std::string big = quad;
  while(big.size() < 5 * MeshText::Poll::Step)
    big += "vt 0.25 0.75\r";
  big += "f 1/1 2/2 3/3\r";
  int  asked = 0;
  auto count = [&asked] {
    ++asked;
    return true;
  };
  EXPECT_EQ(MeshBodyCheck::refusal(big, ".obj", count), "");
  EXPECT_EQ(asked, 5);
  asked       = 0;
  auto cancel = [&asked] {
    ++asked;
    return false;
  };
  try {
    MeshBodyCheck::refusal(big, ".obj", cancel);
    ADD_FAILURE() << "not cancelled";
  } catch(const MeshText::Cancelled& e) {
    EXPECT_EQ(std::string(e.what()), "mesh import cancelled");
  }
  EXPECT_EQ(asked, 1);

  // Reading the file asks too: a cancel there ends the check before a byte is checked.
  TempDir tmp;
  asked = 0;
  EXPECT_THROW(MeshBodyCheck::check(tmp.write("big.obj", big), cancel), MeshText::Cancelled);
  EXPECT_EQ(asked, 1);
  asked = 0;
  EXPECT_NO_THROW(MeshBodyCheck::check(tmp.write("big.obj", big), count));
  EXPECT_EQ(asked, 10) << "five MiB read, five checked";
}

// A file is read block by block: lines across blocks, a line longer than a block and a binary
// body of several blocks read as from memory; a file cut shorter while it is read is refused.
TEST(MeshBodyCheck, ReadsALargeFileBlockByBlock) {
  TempDir    tmp;
  const auto refusalOf = [](const std::filesystem::path& file, const std::function<bool()>& goOn = {}) {
    try {
      MeshBodyCheck::check(file, goOn);
    } catch(const std::runtime_error& e) {
      return std::string(e.what());
    }
    return std::string();
  };
  const std::string longComment = "# " + std::string(3 * MeshText::Poll::Step, 'c') + "\n";
  EXPECT_EQ(refusalOf(tmp.write("long.obj", longComment + quad + "f 1/1 2/2 3/3\n")), "");
  EXPECT_EQ(refusalOf(tmp.write("longcut.obj", longComment + quad + "f 1/1 2/2 3/")),
            "the file ends early, in line 10: \"f 1/1 2/2 3/\"");

  // A binary PLY of a strip of 200,000 triangles, some 3.4 MB.
  constexpr int32_t Columns = 100001;
  std::string       ply     = "ply\nformat binary_little_endian 1.0\nelement vertex " + std::to_string(2 * Columns) +
                    "\nproperty float x\nproperty float y\nproperty float z\nelement face " +
                    std::to_string(2 * (Columns - 1)) + "\nproperty list uchar int vertex_indices\nend_header\n";
  for(int32_t i = 0; i < 2 * Columns; ++i) {
    const float v[3] = {float(i / 2), float(i % 2), 0.f};
    ply.append(reinterpret_cast<const char*>(v), sizeof v);
  }
  for(int32_t i = 0; i + 1 < Columns; ++i) {
    const int32_t faces[2][3] = {{2 * i, 2 * i + 2, 2 * i + 1}, {2 * i + 1, 2 * i + 2, 2 * i + 3}};
    for(const auto& f : faces) {
      ply += '\3';
      ply.append(reinterpret_cast<const char*>(f), sizeof f);
    }
  }
  const auto strip = tmp.write("strip.ply", ply);
  EXPECT_EQ(refusalOf(strip), "");
  EXPECT_EQ(MeshBodyCheck::refusal(ply, ".ply"), "");
  EXPECT_EQ(refusalOf(tmp.write("stripcut.ply", cut(ply, 2))), "the file ends early, in face 200000 of 200000");

  // Another program rewrites the file while it is read: the check reads on to where it ends.
  bool truncated = false;
  EXPECT_EQ(refusalOf(strip,
                      [&] {
                        if(!truncated)
                          std::filesystem::resize_file(strip, MeshText::Poll::Step + 100);
                        truncated = true;
                        return true;
                      }),
            "the file got shorter while it was read");
  EXPECT_TRUE(truncated);
}

// Lines end at "\n", "\r\n" or a lone "\r": the search for each kind looks at a byte at most once,
// so a file of older tools' lone "\r" ends, where no "\n" comes at all, costs linear time. A search
// for "\n" started again at every line would look at the rest of the file each time.
TEST(MeshText, TheLineFinderLooksAtEachByteABoundedNumberOfTimes) {
  struct Case {
      const char* ends;
      std::string end;
  };
  const Case cases[] = {{"lone CR", "\r"}, {"LF", "\n"}, {"CR LF", "\r\n"}};
  for(const Case& c : cases) {
    std::string text;
    for(int i = 0; i < 20000; ++i)
      text += "v " + std::to_string(i) + " 0 0" + c.end;
    text += "f 1 2 3"; // the last line has no end
    MeshText::Text   whole(text);
    MeshText::Lines  lines(whole);
    std::string_view line;
    size_t           count = 0;
    while(lines.next(line))
      ++count;
    EXPECT_EQ(count, 20001u) << c.ends;
    EXPECT_LE(lines.bytesExamined(), 2 * text.size()) << c.ends;
  }
}

// The header is read again as it grows, but only up to MaxHeader: a file whose header never ends
// is refused there, and the read asks whether to go on.
TEST(MeshBodyCheck, AHeaderWithoutEndIsRefusedAtItsLimit) {
  TempDir           tmp;
  const std::string endless =
      "ply\nformat ascii 1.0\n" + std::string(2 * MeshBodyCheck::MaxHeader, ' ') + "\nend_header\n";
  const auto file = tmp.write("endless.ply", endless);
  try {
    MeshBodyCheck::check(file);
    ADD_FAILURE() << "accepted";
  } catch(const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()),
              "the header goes on past the first 1 MiB of the file, far longer than any mesh file's");
  }
  int asked = 0;
  EXPECT_THROW(MeshBodyCheck::check(file,
                                    [&] {
                                      ++asked;
                                      return false;
                                    }),
               MeshText::Cancelled);
  EXPECT_EQ(asked, 1);
}

}
