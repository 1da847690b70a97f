// A test that runs against fresh fake operating-system services.
#pragma once

#include <gtest/gtest.h>

#include "platform/os_services.h"
#include "tests/fake_os_services.h"

namespace kestrum::testing {

class FakeOsTest : public ::testing::Test {
 protected:
  FakeOsServices os;

 private:
  ScopedOsServices installed_{os};
};

}  // namespace kestrum::testing
