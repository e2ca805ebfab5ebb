/*
 * Tests how native functions are bound and how the native library is found. Links classes built on
 * a stub library must find every function of their family when they are constructed, or throw an
 * error that names the missing one. NativeLibrary picks a file name for each simulated operating
 * system. On macOS it searches the running process, and a load failure carries the loader's error
 * text. OnPlatform swaps the current platform for the scope of one test.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include "bridge/exe_links.h"
#include "bridge/native_library.h"
#include "bridge/tavri_info_links.h"
#include "bridge/usb_detector_links.h"
#include "bridge/wine_api_links.h"
#include "toolkit/simulated_platform.h"
#include "utils/native_loader.h"

using namespace quenmar;
using toolkit::OperatingSystem;

namespace {

// Runs a test as if on another operating system.
class OnPlatform {
public:
    explicit OnPlatform(OperatingSystem os) {
        toolkit::Platform::setCurrent(std::make_shared<toolkit::SimulatedPlatform>(os));
    }
    // Resets the platform when the scope ends, so later tests do not run on the simulated one.
    ~OnPlatform() { toolkit::Platform::setCurrent(nullptr); }
};

// Returns the exception text, or "no error", which contains neither function name, so a find() on
// the result fails when nothing was thrown.
std::string errorOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "no error";
}

class StubLibrary : public ::testing::Test {
protected:
    void* stub = openNativeLibrary(QUENMAR_STUB_LIBRARY);
};

// Constructing the links is enough to fail; no function is ever called.
TEST_F(StubLibrary, FamilyMissingOneFunctionFailsToBindEvenIfNothingCallsIt) {
    EXPECT_NE(errorOf([&] { UsbDetectorLinks links(stub); }).find("usb_stop"), std::string::npos);
    EXPECT_NE(errorOf([&] { ExeLinks links(stub); }).find("answer_to_everything"), std::string::npos);
}

TEST_F(StubLibrary, CompleteFamiliesBind) {
    const TavriInfoLinks tavri(stub);
    // The stub's getters ignore their handle, so a null handle is enough and yields 0 and an empty
    // text.
    EXPECT_EQ(tavri.getSerial(nullptr), 0);
    const WineApiLinks wine(stub);
    EXPECT_STREQ(wine.getProductNumber(nullptr), "");
}

TEST(NativeLibrary, FileNamePerPlatform) {
    const std::pair<OperatingSystem, QString> cases[] = {
        {OperatingSystem::Linux, "libupdater.so"},
        {OperatingSystem::MacOS, "libupdater.dylib"},
        {OperatingSystem::Windows, "updater.dll"},
    };
    for (const auto& [os, name] : cases) {
        OnPlatform platform(os);
        EXPECT_EQ(NativeLibrary::_platformPath(), name);
    }
}

TEST(NativeLibrary, OnMacOSTheRunningProcessIsSearched) {
    OnPlatform macOS(OperatingSystem::MacOS);
    // Exported by this test program, as the runner exports its functions.
    EXPECT_NE(dlsym(NativeLibrary::open(), "answer_to_everything"), nullptr);
}

TEST(NativeLibrary, ALibraryThatCannotBeLoadedRaisesTheLoaderError) {
    OnPlatform windows(OperatingSystem::Windows);
    // The Windows file name cannot be loaded here, and the error text includes that name.
    EXPECT_NE(errorOf([] { NativeLibrary::open(); }).find("updater.dll"), std::string::npos);
}

}  // namespace
