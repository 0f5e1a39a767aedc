#include <gtest/gtest.h>
TEST(Imgconv, Placeholder) {}
