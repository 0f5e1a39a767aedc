#pragma once

namespace common {

// Waits until a key is available, removes it from the keyboard buffer and discards it. The error
// routines call it before they end the program.
void WaitKey();

}  // namespace common
