#pragma once
// A file layer over the engine's own that hands the frames of one commit to the write-ahead
// log in one write instead of two system calls per page. A save touches some twenty-five
// pages; on a virtual machine the fifty writes cost more than everything else but the sync.
//
// Only the log file is batched, and only contiguous appends: the batch reaches the file
// before the commit frame's writes return, and before any read, sync, size query, truncation,
// file control or close of the log, so what others can see and what a crash can leave behind
// are exactly as without it, and a failed write is reported by the call that finished the
// commit.

namespace db {

// Name of the layer, registered on first use (not as the default).
const char *WalBatchingVfsName();

} // namespace db
