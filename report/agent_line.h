// The agent line: one line that a management agent (Intune, Configuration
// Manager) keeps of a device's run, carrying the computer's whole story from
// its own history file, so that a summary of the agent's export needs no
// share. The format belongs to the line, for the program that prints it and
// the summary that reads it back: never reorder or rename its fields; a
// later format adds fields and raises the format number.
//
//   kestrum-agent-line,1,COMPUTER,TIME,VERSION,ANSWER,EXIT,RUNS,FIRST_CD,
//   LAST_CD,END_TIME,END_ANSWER,RECORD_READ,GONE_SINCE,LAYOUT_FILE,
//   MATCHED_LINE,ERROR,HISTORY,end
//
// Fields as a report's (CsvField: quoted when needed, a ' before text a
// spreadsheet would run as a formula), but never a line break or other
// control character (each becomes a space): the agent keeps the last line of
// output only. The literal last field "end" shows the line whole; an agent
// that cut it (Intune at 2,048 characters, Configuration Manager at 4 KB of
// JSON) leaves a line without it. END_ANSWER is empty when END_TIME is.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "report/answer.h"

namespace kestrum {

inline constexpr char kAgentLineTag[] = "kestrum-agent-line";
/// The format this program prints and reads; a line of a higher one is
/// refused as newer, never misread.
inline constexpr int kAgentLineFormat = 1;
/// At most this many bytes (UTF-8), so at most as many characters however
/// an agent counts them: Intune keeps 2,048.
inline constexpr std::size_t kAgentLineMaxBytes = 2048;
/// What a field cut to fit ends with; the summary shows it as it is.
inline constexpr char kAgentLineCutMark[] = "\xE2\x80\xA6";  // U+2026

struct AgentLine {
  /// This run: the computer's name, UTC time (ISO 8601, ending in Z), the
  /// program's version, the answer and the exit status.
  std::string computer;
  std::string time;
  std::string version;
  Answer answer = Answer::NotPerformed;
  int exitCode = 2;
  /// The rows of the computer's own history file (or its rows of a shared
  /// report), this run's included; 1 without a history file.
  std::size_t runs = 1;
  /// Of its first and last cd-release row; empty if none.
  std::string firstCdRelease;
  std::string lastCdRelease;
  /// Where the CD release ended: the first row after the last cd-release
  /// row (its time and answer) and the first other-release row of a later
  /// second after it (the installation record read); empty if none came.
  std::string endTime;
  Answer endAnswer = Answer::NotPerformed;
  std::string recordRead;
  /// Of its first no-installation-record row after its last row that found
  /// the product installed, when its latest answer is no record; else empty.
  std::string recordGoneSince;
  /// This run's layout file, matched line and error ("CODE: message").
  std::string layoutFile;
  std::string matchedLine;
  std::string error;
  /// Why the history is not proven (its rights or its folder's, unreadable
  /// rows, a file that could not be read, this run's row not written), in
  /// short words joined by "; "; empty when it is, or without a history file.
  std::string history;
};

/// The line, without a line end: at most kAgentLineMaxBytes, the longest of
/// the free-text fields (layout file, matched line, error, history) cut
/// first, each cut one ending in kAgentLineCutMark, always at a character's
/// boundary; bytes that are not UTF-8 become U+FFFD. The short fields (the
/// computer, the version and the times) are cut the same way past 64 bytes
/// as written, so that no input can pass the bound.
std::string FormatAgentLine(const AgentLine& line);

struct AgentLineRead {
  enum class Kind {
    Line,     // a line of this format, whole: `line` holds it
    NotOurs,  // no line of this program (another program's or free text)
    Cut,      // begins as one but was cut short
    Newer,    // of a later format than this program reads
    Broken,   // whole, but a field is not what its place holds
  };
  Kind kind = Kind::NotOurs;
  AgentLine line;
  /// Cut, Newer, Broken: why, in words the summary lists ("of format 2,
  /// newer than this program reads (1)").
  std::string reason;
};

/// Reads one line (without its line end; a byte-order mark before it is
/// skipped); any text, of any length, has a defined outcome. A line of
/// format 1 longer than kAgentLineMaxBytes is Broken: no program printed it.
AgentLineRead ReadAgentLine(std::string_view text);

/// The last line of an agent's kept output: the text after its last line
/// break, trailing line breaks and spaces ignored.
std::string_view LastOutputLine(std::string_view output);

}  // namespace kestrum
