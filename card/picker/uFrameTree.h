#pragma once

#include "uOpenCode.h"

#include <QFrame>
#include <QPixmap>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class CodeTreeView;
class QTreeWidgetItem;

// The images of a code tree, in the order the tree's image indexes use: 0 a choosable code, 1 the same
// selected, 2 a grouping code (CanChoose "0"), 3 the same selected.
std::vector<QPixmap> CodeTreeImages();

// The tree view of a code table. It shows one table of the registry, follows every rebuild of that table
// through the table's listeners (the tree is filled again, so its selection is lost), and keeps no node object:
// its items name their codes and read the node's data when they are painted.
//
// Owners bind their own handlers to the tree's events by assigning OnChange, OnClick, OnDblClick or
// OnGetImageIndex; an owner's handler replaces the frame's own, and an owner that binds OnChange calls
// vTvTreeChange first. Handlers run guarded: an exception is shown to the user.
class TframeTree : public QFrame {
    Q_OBJECT
public:
    explicit TframeTree(QWidget* Owner = nullptr);
    ~TframeTree() override;

    CodeTreeView* vTvTree; // the tree control
    TOpenCodeTable* Table = nullptr; // the table last bound by LoadCodeTable (not owned)
    bool ShowSearchCode = false; // a node's text begins with its search code
    bool CascadeChecks = false; // with check boxes shown, checking a node checks its descendants too

    // Events of the tree.
    std::function<void(TframeTree& Sender)> OnChange;
    std::function<void(TframeTree& Sender)> OnClick;
    std::function<void(TframeTree& Sender)> OnDblClick;
    // The image of a node: Selected asks for the selected-state image. Answers an index into the images.
    std::function<int(TframeTree& Sender, TNodeInfos& Node, bool Selected)> OnGetImageIndex;
    // After the bound table refilled the tree.
    std::function<void(TframeTree& Sender)> OnTableReload;

    // The owner's image list (see CodeTreeImages); empty shows no images.
    void SetImages(std::vector<QPixmap> Images);

    // Binds the frame to the registry's table Name + Kind (GetCodeTable without reload) and fills the tree;
    // the frame's listener moves from the previous table to this one.
    void LoadCodeTable(std::string_view Name, std::string_view Kind);

    void SetCheckable(bool Value);
    bool IsCheckable() const;

    // The node of the first selected item; null when none is selected.
    TNodeInfos* GetSelectedData() const;
    // Selects and focuses the item of a code, walking down the tree through the items whose codes begin the
    // code (an empty code: the selected item's code). A code whose ancestors' codes do not begin it is walked to
    // through its parent field instead. Nothing changes when the walk does not reach it.
    void LocateCode(std::string_view Code);
    // Selects the next code, in code order after the selected one, whose caption contains Text (letter case
    // counts; an empty Text finds nothing). True when one was found; without one the selection stays.
    bool FindText(std::string_view Text);

    // The frame's own handlers.
    void vTvTreeChange(TframeTree& Sender) { }
    QString GetText(TNodeInfos& Node) const;
    int GetImageIndex(TframeTree& Sender, TNodeInfos& Node, bool Selected) const;

    void SetFocus();
    void Repaint();

private:
    static void TableReloaded(TOpenCode& Table, void* Frame);
    void fill();
    void checked(QTreeWidgetItem* Item, bool Checked);
    bool selectItem(QTreeWidgetItem* Item);
    bool locateByPrefix(const std::string& Target);
    bool locateByParent(const std::string& Target);
    void detach();
};
