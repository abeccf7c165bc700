// What the mesh library alone reads of a file with the import's post-processing, for the tests
// that compare the program's import with it. Prints one line:
//   triangles <count> uvs <1 when every mesh with triangles has texture coordinates and some
//   triangle covers an area of the UV plane (a mesh that can be painted), else 0>
// or "unread <the library's error>". Run as a process of its own: a file may crash the library.
// Its address space is capped, as the importer's memory is: a file announcing more elements than
// it holds makes the library ask for terabytes, which would otherwise be paged in for a minute.

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <cstdio>

#include <sys/resource.h>

int main(int argc, char** argv) {
  if(argc != 2)
    return 2;
  const rlimit cap{rlim_t(4) << 30, rlim_t(4) << 30};
  if(setrlimit(RLIMIT_AS, &cap) != 0)
    return 3;
  Assimp::Importer importer;
  const aiScene*   scene = importer.ReadFile(argv[1], 0x48029);
  if(scene == nullptr) {
    std::printf("unread %s\n", importer.GetErrorString());
    return 0;
  }
  unsigned long triangles = 0;
  int           uvs = 1, area = 0;
  for(unsigned m = 0; m < scene->mNumMeshes; ++m) {
    const aiMesh& mesh = *scene->mMeshes[m];
    unsigned long own  = 0;
    for(unsigned f = 0; f < mesh.mNumFaces; ++f) {
      const aiFace& face = mesh.mFaces[f];
      if(face.mNumIndices != 3)
        continue;
      ++own;
      if(mesh.mTextureCoords[0] != nullptr) {
        const aiVector3D a = mesh.mTextureCoords[0][face.mIndices[0]], b = mesh.mTextureCoords[0][face.mIndices[1]],
                         c = mesh.mTextureCoords[0][face.mIndices[2]];
        area               = area || (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y) != 0.f;
      }
    }
    if(own > 0 && mesh.mTextureCoords[0] == nullptr)
      uvs = 0;
    triangles += own;
  }
  std::printf("triangles %lu uvs %d\n", triangles, uvs && area ? 1 : 0);
  return 0;
}
