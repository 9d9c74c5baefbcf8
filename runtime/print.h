// Printing to numbered output handles.
//
// File number 0 is the console output handle (which, while a graphics screen
// is open, draws on it), -1 a special handle, 1 to 254 the file handles; any
// other number, or a number whose handle is not open, selects no handle: then
// nothing is written and the result is error 1. Every operation returns the
// runtime's error code.
//
// The mask that ends every item: 0 nothing follows; bit 0 or bit 2 a line
// break "\r\n"; bit 1 the next print zone (zones of 14 columns start at
// columns 1, 15, 29, ...).
#pragma once

#include <cstdint>

#include "runtime/runtime.h"
#include "runtime/string_descriptor.h"

namespace rt {

inline constexpr int32_t PRINT_NEWLINE = 0x1;
inline constexpr int32_t PRINT_ZONE = 0x2;
inline constexpr int32_t PRINT_NEWLINE_TOO = 0x4;

// The handle a file number selects, or null.
FileHandle* file_handle(int32_t file_number);

// Writes the descriptor's bytes, then applies the mask; releases the descriptor.
int32_t print_string(int32_t file_number, StringDescriptor* text, int32_t mask);
// " 5" / "-5": a blank in the sign position for non-negative numbers.
int32_t print_int(int32_t file_number, int32_t value, int32_t mask);
int32_t print_uint(int32_t file_number, uint32_t value, int32_t mask);
int32_t print_cstr(int32_t file_number, const char* text, int32_t mask);
// Applies the mask alone.
int32_t print_end(int32_t file_number, int32_t mask);
// Advances to the next print zone.
int32_t print_zone(int32_t file_number);

}  // namespace rt
