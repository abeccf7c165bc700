#include "paint/import/meshfilereader.h"

#include "paint/import/meshbodycheck.h"
#include "paint/import/meshheadercheck.h"

#include <assimp/Importer.hpp>
#include <assimp/ProgressHandler.hpp>
#include <assimp/scene.h>

#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Hands the library's progress to the listener; the library owns and deletes it.
class Progress : public Assimp::ProgressHandler {
  public:
    explicit Progress(MeshFileReader::Listener& listener) : listener(listener) {}

    bool Update(float reported) override {
      const bool goOn = listener.progress(MeshFileReader::progressFraction(reported));
      if(!goOn)
        cancelled = true;
      return goOn;
    }

    // Several of the library's readers ignore a false answer and finish the file anyway.
    bool wasCancelled() const { return cancelled; }

  private:
    MeshFileReader::Listener& listener;
    bool                      cancelled = false;
};

// What tells one state of a file from another: a file rewritten, cut or replaced meanwhile
// differs in one of these.
struct FileState {
    dev_t    device = 0;
    ino_t    inode  = 0;
    off_t    size   = 0;
    timespec modified{}, changed{};

    static std::optional<FileState> of(const std::filesystem::path& file) {
      struct stat st = {};
      if(::stat(file.c_str(), &st) != 0)
        return std::nullopt;
      return FileState{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
    }
    bool operator==(const FileState& o) const {
      return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
             modified.tv_nsec == o.modified.tv_nsec && changed.tv_sec == o.changed.tv_sec &&
             changed.tv_nsec == o.changed.tv_nsec;
    }
};

void copy3(float (&dst)[3], const aiVector3D& v) {
  dst[0] = v.x;
  dst[1] = v.y;
  dst[2] = v.z;
}

// A frame the library derives (normal, tangent, bitangent) is NaN where it could not make one,
// on degenerate triangles: such a vertex keeps a zero frame.
void copyFrame(float (&dst)[3], const aiVector3D& v) {
  if(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z))
    copy3(dst, v);
}

// Whether any triangle of the chunk spans an area of the UV plane.
bool hasUvArea(const ImportedMesh::Chunk& chunk) {
  for(size_t i = 0; i + 2 < chunk.indices.size(); i += 3) {
    const float* a = chunk.vertices[chunk.indices[i]].uv;
    const float* b = chunk.vertices[chunk.indices[i + 1]].uv;
    const float* c = chunk.vertices[chunk.indices[i + 2]].uv;
    if((b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1]) != 0.f)
      return true;
  }
  return false;
}

// The scene's triangle meshes; `firstVertex` numbers the vertices of the whole scene from 1 in
// the refusals.
ImportedMesh convert(const aiScene& scene, MeshFileReader::Listener& listener) {
  if(scene.mNumMeshes == 0 || scene.mMeshes == nullptr)
    throw std::runtime_error("mesh is empty");
  ImportedMesh out;
  // Faces without UV indices beside a stray "vt" line still get coordinates, all on one
  // point: nothing painted on such a mesh could ever show.
  bool     uvsCoverArea = false;
  uint64_t firstVertex  = 1;
  for(unsigned m = 0; m < scene.mNumMeshes; ++m) {
    const aiMesh&       src = *scene.mMeshes[m];
    ImportedMesh::Chunk chunk;
    chunk.material = src.mMaterialIndex;
    chunk.name     = src.mName.C_Str();
    chunk.vertices.resize(src.mNumVertices, MeshVertex{});
    const uint64_t first = firstVertex;
    firstVertex += src.mNumVertices;

    for(unsigned f = 0; f < src.mNumFaces; ++f) {
      const aiFace& face = src.mFaces[f];
      if(face.mNumIndices != 3)
        continue;
      for(unsigned k = 0; k < 3; ++k) {
        // The library does not validate the scene; an index past the vertices would make
        // every later walk over the triangles read out of bounds.
        if(face.mIndices[k] >= src.mNumVertices)
          throw std::runtime_error("mesh has invalid vertex indices");
        chunk.indices.push_back(face.mIndices[k]);
      }
    }
    if(chunk.indices.empty()) {
      listener.log(true, "importer: skip empty chunk");
      continue;
    }
    if(src.mMaterialIndex >= scene.mNumMaterials)
      throw std::runtime_error("mesh has invalid material index");

    for(unsigned i = 0; i < src.mNumVertices; ++i) {
      const aiVector3D& p = src.mVertices[i];
      // Bounds, tiles, the tree and every view take positions as numbers.
      if(!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
        throw std::runtime_error("vertex " + std::to_string(first + i) + " is not a finite point");
      copy3(chunk.vertices[i].position, p);
      if(src.mNormals != nullptr)
        copyFrame(chunk.vertices[i].normal, src.mNormals[i]);
    }
    if(src.mTextureCoords[0] == nullptr)
      throw std::runtime_error("mesh has no UV coordinates");
    for(unsigned i = 0; i < src.mNumVertices; ++i) {
      MeshVertex&       v  = chunk.vertices[i];
      const aiVector3D& uv = src.mTextureCoords[0][i];
      if(!std::isfinite(uv.x) || !std::isfinite(uv.y))
        throw std::runtime_error("vertex " + std::to_string(first + i) +
                                 " has texture coordinates that are not finite numbers");
      v.uv[0] = uv.x;
      v.uv[1] = uv.y;
      // Tangent generation can fail on degenerate UVs; the frame then stays zero.
      if(src.mTangents != nullptr)
        copyFrame(v.tangent, src.mTangents[i]);
      if(src.mBitangents != nullptr)
        copyFrame(v.bitangent, src.mBitangents[i]);
      if(src.mColors[0] != nullptr) {
        const aiColor4D& c = src.mColors[0][i];
        if(!std::isfinite(c.r) || !std::isfinite(c.g) || !std::isfinite(c.b) || !std::isfinite(c.a))
          throw std::runtime_error("vertex " + std::to_string(first + i) + " has a colour that is not a finite number");
        v.color[0] = c.r;
        v.color[1] = c.g;
        v.color[2] = c.b;
        v.color[3] = c.a;
      }
    }
    uvsCoverArea = uvsCoverArea || hasUvArea(chunk);
    out.chunks.push_back(std::move(chunk));
  }
  // Nothing could be painted on a mesh of lines and points.
  if(out.chunks.empty())
    throw std::runtime_error("mesh has no triangles");
  if(!uvsCoverArea)
    throw std::runtime_error("mesh has no UV coordinates");

  out.materials.resize(scene.mNumMaterials);
  for(unsigned i = 0; i < scene.mNumMaterials; ++i)
    out.materials[i] = scene.mMaterials[i]->GetName().C_Str();
  return out;
}

ImportedMesh readChecked(const std::filesystem::path& file, MeshFileReader::Listener& listener) {
  // Before the library reserves memory for the counts the header claims.
  MeshHeaderCheck::check(file);
  // The library takes a file cut off in its faces as a smaller mesh, crashes on some and never
  // finishes others. The check runs before the library reports any progress, so it asks the
  // listener itself whether the import goes on, reporting none yet.
  MeshBodyCheck::check(file, [&listener] { return listener.progress(0.f); });

  Assimp::Importer importer;
  auto*            progress = new Progress(listener); // owned by the importer from here on
  importer.SetProgressHandler(progress);
  const aiScene* scene = importer.ReadFile(file.c_str(), MeshFileReader::ImportFlags);
  if(scene == nullptr || progress->wasCancelled()) {
    listener.log(false, "mesh import error(" + file.string() + ")");
    const std::string why = importer.GetErrorString();
    throw std::runtime_error(why.empty() || progress->wasCancelled() ? "mesh import cancelled" : why);
  }
  return convert(*scene, listener);
}

}

float MeshFileReader::progressFraction(float reported) {
  // The library reports -1 when it cannot tell how far it is.
  if(!(reported > 0.f))
    return 0.f;
  return reported < 1.f ? reported : 1.f;
}

ImportedMesh MeshFileReader::read(const std::filesystem::path& file, Listener& listener) {
  // A pipe, a device or a folder named like a mesh: an open that waits for a writer (a FIFO)
  // would keep the import waiting without a word. Opened without waiting, and looked at.
  if(const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); fd >= 0) {
    struct stat st     = {};
    const bool  looked = ::fstat(fd, &st) == 0;
    ::close(fd);
    if(looked && !S_ISREG(st.st_mode))
      throw std::runtime_error("not a regular file");
  }
  // The checks and the library each read the file by its path: what they read is one file only
  // when nothing wrote, cut or replaced it in between. A refusal caused by such a change (a
  // file that got shorter, a line cut off) is said as the change.
  const std::optional<FileState> before  = FileState::of(file);
  const auto                     changed = [&] { return before && FileState::of(file) != before; };
  ImportedMesh                   mesh;
  try {
    mesh = readChecked(file, listener);
  } catch(const std::runtime_error&) {
    if(changed())
      throw std::runtime_error("the file changed while it was imported");
    throw;
  }
  if(changed())
    throw std::runtime_error("the file changed while it was imported");
  return mesh;
}
