#pragma once

#include "app/foundation/projectsettings.h"
#include "gpu/channelset.h"
#include "gpu/gpuexec.h"
#include "jobs/paintworker.h"
#include "platform/image/pixmap.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class ProjectItem;
class TaskTeam;

// Exports one item into the project's export directory: one image file per enabled channel,
// texture set and UV tile (ExportUnity writes packages instead). Made on the UI thread, which
// posts the composition to the paint worker at once; run() then waits for it and writes the
// files on the caller's thread (the export dialog's), with the provider's own GpuExec.
//
// Every file is written to a temporary beside it and renamed into place when complete, so
// that a failed or cancelled export never leaves a truncated file or spoils an earlier one.
class ExportProvider {
  public:
    // One texture set of a paint mesh.
    struct Target {
        std::string          name;         // the set's name, UTF-8
        bool                 used = false; // a chunk of the mesh uses the set
        std::vector<int32_t> tiles;        // UDIM number of each UV tile, in tile order
    };

    // Receives percentages from 0 to 100 on the export thread.
    using Progress = std::function<void(uint8_t percent)>;

    // UI thread. Copies the settings and posts the composition of a paint mesh or node
    // material (nothing for other kinds, or while the document is not loaded; run() then
    // fails). Needs the process's Resources (std::logic_error without).
    ExportProvider(const Proj::ProjectSettings& settings, const ProjectItem& item);
    ExportProvider(const ExportProvider&)            = delete;
    ExportProvider& operator=(const ExportProvider&) = delete;
    virtual ~ExportProvider();

    // Export thread: reports 1, waits for the composition, reports 50, writes every file
    // (reporting after each texture set) and reports 100. Returns early, without an error,
    // once cancelled: nothing is written when the cancel came before the composition ended,
    // and the files already written stay when it came between files. Throws
    // std::runtime_error "layer composing failed" when nothing could be composed, and
    // std::system_error naming the file when one cannot be written; files written before
    // stay (filesWritten() counts them). A used set whose UV tiles share a number (u = 10
    // numbers as u = 0 of the next row) fails at once with std::runtime_error naming the set
    // and the number, before any file is written: one tile's files would replace the other's.
    // So does a planned file that cannot be replaced (exportFileRefusal), looked at before the
    // wait and again before the first file.
    virtual void run();
    // Any thread (the UI thread): stops the export at its next check.
    void cancel();
    bool isCancelled() const { return running.load() == 0; }

    // Set before run(); empty means no reports.
    Progress progress;

    // Every file the export may write (plannedExportFiles of its settings and targets).
    std::vector<std::filesystem::path> plannedFiles() const;
    // Files put in place so far; any thread.
    uint32_t filesWritten() const { return written.load(); }

    // The texture sets of a paint mesh item as the export names them; none for other kinds or
    // while the document is not loaded.
    static std::vector<Target> targetsOf(const ProjectItem& item);

    const std::string&           exportName() const { return name; }
    const std::vector<Target>&   targets() const { return sets; }
    const Proj::ProjectSettings& settings() const { return project; }
    // The posted composition; null when nothing could be posted.
    const std::shared_ptr<PaintWorker::ExportJob>& job() const { return composition; }

  protected:
    // Exports every composed set whose target is used (and every set beyond the targets),
    // then reports 50 + 50 * i / n for set i of n.
    virtual void exportAll(const std::vector<ChannelSet>& composed);
    // Writes the files of one tile of one set: each channel is read back on the calling thread and
    // encoded on the provider's threads, several at once; all are in place (or the first failure
    // thrown) when it returns.
    virtual void exportTile(const std::vector<ChannelSet>& composed, const ChannelSet& set, size_t setIndex,
                            const ChannelTargets& tile, size_t tileIndex);

    void report(uint8_t percent) const;
    // writeFileWhole into the export directory, counted in filesWritten() once in place.
    void writeExportFile(const std::string& fileName, const std::function<void(Tempest::ODevice&)>& produce);
    // False once cancelled; the export stops before its next file.
    bool shouldContinue() const { return running.load() != 0; }
    // Channel k of a tile is exported: its target has a size and its slot is enabled.
    bool isExported(const ChannelTargets& tile, size_t channel) const;
    // The texture set's target; null beyond them (a node material).
    const Target* targetOf(size_t setIndex) const;
    // The export directory joined with the file name (UTF-8).
    std::filesystem::path outputPath(const std::string& fileName) const;
    // A new target of that format at the source's size, holding the source with alpha 1.
    virtual RenderTarget convert(const Tempest::Texture2d& source, PixelFormat format);
    // The source in a form an image file of `bits` per component holds: itself, or converted
    // into `converted`. `format` receives what the file takes of the returned texture: its first
    // `format.components` components, which the read-back keeps (withComponents).
    const Tempest::Texture2d& forFile(const Tempest::Texture2d& source, uint8_t bits, RenderTarget& converted,
                                      PixelFormat& format);

    GpuExec gpu;

  private:
    // Files encoded at once; each holds its image, a whole channel of a tile.
    static constexpr size_t MaxEncoders = 4;

    void checkTileNumbers() const;
    // Throws std::runtime_error with the refusal of the first planned file that has one.
    void checkPlannedFiles() const;

    std::string                             name;
    std::vector<Target>                     sets;
    Proj::ProjectSettings                   project;
    std::shared_ptr<PaintWorker::ExportJob> composition;
    std::atomic<uint8_t>                    running{1};
    std::atomic<uint32_t>                   written{0};
    // Made at the first file; its threads encode and write the files of a tile.
    std::unique_ptr<TaskTeam> encoders;
    Tempest::Pixmap           readBack;
};

// UI thread: the exporter the project's export preset asks for (ExportUnity for
// Proj::ProjectSettings::UnityPackage, else the image-set exporter).
std::shared_ptr<ExportProvider> makeExportProvider(const Proj::ProjectSettings& settings, const ProjectItem& item);

// Every file an export of these settings may write, before any work: each enabled channel's
// image of each used texture set and UV tile (ImageFiles), or one package per used set and tile
// (UnityPackage); without targets (a node material) one set named without them. The composition
// can leave a channel empty, whose file is then not written.
std::vector<std::filesystem::path> plannedExportFiles(const Proj::ProjectSettings&               settings,
                                                      std::string_view                           exportName,
                                                      const std::vector<ExportProvider::Target>& targets);
// The same for an item, named and read as its provider would.
std::vector<std::filesystem::path> plannedExportFiles(const Proj::ProjectSettings& settings, const ProjectItem& item);

// The file name of a path without folders (either separator) and without the part from its
// last dot on; a leading dot does not count, and "." and ".." stay whole.
std::string exportFileStem(std::string_view path);

// The stem made safe as a file name on every system, then "." and the extension: the bytes
// " * / : < > ? \ | and the control bytes 0x00-0x1F become "_", valid multi-byte UTF-8 stays,
// and bytes that do not form valid UTF-8 are dropped.
std::string sanitizeFileName(std::string_view stem, std::string_view extension);

// sanitizeFileName without the extension.
std::string sanitizeFileStem(std::string_view stem);

// The UDIM number of UV tile (u, v): 1001 + u + 10 v.
int32_t udimOf(int32_t u, int32_t v);
// The stem of an image file: "<exportName>_<set>_<channel>", then "_" and the tile's UDIM
// number (at least four digits) when the set has more than one tile; the channel alone
// without a target (a node material).
std::string imageFileStem(std::string_view exportName, const ExportProvider::Target* target, size_t tile,
                          std::string_view channel);
// The name of a package: "<exportName>_<set>", with "_<udim>" as above; the export name alone
// without a target.
std::string packageFileStem(std::string_view exportName, const ExportProvider::Target* target, size_t tile);

// The image with only its first `components` components (1 to its own count), same size and
// bit depth. A read-back can hold more than its content needs: devices that cannot draw
// into three-component formats render into four.
Tempest::Pixmap withComponents(const Tempest::Pixmap& image, uint32_t components);
