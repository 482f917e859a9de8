#pragma once

#include "ConsoleOptions.h"

namespace console {

// `mudabase verify`: reads the source tables and the target and compares, table by table, what a copy
// with the same options must have written: rows missing, rows extra, each value that differs. Writes
// nothing to the target; the target is read in one read-only transaction. The status: 0 all match,
// 3 something differs, 1 an open or a read failed.
int runVerify(const Options& options);

} // namespace console
