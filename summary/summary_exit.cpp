#include "summary/summary_exit.h"

namespace kestrum {

CliExitCode SummaryExitCode(const FleetSummary& summary) {
  if (!summary.impacted.empty() || !summary.impactedEarlier.empty()) return ExitImpacted;
  const bool missing = summary.missing && !summary.missing->empty();
  if (!summary.notPerformed.empty() || missing || !summary.notAnswered.empty() || summary.unreadableRows > 0 ||
      !summary.cdReleaseNotCounted.empty() || summary.unreadableFileCount > 0 ||
      summary.rightsWarningCount > 0 || summary.computers == 0) {
    return ExitNotPerformed;
  }
  return ExitNotImpacted;
}

}  // namespace kestrum
