// The check of a mesh file's header counts against the file's size, on headers held in memory
// and on files.

#include "paint/import/meshheadercheck.h"

#include "tests/app/tempdir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace {

// A binary PLY of one triangle: three float vertices and a face list with a uchar length.
std::string binaryPly(const std::string& vertexCount) {
  // The count goes into the header text alone; the body keeps three vertices and one face whatever
  // it claims. With a one-digit count the header takes 190 bytes and the body 49, hence the 239
  // bytes expected of the row that claims 5 vertices.
  std::string s = "ply\nformat binary_little_endian 1.0\ncomment made by hand\nelement vertex " + vertexCount +
                  "\nproperty float x\nproperty float y\nproperty float z\n"
                  "element face 1\nproperty list uchar int vertex_indices\nend_header\n";
  // Three vertices of three 4-byte floats take 36 bytes. With the list length and indices below
  // that makes 49, so a claim of 4 vertices (48 bytes and a list length) still passes, while 5
  // vertices need 60 and are refused.
  s += std::string(3 * 12, '\0');
  // The list length is the byte value 3, one uchar as the header declares it, not the digit "3".
  s += '\3';
  // The indices are all zero. The row with an honest count passes with them, so here their size
  // matters and not their values.
  s += std::string(3 * 4, '\0');
  return s;
}

// Lines end in CR LF and an obj_info line stands before the elements, so the rows built from this
// cover both as well. The body is fixed; only the two claims vary. With two one-digit counts the
// text is 207 bytes, and a vertex count of 12 digits makes it 218.
std::string asciiPly(const std::string& vertexCount, const std::string& faceCount) {
  return "ply\r\nformat ascii 1.0\r\nobj_info any\r\nelement vertex " + vertexCount +
         "\r\nproperty float x\r\nproperty float y\r\nproperty float z\r\nelement face " + faceCount +
         "\r\nproperty list uchar int vertex_indices\r\nend_header\r\n0 0 0\r\n1 0 0\r\n0 1 0\r\n3 0 1 2\r\n";
}

// The 309-byte file of the report: a triangle whose header claims 353535235358 vertices.
std::string absurdOff() {
  // These lines are 55 bytes long; the padding below brings them to the size that the expected
  // messages name.
  std::string s = "OFF\n353535235358 2 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n3 0 2 1\n";
  // Whole comment lines of 6 bytes are added while they fit: 42 of them lead from 55 to 307 bytes.
  // A 43rd would overshoot, so two single blanks fill the rest.
  while(s.size() < 309)
    s += s.size() + 6 <= 309 ? "# pad\n" : " ";
  return s;
}

TEST(MeshHeaderCheck, CountsAreWeighedAgainstTheFileSize) {
  // No file is written for a row: its head stands for the whole file, and the extension is handed
  // over separately.
  struct Case {
      const char* what;
      std::string head;
      const char* extension;
      std::string refusal; // empty: the header passes
  };
  const std::string triangleOff = "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n";
  const std::string binary      = binaryPly("3");
  // The byte counts in the messages are the lengths of the heads, so a change to a row's text,
  // even to its number of digits, changes the message it must expect. Rows with an empty refusal
  // mark the other side of a limit: the same keywordless text is refused as .OFF and passes as
  // .obj.
  const Case        cases[]     = {
                 {"the reported file", absurdOff(), ".off",
                  "the header claims 353535235358 vertices, more than the 309 bytes of the file can hold"},
                 {"faces past the size", "OFF\n3 353535235 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n", ".off",
                  "the header claims 353535235 faces, more than the 44 bytes of the file can hold"},
                 {"neither count alone, but both together", "OFF 3 9 0\n0 0 0 1 0 0 0 1 0 3 0 1 2\n", ".off",
                  "the header claims 3 vertices and 9 faces, more than the 36 bytes of the file can hold"},
                 {"a count past any integer, kept as written", "OFF\n99999999999999999999999 1 0\n0 0 0\n", ".off",
                  "the header claims 99999999999999999999999 vertices, more than the 38 bytes of the file can hold"},
                 {"keyword with colours, normals and a dimension", "CNnOFF\n3\n100 0\n# a comment\n0 0 0\n", ".off",
                  "the header claims 100 vertices, more than the 33 bytes of the file can hold"},
                 {"no keyword in a file named .off", "353535235358 1 0\n0 0 0\n", ".OFF",
                  "the header claims 353535235358 vertices, more than the 23 bytes of the file can hold"},
                 {"no keyword in a file of another name", "353535235358 1 0\n0 0 0\n", ".obj", ""},
                 {"an honest triangle", triangleOff, ".off", ""},
                 {"a count a little too high is the importer's to find", "OFF\n4 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n", ".off", ""},
                 {"text PLY", asciiPly("353535235358", "1"), ".ply",
                  "the header claims 353535235358 vertex elements, more than the 218 bytes of the file can hold"},
                 {"text PLY, faces", asciiPly("3", "999999999"), ".ply",
                  "the header claims 999999999 face elements, more than the 215 bytes of the file can hold"},
                 {"text PLY, honest", asciiPly("3", "1"), ".ply", ""},
                 {"binary PLY", binaryPly("3535352353"), ".ply",
                  "the header claims 3535352353 vertex elements, more than the 248 bytes of the file can hold"},
                 {"binary PLY, honest", binary, ".ply", ""},
                 {"binary PLY, one vertex more: the bytes of four vertices and a list length", binaryPly("4"), ".ply", ""},
                 {"binary PLY, two vertices more", binaryPly("5"), ".ply",
                  "the header claims 5 vertex elements, more than the 239 bytes of the file can hold"},
                 {"a PLY type the format lacks",
                  "ply\nformat binary_big_endian 1.0\nelement vertex 999999\nproperty float128 x\nend_header\n", ".ply",
                  "unknown property type \"float128\" in line 4"},
                 {"a PLY file that ends in its header", "ply\nformat ascii 1.0\nelement vertex 999999\n", ".ply",
                  "the file ends early, in its header"},
                 {"end_header without its line break", "ply\nformat ascii 1.0\nelement vertex 0\nend_header", ".ply",
                  "the file ends early, in its header"},
                 {"a line the importer skips, and so the element on it",
                  "ply\nformat ascii 1.0\nelemend vertex 0\nproperty float x\nelement face 1\nend_header\n", ".ply",
                  "the header has no vertex element before its faces"},
                 {"an element named twice",
                  "ply\nformat ascii 1.0\nelement vertex 0\nelement face 1\nelement face 1\nend_header\n", ".ply",
                  "line 5 names the element \"face\" a second time"},
                 {"nOFF of dimension 0", "nOFF\n0\n200000000 2 0\n3 0 1 2\n", ".off",
                  "line 2 gives the vertices 0 coordinates, but the importer reads 1 to 3: \"0\""},
                 {"nOFF of dimension 4", "nOFF 4\n4 2 0\n", ".off",
                  "line 1 gives the vertices 4 coordinates, but the importer reads 1 to 3: \"nOFF 4\""},
                 {"nOFF cut in its header", "nOFF\n3\n4", ".off", "the file ends early, in its header"},
                 {"OBJ has no counts", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 353535235358\n", ".obj", ""},
  };
  // Passing the head's own length as the file size says that nothing follows it, which is why a
  // header without its end counts as a file that ends early.
  for(const Case& c : cases)
    EXPECT_EQ(MeshHeaderCheck::refusal(c.head, c.head.size(), c.extension), c.refusal) << c.what;
}

// Only the first HeadBytes of a file are read: a header that goes on past them is left to the
// body check, which reads the whole file; one cut there is not a cut file.
TEST(MeshHeaderCheck, AHeaderPastWhatWasReadIsLeftToTheBodyCheck) {
  // The comment line breaks off before any end_header, and the size passed below says that the
  // file goes on.
  const std::string head = "ply\nformat ascii 1.0\nelement vertex 999999\ncomment cut he";
  EXPECT_EQ(MeshHeaderCheck::refusal(head, MeshHeaderCheck::HeadBytes * 2, ".ply"), "");
  // The same bytes are refused in the table above, where the size equals their length; only the
  // size differs here.
  EXPECT_EQ(MeshHeaderCheck::refusal("nOFF\n3\n4", MeshHeaderCheck::HeadBytes * 2, ".off"), "");
  // A fault in the lines already read is still told, although the header is cut in its fifth line.
  EXPECT_EQ(MeshHeaderCheck::refusal("ply\nformat ascii 1.0\nelement vertex 0\nelement vertex 1\ncomm",
                                     MeshHeaderCheck::HeadBytes * 2, ".ply"),
            "line 4 names the element \"vertex\" a second time");
}

// Wide text is named by its mark or by the zeros of its first characters; binary files, whose
// first bytes hold zeros too, are not taken for it.
TEST(MeshHeaderCheck, WideTextIsNamedAndBinaryIsNot) {
  using namespace std::string_literals;
  const std::string utf16 = "the file is UTF-16 text; save it as UTF-8",
                    utf32 = "the file is UTF-32 text; save it as UTF-8";
  struct Case {
      const char* what;
      std::string head;
      const char* extension;
      std::string refusal;
  };
  // The s suffix keeps the zeros inside the literals; a plain literal would end at its first zero
  // when made a string. "\0001" is a zero followed by the digit 1, since an octal escape takes at
  // most three digits. The little-endian UTF-32 mark begins with the two bytes of the UTF-16 one,
  // so its row holds only if the longer mark is recognised first.
  const Case cases[] = {
      {"a UTF-16 mark alone", "\xFF\xFE"s, ".obj", utf16},
      {"a big-endian UTF-16 mark before an OFF", "\xFE\xFF\0O\0F\0F"s, ".off", utf16},
      {"UTF-16 without a mark", "v\0 \0001\0 \0002\0"s, ".obj", utf16},
      {"a UTF-32 mark", "\xFF\xFE\0\0v\0\0\0"s, ".obj", utf32},
      {"big-endian UTF-32 without a mark", "\0\0\0p\0\0\0l\0\0\0y"s, ".ply", utf32},
      {"a binary STL of a header of zeros", std::string(84, '\0'), ".stl", ""},
      {"a binary STL named in its header", "exported\0\0\0\0\0\0\0\0\0\0\0\0"s, ".stl", ""},
      {"a binary glTF", "glTF\2\0\0\0\x40\0\0\0"s, ".glb", ""},
      {"one UTF-8 character and a zero", "v\0"s, ".obj", ""},
  };
  for(const Case& c : cases)
    EXPECT_EQ(MeshHeaderCheck::refusal(c.head, c.head.size(), c.extension), c.refusal) << c.what;
}

// Unlike the tables, this goes through check(), which takes only a path and reports a refusal by
// throwing it as a runtime_error with the same text.
TEST(MeshHeaderCheck, ReadsTheFileItNames) {
  TempDir tmp;
  try {
    MeshHeaderCheck::check(tmp.write("absurd.off", absurdOff()));
    // Reached only if nothing was thrown; without it a check that accepts the file would pass the
    // test unnoticed.
    ADD_FAILURE() << "the absurd count passed";
  } catch(const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()),
              "the header claims 353535235358 vertices, more than the 309 bytes of the file can hold");
  }
  EXPECT_NO_THROW(MeshHeaderCheck::check(tmp.write("fine.ply", binaryPly("3"))));
  // What cannot be read is the importer's to report.
  EXPECT_NO_THROW(MeshHeaderCheck::check(tmp.path() / "missing.off"));
}

}
