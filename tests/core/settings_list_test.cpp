#include <gtest/gtest.h>

#include "settings_list.h"

TEST(SettingsListTest, Placeholder) { EXPECT_EQ(SettingsList({"A=1"}).GetValue("a"), "1"); }
