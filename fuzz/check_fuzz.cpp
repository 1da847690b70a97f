// The whole check over the fake operating system: the input chooses the code
// page, the registry value (type, size, bytes) and the layout's bytes. The
// result must be the plain reference's.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "check/cd_release_check.h"
#include "check/engine_path.h"
#include "fuzz/reference.h"
#include "tests/fake_os_services.h"

namespace {
std::uint16_t Read16(const std::uint8_t* data) {
  return static_cast<std::uint16_t>(data[0] | (data[1] << 8));
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  const bool doubleByte = (data[0] & 1) != 0;
  const bool hasValue = (data[0] & 2) != 0;
  const win::DWORD type = Read16(data + 1) % 12;
  const std::size_t valueLength = std::min<std::size_t>(Read16(data + 3) % 700, size - 5);
  const std::string value(reinterpret_cast<const char*>(data + 5), valueLength);
  const std::string layout(reinterpret_cast<const char*>(data + 5 + valueLength),
                           size - 5 - valueLength);

  kestrum::testing::FakeOsServices os;
  os.SetCodePage(doubleByte ? 932 : 1252);
  if (hasValue) os.SetRegistryValue(kestrum::kEngineKeyPath, "Path", type, value);

  // The reference's own reading of the engine path and of the open's limits.
  const std::string engine =
      hasValue && value.size() <= 520 ? value.substr(0, value.find('\0')) : std::string();
  const std::string layoutPath = engine + "..\\insttype.lyt";
  os.AddFile(layoutPath, layout);
  const bool tooLong = layoutPath.size() >= 260 || os.FullPath(layoutPath).size() >= 260;
  const int expected = tooLong ? kestrum::LayoutUnreadable
                               : kestrum::reference::CheckContent(layout, doubleByte);

  const kestrum::ScopedOsServices installed(os);
  if (kestrum::RunCdReleaseCheck() != expected) std::abort();
  if (os.OpenHandleCount() != 0 || os.OpenKeyCount() != 0) std::abort();
  return 0;
}
