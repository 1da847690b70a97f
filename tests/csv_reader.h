// A strict RFC 4180 reader, for checking what the console program writes:
// quoted fields with doubled quotes, CRLF row ends, nothing else accepted.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrum::testing {

using CsvRow = std::vector<std::string>;

/// The rows of `text`, or nothing when it is not well-formed CSV. Every row,
/// the last one included, must end in CRLF.
inline std::optional<std::vector<CsvRow>> ReadCsv(std::string_view text) {
  std::vector<CsvRow> rows;
  CsvRow row;
  std::string field;
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (text[pos] == '"') {
      for (++pos;; ++pos) {
        if (pos >= text.size()) return std::nullopt;
        if (text[pos] == '"') {
          if (pos + 1 < text.size() && text[pos + 1] == '"') {
            field += '"';
            ++pos;
          } else {
            ++pos;
            break;
          }
        } else {
          field += text[pos];
        }
      }
    } else {
      while (pos < text.size() && text[pos] != ',' && text[pos] != '\r') {
        if (text[pos] == '"' || text[pos] == '\n') return std::nullopt;
        field += text[pos++];
      }
    }
    if (pos < text.size() && text[pos] == ',') {
      row.push_back(std::move(field));
      field.clear();
      ++pos;
    } else if (text.compare(pos, 2, "\r\n") == 0) {
      row.push_back(std::move(field));
      field.clear();
      rows.push_back(std::move(row));
      row.clear();
      pos += 2;
    } else {
      return std::nullopt;
    }
  }
  if (!row.empty() || !field.empty()) return std::nullopt;
  return rows;
}

}  // namespace kestrum::testing
