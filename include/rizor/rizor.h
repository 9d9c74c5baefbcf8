// rizor: a software framebuffer for retro-style 2D programs.
//
// One include for everything a program uses: screens and pages
// (gfx/screen/screen.h), images (gfx/draw/images.h), drawing (lines, circles,
// points, fill, sprite transfer with blenders), bitmap text through the
// runtime's printing, palettes, keys and the mouse, timing and random
// numbers, screenshots, and the routines for screens drawn with OpenGL
// (gfx/drivers/gl/gl_routines.h). Build flags: -I<prefix>/include and
// -I<prefix>/include/rizor (the CMake package and rizor.pc give both).
//
// Results follow two conventions: operations that report one return 0 for
// success and 1 for an invalid argument (also kept for rt::get_error());
// drawing operations without a result draw nothing on bad input.
#pragma once

#include "gfx/core/image.h"
#include "gfx/core/palette.h"
#include "gfx/core/screen_state.h"
#include "gfx/draw/circles.h"
#include "gfx/draw/flood_fill.h"
#include "gfx/draw/images.h"
#include "gfx/draw/lines.h"
#include "gfx/draw/pipeline.h"
#include "gfx/draw/points.h"
#include "gfx/draw/put_image.h"
#include "gfx/draw/text.h"
#include "gfx/drivers/gl/gl_routines.h"
#include "gfx/pixels/blenders.h"
#include "gfx/pixels/pixel_format.h"
#include "gfx/screen/screen.h"
#include "gfx/screen/snapshot.h"
#include "runtime/keys.h"
#include "runtime/print.h"
#include "runtime/random.h"
#include "runtime/runtime.h"
#include "runtime/strings.h"
#include "runtime/text_view.h"
#include "runtime/timer.h"
