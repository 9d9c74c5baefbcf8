// Per-depth pixel routines.
//
// One process-wide table, rewritten by select_depth_routines whenever the
// target's depth changes: put, get, run fill and row copy for 1, 2 or 4 bytes
// per pixel, plus the byte fill and byte copy that bulk work uses. Each routine
// exists in a plain form, the reference, and a wide form (SSE2, with AVX2
// where it pays) that gives the same pixels; the wide forms are used while the
// screen's HAS_MMX flag is set. The one stated difference: the wide alpha
// forms blend the alpha byte like the colour channels, while the plain ones
// store the colour's alpha byte.
//
// Alpha blending, a = the colour's top byte: each colour channel becomes
// floor((d * (256 - a) + s * a) / 256).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "gfx/core/draw_context.h"

namespace gfx {

using MemFillFn = void* (*)(void* destination, int value, std::size_t count);
using MemCopyFn = void* (*)(void* destination, const void* source, std::size_t count);

struct PixelRoutines {
    MemFillFn mem_fill;          // byte fill
    MemCopyFn mem_copy;          // byte copy, non-overlapping
    PutPixelFn put_pixel;        // store one pixel
    PutPixelFn alpha_put_pixel;  // blend one pixel by the colour's alpha (4 bytes per pixel)
    GetPixelFn get_pixel;        // read one pixel, zero-extended
    FillSpanFn fill_span;        // store one colour count times (count <= 0: nothing)
    FillSpanFn alpha_fill_span;  // blend one colour over count pixels
    CopyRowFn copy_row;          // copy count pixels
};

// The routine sets by bytes per pixel (1, 2, 4; any other value gives the
// 4-byte set), plain and wide. At 1 and 2 bytes per pixel the alpha members
// are the plain put and fill.
PixelRoutines plain_routines(int32_t bytes_per_pixel);
PixelRoutines wide_routines(int32_t bytes_per_pixel);

// Every byte copy this processor can run ("sse2", "avx2"); the wide sets use
// the last.
struct NamedCopy {
    const char* name;
    MemCopyFn copy;
};
std::vector<NamedCopy> wide_copy_variants();

// Every wide run fill this processor can run for a depth ("sse2", "avx2");
// the wide sets use the last.
struct NamedFill {
    const char* name;
    FillSpanFn fill;
};
std::vector<NamedFill> wide_fill_variants(int32_t bytes_per_pixel);

// The table in force.
const PixelRoutines& pixel_routines();

// Installs the routine set of a depth: the wide forms when the processor has
// the wide instructions (then HAS_MMX is set on the open screen), and at 4 bytes
// per pixel the alpha forms when the screen has alpha primitives.
void select_depth_routines(int32_t bytes_per_pixel);

}  // namespace gfx
