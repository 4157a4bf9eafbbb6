/*
 * Builds the printable form of a message log in one pass over its entries by index, choosing the
 * layout by entry kind and converting the log's CP932 strings to UTF-8 as they go in.
 */
#include "tools/dev/LogListing.h"

#include "core/String.h"
#include "gamedata/base/MessageLog.h"
#include "platform/TextCodec.h"

namespace {

std::string U(const std::string& cp932) { return platform::Cp932ToUtf8(cp932); }

}  // namespace

std::vector<std::string> DescribeMessageLog(const MessageLog& log) {
  std::vector<std::string> lines;
  for (uint32_t i = 0; i < log.Count(); ++i) {
    const MessageLogEntry& e = log.Entry(i);
    switch (e.Kind) {
      case MessageLogEntry::kHeading:
        lines.push_back("heading \"" + U(e.Text) + "\"");
        break;
      case MessageLogEntry::kBorder:
        lines.push_back("border");
        break;
      case MessageLogEntry::kTextLine:
        lines.push_back("text \"" + U(e.Text) + "\"");
        break;
      case MessageLogEntry::kMessage: {
        // The names are joined before conversion, which is sound because a comma is never a CP932
        // trail byte. Names A and B with face F and text Hi give: message A,B face=F "Hi".
        std::string line = "message " + U(JoinStrings(",", e.Names)) + " face=" + U(e.Face) + " \"" + U(e.Text) + "\"";
        if (!e.Voices.empty()) line += " voices=" + U(JoinStrings(",", e.Voices));
        lines.push_back(line);
        break;
      }
      default:
        // A withdrawn entry is not shown.
        break;
    }
  }
  return lines;
}
