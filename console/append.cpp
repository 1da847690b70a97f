#include "console/append.h"

namespace kestrum {

void Append(std::string& out, std::initializer_list<std::string_view> parts) {
  std::size_t size = out.size();
  for (const std::string_view part : parts) size += part.size();
  out.reserve(size);
  for (const std::string_view part : parts) out.append(part.data(), part.size());
}

}  // namespace kestrum
