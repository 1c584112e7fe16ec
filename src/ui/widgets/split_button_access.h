#pragma once

namespace lorvane {

// Tool buttons that are a button and a menu at once (a click runs the command, the arrow opens the
// menu) offer both to screen readers: "Press" and "ShowMenu". Installed once for the program.
void InstallSplitButtonAccess();

} // namespace lorvane
