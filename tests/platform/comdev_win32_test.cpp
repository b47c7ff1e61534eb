// The COM device's refusals that only Windows gives.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "engine/product.h"
#include "platform/comdev.h"
#include "tests/support/temp_dir.h"
#include "words/com_port.h"

namespace {

// Windows answers a port that another program holds, and one the user may not use, with the same
// code, 5. Wine grants a second open of a port, but refuses a folder opened for writing with that
// code as Windows refuses the port.
TEST(ComDeviceWin32, RefusedOpenSaysAnotherProgramHoldsItOrAccessIsDenied) {
  const qv::test::TempDir folder("qv_refused_");
  const std::string path = folder.Path().string();
  const qv::comdev::Device device(path, qv::product::kDeviceMap);
  ASSERT_FALSE(device.IsOpen());
  EXPECT_EQ(device.Error(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(device.Failure().cause, qv::comdev::OpenFailure::Cause::BusyOrDenied);
  const std::string detail = qv::words::ComPortDetail(device.Failure());
  EXPECT_TRUE(
      detail.ends_with(" Another program holds it or access is denied: close the program "
                       "that uses the port"))
      << detail;
  EXPECT_EQ(detail.find(".."), std::string::npos) << detail;
}

}  // namespace
