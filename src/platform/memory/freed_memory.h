#pragma once
// How the process keeps the memory it frees.

// Keeps memory the process frees (a report's rows when it loads again or closes) for its next
// allocations instead of handing it back to the system: on a virtual machine every page taken
// back and touched again costs a fault of several microseconds, and a month's material lines at
// plant scale touch some 30,000 pages per load. All threads share one heap, so what a worker's
// load frees is there for the next allocation of any thread. Called at start, before any
// thread is started: a thread that has allocated keeps a heap of its own.
void KeepFreedMemory();

// Hands the memory kept free back to the system, all of it: when a window that held a large
// result is gone.
void ReturnFreedMemory();
