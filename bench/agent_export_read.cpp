// Reads an agent's export as the summary does, in 1 MiB blocks, and prints
// its kind, what it held and how long the reading took, for scripts/bench.
// Usage: agent_export_read FILE
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "summary/agent_export.h"

namespace {

class FileBytes final : public kestrum::ExportBytes {
 public:
  explicit FileBytes(std::FILE* file) : file_(file), buffer_(new char[kBlock]) {}
  bool Next(std::string_view& block) override {
    const std::size_t got = std::fread(buffer_.get(), 1, kBlock, file_);
    block = std::string_view(buffer_.get(), got);
    return got > 0 || !std::ferror(file_);
  }

 private:
  static constexpr std::size_t kBlock = 1 << 20;
  std::FILE* file_;
  std::unique_ptr<char[]> buffer_;
};

class Count final : public kestrum::AgentRecords {
 public:
  void AddRecord(const kestrum::AgentRecord& record) override {
    ++records;
    bytes += record.device.size() + record.output.size() + record.state.size() + record.time.size();
  }
  void AddUnreadable(std::size_t, const char*) override { ++unreadable; }
  std::size_t records = 0, unreadable = 0, bytes = 0;
};

const char* KindName(kestrum::ExportKind kind) {
  switch (kind) {
    case kestrum::ExportKind::GraphJson:
      return "Graph JSON";
    case kestrum::ExportKind::IntuneCsv:
      return "Intune CSV";
    case kestrum::ExportKind::ConfigMgrCsv:
      return "Configuration Manager CSV";
    case kestrum::ExportKind::TooShort:
      return "too short";
    case kestrum::ExportKind::NotAnExport:
      break;
  }
  return "not an export";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: agent_export_read FILE\n", stderr);
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  std::FILE* file = std::fopen(argv[1], "rb");
  if (!file) {
    std::fputs("agent_export_read: the file could not be opened\n", stderr);
    return 2;
  }
  std::string head(kestrum::kExportStartBytes, '\0');
  head.resize(std::fread(head.data(), 1, head.size(), file));
  const kestrum::ExportKind kind =
      kestrum::ClassifyExportStart(head, head.size() < kestrum::kExportStartBytes);
  std::rewind(file);
  FileBytes bytes(file);
  Count count;
  const kestrum::ExportReadOutcome outcome = kestrum::ReadAgentExport(kind, bytes, count);
  std::fclose(file);
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::printf("%s: %zu records, %zu unreadable, %zu bytes handed on, %s, %.1f ms\n",
              KindName(kind), count.records, count.unreadable, count.bytes,
              outcome.read ? "read" : outcome.reason.c_str(), ms);
  return outcome.read ? 0 : 1;
}
