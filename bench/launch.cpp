// Starts a program that ends in a message box, several times, and measures
// each run: the time from process creation until its box waits for input,
// the CPU time the process spent until then, and its peak working set. Then
// closes the box. Prints one line a run and the medians. With the caption -
// the program is a console program: its output goes to NUL, and the time is
// until it has ended.
// Usage: launch RUNS CAPTION|- PROGRAM [ARGUMENTS]
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

double Milliseconds(const FILETIME& time) {
  ULARGE_INTEGER value;
  value.LowPart = time.dwLowDateTime;
  value.HighPart = time.dwHighDateTime;
  return static_cast<double>(value.QuadPart) / 10000.0;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: launch RUNS CAPTION|- PROGRAM [ARGUMENTS]\n");
    return 2;
  }
  const bool console = std::string(argv[2]) == "-";
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE nul = ::CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             OPEN_EXISTING, 0, nullptr);
  const int runs = std::max(1, std::atoi(argv[1]));
  LARGE_INTEGER frequency;
  ::QueryPerformanceFrequency(&frequency);
  std::vector<double> boxMs, cpuMs, peakKib;
  for (int run = 0; run < runs; ++run) {
    std::string commandLine = std::string("\"") + argv[3] + "\"";
    if (argc == 5) commandLine += std::string(" ") + argv[4];
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    if (console) {
      startup.dwFlags = STARTF_USESTDHANDLES;
      startup.hStdOutput = startup.hStdError = nul;
    }
    PROCESS_INFORMATION process{};
    LARGE_INTEGER start, shown;
    ::QueryPerformanceCounter(&start);
    if (!::CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, console, 0, nullptr, nullptr,
                          &startup, &process)) {
      std::fprintf(stderr, "launch: cannot start %s (%lu)\n", argv[3], ::GetLastError());
      return 1;
    }
    // A process first waits for input inside its message box's loop.
    if (console) {
      ::WaitForSingleObject(process.hProcess, 180000);
    } else {
      ::WaitForInputIdle(process.hProcess, 180000);
    }
    ::QueryPerformanceCounter(&shown);
    FILETIME created, exited, kernel, user;
    ::GetProcessTimes(process.hProcess, &created, &exited, &kernel, &user);
    PROCESS_MEMORY_COUNTERS memory{};
    memory.cb = sizeof memory;
    ::GetProcessMemoryInfo(process.hProcess, &memory, sizeof memory);

    HWND box = nullptr;
    for (int i = 0; i < 100 && !console && (box = ::FindWindowA("#32770", argv[2])) == nullptr; ++i) {
      ::Sleep(50);
    }
    if (box != nullptr) ::PostMessageA(box, WM_CLOSE, 0, 0);
    ::WaitForSingleObject(process.hProcess, 10000);
    DWORD exitCode = 0;
    ::GetExitCodeProcess(process.hProcess, &exitCode);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);

    boxMs.push_back(static_cast<double>(shown.QuadPart - start.QuadPart) * 1000.0 /
                    static_cast<double>(frequency.QuadPart));
    cpuMs.push_back(Milliseconds(kernel) + Milliseconds(user));
    peakKib.push_back(static_cast<double>(memory.PeakWorkingSetSize) / 1024.0);
    // An ended process reports no working set: its peak reads as 0.
    std::printf("run %d: box %.1f ms, cpu %.1f ms, peak %.0f KiB, exit %lu%s\n", run + 1,
                boxMs.back(), cpuMs.back(), peakKib.back(), exitCode,
                box == nullptr && !console ? " (no box found)" : "");
  }
  std::printf("median: box %.1f ms, cpu %.1f ms, peak %.0f KiB\n", Median(boxMs), Median(cpuMs),
              Median(peakKib));
  return 0;
}
