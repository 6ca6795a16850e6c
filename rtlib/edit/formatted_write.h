// The engine of a formatted WRITE: each item element is matched to the data edit
// descriptor that the format walker finds for it, edited by the numeric editors,
// right-justified in its field (asterisks when it does not fit) and put into the record.
#pragma once

#include <cstdint>

namespace rtlib {

// Engine index 1 of the WRITE executor: first = 1 when the statement starts.
void write_formatted_items(int32_t first);

}  // namespace rtlib
