#pragma once
// The system beep. Every beep is counted, so that tests can tell that a path beeped
// (and how often) without hearing it.

namespace vx {

void Beep();

// Beeps since the start of the process or the last reset.
int beepCount();
void resetBeepCount();

} // namespace vx
