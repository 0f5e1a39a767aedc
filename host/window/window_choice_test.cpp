/*
 * Checks the choice on made-up surroundings with fake GPU probes, so no result depends on the
 * machine's own environment or devices.
 */
#include "host/window/window_choice.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using host::window::ChooseWindowBackend;
using host::window::WindowBackend;
using host::window::WindowSurroundings;

bool WithGpu() {
  return true;
}
bool WithoutGpu() {
  return false;
}

TEST(WindowChoice, OurOwnWindowIsChosenOnlyOnX11WithoutAGpuAndWithNothingAskedOfSdl) {
  struct Case {
    std::string what;
    WindowSurroundings surroundings;
    WindowBackend backend;
  };
  // Only the first row gives our own window; every other row but "Wayland alone" changes one value
  // of it, so a failure points at one condition.
  const Case cases[] = {
      {"X11, no GPU device", {":0", "", "", "", WithoutGpu}, WindowBackend::kOwnX11},
      {"X11 with a GPU device", {":0", "", "", "", WithGpu}, WindowBackend::kSdl},
      {"no display at all", {"", "", "", "", WithoutGpu}, WindowBackend::kSdl},
      {"Wayland beside X11", {":0", "wayland-0", "", "", WithoutGpu}, WindowBackend::kSdl},
      {"Wayland alone", {"", "wayland-0", "", "", WithoutGpu}, WindowBackend::kSdl},
      {"SDL's X11 driver asked for", {":0", "", "x11", "", WithoutGpu}, WindowBackend::kSdl},
      {"SDL's renderer asked for", {":0", "", "", "software", WithoutGpu}, WindowBackend::kSdl},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseWindowBackend(c.surroundings), c.backend) << c.what;
  }
}

// The device check costs a look into /dev: it is not made where the answer is SDL anyway.
TEST(WindowChoice, TheGpuDeviceIsLookedForOnlyWhereItDecides) {
  // Static, so that the lambda can count without a capture: only a captureless lambda converts to
  // the plain function pointer gpuDevice.
  static int looks = 0;
  const auto counted = []() {
    ++looks;
    return false;
  };
  // The empty display and then the named driver settle the answer before the probe, so the count
  // stays 0.
  ChooseWindowBackend({"", "", "", "", counted});
  ChooseWindowBackend({":0", "", "x11", "", counted});
  EXPECT_EQ(looks, 0);
  ChooseWindowBackend({":0", "", "", "", counted});
  EXPECT_EQ(looks, 1);
}

}  // namespace
