#pragma once

class QWidget;

namespace lorvane {

// Return or Enter typed into a grid cell's editor commits the cell and goes no further; only
// Return outside an editor presses the window's default button.
void KeepReturnInGridEditors(QWidget* window);

} // namespace lorvane

class QAbstractItemView;

namespace lorvane {

// The view's context menu opens from the keyboard too (the Menu key, Shift+F10), at the current
// item, as it opens for a right click.
void OpenContextMenuByKeyboard(QAbstractItemView* view);

} // namespace lorvane
