#pragma once

// The process's resident memory as the kernel reports it (Linux /proc/self/status); -1 elsewhere.
namespace process_memory {

// Peak resident set size (VmHWM) in bytes.
long long peakResident();
// Current resident set size (VmRSS) in bytes.
long long resident();
// Gives freed heap back to the system and restarts the peak from the current size, so that what a
// benchmark did before (writing its fixtures) does not count. Returns false when the peak could not be reset.
bool resetPeak();

} // namespace process_memory
