#pragma once
// The message log for people: one line per entry, in order, with its kind,
// then the speakers, the face, the text and the voices of a message
// (UTF-8).

#include <string>
#include <vector>

class MessageLog;

// "heading \"<episode>\"", "border", "text \"<text>\"",
// "message <id>[,<id>...] face=<face> \"<text>\" voices=<file>[,<file>...]"
// (voices left out when there are none); withdrawn entries are left out.
std::vector<std::string> DescribeMessageLog(const MessageLog& log);
