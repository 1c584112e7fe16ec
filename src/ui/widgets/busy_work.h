#pragma once

#include <functional>

namespace lorvane {

// Runs work on a worker thread while this (the window) thread keeps painting: timers and paint
// events go on, the user's input waits until the work is done. The work must not touch widgets
// or anything the window thread uses meanwhile; what it raises is raised here.
void RunWhileRepainting(const std::function<void()>& work);

} // namespace lorvane
