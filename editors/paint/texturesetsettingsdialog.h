#pragma once

#include "app/foundation/projectitem.h"
#include "paint/textureset.h"
#include "paint/texturesetresize.h"
#include "platform/core/signal.h"
#include "platform/ui/dialog.h"
#include "platform/ui/listdelegate.h"
#include "platform/ui/widget.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class SizeEdit;
namespace Tempest {
class Button;
class ListView;
}

// The modal dialog in which the user sets the resolution of every texture set of a paint mesh
// and, for sets over several UV tiles, of each tile. Edits stay in the dialog's copy of the
// sizes until "OK" writes them into the paint mesh, which redraws its painted textures at the
// new sizes; this is not an undo step. The sizes name sets by their place in the document: the
// dialog closes without writing when the document is read again from its file while it is shown.
class TextureSetSettingsDialog : public Tempest::Dialog {
  public:
    using TileSize = Paint::TextureSet::TileSize;
    // Takes the new sizes and answers whether they will be applied.
    using Writer = std::function<bool(const std::vector<Paint::TextureSetResize::Size>&)>;

    // The sizes of one texture set that a chunk uses, as they will be applied.
    struct SetModel {
        uint64_t              set = 0;
        std::string           name;
        TileSize              size;
        std::vector<TileSize> tiles;       // {0, 0}: the set's size
        std::vector<uint32_t> tileNumbers; // 1001 + u + 10 v
        bool                  collapsed = false;
    };

    // One visible line: a set, or one tile of an expanded set.
    struct Line {
        std::string name;
        uint32_t    tile = 0; // 0 for a set line
        TileSize    size;     // a tile's own size, {0, 0} when it has none
        uint64_t    model     = 0;
        uint64_t    tileIndex = NoTile;
    };
    static constexpr uint64_t NoTile = ~uint64_t(0);

    class TileLine : public Tempest::Widget {
      public:
        TileLine(TextureSetSettingsDialog& dialog, size_t index);
        Tempest::Button& button() const { return *btn; }

      protected:
        void paintEvent(Tempest::PaintEvent& e) override;

      private:
        TextureSetSettingsDialog& dialog;
        size_t                    index;
        Tempest::Button*          btn = nullptr;
    };

    class Delegate : public Tempest::ListDelegate {
      public:
        explicit Delegate(TextureSetSettingsDialog& dialog) : dialog(dialog) {}
        size_t           size() const override { return dialog.lines.size(); }
        Tempest::Widget* createView(size_t position) override;

      private:
        TextureSetSettingsDialog& dialog;
    };

    explicit TextureSetSettingsDialog(const ProjectItem& item);
    ~TextureSetSettingsDialog() override;

    // After "OK" applied the sizes, or handed them to `write`.
    Tempest::Signal<void()> onSetsChanged;
    // Where "OK" sends the sizes: the editor's, which keeps them in order behind the strokes it
    // still holds back and has the paint worker redraw the painted images at the new sizes,
    // without the window waiting. Without it, a write visit of the item that redraws them.
    Writer write;

    // "8K", "4K", "2K" and "1K" for those square sizes; "WxH" when the sides differ; else the width.
    static std::string sizeLabel(TileSize s);

    const std::vector<Line>&     lineList() const { return lines; }
    const std::vector<SetModel>& models() const { return sets; }
    size_t                       currentLine() const { return current; }
    // What a line shows: its own size, or its set's when it has none.
    TileSize shownSize(size_t line) const;

    // A click on a line: selects it, or collapses or expands the current set line.
    void selectLine(size_t index);
    // The SizeEdit's edit of the current line.
    void sizeEdited(TileSize size);
    // Writes every set's sizes into the paint mesh (through `write` when set), announces it and
    // closes.
    void apply();

    SizeEdit&          sizeEdit() const { return *edit; }
    Tempest::ListView& listView() const { return *view; }
    Tempest::Button&   okButton() const { return *ok; }
    Tempest::Button&   closeButton() const { return *cancel; }

  private:
    void rebuildLines();

    ProjectItem item;
    // The item's document loads when the sizes were taken.
    uint32_t              loadsAtOpen = 0;
    std::vector<SetModel> sets;
    std::vector<Line>     lines;
    size_t                current = size_t(-1);
    SizeEdit*             edit    = nullptr;
    Tempest::ListView*    view    = nullptr;
    Tempest::Button*      ok      = nullptr;
    Tempest::Button*      cancel  = nullptr;
    // Last, so that it ends before the rest of the dialog goes.
    Tempest::ScopedConnection replacedConnection;
};
