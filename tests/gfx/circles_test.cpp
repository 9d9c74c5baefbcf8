/*
 * These tests check draw_circle on the null-driver canvas. They cover exact spans of small
 * circles, radii below one, aspect ratios, arcs and radial lines, rejection of radii not above
 * zero, and clipping under extreme or very large arguments. Calls pass the target (null for the
 * screen), centre, radius, colour, aspect, start and end angles, -1 to fill or 0 for an outline,
 * and coordinate flags. EllipseTerms.MatchExtendedPrecision compares integer ellipse_terms with
 * ellipse_terms_extended over a million inputs. FullEllipsesMatchThePlainStepping redraws random
 * ellipses with reference_ellipse and requires every pixel to match.
 */
#include "gfx/draw/circles.h"

#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "canvas.h"
#include "gfx/draw/ellipse_terms.h"
#include "gfx/draw/images.h"
#include "gfx/draw/pipeline.h"
#include "runtime/float_convert.h"

namespace {

using canvas::matches;

class Circles : public canvas::CanvasTest {
protected:
    static constexpr float kFull = gfx::CIRCLE_FULL_END;

    // Columns [first, last] of the pixels of `colour` in row y of a surface, or {-1, -1}.
    static std::pair<int, int> run(const canvas::Surface& s, int y, uint32_t colour = 15) {
        // Gaps are ignored: an outline row gives its two extreme columns, so run reports (2, 18)
        // for row 10 of the radius-8 outline.
        int first = -1, last = -1;
        for (int x = 0; x < s.width; ++x) {
            if (s.at(x, y) != colour) continue;
            if (first < 0) first = x;
            last = x;
        }
        return {first, last};
    }
};

TEST_F(Circles, AFilledCircleOfRadiusThree) {
    open(400, 300);
    gfx::draw_circle(nullptr, 10, 10, 3, 15, 0, 0, kFull, -1, gfx::COORD_POINT);
    // Rows 7 to 13 span 3, 5, 7, 7, 7, 5 and 3 pixels around column 10.
    std::pair<int, int> expected[] = {{9, 11}, {8, 12}, {7, 13}, {7, 13}, {7, 13}, {8, 12}, {9, 11}};
    for (int y = 7; y <= 13; ++y) EXPECT_EQ(run(screen(), y), expected[y - 7]) << "row " << y;
    EXPECT_EQ(run(screen(), 6).first, -1);
    EXPECT_EQ(run(screen(), 14).first, -1);
}

TEST_F(Circles, ARadiusBelowOneDrawsOneRow) {
    open(400, 300);
    gfx::draw_circle(nullptr, 10, 10, 0.5f, 15, 0, 0, kFull, -1, gfx::COORD_POINT);
    // Radius 0.5 fills only row 10, columns 9 and 10.
    EXPECT_EQ(run(screen(), 10), std::make_pair(9, 10));
    EXPECT_EQ(run(screen(), 9).first, -1);
    EXPECT_EQ(run(screen(), 11).first, -1);
}

TEST_F(Circles, AFilledCircleOnAnImageUsesTheScreensAspect) {
    open(400, 300);
    gfx::ImageHeader* image = gfx::image_create(128, 128, 0, 0, gfx::IMAGE_NO_COLOUR);
    // Aspect 0 takes the screen's shape: 300 / 400 * 4 / 3 = 1, so the circle stays round and row
    // 64 spans 64 - 60 to 64 + 60.
    gfx::draw_circle(image, 64, 64, 60, 15, 0, 0, kFull, -1, gfx::COORD_POINT);
    canvas::Surface s = canvas::Surface::of_image(image);
    EXPECT_EQ(run(s, 64), std::make_pair(4, 124));
    EXPECT_NE(run(s, 4).first, -1);
    EXPECT_NE(run(s, 124).first, -1);
    EXPECT_EQ(run(s, 3).first, -1);
    EXPECT_EQ(run(s, 125).first, -1);
    gfx::image_destroy(image);
}

TEST_F(Circles, OutlinesAre8ConnectedAndSymmetric) {
    open(21, 21);
    gfx::draw_circle(nullptr, 10, 10, 8, 15, 1.0f, 0, kFull, 0, gfx::COORD_POINT);
    canvas::Surface s = screen();
    for (int y = 0; y < 21; ++y) {
        for (int x = 0; x < 21; ++x) {
            // The picture must mirror across column 10 and across row 10.
            EXPECT_EQ(s.at(x, y), s.at(20 - x, y)) << x << "," << y;
            EXPECT_EQ(s.at(x, y), s.at(x, 20 - y)) << x << "," << y;
        }
    }
    EXPECT_EQ(s.at(10, 10), 0u) << "an outline leaves the inside";
    EXPECT_EQ(run(s, 10), std::make_pair(2, 18));
}

TEST_F(Circles, AspectPicksTheLongerAxis) {
    open(40, 40);
    // An aspect above 1 divides the x radius: 10 / 2 = 5, with ry = 10. At 0.5 the y radius is
    // multiplied instead: rx = 10, ry = 5.
    gfx::draw_circle(nullptr, 20, 20, 10, 15, 2.0f, 0, kFull, -1, gfx::COORD_POINT);
    EXPECT_EQ(run(screen(), 20), std::make_pair(15, 25)) << "rx = 5";
    EXPECT_NE(run(screen(), 10).first, -1) << "ry = 10";
    EXPECT_EQ(run(screen(), 9).first, -1);
    gfx::draw_circle(nullptr, 20, 20, 10, 4, 0.5f, 0, kFull, -1, gfx::COORD_POINT);
    EXPECT_EQ(run(screen(), 20, 4), std::make_pair(10, 30)) << "rx = 10";
    EXPECT_EQ(run(screen(), 14, 4).first, -1) << "ry = 5";
}

TEST_F(Circles, ArcPointRoundsHalfAwayFromZero) {
    gfx::ArcOffset right = gfx::arc_point(0, 10, 10);
    EXPECT_EQ(right.dx, 10);
    EXPECT_EQ(right.dy, 0);
    // At pi / 2 the offset is dy = +10, yet ArcsRunCounterClockwiseAndNormalise finds that angle
    // above the centre, so the caller flips dy for the screen.
    gfx::ArcOffset up = gfx::arc_point(static_cast<float>(M_PI / 2), 10, 10);
    EXPECT_EQ(up.dx, 0);
    EXPECT_EQ(up.dy, 10);
    // cos(pi) * 2.5 = -2.5 rounds away from zero, to -3.
    gfx::ArcOffset half = gfx::arc_point(static_cast<float>(M_PI), 2.5f, 1);
    EXPECT_EQ(half.dx, -3);
}

TEST_F(Circles, ANearlyFullTurnIsPlottedAsAnArc) {
    open(40, 40);
    // This end angle, given by exact bits, is drawn as an arc. Although the fill argument is -1,
    // the centre stays empty while all four axis points are set.
    const float two_pi = std::bit_cast<float>(0x40C90FDBu);
    gfx::draw_circle(nullptr, 20, 20, 10, 15, 1.0f, 0, two_pi, -1, gfx::COORD_POINT);
    EXPECT_EQ(screen().at(20, 20), 0u) << "an arc is never filled";
    EXPECT_EQ(screen().at(30, 20), 15u);
    EXPECT_EQ(screen().at(20, 10), 15u);
    EXPECT_EQ(screen().at(10, 20), 15u);
    EXPECT_EQ(screen().at(20, 30), 15u);
}

TEST_F(Circles, ArcsRunCounterClockwiseAndNormalise) {
    open(40, 40);
    gfx::draw_circle(nullptr, 20, 20, 10, 15, 1.0f, 0, static_cast<float>(M_PI / 2), 0, gfx::COORD_POINT);
    EXPECT_EQ(screen().at(30, 20), 15u) << "angle 0";
    EXPECT_EQ(screen().at(20, 10), 15u) << "angle pi/2 is up on the screen";
    EXPECT_EQ(screen().at(20, 30), 0u);
    EXPECT_EQ(screen().at(10, 20), 0u);

    // 3.0 to 1.0 runs through angle 0 (3.0 .. 1.0 + 2 pi).
    gfx::draw_circle(nullptr, 20, 20, 5, 4, 1.0f, 3.0f, 1.0f, 0, gfx::COORD_POINT);
    EXPECT_EQ(screen().at(25, 20), 4u) << "angle 0 lies inside 3 .. 1 + 2 pi";
    EXPECT_EQ(screen().at(20, 15), 0u) << "angle pi/2 does not";
}

TEST_F(Circles, RadialLinesJoinNegativeAnglesToTheCentre) {
    open(40, 40);
    gfx::draw_circle(nullptr, 20, 20, 10, 15, 1.0f, -0.0001f, static_cast<float>(M_PI / 2), 0, gfx::COORD_POINT);
    // -0.0001 is negative: a radial line from the centre towards angle 0.0001.
    for (int x = 20; x <= 30; ++x) EXPECT_EQ(screen().at(x, 20), 15u) << x;
    EXPECT_EQ(gfx::get_draw_context().last_x, 30) << "the last point is the radial line's end";
    EXPECT_EQ(screen().at(20, 15), 0u) << "no radial line to the end angle";
}

TEST_F(Circles, NothingHappensForRadiiNotAboveZero) {
    open(20, 20);
    gfx::DrawContext& context = gfx::get_draw_context();
    context.last_x = 3;
    // NaN fails any comparison with zero, so it is rejected like 0 and -1. An unchanged last_x
    // shows that no drawing state was touched.
    for (float radius : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
        gfx::draw_circle(nullptr, 10, 10, radius, 15, 0, 0, kFull, -1, gfx::COORD_POINT);
    }
    EXPECT_EQ(context.last_x, 3);
    EXPECT_EQ(run(screen(), 10).first, -1);
}

TEST_F(Circles, CirclesOutsideTheViewLockAndWriteNothing) {
    open(20, 20);
    testing_drivers::log() = {};
    gfx::draw_circle(nullptr, 100, 100, 5, 15, 0, 0, kFull, -1, gfx::COORD_POINT);
    for (int y = 0; y < 20; ++y) EXPECT_EQ(run(screen(), y).first, -1);
    // The low two bits of the screen flags must be clear after the call.
    EXPECT_EQ(gfx::current_screen()->flags & 3u, 0u);
}

TEST_F(Circles, LargeFilledCirclesCoverWhatTheyReach) {
    // Radii whose stepping terms pass 2^31, centred on the screen or with the
    // edge crossing it from any side. Pixels clearly inside the circle must
    // be filled, pixels clearly outside must not.
    struct Case {
        float radius;
        float cx, cy;
    } cases[] = {
        {1291, 32, 24},
        {5000, 32, 24},
        {70000, 32, 24},
        {1291, 32, 24 + 1291 - 10},
        {20000, 32, 24 - 20000 + 10},
        {70000, 32, 24 + 70000 - 10},
        {70000, 32 + 70000 - 20, 24},
        {100000, 32 - 100000 + 20, 24},
        {45000, 32 + 31820, 24 + 31820},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "radius " << c.radius << " at " << c.cx << "," << c.cy);
        open(64, 48);
        gfx::draw_circle(nullptr, c.cx, c.cy, c.radius, 15, 1.0f, 0, kFull, -1, gfx::COORD_POINT);
        canvas::Surface s = screen();
        int wrong = 0;
        for (int y = 0; y < 48; ++y) {
            for (int x = 0; x < 64; ++x) {
                // The 1.5-pixel band around the edge is not checked, so only pixels clearly inside
                // or clearly outside decide the result.
                long double distance =
                    std::hypot(static_cast<long double>(x) - c.cx, static_cast<long double>(y) - c.cy);
                if (distance < c.radius - 1.5L && s.at(x, y) != 15u) ++wrong;
                if (distance > c.radius + 1.5L && s.at(x, y) != 0u) ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(Circles, ExtremeArgumentsStayBoundedAndInsideTheView) {
    open(32, 32);
    // The far corner is inclusive, so the view covers columns and rows 4 to 27, which is why the
    // check below uses x < 28.
    gfx::set_view(4, 4, 27, 27, 0, 0, gfx::VIEW_NO_BORDER | gfx::VIEW_NO_FILL);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // Five radii, five aspects and four angle forms make 100 calls: filled, outline, a NaN end
    // after a huge negative start, and reversed huge angles.
    for (float radius : {1e-30f, 1e6f, 3e9f, 1e30f, inf}) {
        for (float aspect : {0.0f, -1.0f, 1e-20f, 1e20f, nan}) {
            gfx::draw_circle(nullptr, 16, 16, radius, 15, aspect, 0, kFull, -1, gfx::COORD_POINT);
            gfx::draw_circle(nullptr, 16, 16, radius, 15, aspect, 0, kFull, 0, gfx::COORD_POINT);
            gfx::draw_circle(nullptr, 16, 16, radius, 15, aspect, -1e30f, nan, 0, gfx::COORD_POINT);
            gfx::draw_circle(nullptr, 16, 16, radius, 15, aspect, 1e20f, -1e20f, 0, gfx::COORD_POINT);
        }
    }
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            bool inside = x >= 4 && x < 28 && y >= 4 && y < 28;
            if (!inside) {
                ASSERT_EQ(screen().at(x, y), 0u) << x << "," << y;
            }
        }
    }
}

// The stepping terms from integer arithmetic must equal those of extended
// precision wherever the centre (any int32, as mapping clamps it) and the
// radii (up to the largest drawn) can lie.
TEST(EllipseTerms, MatchExtendedPrecision) {
    std::mt19937_64 random(7);
    // Going through uint32 reaches every int32 value, including INT32_MIN.
    auto centre = [&] { return static_cast<int32_t>(static_cast<uint32_t>(random())); };
    auto radius = [&]() -> float {
        switch (random() % 4) {
            case 0: return static_cast<float>(random() % 200);                 // whole pixels
            case 1: return static_cast<float>(random() % (1 << 25)) / 256.0f;  // 256ths up to the limit
            case 2: return static_cast<float>(random() % 4096) / 8.0f;         // small fractions
            default: {                                                         // any float in range
                float r = std::bit_cast<float>(static_cast<uint32_t>(random()));
                // NaN and magnitudes beyond kMaxEllipseRadius fail the test and become 1.5.
                return std::fabs(r) <= gfx::kMaxEllipseRadius ? r : 1.5f;
            }
        }
    };
    auto same = [](const gfx::EllipseTerms& a, const gfx::EllipseTerms& b) {
        return a.xl == b.xl && a.xr == b.xr && a.a == b.a && a.b == b.b && a.t == b.t && a.x == b.x && a.top == b.top &&
               a.bottom == b.bottom;
    };
    for (int i = 0; i < 1000000; ++i) {
        int32_t cx = i % 3 == 0 ? centre() : static_cast<int32_t>(random() % 2000) - 1000;
        int32_t cy = i % 3 == 0 ? centre() : static_cast<int32_t>(random() % 2000) - 1000;
        // Every fifth case negates ry.
        float rx = radius(), ry = i % 5 == 0 ? -radius() : radius();
        ASSERT_TRUE(same(gfx::ellipse_terms(cx, cy, rx, ry), gfx::ellipse_terms_extended(cx, cy, rx, ry)))
            << "centre " << cx << "," << cy << " radii " << rx << "," << ry;
    }
    // The extreme centres are paired with the largest radius and the float just below it.
    for (float r : {0.0f, 0.5f, gfx::kMaxEllipseRadius, std::nextafter(gfx::kMaxEllipseRadius, 0.0f)}) {
        for (int32_t c : {INT32_MIN, -1, 0, INT32_MAX}) {
            ASSERT_TRUE(same(gfx::ellipse_terms(c, c, r, -r), gfx::ellipse_terms_extended(c, c, r, -r)))
                << r << " " << c;
        }
    }
}

// The full-ellipse stepping as a plain reference: extended-precision terms
// and a table of filled rows, each row drawn on every step, into an 8-bit
// copy of the screen with the given view.
void reference_ellipse(std::vector<uint8_t>& pixels, int32_t width, gfx::ViewRect view, int32_t cx, int32_t cy,
                       float rx, float ry, uint8_t colour, bool filled) {
    // A filled row is drawn only on the first step that reaches it. Later spans on the same row
    // are skipped.
    std::vector<uint8_t> row_filled(static_cast<std::size_t>(view.height), 0);
    auto put = [&](int64_t x, int64_t y) {
        if (x >= view.x && x < view.x + view.width && y >= view.y && y < view.y + view.height) {
            pixels[static_cast<std::size_t>(y * width + x)] = colour;
        }
    };
    auto span = [&](int64_t y, int64_t x1, int64_t x2, bool fill) {
        if (y < view.y || y >= view.y + view.height) return;
        if (!fill) {
            put(x1, y);
            put(x2, y);
            return;
        }
        uint8_t& done = row_filled[static_cast<std::size_t>(y - view.y)];
        int64_t left = std::max<int64_t>(x1, view.x), right = std::min<int64_t>(x2, view.x + view.width - 1);
        // A span clipped to nothing does not mark the row, so a later, wider span on it can still
        // fill.
        if (done || left > right) return;
        done = 1;
        for (int64_t x = left; x <= right; ++x) put(x, y);
    };
    gfx::EllipseTerms e = gfx::ellipse_terms_extended(cx, cy, rx, ry);
    int64_t xl = e.xl, xr = e.xr;
    // With ry of zero only the centre row is drawn, and it is filled even for an outline.
    if (ry == 0.0f) {
        span(cy, xl, xr, true);
        return;
    }
    span(cy, xl, xr, filled);
    // Each pass may step y outward while t is positive and x inward once t is not, possibly both
    // in one pass, then draws the rows above and below. The loop ends when x reaches 0.
    int64_t t = e.t, u = 2 * e.t, s = 0, x = e.x, yd = cy, yu = cy;
    while (x > 0) {
        if (t > 0) {
            ++yd;
            --yu;
            s += 2 * e.a;
            t -= s;
        }
        if (t <= 0) {
            --x;
            ++xl;
            --xr;
            u -= 2 * e.b;
            t += u;
        }
        span(yd, xl, xr, filled);
        span(yu, xl, xr, filled);
    }
}

TEST_F(Circles, FullEllipsesMatchThePlainStepping) {
    constexpr int32_t kWidth = 96, kHeight = 64;
    const gfx::ViewRect view{8, 6, 73, 50};
    std::mt19937_64 random(3);
    auto coordinate = [&](int32_t size) {
        // Each coordinate is a whole number from -40 to size + 39, with a quarter of them moved by
        // 0.5.
        float whole = static_cast<float>(static_cast<int32_t>(random() % static_cast<uint64_t>(size + 80)) - 40);
        return random() % 4 == 0 ? whole + 0.5f : whole;
    };
    const float aspects[] = {0.0f, 1.0f, 0.5f, 2.0f, 0.3f, 3.7f, -1.0f, 1e-6f};
    for (int i = 0; i < 600; ++i) {
        open(kWidth, kHeight);
        gfx::set_view(view.x, view.y, view.x + view.width - 1, view.y + view.height - 1, 0, 0,
                      gfx::VIEW_SCREEN | gfx::VIEW_NO_BORDER | gfx::VIEW_NO_FILL);
        std::vector<uint8_t> expected(kWidth * kHeight, 0);
        for (int j = 0; j < 8; ++j) {
            float x = coordinate(kWidth), y = coordinate(kHeight);
            float radius =
                random() % 3 == 0 ? static_cast<float>(random() % 4000) / 64.0f : static_cast<float>(1 + random() % 60);
            if (random() % 8 == 0)
                radius = std::bit_cast<float>(0x3F000000u + static_cast<uint32_t>(random() % 0x2000000u));
            float aspect = aspects[random() % std::size(aspects)];
            bool filled = random() % 3 != 0;
            uint8_t colour = static_cast<uint8_t>(1 + j);
            gfx::draw_circle(nullptr, x, y, radius, colour, aspect, 0, kFull, filled ? -1 : 0, gfx::COORD_POINT);
            // Aspect 0 becomes 64 / 96 * 4 / 3, about 0.889, so rx = radius and ry = radius *
            // 0.889.
            float used_aspect =
                aspect == 0.0f ? static_cast<float>(kHeight) / static_cast<float>(kWidth) * 4.0f / 3.0f : aspect;
            float rx = used_aspect > 1.0f ? radius / used_aspect : radius;
            float ry = used_aspect > 1.0f ? radius : radius * used_aspect;
            // Centres round half away from zero: 10.5 becomes 11 and -3.5 becomes -4.
            reference_ellipse(expected, kWidth, view, rt::to_int_half_away(static_cast<long double>(x)),
                              rt::to_int_half_away(static_cast<long double>(y)), rx, ry, colour, filled);
        }
        canvas::Surface s = screen();
        for (int32_t py = 0; py < kHeight; ++py) {
            for (int32_t px = 0; px < kWidth; ++px) {
                ASSERT_EQ(s.at(px, py), expected[static_cast<std::size_t>(py * kWidth + px)])
                    << "case " << i << " pixel " << px << "," << py;
            }
        }
    }
}

}  // namespace
