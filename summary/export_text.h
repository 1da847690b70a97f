// An export's bytes as UTF-8 text, block by block: its byte-order mark read
// and left out, and UTF-16 (what Windows PowerShell's ">" and Out-File
// write) transcoded as it arrives, so that the readers above see one
// encoding and memory stays within a block.
#pragma once

#include <string>
#include <string_view>

#include "summary/agent_export.h"

namespace kestrum {

/// Text block by block, for the JSON parser's input.
class TextBlocks {
 public:
  /// The next text in `text`, valid until the next call; empty at the end.
  /// False when it could not be read.
  virtual bool Next(std::string_view& text) = 0;

 protected:
  ~TextBlocks() = default;
};

class ExportText final : public TextBlocks {
 public:
  /// `bytes` from the file's first byte; it outlives the reader.
  explicit ExportText(ExportBytes& bytes) : bytes_(bytes) {}
  ExportText(const ExportText&) = delete;
  ExportText& operator=(const ExportText&) = delete;

  /// The next text in `text`, valid until the next call; empty at the end.
  /// False when the file could not be read. Without a mark the bytes are
  /// handed on as they are (UTF-8, or not: the readers judge); in UTF-16 a
  /// lone surrogate or a last odd byte becomes U+FFFD.
  bool Next(std::string_view& text) override;

 private:
  enum class Encoding { Unknown, Utf8, Utf16Le, Utf16Be };
  bool Start(std::string_view& block, bool& atEnd);
  std::string_view Transcode(std::string_view block, bool atEnd);

  ExportBytes& bytes_;
  Encoding encoding_ = Encoding::Unknown;
  std::string head_;  // the first bytes, while they may be a byte-order mark
  std::string out_;
  bool ended_ = false;
  int oddByte_ = -1;            // a unit's first byte, its second still to come
  char16_t highSurrogate_ = 0;  // a pair's first unit, its second still to come
};

/// The text of an export's first bytes (the whole file when `wholeFile`), as
/// ExportText gives it, for telling its kind.
std::string ExportStartText(std::string_view start, bool wholeFile);

}  // namespace kestrum
