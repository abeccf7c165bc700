#pragma once

#include "app/foundation/projectitem.h"
#include "paint/effectaddress.h"
#include "paint/layer.h"
#include "platform/core/signal.h"
#include "platform/ui/button.h"
#include "platform/ui/combobox.h"
#include "platform/ui/icon.h"
#include "platform/ui/lineedit.h"
#include "platform/ui/listdelegate.h"
#include "platform/ui/listview.h"
#include "platform/ui/panel.h"
#include "ui/widgets/dragdrop.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class BlendEdit;
class PreviewSet;

namespace Paint {
class Effect;
class TextureSet;
}

// The "Layers" panel of the paint-mesh editor: the layer tree of one texture set as a flat
// list of rows (folders indented, collapsed folders hiding their children), the selection
// (current layer, current effect, and whether the layer's mask stack is edited), a toolbar
// with the layer operations and the channel whose blend every row shows.
//
// The panel never changes the document: every edit leaves it as a signal, which the owning
// editor turns into one undoable command and answers by calling back (current layer, rebuilt
// rows). Layers are named by flat index: the depth-first position in the tree, folders before
// their children, hidden rows counted too. It reads the document through its texture-set
// pointer, on the UI thread.
class LayerStackEditor : public Tempest::Widget, public DropReciver {
  public:
    class Delegate;
    class Row;
    class FolderHint;
    class Miniature;
    class NameEdit;
    class EffectRow;
    class EffectDelegate;

    static constexpr size_t ChannelCount = Paint::Layer::ChannelCount;

    LayerStackEditor();
    ~LayerStackEditor() override;

    // Shows a texture set (nothing when that set is already shown, whatever the index).
    void setTextureSet(Paint::TextureSet* set, uint64_t index);
    // The layer thumbnails of the last composition; null for none.
    void setPreviews(const PreviewSet* previews);
    void setCurrentLayer(uint64_t flat);
    // Taken as it is: the caller knows the effect exists.
    void setCurrentEffect(uint64_t effect);
    void setEditMask(bool mask);
    // The channel (0 Albedo .. 6 Emmission) whose blend the rows show.
    void setChannel(uint8_t channel);
    // The rows again, from the tree as it is now. A name field open meanwhile stays open, with
    // what was typed in it, on the row of the layer it was opened on (wherever that layer went).
    void rebuildRows();
    // Keeps the selection inside the shown texture set.
    void clampSelection();

    Paint::TextureSet* textureSet() const { return shown; }
    const PreviewSet*  previews() const { return thumbnails; }
    uint64_t           setIndex() const { return set; }
    uint64_t           currentLayer() const { return layer; }
    uint64_t           currentEffect() const { return effect; }
    bool               editMask() const { return mask != 0; }
    uint8_t            channel() const { return shownChannel; }
    // The selection as an effect address.
    Paint::EffectAddress selection() const;
    // The flat indices of the visible rows, top first.
    const std::vector<uint64_t>& rows() const;

    // Whether the panel is too narrow for one-line rows: each row then shows its blend editor
    // under its name, and the rows are made again when the width crosses that limit.
    bool               hasNarrowRows() const { return narrowRows; }
    Tempest::Widget&   toolbar() const { return *tools; }
    Tempest::ComboBox& channelBox() const { return *channels; }
    Tempest::ListView& list() const { return *view; }
    // The row widget that shows a flat index, or null when it has none.
    Row* rowOf(uint64_t flat) const;
    // The name field being edited, or null.
    NameEdit* openNameField() const;

    // Drops on the list background.
    void dragOver(DropOverEvent& e) override;
    void dropEvent(DropOverEvent& e) override;

    Tempest::Signal<void()>                                                         onAddFillLayer;
    Tempest::Signal<void()>                                                         onAddPaintLayer;
    Tempest::Signal<void(const ProjectItem& item, uint64_t set, uint64_t position)> onAddMaterialLayer;
    Tempest::Signal<void()>                                                         onAddFolderLayer;
    Tempest::Signal<void()>                                                         onDeleteLayer;
    Tempest::Signal<void()>                                                         onMoveLayerUp;
    Tempest::Signal<void()>                                                         onMoveLayerDown;
    Tempest::Signal<void(uint64_t layer, bool white)>                               onAddPaintMask;
    Tempest::Signal<void(uint64_t layer)>                                           onAddMaskStack;
    Tempest::Signal<void(uint64_t layer)>                                           onRemoveMask;
    // A name committed in a row's field (Enter, or the focus left it), once per edit.
    Tempest::Signal<void(uint64_t layer, const std::string& name)> onRenameLayer;
    // final: the end of the gesture (a released slider, a chosen mode).
    Tempest::Signal<void(uint64_t layer, uint8_t channel, const Paint::Layer::Channel& blend, bool final)>
                                                                        onSetLayerBlend;
    Tempest::Signal<void(uint64_t layer, const ProjectItem& graph)>     onAddSmartMask;
    Tempest::Signal<void(uint64_t layer, bool visible, bool collapsed)> onSetLayerState;
    Tempest::Signal<void(const Paint::EffectAddress&)>                  onDeleteEffect;
    Tempest::Signal<void(const Paint::EffectAddress&)>                  onMoveEffectUp;
    Tempest::Signal<void(const Paint::EffectAddress&)>                  onMoveEffectDown;
    Tempest::Signal<void()>                                             onSelectionChanged;

  protected:
    void paintEvent(Tempest::PaintEvent& e) override;
    // Wraps the toolbar onto a second line and switches the rows between one and two lines.
    void resizeEvent(Tempest::SizeEvent& e) override;

  private:
    Tempest::Widget* createToolbar();
    // Emits a toolbar operation and rebuilds the rows, when a texture set is shown.
    void toolbarAction(Tempest::Signal<void()>& signal);
    // The connector lines of an expanded folder's children at depth d; `row` counts rows.
    void paintFolderLines(Tempest::Painter& p, const std::vector<Paint::Layer>& children, int depth, size_t& row,
                          const Tempest::Widget& folderRow) const;
    void refreshRow(uint64_t flat);
    // The flat index of the layer whose first effect is `key`, or none.
    std::optional<uint64_t> flatIndexOf(const Paint::Effect* key) const;

    Paint::TextureSet* shown        = nullptr;
    const PreviewSet*  thumbnails   = nullptr;
    Tempest::Widget*   tools        = nullptr;
    Tempest::ComboBox* channels     = nullptr;
    Tempest::ListView* view         = nullptr;
    Delegate*          delegate     = nullptr;
    uint64_t           set          = 0;
    uint64_t           layer        = 0;
    uint64_t           effect       = 0;
    uint8_t            mask         = 0;
    uint8_t            shownChannel = 0;
    bool               narrowRows   = false;
    // A rebuild asked for while one runs (by what the old rows do as they go) runs after it.
    bool rebuilding   = false;
    bool rebuildAgain = false;
    // The open name field loses its focus to a rebuild, not to the user: it commits nothing.
    bool carryingName = false;
};

// Makes one Row per visible layer.
class LayerStackEditor::Delegate : public Tempest::ListDelegate {
  public:
    explicit Delegate(LayerStackEditor& owner) : owner(owner) {}
    size_t           size() const override { return rows.size(); }
    Tempest::Widget* createView(size_t position) override;

    std::vector<uint64_t> rows;
    // What the rebuild's walk found for each row, so that making a row does not walk the tree
    // again; only valid while `walked` is set, during the rebuild that filled them.
    struct Found {
        const Paint::Layer* layer = nullptr;
        uint32_t            depth = 0;
    };
    std::vector<Found> found;
    bool               walked = false;

  private:
    LayerStackEditor& owner;
};

// The indentation of a row: 27 pixels per folder around the layer.
class LayerStackEditor::FolderHint : public Tempest::Widget {};

// A layer's thumbnail (kind 0) or its mask stack's (kind 1), with the selection bar under it.
class LayerStackEditor::Miniature : public Tempest::Widget {
  public:
    Miniature(LayerStackEditor& owner, uint64_t flat, uint8_t kind);

    uint8_t kind() const { return what; }
    // Whether the layer has something of this kind to show.
    bool hasContent() const;

  protected:
    void paintEvent(Tempest::PaintEvent& e) override;
    void mouseDownEvent(Tempest::MouseEvent& e) override;
    void mouseUpEvent(Tempest::MouseEvent& e) override;

  private:
    LayerStackEditor& owner;
    uint64_t          flat;
    uint8_t           what;
    // Last, so that it ends before the rest of the miniature goes.
    Tempest::ScopedConnection delivered;
};

// The layer's name: drawn as a label until a double click starts editing. What is typed stays in
// the field until Enter or the focus leaving it commits one rename; Escape puts the old name back
// and commits nothing.
class LayerStackEditor::NameEdit : public Tempest::LineEdit {
  public:
    NameEdit(LayerStackEditor& owner, uint64_t flat);

    // An edit in progress, carried from the field of a row that goes to the one that replaces it.
    struct Session {
        // The layer's first effect, which stays the same object wherever the layer moves.
        const Paint::Effect* layer = nullptr;
        uint64_t             flat  = 0;
        std::string          original, text;
        size_t               anchor = 0, cursor = 0;
    };
    Session session() const;
    // Takes the focus with a carried edit, without selecting anew or changing the selection.
    void resume(const Session& s);

    uint64_t flatIndex() const { return flat; }

  protected:
    void keyDownEvent(Tempest::KeyEvent& e) override;
    void paintEvent(Tempest::PaintEvent& e) override;
    void mouseDownEvent(Tempest::MouseEvent& e) override;
    void mouseUpEvent(Tempest::MouseEvent& e) override;
    void mouseMoveEvent(Tempest::MouseEvent& e) override;
    void mouseDragEvent(Tempest::MouseEvent& e) override;
    void focusEvent(Tempest::FocusEvent& e) override;

  private:
    LayerStackEditor& owner;
    uint64_t          flat;
    // The layer's name when the edit began, and its first effect, by which the edit finds the
    // layer again after the tree changed.
    std::string          original;
    const Paint::Effect* layerKey = nullptr;
    // The focus comes with a carried edit.
    const Session* resuming = nullptr;
};

// One layer: eye button, indentation, folder button or thumbnail, mask thumbnail, name and
// blend; under it, for the current layer, its effects or masks.
class LayerStackEditor::Row : public Tempest::Panel, public DropReciver {
  public:
    Row(LayerStackEditor& owner, uint64_t flat);
    // For a layer the caller found already, at that depth of folders.
    Row(LayerStackEditor& owner, uint64_t flat, const Paint::Layer* layer, uint32_t depth);

    // Reads the layer again: name, eye, blend, folder icon, effect rows, height.
    void refresh();

    uint64_t           flatIndex() const { return flat; }
    Tempest::Widget&   header() const { return *head; }
    Tempest::Button&   eyeButton() const { return *eye; }
    Tempest::Button&   folderButton() const { return *folderBtn; }
    Miniature&         miniature(uint8_t kind) const { return *minis[kind]; }
    NameEdit&          nameEdit() const { return *name; }
    BlendEdit&         blendEdit() const { return *blend; }
    Tempest::ListView& effectList() const { return *effects; }

    void dragOver(DropOverEvent& e) override;
    void dropEvent(DropOverEvent& e) override;

  protected:
    void paintEvent(Tempest::PaintEvent& e) override;
    void mouseDownEvent(Tempest::MouseEvent& e) override;
    void mouseUpEvent(Tempest::MouseEvent& e) override;
    void mouseWheelEvent(Tempest::MouseEvent& e) override;

  private:
    const Paint::Layer* layer() const;
    void                refresh(const Paint::Layer* l);
    void                toggleVisibility();
    void                toggleCollapsed();
    void                showLayerMenu(Tempest::Point at);
    void                addSmartMaskPreset(std::string_view path);

    LayerStackEditor&  owner;
    uint64_t           flat;
    Tempest::Widget*   head      = nullptr;
    Tempest::Button*   eye       = nullptr;
    Tempest::Button*   folderBtn = nullptr;
    Miniature*         minis[2]  = {};
    NameEdit*          name      = nullptr;
    BlendEdit*         blend     = nullptr;
    Tempest::ListView* effects   = nullptr;
    // Last, so that it ends before the rest of the row goes.
    Tempest::ScopedConnection delivered;
};

// One effect or mask of the current layer, under its row.
class LayerStackEditor::EffectRow : public Tempest::Widget {
  public:
    EffectRow(LayerStackEditor& owner, const Paint::EffectAddress& address, uint32_t depth);

    const Paint::EffectAddress& address() const { return at; }
    const std::string&          name() const { return title; }
    // The icon: the smart-mask one for node effects, the brush for the others.
    bool             isNodeEffect() const { return nodeEffect; }
    Tempest::Button& closeButton() const { return *close; }

  protected:
    void paintEvent(Tempest::PaintEvent& e) override;
    void mouseDownEvent(Tempest::MouseEvent& e) override;
    void mouseUpEvent(Tempest::MouseEvent& e) override;
    void mouseMoveEvent(Tempest::MouseEvent& e) override;
    void mouseEnterEvent(Tempest::MouseEvent& e) override;
    void mouseLeaveEvent(Tempest::MouseEvent& e) override;

  private:
    LayerStackEditor&    owner;
    Paint::EffectAddress at;
    std::string          title;
    Tempest::Icon        icon;
    bool                 nodeEffect = false;
    Tempest::Button*     close      = nullptr;
};

// Makes the effect rows of one layer row: none unless that layer is current.
class LayerStackEditor::EffectDelegate : public Tempest::ListDelegate {
  public:
    EffectDelegate(LayerStackEditor& owner, uint64_t flat, uint32_t depth) : owner(owner), flat(flat), depth(depth) {}
    size_t           size() const override;
    Tempest::Widget* createView(size_t position) override;

  private:
    LayerStackEditor& owner;
    uint64_t          flat;
    uint32_t          depth;
};
