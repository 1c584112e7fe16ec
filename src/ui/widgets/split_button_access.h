#pragma once

class QToolButton;

namespace lorvane {

// Tool buttons that are a button and a menu at once (a click runs the command, the arrow opens the
// menu) offer both to screen readers: "Press" and "ShowMenu". Installed once for the program.
void InstallSplitButtonAccess();
// After a button got its menu and its popup mode: the button's accessible interface, made
// earlier (when its text was set), is made again so that it is the two-part one.
void RefreshSplitButtonAccess(QToolButton* button);

} // namespace lorvane
