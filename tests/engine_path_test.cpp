#include "check/engine_path.h"

#include <string>

#include "tests/fake_os_test.h"

namespace kestrum::testing::engine_path_test {
namespace {

using View = FakeOsServices::RegistryView;

class GetEnginePathTest : public FakeOsTest {
 protected:
  std::string EnginePath() {
    const CString path = GetEnginePath();
    EXPECT_EQ(os.OpenKeyCount(), 0) << "the key is closed on every way out";
    return std::string(path.GetString(), static_cast<std::size_t>(path.GetLength()));
  }
};

TEST_F(GetEnginePathTest, ReadsThePathValueAsGiven) {
  struct Case {
    const char* name;
    win::DWORD type;
    std::string data;
    std::string expected;
  };
  const Case cases[] = {
      {"string with trailing backslash", win::REG_SZ, std::string("C:\\P\\Engine\\\0", 13),
       "C:\\P\\Engine\\"},
      {"no trimming", win::REG_SZ, std::string(" C:\\P \0", 7), " C:\\P "},
      {"expandable string is not expanded", win::REG_EXPAND_SZ,
       std::string("%ProgramFiles%\\P\\\0", 18), "%ProgramFiles%\\P\\"},
      {"binary type, bytes up to the first NUL", win::REG_BINARY,
       std::string("C:\\A\0C:\\B\0", 10), "C:\\A"},
      {"no NUL in the data: taken whole", win::REG_BINARY, "C:\\NoNul", "C:\\NoNul"},
      {"519 bytes and a NUL fill the buffer", win::REG_SZ,
       std::string(519, 'p') + std::string(1, '\0'), std::string(519, 'p')},
      {"520 bytes without NUL fill it too", win::REG_BINARY, std::string(520, 'p'),
       std::string(520, 'p')},
      {"521 bytes do not fit", win::REG_SZ, std::string(520, 'p') + std::string(1, '\0'), ""},
      {"empty value", win::REG_SZ, "", ""},
  };
  for (const Case& c : cases) {
    os.SetRegistryValue(kEngineKeyPath, "Path", c.type, c.data);
    EXPECT_EQ(EnginePath(), c.expected) << c.name;
  }
}

TEST_F(GetEnginePathTest, AsksForOneValueInTheThirtyTwoBitView) {
  os.SetRegistryValue(kEngineKeyPath, "Path", win::REG_SZ, std::string("C:\\E\\\0", 6));
  EXPECT_EQ(EnginePath(), "C:\\E\\");
  ASSERT_EQ(os.regOpens.size(), 1u);
  EXPECT_EQ(os.regOpens[0].root, win::HKEY_LOCAL_MACHINE);
  EXPECT_EQ(os.regOpens[0].subKey, "SOFTWARE\\Oxbrenn\\Varnelle Basic Edition 2008\\Engine");
  EXPECT_EQ(os.regOpens[0].options, 0u);
  EXPECT_EQ(os.regOpens[0].access, win::KEY_QUERY_VALUE | win::KEY_WOW64_32KEY);
  ASSERT_EQ(os.regQueries.size(), 1u);
  EXPECT_EQ(os.regQueries[0].valueName, "Path");
  EXPECT_FALSE(os.regQueries[0].reservedGiven);
  EXPECT_FALSE(os.regQueries[0].typeRequested);
  EXPECT_EQ(os.regQueries[0].sizeIn, 520u);
}

TEST_F(GetEnginePathTest, NothingReadableGivesAnEmptyPath) {
  struct Case {
    const char* name;
    void (*seed)(FakeOsServices&);
    int closes;
  };
  const Case cases[] = {
      {"no key", [](FakeOsServices&) {}, 0},
      {"key only in the 64-bit view",
       [](FakeOsServices& os) {
         os.SetRegistryValue(kEngineKeyPath, "Path", win::REG_SZ, "C:\\E", View::Native);
       },
       0},
      {"key refuses query access",
       [](FakeOsServices& os) { os.DenyRegistryKey(kEngineKeyPath); }, 0},
      {"no Path value",
       [](FakeOsServices& os) {
         os.SetRegistryValue(kEngineKeyPath, "Other", win::REG_SZ, "C:\\E");
       },
       1},
  };
  for (const Case& c : cases) {
    FakeOsServices fresh;
    ScopedOsServices installed(fresh);
    c.seed(fresh);
    EXPECT_TRUE(GetEnginePath().IsEmpty()) << c.name;
    EXPECT_EQ(fresh.CallCount("RegCloseKey"), c.closes) << c.name;
    EXPECT_EQ(fresh.OpenKeyCount(), 0) << c.name;
  }
}

}  // namespace
}  // namespace kestrum::testing::engine_path_test
