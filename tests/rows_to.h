// A report's rows into two callables, for tests that gather them with lambdas.
#pragma once

#include <cstddef>

#include "report/report_format.h"

namespace kestrum::testing {

template <typename OnRow, typename OnUnreadable>
class RowsTo final : public ReportRows {
 public:
  RowsTo(OnRow onRow, OnUnreadable onUnreadable)
      : onRow_(std::move(onRow)), onUnreadable_(std::move(onUnreadable)) {}
  void AddRow(std::size_t line, const ReportFields& fields) override { onRow_(line, fields); }
  void AddUnreadable(std::size_t line, const char* reason) override { onUnreadable_(line, reason); }

 private:
  OnRow onRow_;
  OnUnreadable onUnreadable_;
};

}  // namespace kestrum::testing
