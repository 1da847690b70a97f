#include "platform/os_services.h"

#include <cstdio>
#include <cstdlib>

namespace kestrum {
namespace {
OsServices* g_services = nullptr;
}  // namespace

OsServices& Os() {
  if (g_services == nullptr) {
    std::fputs("kestrum: operating-system services used before they were installed\n", stderr);
    std::abort();
  }
  return *g_services;
}

ScopedOsServices::ScopedOsServices(OsServices& services) : previous_(g_services) {
  g_services = &services;
}

ScopedOsServices::~ScopedOsServices() { g_services = previous_; }

}  // namespace kestrum
