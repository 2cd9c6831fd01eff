#pragma once
// How the process keeps the memory it frees.

// Keeps memory the process frees (a report's rows when it loads again or closes) for its next
// allocations instead of handing it back to the system: on a virtual machine every page taken
// back and touched again costs a fault of several microseconds, and a month's material lines at
// plant scale touch some 30,000 pages per load. Called once at start, before any large load.
void KeepFreedMemory();

// Hands the memory kept free back to the system: when a window that held a large result closes.
void ReturnFreedMemory();
