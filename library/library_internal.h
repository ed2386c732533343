// What the library's parts share inside it.
#pragma once

#include <mutex>
#include <vector>

#include "qorondel/qorondel.h"

namespace qorondel {

// The lock of every call into the core, whose reporting and message buffer
// are the process's.
std::mutex& core_lock();

// While a whole run is under way, the error boxes that no call's sink
// takes go to boxes (null: dropped); returns the list before.
std::vector<Diagnostic>* collect_boxes(std::vector<Diagnostic>* boxes);

}  // namespace qorondel
