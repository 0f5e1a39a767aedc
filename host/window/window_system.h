// What every window needs of the operating system, whatever shows it: the signals that end the
// program, a wait on the display's connection that they end, and whether the machine has a device
// through which a GPU draws.
#pragma once

#include <signal.h>

#include <string_view>

namespace host::window {

// SIGINT, SIGTERM and SIGHUP: the recorder's handlers note them and the program ends.
sigset_t EndingSignals();

// Sleeps until connection has input, timeoutMs milliseconds pass or a signal arrives; a signal
// that came before the wait (held back, pending) ends it at once. Returns false when a signal
// ended it.
bool WaitOnConnection(int connection, int timeoutMs);

// Whether the machine has a device through which a GPU draws: a DRM node (Mesa's drivers, and
// NVIDIA's with its DRM module) or NVIDIA's own control device.
bool HasGpuDevice();

// Whether an X server's extension of that name is a way for a GPU to draw into its windows
// (DRI3, DRI2, NVIDIA's GLX).
bool IsGpuExtension(std::string_view name);

}  // namespace host::window
