// Modules: the program, "user32.dll" and registered ones, found by name and
// counted as they are loaded and freed.
#include <string>

#include <gtest/gtest.h>

#include "gfx/drivers/platform/platform.h"
#include "gfx/drivers/platform/virtual_desktop.h"

namespace {

using namespace platform;

// Each fake export returns a distinct value, so calling the resolved address shows which table
// answered: 42 from kFakeExports, 7 from kOtherExports.
int answer() { return 42; }
int other_answer() { return 7; }

const ModuleExport kFakeExports[] = {
    {"Answer", reinterpret_cast<FARPROC>(&answer)},
    {nullptr, nullptr},
};
// Same export name as kFakeExports but a different function, so re-registering with this table can
// be told apart by the call result alone.
const ModuleExport kOtherExports[] = {
    {"Answer", reinterpret_cast<FARPROC>(&other_answer)},
    {nullptr, nullptr},
};

// Casts the looked-up address back to the int() signature of answer and other_answer and calls it,
// proving GetProcAddress returned the function itself.
int call(FARPROC address) { return reinterpret_cast<int (*)()>(address)(); }

// Registers a module for one test and takes it away afterwards.
class Modules : public ::testing::Test {
protected:
    void SetUp() override { register_module("rizortest.dll", kFakeExports); }
    // restore_user32 is needed because one test unregisters user32.dll; without it, later tests
    // would find no user32 module.
    void TearDown() override {
        unregister_module("rizortest.dll");
        vdesk::restore_user32();
    }
};

// Module names are matched without regard to case, extension or directory, while function names
// must match exactly.
TEST_F(Modules, User32OffersTheOptionalFunctionsByName) {
    HMODULE user32 = GetModuleHandleA("user32.dll");
    ASSERT_NE(user32, nullptr);
    EXPECT_EQ(GetModuleHandleA("USER32"), user32);
    EXPECT_EQ(GetModuleHandleA("C:\\WINDOWS\\system32\\User32.DLL"), user32);
    EXPECT_EQ(GetProcAddress(user32, "TrackMouseEvent"), reinterpret_cast<FARPROC>(&TrackMouseEvent));
    EXPECT_EQ(GetProcAddress(user32, "MonitorFromPoint"), reinterpret_cast<FARPROC>(&MonitorFromPoint));
    EXPECT_EQ(GetProcAddress(user32, "MonitorFromWindow"), reinterpret_cast<FARPROC>(&MonitorFromWindow));
    EXPECT_EQ(GetProcAddress(user32, "FlashWindowEx"), reinterpret_cast<FARPROC>(&FlashWindowEx));
    EXPECT_EQ(GetProcAddress(user32, "SetLayeredWindowAttributes"),
              reinterpret_cast<FARPROC>(&SetLayeredWindowAttributes));
    EXPECT_EQ(GetProcAddress(user32, "trackmouseevent"), nullptr) << "function names keep their case";
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    // MAKEINTRESOURCEA(1) passes an ordinal in place of a name; only lookups by string name
    // succeed.
    EXPECT_EQ(GetProcAddress(user32, MAKEINTRESOURCEA(1)), nullptr) << "no lookup by ordinal";
    EXPECT_EQ(GetProcAddress(user32, nullptr), nullptr);
}

// Unknown module names fail with ERROR_MOD_NOT_FOUND, and handles no load returned are rejected by
// both lookup and free.
TEST_F(Modules, AMissingModuleFailsAsNotFound) {
    SetLastError(0);
    EXPECT_EQ(LoadLibraryA("d3d8.dll"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    EXPECT_EQ(GetModuleHandleA("opengl32.dll"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    EXPECT_EQ(LoadLibraryA(nullptr), nullptr);
    EXPECT_EQ(GetProcAddress(nullptr, "Answer"), nullptr);
    EXPECT_EQ(GetProcAddress(reinterpret_cast<HMODULE>(uintptr_t{0x5550}), "Answer"), nullptr);
    EXPECT_FALSE(FreeLibrary(reinterpret_cast<HMODULE>(uintptr_t{0x5550})));
}

// Registration installs a module without loading it, so GetModuleHandleA finds it only between a
// LoadLibraryA and its matching FreeLibrary.
TEST_F(Modules, ARegisteredModuleIsFoundOnlyWhileLoaded) {
    EXPECT_EQ(GetModuleHandleA("rizortest.dll"), nullptr) << "installed, not loaded";
    HMODULE first = LoadLibraryA("RizorTest");
    ASSERT_NE(first, nullptr);
    // A second load of the same module, named differently, returns the same handle and raises the
    // load count to 2.
    HMODULE second = LoadLibraryA("rizortest.dll");
    EXPECT_EQ(second, first);
    EXPECT_EQ(GetModuleHandleA("rizortest.dll"), first);
    FARPROC address = GetProcAddress(first, "Answer");
    ASSERT_NE(address, nullptr);
    EXPECT_EQ(call(address), 42);
    EXPECT_EQ(GetProcAddress(first, "Question"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    EXPECT_TRUE(FreeLibrary(first));
    EXPECT_NE(GetProcAddress(first, "Answer"), nullptr) << "one load remains";
    // The second free brings the count to 0, so the module disappears and a third free fails.
    EXPECT_TRUE(FreeLibrary(first));
    EXPECT_EQ(GetModuleHandleA("rizortest.dll"), nullptr);
    EXPECT_EQ(GetProcAddress(first, "Answer"), nullptr);
    EXPECT_FALSE(FreeLibrary(first));
}

TEST_F(Modules, ASecondRegistrationReplacesTheExportsAndUnregisteringRemovesTheModule) {
    HMODULE module = LoadLibraryA("rizortest.dll");
    // Re-registering under a name that differs only in case replaces the exports of the already
    // loaded module, so the old handle now resolves to other_answer.
    register_module("RIZORTEST.DLL", kOtherExports);
    EXPECT_EQ(call(GetProcAddress(module, "Answer")), 7);
    // Unregistering removes the module even while it is loaded: its handle stops resolving and it
    // can no longer be loaded.
    unregister_module("rizortest.dll");
    EXPECT_EQ(GetProcAddress(module, "Answer"), nullptr);
    EXPECT_EQ(LoadLibraryA("rizortest.dll"), nullptr);
    // A null name or a null export table must not produce a loadable module, and unregistering a
    // null name must return quietly.
    register_module(nullptr, kFakeExports);
    register_module("nothing.dll", nullptr);
    EXPECT_EQ(LoadLibraryA("nothing.dll"), nullptr);
    unregister_module(nullptr);
}

TEST_F(Modules, WithoutUser32TheOptionalFunctionsAreMissing) {
    unregister_module("user32.dll");
    EXPECT_EQ(GetModuleHandleA("user32.dll"), nullptr);
    // restore_user32 brings the module back with its exports, which TearDown also relies on.
    vdesk::restore_user32();
    HMODULE user32 = GetModuleHandleA("user32.dll");
    ASSERT_NE(user32, nullptr);
    EXPECT_NE(GetProcAddress(user32, "TrackMouseEvent"), nullptr);
}

// A null name yields the program's own handle, the same on every call and exporting nothing.
TEST_F(Modules, TheProgramIsTheNullModuleAndHasAFileName) {
    HMODULE program = GetModuleHandleA(nullptr);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(GetModuleHandleA(nullptr), program);
    EXPECT_EQ(GetProcAddress(program, "main"), nullptr);
    char name[4096];
    DWORD length = GetModuleFileNameA(nullptr, name, sizeof name);
    ASSERT_GT(length, 0u);
    EXPECT_EQ(std::string(name).size(), length);
    EXPECT_NE(std::string(name).find("rizor_tests"), std::string::npos);
    char short_name[4];
    // With a 4-byte buffer the path is cut to its first 3 characters plus a terminator, the buffer
    // size 4 is returned and ERROR_INSUFFICIENT_BUFFER is set.
    EXPECT_EQ(GetModuleFileNameA(program, short_name, sizeof short_name), 4u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(short_name[3], '\0');
    EXPECT_EQ(GetModuleFileNameA(program, nullptr, 10), 0u);
    // The user32 module's file name is the bare "user32.dll", 10 characters, with no directory.
    EXPECT_EQ(GetModuleFileNameA(GetModuleHandleA("user32"), name, sizeof name), 10u);
    EXPECT_STREQ(name, "user32.dll");
}

}  // namespace
