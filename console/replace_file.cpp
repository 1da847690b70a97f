#include "console/replace_file.h"

#include <algorithm>

#include "console/shared_file.h"
#include "console/system_text.h"
#include "platform/text_encoding.h"

namespace kestrum {

namespace {

// Whether `path` is free: no file there, or one of ours.
bool MayReplace(ConsoleServices& services, const std::string& path, std::string_view signature,
                std::string_view older, const char* what, const std::string& named,
                std::string& message) {
  const SharedRead existing =
      ReadSharedFile(services, path, std::max(signature.size(), older.size()));
  if (existing.error.empty()) {
    const std::string_view start = existing.bytes;
    const auto begins = [&](std::string_view with) {
      return !with.empty() && start.substr(0, with.size()) == with;
    };
    if (begins(signature) || begins(older)) return true;
    message =
        named + " exists and is not a " + what + " written by this program; it was left as it was.";
    return false;
  }
  if (existing.code == win::ERROR_FILE_NOT_FOUND) return true;
  message = named + " " + existing.error;
  return false;
}

bool WriteAll(ConsoleServices& services, win::HANDLE file, std::string_view bytes,
              win::DWORD& error) {
  for (std::size_t at = 0; at < bytes.size();) {
    const auto count = static_cast<win::DWORD>(std::min<std::size_t>(bytes.size() - at, 1u << 20));
    win::DWORD written = 0;
    if (!services.WriteFile(file, bytes.data() + at, count, &written)) {
      error = services.GetLastError();
      return false;
    }
    if (written == 0) {
      error = win::ERROR_DISK_FULL;  // a short write sets no error of its own
      return false;
    }
    at += written;
  }
  if (!services.FlushFileBuffers(file)) {
    error = services.GetLastError();
    return false;
  }
  return true;
}

}  // namespace

ReplaceOutcome ReplaceOwnFile(ConsoleServices& services, const std::string& path,
                              std::string_view bytes, std::string_view signature, const char* what,
                              std::string_view olderSignature) {
  ReplaceOutcome outcome;
  const std::string named = std::string("the ") + what + " '" + path + "'";
  if (!MayReplace(services, path, signature, olderSignature, what, named, outcome.message)) {
    return outcome;
  }

  // Beside the file, so that the move stays on one volume and is one step.
  std::u16string temporary;
  win::DWORD error = 0;
  {
    win::HANDLE handle = win::INVALID_HANDLE_VALUE;
    for (unsigned attempt = 0; attempt < 16 && handle == win::INVALID_HANDLE_VALUE; ++attempt) {
      temporary = Utf8ToUtf16(path + ".kestrum-" + std::to_string(services.GetCurrentProcessId()) +
                              "-" + std::to_string(attempt) + ".tmp");
      handle = services.CreateFileW(temporary.c_str(), win::GENERIC_WRITE, 0, win::CREATE_NEW,
                                    win::FILE_ATTRIBUTE_NORMAL);
      error = handle == win::INVALID_HANDLE_VALUE ? services.GetLastError() : 0;
      if (error != win::ERROR_FILE_EXISTS && error != win::ERROR_ALREADY_EXISTS) break;
    }
    const ConsoleHandle file(services, handle);
    if (!file) {
      outcome.message = named + " " + SystemFailure(services, "could not be written", error);
      return outcome;
    }
    if (!WriteAll(services, file.Get(), bytes, error)) {
      outcome.message = named + " " + SystemFailure(services, "could not be written", error);
    }
  }
  if (outcome.message.empty()) {
    const std::u16string target = Utf8ToUtf16(path);
    if (services.MoveFileExW(temporary.c_str(), target.c_str(),
                             win::MOVEFILE_REPLACE_EXISTING | win::MOVEFILE_WRITE_THROUGH)) {
      outcome.written = true;
      return outcome;
    }
    outcome.message =
        named + " " + SystemFailure(services, "could not be replaced", services.GetLastError());
  }
  services.DeleteFileW(temporary.c_str());
  return outcome;
}

}  // namespace kestrum
