/*
 * Passes once the test program builds, links and runs.
 */
#include <gtest/gtest.h>
TEST(Platform, Builds) {}
