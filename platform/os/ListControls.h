#pragma once

// What the options file keeps of list controls, as the controls show it: a
// list view's column widths and (when the user may drag them) their order, a
// list box's selected items. A control of a later layer that keeps such
// settings implements the matching face.

#include <string>

class TListViewColumns {
public:
    virtual ~TListViewColumns() = default;
    // The section of the settings.
    virtual std::string ListName() const = 0;
    virtual int ColumnCount() const = 0;
    // Columns by their present position.
    virtual int ColumnWidth(int Index) const = 0;
    virtual void SetColumnWidth(int Index, int Width) = 0;
    virtual bool ColumnDragging() const = 0;
    // The column's identifier, which does not change when it moves.
    virtual int ColumnId(int Index) const = 0;
    // Moves the column at Index to Position (both clamped by the control).
    virtual void MoveColumn(int Index, int Position) = 0;
};

class TListBoxItems {
public:
    virtual ~TListBoxItems() = default;
    virtual std::string ListName() const = 0;
    virtual int ItemCount() const = 0;
    virtual bool ItemSelected(int Index) const = 0;
    virtual void SetItemSelected(int Index, bool Selected) = 0;
};
