#include "summary/export_csv.h"

#include <algorithm>
#include <cstring>

namespace kestrum {

void CsvReader::EndField() {
  ends_.push_back(data_.size());
  quoted_ = false;
}

bool CsvReader::EndRow(bool whole) {
  const bool blank = ends_.empty() && data_.empty() && !quoted_;
  if (!blank) {
    EndField();
    fields_.clear();
    std::size_t start = 0;
    for (const std::size_t end : ends_) {
      fields_.emplace_back(data_.data() + start, end - start);
      start = end;
    }
    if (!sink_.Row(rowLine_, fields_, whole)) {
      failed_ = true;
      return false;
    }
  }
  data_.clear();
  ends_.clear();
  quoted_ = false;
  rowBytes_ = 0;
  at_ = At::FieldStart;
  return true;
}

bool CsvReader::Fail(std::string reason) {
  failed_ = true;
  reason_ = std::move(reason);
  return false;
}

bool CsvReader::Feed(std::string_view text) {
  if (failed_) return false;
  const char* at = text.data();
  const char* const end = at + text.size();
  const auto tooLong = [&] {
    return Fail("has a row longer than any agent keeps (1 MiB), on line " +
                std::to_string(rowLine_) + ".");
  };
  const auto broken = [&] {
    return Fail("has broken quoting on line " + std::to_string(line_) + ".");
  };
  while (at != end) {
    if (at_ == At::Quoted) {
      // A quoted field's bytes up to its next quote, at once.
      const char* quote = static_cast<const char*>(std::memchr(at, '"', end - at));
      const char* stop = quote ? quote : end;
      const auto size = static_cast<std::size_t>(stop - at);
      if (rowBytes_ + size > kExportMaxValueBytes) return tooLong();
      data_.append(at, size);
      line_ += static_cast<std::size_t>(std::count(at, stop, '\n'));
      rowBytes_ += size;
      at = stop;
      if (!quote) break;
      at_ = At::QuoteSeen;
      ++at;
      if (++rowBytes_ > kExportMaxValueBytes) return tooLong();
      continue;
    }
    const char ch = *at++;
    if (ch == '\n') {
      switch (at_) {
        case At::Unquoted:
        case At::UnquotedReturn:
        case At::FieldStart:
        case At::QuoteSeen:
        case At::QuotedReturn:
          if (!EndRow(true)) return false;
          ++line_;
          rowLine_ = line_;
          continue;
        case At::Quoted:
          break;
      }
    }
    // A carriage return counts once it proves to end no line.
    const std::size_t bytes = (ch != '\r') + (at_ == At::UnquotedReturn);
    if ((rowBytes_ += bytes) > kExportMaxValueBytes) return tooLong();
    switch (at_) {
      case At::UnquotedReturn:
        data_ += '\r';
        at_ = At::Unquoted;
        [[fallthrough]];
      case At::FieldStart:
      case At::Unquoted:
        if (ch == ',') {
          EndField();
          at_ = At::FieldStart;
        } else if (ch == '\r') {
          at_ = At::UnquotedReturn;
        } else if (ch == '"') {
          if (at_ != At::FieldStart) return broken();
          quoted_ = true;
          fieldLine_ = line_;
          at_ = At::Quoted;
        } else {
          data_ += ch;
          at_ = At::Unquoted;
        }
        break;
      case At::QuoteSeen:
        if (ch == '"') {
          data_ += '"';
          at_ = At::Quoted;
        } else if (ch == ',') {
          EndField();
          at_ = At::FieldStart;
        } else if (ch == '\r') {
          at_ = At::QuotedReturn;
        } else {
          return broken();
        }
        break;
      case At::QuotedReturn:
        return broken();
      case At::Quoted:
        break;  // read above
    }
  }
  return true;
}

bool CsvReader::Finish() {
  if (failed_) return false;
  switch (at_) {
    case At::Quoted:
      return Fail("ends inside a quoted field begun on line " + std::to_string(fieldLine_) + ".");
    case At::QuoteSeen:
    case At::QuotedReturn:
      return EndRow(true);
    case At::FieldStart:
      if (rowBytes_ == 0) return true;
      return EndRow(false);
    case At::Unquoted:
    case At::UnquotedReturn:
      return EndRow(false);
  }
  return true;
}

}  // namespace kestrum
