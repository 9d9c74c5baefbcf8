/*
 * Tests gfx::unpack_lzw against code streams built by tools::pack_codes and against the whole
 * output of tools::pack_lzw. In these streams code 4095 ends the stream and the first assigned
 * code is 256. decode wraps each call with a destination of exactly the given size. The tests
 * cover valid streams, refusal of broken, truncated and over-long streams, codes beyond those yet
 * assigned, and round trips of packed data.
 */
#include "gfx/core/lzw.h"

#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "tools/lzw_pack.h"

namespace {

using tools::pack_codes;

struct Decoded {
    int result;
    std::vector<uint8_t> bytes;
};

// count goes in as the capacity and comes back as the number of bytes written, and the output is
// cut to that count. In these tests the result is 0 on success and -1 on failure.
Decoded decode(const std::vector<uint8_t>& stream, int32_t capacity = 64) {
    // The destination is exactly `capacity` bytes so that AddressSanitizer
    // sees any write past it.
    std::vector<uint8_t> out(static_cast<std::size_t>(capacity));
    int32_t count = capacity;
    int result = gfx::unpack_lzw(stream.data(), static_cast<int32_t>(stream.size()), out.data(), &count);
    out.resize(static_cast<std::size_t>(count));
    return {result, out};
}

TEST(UnpackLzw, DecodesCodeStreams) {
    struct Case {
        const char* name;
        std::vector<int> codes;
        std::vector<uint8_t> expected;
    } cases[] = {
        {"single literal", {65, 4095}, {65}},
        {"assigned code", {65, 66, 256, 4095}, {65, 66, 65, 66}},
        {"code read before it exists", {65, 256, 4095}, {65, 65, 65}},
        {"chain of new codes", {65, 256, 257, 4095}, {65, 65, 65, 65, 65, 65}},
        {"first code's low byte", {0x141, 4095}, {0x41}},
    };
    // Code 256 read while it is still being defined stands for the previous string plus that
    // string's first byte, so 65, 256 gives A then AA. Chaining 256 and 257 gives A, AA and AAA,
    // six bytes in all.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Decoded decoded = decode(pack_codes(c.codes));
        EXPECT_EQ(decoded.result, 0);
        EXPECT_EQ(decoded.bytes, c.expected);
    }
}

TEST(UnpackLzw, RejectsBrokenStreamsWithinBounds) {
    struct Case {
        const char* name;
        std::vector<uint8_t> stream;
        int32_t capacity;
    } cases[] = {
        {"empty", {}, 16},
        {"one byte", {65}, 16},
        {"no end code", pack_codes({65, 66, 67}), 16},
        {"cut inside the end code",
         [] {
             auto s = pack_codes({65, 66, 4095});
             s.pop_back();
             return s;
         }(),
         16},
        {"output past capacity", pack_codes({65, 66, 256, 4095}), 3},
        {"zero capacity", pack_codes({65, 4095}), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Decoded decoded = decode(c.stream, c.capacity);
        // Every broken stream must give -1, and the bytes reported must never exceed the capacity.
        EXPECT_EQ(decoded.result, -1);
        EXPECT_LE(decoded.bytes.size(), static_cast<std::size_t>(c.capacity));
    }
}

TEST(UnpackLzw, CodesPastTheNextToAssignAreCorrupt) {
    // Fill the process-wide dictionary first, so that a decoder that reads
    // entries this stream never assigned would give other bytes than in a
    // fresh process.
    std::vector<uint8_t> noise(5000);
    for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>(i * 31 % 251);
    ASSERT_EQ(decode(tools::pack_lzw(noise.data(), noise.size()), 5000).result, 0);

    struct Case {
        const char* name;
        std::vector<int> codes;
        int result;
        std::vector<uint8_t> written;
    } cases[] = {
        {"far past the next code", {65, 600, 601, 4095}, -1, {65}},
        {"one past the next code", {65, 257, 256, 257, 4095}, -1, {65}},
        {"after some assigned codes", {65, 66, 256, 259, 4095}, -1, {65, 66, 65, 66}},
        {"first code above a byte, then a new code", {0x141, 256, 4095}, 0, {0x41, 0x41, 0x41}},
    };
    // After 65 nothing is assigned yet, so 256 is the only code above a byte that may follow, and
    // both 600 and 257 lie past it. In the third case 66 assigns 256 = AB and reading 256 assigns
    // 257, so 258 is next and 259 fails after AB has been written again. The last case decodes
    // code 0x141 as its low byte 0x41, which 256 then repeats.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Decoded decoded = decode(pack_codes(c.codes), 64);
        EXPECT_EQ(decoded.result, c.result);
        EXPECT_EQ(decoded.bytes, c.written);
    }
}

TEST(UnpackLzw, FillsTheCapacityBeforeFailing) {
    // "AB" then "AB" again: the second string is cut after its first byte.
    Decoded decoded = decode(pack_codes({65, 66, 256, 4095}), 3);
    EXPECT_EQ(decoded.result, -1);
    EXPECT_EQ(decoded.bytes, (std::vector<uint8_t>{65, 66, 65}));
}

TEST(UnpackLzw, LongestValidChainsDecode) {
    // Each new code extends the previous one: the last string is 3840 bytes.
    std::vector<int> codes{65};
    for (int code = 256; code <= 4094; ++code) codes.push_back(code);
    codes.push_back(4095);
    std::size_t total = 1;
    // Code c stands for c - 254 bytes (256 is AA, two bytes), so the total is 1 + 2 + 3 + ... +
    // 3840, and the capacity is set to exactly that.
    for (int code = 256; code <= 4094; ++code) total += static_cast<std::size_t>(code - 254);
    Decoded decoded = decode(pack_codes(codes), static_cast<int32_t>(total));
    EXPECT_EQ(decoded.result, 0);
    EXPECT_EQ(decoded.bytes.size(), total);
}

TEST(UnpackLzw, RoundTripsWhatThePackerProduces) {
    std::mt19937 random(12345);
    for (std::size_t length : {1u, 2u, 3u, 100u, 5000u, 200000u}) {
        // An alphabet of 1 gives runs of a single byte and so the longest chains. An alphabet of
        // 256 gives data that rarely repeats.
        for (int alphabet : {1, 4, 256}) {
            std::vector<uint8_t> data(length);
            for (auto& byte : data) byte = static_cast<uint8_t>(random() % alphabet);
            std::vector<uint8_t> packed = tools::pack_lzw(data.data(), data.size());
            // The capacity equals the input length, so any write past the data fails the test.
            Decoded decoded = decode(packed, static_cast<int32_t>(length));
            ASSERT_EQ(decoded.result, 0) << length << " bytes of " << alphabet << " symbols";
            ASSERT_EQ(decoded.bytes, data) << length << " bytes of " << alphabet << " symbols";
        }
    }
}

TEST(UnpackLzw, EveryTruncationOfAValidStreamFailsCleanly) {
    std::vector<uint8_t> data(3000);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 % 13);
    std::vector<uint8_t> packed = tools::pack_lzw(data.data(), data.size());
    // The cuts keep from 0 up to size - 2 bytes of the stream, and every one of them must fail.
    for (std::size_t cut = 0; cut < packed.size() - 1; ++cut) {
        std::vector<uint8_t> truncated(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(cut));
        ASSERT_EQ(decode(truncated, 3000).result, -1) << "cut at " << cut;
    }
}

}  // namespace
