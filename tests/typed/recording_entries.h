// A recorder of the C entries (recording_entries.cpp), linked in place of the library.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "rtlib/rtlib.h"

// The calls made since the last clear, one text per call: "io_out_i4(5)".
extern std::vector<std::string> recorded_calls;
// The status every input entry answers.
extern int32_t input_status;
