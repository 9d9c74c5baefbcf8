// Blenders: the row-block combiners that put_image hands a clipped rectangle.
//
// Contract (nine arguments): source start (first pixel of the rectangle),
// target start, width in pixels, height in rows, source pitch and target pitch
// in bytes, alpha, custom function, custom parameter. Width and height are at
// least 1; the screen is locked. Copy and transparent ignore the last three.
//
// Each mode has a plain table and a wide table of four entries indexed by bytes
// per pixel - 1 (the 3-byte entry is empty). The dispatchers below pick the wide
// table while the screen's HAS_MMX flag is set, cache the choice in the drawing
// context, and call the entry for the target's depth.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "gfx/core/draw_context.h"

namespace gfx {

// Mode codes passed beside the blender.
inline constexpr int32_t BLEND_TRANSPARENT = 0;
inline constexpr int32_t BLEND_COPY = 1;
inline constexpr int32_t BLEND_ALPHA = 6;

// Copy: rows copied as they are.
extern const BlenderTable blend_copy_plain;
const BlenderTable& blend_copy_wide();
// Transparent: source pixels equal to the key are skipped (1 byte: 0; 2 bytes:
// 0xF81F; 4 bytes: low 24 bits 0xFF00FF, and written pixels get alpha 0).
extern const BlenderTable blend_transparent_plain;
const BlenderTable& blend_transparent_wide();
// Alpha channel (1-byte source onto a 4-byte target, entry 3 only): the
// target's alpha byte becomes the source byte, its colour stays.
extern const BlenderTable blend_alpha_channel_plain;
const BlenderTable& blend_alpha_channel_wide();

// Every transparent implementation this processor can run, widest last, by
// name ("plain", "sse2", "avx2", "avx512"), for tests and benchmarks.
struct NamedBlender {
    std::string_view name;
    Blender blender;
};
std::vector<NamedBlender> transparent_variants(int32_t bytes_per_pixel);

// The dispatchers, passed to put_image.
void blend_copy(const uint8_t* source, uint8_t* target, int32_t width, int32_t height, int32_t source_pitch,
                int32_t target_pitch, int32_t alpha, void* custom_function, intptr_t custom_parameter);
void blend_transparent(const uint8_t* source, uint8_t* target, int32_t width, int32_t height, int32_t source_pitch,
                       int32_t target_pitch, int32_t alpha, void* custom_function, intptr_t custom_parameter);
void blend_alpha_channel(const uint8_t* source, uint8_t* target, int32_t width, int32_t height, int32_t source_pitch,
                         int32_t target_pitch, int32_t alpha, void* custom_function, intptr_t custom_parameter);

}  // namespace gfx
