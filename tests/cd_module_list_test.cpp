#include "check/cd_module_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kestrum::testing::cd_module_list_test {
namespace {

TEST(CdModuleListTest, HoldsFortySevenEntriesOfTheCdRelease) {
  const std::string list(kCdModuleList);
  ASSERT_EQ(list.size(), 517u);
  std::vector<std::string> names;
  for (std::size_t pos = 0; pos < list.size(); pos += 11) {
    const std::string entry = list.substr(pos, 11);
    EXPECT_EQ(entry.substr(7), "\tCD;") << entry;
    const std::string name = entry.substr(0, 7);
    EXPECT_EQ(name[0], 'w');
    EXPECT_TRUE(name[3] == 'i' || name[3] == 'o') << name;
    EXPECT_EQ(name.substr(4), "vnl");
    names.push_back(name);
  }
  ASSERT_EQ(names.size(), 47u);
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  EXPECT_EQ(names.front(), "walivnl");
  EXPECT_EQ(names.back(), "wwvivnl");
  EXPECT_EQ(names[22], "wmiovnl");
  EXPECT_EQ(names[24], "wmnovnl");
}

}  // namespace
}  // namespace kestrum::testing::cd_module_list_test
