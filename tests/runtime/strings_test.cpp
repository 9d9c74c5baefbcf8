/*
 * Checks the runtime's string descriptors: the fixed pool of temporaries, the growth rule behind
 * str_resize and str_alloc_exact, assignment to descriptors and to fixed buffers, comparison, and
 * code page conversion. Temporaries carry a flag in their length, and each operation that takes a
 * descriptor operand releases it when it is a temporary, so tests compare str_temp_in_use before
 * and after. AllocationFailure makes the allocator fail on command, which shows which allocation
 * each routine falls back on.
 */
#include "runtime/strings.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/memory.h"

namespace {

using rt::StringDescriptor;

std::string text_of(const StringDescriptor& d) {
    return d.data ? std::string(d.data, d.length & rt::STR_LENGTH_MASK) : std::string();
}

// Restores normal allocation however a test ends.
struct AllocationFailure {
    // Lets successes allocations through, then fails the next failures ones (-1 for no limit); the
    // destructor passes -1 to turn the failing off.
    explicit AllocationFailure(long successes, long failures = -1) { rt::fail_allocations_after(successes, failures); }
    ~AllocationFailure() { rt::fail_allocations_after(-1); }
};

TEST(TempStrings, ThePoolHands256AndThenTheSharedEmptyDescriptor) {
    std::vector<StringDescriptor*> taken;
    const int before = rt::str_temp_in_use();
    // Starts from the pool's current use so that exactly enough temporaries are taken to exhaust
    // it.
    for (int i = before; i < rt::kTempStringPoolSize; ++i) taken.push_back(rt::str_from_bytes("x", 1));
    EXPECT_EQ(rt::str_temp_in_use(), rt::kTempStringPoolSize);
    // When the pool is exhausted, wrapping returns the shared empty descriptor and str_alloc_temp
    // returns null.
    EXPECT_EQ(rt::str_from_bytes("y", 1), rt::str_empty());
    EXPECT_EQ(rt::str_alloc_temp(nullptr, 4), nullptr);
    for (StringDescriptor* d : taken) EXPECT_EQ(rt::str_temp_release(d), 0);
    EXPECT_EQ(rt::str_temp_in_use(), before);
    StringDescriptor outside{};
    // Only pool descriptors release with 0; one from elsewhere or null gives -1.
    EXPECT_EQ(rt::str_temp_release(&outside), -1);
    EXPECT_EQ(rt::str_temp_release(nullptr), -1);
}

TEST(TempStrings, WrappersDoNotCopy) {
    const char text[] = "hello";
    StringDescriptor* d = rt::str_from_bytes(text, 5);
    // The descriptor points at the caller's bytes, with length and capacity both 5.
    EXPECT_EQ(d->data, text);
    EXPECT_EQ(d->length, 5u);
    EXPECT_EQ(d->capacity, 5u);
    rt::str_temp_release(d);
    d = rt::str_from_buffer(text, 4);
    // A 4-byte buffer of "hello" comes back with length 3.
    EXPECT_EQ(d->length, 3u);
    rt::str_temp_release(d);
    d = rt::str_from_cstr(nullptr);
    EXPECT_EQ(d->length, 0u);
    rt::str_temp_release(d);
}

TEST(TempStrings, ASecondReleaseChangesNothing) {
    const int before = rt::str_temp_in_use();
    StringDescriptor* t = rt::str_from_cstr("same");
    // The same temporary on both sides: the comparison releases it twice.
    EXPECT_EQ(rt::str_compare(t, rt::STRING_DESCRIPTOR, t, rt::STRING_DESCRIPTOR), 0);
    EXPECT_EQ(rt::str_temp_in_use(), before);
    EXPECT_EQ(rt::str_temp_release(t), -1);
    EXPECT_EQ(rt::str_temp_in_use(), before);
    // Had the second release pushed the descriptor again, these two acquires would return the same
    // pointer.
    StringDescriptor* first = rt::str_temp_acquire();
    StringDescriptor* second = rt::str_temp_acquire();
    EXPECT_NE(first, second) << "a descriptor pushed on the free stack twice is handed out twice";
    EXPECT_EQ(rt::str_temp_release(first), 0);
    EXPECT_EQ(rt::str_temp_release(second), 0);
    EXPECT_EQ(rt::str_temp_in_use(), before);
}

TEST(GrowthRule, CapacitiesAndKeptBuffers) {
    StringDescriptor small{};
    // Resizing an empty descriptor to length 1 gives capacity 36, and length 33 gives 72.
    ASSERT_TRUE(rt::str_resize(&small, 1, false));
    EXPECT_EQ(small.capacity, 36u);
    rt::str_destroy(&small);
    StringDescriptor d{};
    ASSERT_TRUE(rt::str_resize(&d, 33, true));
    EXPECT_EQ(d.capacity, 72u);
    char* buffer = d.data;
    // Length 40 fits the 72 already there, so the buffer is kept.
    ASSERT_TRUE(rt::str_resize(&d, 40, true));
    EXPECT_EQ(d.data, buffer) << "63 <= 72: kept";
    EXPECT_EQ(d.capacity, 72u);
    // Shrinking to 1 does not keep the large buffer: it is reallocated at capacity 36.
    ASSERT_TRUE(rt::str_resize(&d, 1, true));
    EXPECT_EQ(d.capacity, 36u) << "63 > 36: reallocated";
    rt::str_destroy(&d);
    EXPECT_EQ(d.data, nullptr);

    StringDescriptor fresh{};
    // Despite its name, a request for 5 gets capacity 32 while the length is 5.
    ASSERT_TRUE(rt::str_alloc_exact(&fresh, 5));
    EXPECT_EQ(fresh.capacity, 32u);
    EXPECT_EQ(fresh.length, 5u);
    rt::str_destroy(&fresh);
}

TEST(GrowthRule, FallsBackWhenMemoryRunsOut) {
    StringDescriptor d{};
    {
        AllocationFailure failure(0);  // the rounded allocation fails, and the exact one
        // When every allocation fails, the call returns false and the descriptor stays empty.
        EXPECT_FALSE(rt::str_resize(&d, 10, false));
    }
    EXPECT_EQ(d.data, nullptr);
    EXPECT_EQ(d.length, 0u);
    {
        AllocationFailure failure(0, 1);  // the rounded size fails, the exact size is had
        ASSERT_TRUE(rt::str_resize(&d, 10, false));
    }
    // The exact size was the only allocation left, so the capacity equals the length.
    EXPECT_EQ(d.capacity, 10u);
    ASSERT_TRUE(rt::str_resize(&d, 10, false));
    std::memcpy(d.data, "0123456789", 10);
    {
        AllocationFailure failure(0);
        // When keeping contents, a failed growth leaves the old buffer and bytes in place.
        EXPECT_FALSE(rt::str_resize(&d, 100, true)) << "keeping: both reallocations fail";
    }
    EXPECT_EQ(text_of(d), "0123456789") << "the old buffer stays";
    rt::str_destroy(&d);

    StringDescriptor exact{};
    {
        AllocationFailure failure(0, 1);
        // The same fallback applies: when the rounded request fails, the exact 7 bytes are used.
        ASSERT_TRUE(rt::str_alloc_exact(&exact, 7));
        EXPECT_EQ(exact.capacity, 7u);
    }
    rt::str_destroy(&exact);
    {
        AllocationFailure failure(0);
        EXPECT_FALSE(rt::str_alloc_exact(&exact, 7));
        EXPECT_EQ(exact.data, nullptr);
    }
    StringDescriptor* temporary = nullptr;
    {
        AllocationFailure failure(0);
        const int before = rt::str_temp_in_use();
        // A failed temporary allocation returns null and gives the descriptor it had taken back to
        // the pool.
        temporary = rt::str_alloc_temp(nullptr, 3);
        EXPECT_EQ(temporary, nullptr);
        EXPECT_EQ(rt::str_temp_in_use(), before) << "the acquired descriptor went back to the pool";
    }
}

TEST(Assignment, TemporariesMoveAndOthersCopy) {
    StringDescriptor target{};
    StringDescriptor* temporary = rt::str_alloc_temp(nullptr, 3);
    std::memcpy(temporary->data, "abc", 3);
    char* buffer = temporary->data;
    const int in_use = rt::str_temp_in_use();
    // A temporary source hands its buffer to the target instead of copying, and its descriptor
    // returns to the pool.
    rt::str_assign(&target, rt::STRING_DESCRIPTOR, temporary, rt::STRING_DESCRIPTOR, 0);
    EXPECT_EQ(target.data, buffer) << "moved, not copied";
    EXPECT_EQ(target.length, 3u) << "the temporary flag is cleared";
    EXPECT_EQ(rt::str_temp_in_use(), in_use - 1);

    StringDescriptor other{};
    rt::str_assign(&other, rt::STRING_DESCRIPTOR, &target, rt::STRING_DESCRIPTOR, 0);
    EXPECT_NE(other.data, target.data) << "copied";
    EXPECT_EQ(text_of(other), "abc");

    // Type 0 marks a C string source; the copy is followed by a terminating zero byte past its
    // length.
    rt::str_assign(&other, rt::STRING_DESCRIPTOR, "a longer text than before", 0, 0);
    EXPECT_EQ(text_of(other), "a longer text than before");
    EXPECT_EQ(other.data[other.length], '\0');
    // A source inside the target's own buffer survives the resize.
    rt::str_assign(&other, rt::STRING_DESCRIPTOR, other.data + 9, 0, 0);
    EXPECT_EQ(text_of(other), "text than before");
    // Assigning a descriptor to itself leaves its text unchanged.
    rt::str_assign(&other, rt::STRING_DESCRIPTOR, &other, rt::STRING_DESCRIPTOR, 0);
    EXPECT_EQ(text_of(other), "text than before");
    rt::str_assign(&other, rt::STRING_DESCRIPTOR, "", 0, 0);
    EXPECT_EQ(other.data, nullptr) << "an empty source destroys the target";
    rt::str_assign(&other, rt::STRING_DESCRIPTOR, nullptr, 0, 0);
    EXPECT_EQ(other.data, nullptr);
    rt::str_destroy(&target);

    // A null target makes the call return null.
    EXPECT_EQ(rt::str_assign(nullptr, rt::STRING_DESCRIPTOR, rt::str_from_cstr("x"), rt::STRING_DESCRIPTOR, 0),
              nullptr);
}

TEST(Assignment, FixedBuffersAreCutTerminatedAndFilled) {
    struct Case {
        int32_t size;
        const char* source;
        bool fill;
        std::vector<char> expected;  // the first bytes of the buffer afterwards
    } cases[] = {
        {8, "abc", false, {'a', 'b', 'c', 0, '#', '#', '#', '#'}},
        {8, "abc", true, {'a', 'b', 'c', 0, 0, 0, 0, '#'}},
        {4, "abcdef", false, {'a', 'b', 'c', 0, '#'}},
        {0, "abcdef", false, {'a', 'b', 'c', 'd', 'e', 'f', 0, '#'}},
        {5, "", true, {0, 0, 0, 0, 0, '#'}},
        {5, "", false, {0, '#'}},
        {-7, "abc", true, {'#'}},
    };
    for (const Case& c : cases) {
        char buffer[16];
        // The '#' bytes mark what the assignment left untouched, showing how far each size and
        // fill setting writes.
        std::memset(buffer, '#', sizeof buffer);
        // Size 0 copies the whole source and terminates it, while a negative size writes nothing.
        rt::str_assign(buffer, c.size, c.source, 0, c.fill);
        EXPECT_EQ(std::vector<char>(buffer, buffer + c.expected.size()), c.expected) << c.size << " " << c.source;
    }
    char buffer[8];
    const int in_use = rt::str_temp_in_use();
    // A descriptor source is copied into the buffer and, being a temporary, released.
    rt::str_assign(buffer, sizeof buffer, rt::str_from_cstr("hi"), rt::STRING_DESCRIPTOR, 0);
    EXPECT_STREQ(buffer, "hi");
    EXPECT_EQ(rt::str_temp_in_use(), in_use) << "the source temporary was released";
}

TEST(Assignment, ANewTargetAndMemoryFailureLeaveItEmpty) {
    StringDescriptor target{nullptr, 0, 0};
    // A new target gets the same capacity rule: 3 bytes take capacity 32.
    rt::str_assign_new(&target, rt::STRING_DESCRIPTOR, "abc", 0, 0);
    EXPECT_EQ(text_of(target), "abc");
    EXPECT_EQ(target.capacity, 32u);
    rt::str_destroy(&target);
    {
        AllocationFailure failure(0);
        rt::str_assign(&target, rt::STRING_DESCRIPTOR, "abcdef", 0, 0);
    }
    // When the allocation fails, the target is left empty rather than half written.
    EXPECT_EQ(target.data, nullptr);
    EXPECT_EQ(target.length, 0u);
}

TEST(Comparison, UnsignedBytesThenLength) {
    struct Case {
        const char* left;
        const char* right;
        int32_t expected;
    } cases[] = {{"abc", "abd", -1},    {"ab", "abc", -1}, {"abc", "ab", 1},   {"abc", "abc", 0}, {"\x80", "z", 1},
                 {nullptr, nullptr, 0}, {"a", nullptr, 1}, {nullptr, "a", -1}, {"", nullptr, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(rt::str_compare(c.left, 0, c.right, 0), c.expected)
            << (c.left ? c.left : "null") << " vs " << (c.right ? c.right : "null");
    }
    StringDescriptor empty{};
    EXPECT_EQ(rt::str_compare(&empty, rt::STRING_DESCRIPTOR, nullptr, 0), 0);
    const int in_use = rt::str_temp_in_use();
    // Both operands are temporaries that the comparison must release.
    EXPECT_EQ(rt::str_compare(rt::str_from_cstr("\r"), rt::STRING_DESCRIPTOR, rt::str_from_bytes("\r", 1),
                              rt::STRING_DESCRIPTOR),
              0);
    EXPECT_EQ(rt::str_temp_in_use(), in_use) << "descriptor operands are released";
}

TEST(CodePages, ConvertThroughUnicode) {
    auto convert = [](const std::string& bytes, int32_t from, int32_t to) {
        StringDescriptor* result =
            rt::str_convert_codepage(rt::str_from_bytes(bytes.data(), static_cast<uint32_t>(bytes.size())), from, to);
        std::string out = text_of(*result);
        rt::str_temp_release(result);
        return out;
    };
    // 437 and 65001 are the code page numbers the conversion accepts; a byte with no mapping in
    // the target becomes '?'.
    EXPECT_EQ(convert("\x82t\xE9", 437, 65001), "\xC3\xA9t\xCE\x98") << "code page 437 to UTF-8";
    EXPECT_EQ(convert("\xC3\xA9", 65001, 437), "\x82");
    EXPECT_EQ(convert("\xE2\x82\xAC", 65001, 437), "?") << "the euro sign has no place in 437";
    EXPECT_EQ(convert("a\xFF"
                      "b",
                      65001, 65001),
              "a\xEF\xBF\xBD"
              "b")
        << "invalid UTF-8 becomes U+FFFD";
    EXPECT_EQ(convert("\xF0\x9F\x98\x80", 65001, 437), "?") << "a surrogate pair is one character";
    // An unknown code page on either side gives an empty string.
    EXPECT_EQ(convert("abc", 99999, 65001), "") << "an unknown code page";
    EXPECT_EQ(convert("abc", 65001, 99999), "");
}

}  // namespace
