// Array reductions along a dimension: SUM(array, DIM=n) and PRODUCT(array, DIM=n) of
// 4-byte integer arrays of rank 1 to 7, handed over through ArrayDescriptors (rtlib.h).
// The public entries sum_along_dim and product_along_dim check DIM, allocate and describe
// the result with allocate_result_array, and walk the source once in storage order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "rtlib/rtlib.h"

namespace rtlib {

inline constexpr int32_t MAX_RANK = 7;

// The kind byte of a descriptor.
inline constexpr uint8_t KIND_NAMED_ARRAY = 40;      // built by a program for a named array
inline constexpr uint8_t KIND_ALLOCATED_ARRAY = 30;  // storage the library allocated

// Error codes of the reductions, raised with no statement context.
inline constexpr int32_t CODE_PRODUCT_DIM_BELOW_ONE = 152;   // argument: DIM
inline constexpr int32_t CODE_PRODUCT_DIM_ABOVE_RANK = 153;  // arguments: DIM, rank
inline constexpr int32_t CODE_SUM_DIM_ABOVE_RANK = 154;      // arguments: DIM, rank
inline constexpr int32_t CODE_SUM_DIM_BELOW_ONE = 157;       // argument: DIM
inline constexpr int32_t CODE_RESULT_NOT_ALLOCATED = 178;

// The number of elements of an array with these count extents (1 for count 0). A negative
// extent counts as 0; a product beyond the 64-bit range answers INT64_MAX.
int64_t extent_product(int32_t count, const int32_t* extents);

// Fills the result descriptor of a contiguous 4-byte integer array of rank `rank` with
// these extents (kind 30, lower bounds 1, first subscript varying fastest) and allocates
// its storage, at least 4 bytes. A result too large to allocate or to describe with
// 32-bit strides raises error 178.
void allocate_result_array(ArrayDescriptor* result, int32_t rank, const int32_t* extents);

}  // namespace rtlib
