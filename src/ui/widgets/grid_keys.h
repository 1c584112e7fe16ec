#pragma once

class QWidget;

namespace lorvane {

// Return or Enter typed into a grid cell's editor commits the cell and goes no further; only
// Return outside an editor presses the window's default button.
void KeepReturnInGridEditors(QWidget* window);

} // namespace lorvane
