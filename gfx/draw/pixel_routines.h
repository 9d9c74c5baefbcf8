// Per-depth pixel routines.
//
// One process-wide table, rewritten by select_depth_routines whenever the
// target's depth changes: put, get, run fill and row copy for 1, 2 or 4 bytes
// per pixel (any other value is treated as 4), plus the byte fill and byte copy
// that bulk work uses. select_pixel_ops copies the members a drawing operation
// needs into the context for the colour at hand.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gfx/core/draw_context.h"

namespace gfx {

using MemFillFn = void* (*)(void* destination, int value, std::size_t count);
using MemCopyFn = void* (*)(void* destination, const void* source, std::size_t count);

struct PixelRoutines {
    MemFillFn mem_fill;           // byte fill
    MemCopyFn mem_copy;           // byte copy, non-overlapping
    PutPixelFn put_pixel;         // store one pixel
    PutPixelFn alpha_put_pixel;   // blend one pixel by the colour's alpha (4 bytes per pixel)
    GetPixelFn get_pixel;         // read one pixel, zero-extended
    FillSpanFn fill_span;         // store one colour count times
    FillSpanFn alpha_fill_span;   // blend one colour over count pixels
    CopyRowFn copy_row;           // copy count pixels
};

const PixelRoutines& pixel_routines();

// Installs the routine set of a depth (bytes per pixel). Sets HAS_MMX on the
// open screen when the processor has the wide instructions.
void select_depth_routines(int32_t bytes_per_pixel);

// Copies put, get and fill into the context for drawing with `colour`.
void select_pixel_ops(DrawContext& context, uint32_t colour);

}  // namespace gfx
