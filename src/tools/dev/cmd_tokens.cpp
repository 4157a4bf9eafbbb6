// sorvane-dev tokens: writes the token set (".tkn") of a script source, or
// lists the tokens of one.
#include <cstdio>
#include <string>
#include <vector>

#include "core/ByteStream.h"
#include "core/Error.h"
#include "core/TokenSetWriter.h"
#include "core/TokenStream.h"
#include "platform/TextCodec.h"
#include "tools/dev/DevCommand.h"

namespace {

// The text is printed as an exit-2 message on wrong arguments by RunTokens and as the help by
// main, which gets it through the registrar at the end.
const char kUsage[] =
    "usage: sorvane-dev tokens <script.txt> <script.tkn>\n"
    "       sorvane-dev tokens --list <script.tkn>\n"
    "\n"
    "Writes the pre-tokenised form of an object-script source: a \"TOKENSET\"\n"
    "file holding every token the script compiler's scanner reads from the\n"
    "source (comments skipped, strings without their quotes and with their\n"
    "escapes resolved), each with its line and kind. The source is Shift-JIS\n"
    "text with CR LF line ends. Ship the .tkn in the script folder's pack in\n"
    "place of the source: the engine reads it when the source is missing.\n"
    "\n"
    "  --list   print the tokens of a token set file, one a line:\n"
    "           line, kind (integer, identifier, word, string, quoted,\n"
    "           symbol) and text (shown as UTF-8)\n"
    "\n"
    "Exit status: 0 written, 1 the source cannot be tokenised or a file\n"
    "cannot be read or written, 2 wrong arguments.\n";

// Binary mode keeps the CR LF ends and every other byte as stored. On a read error the function
// answers false, but out may already hold the part that was read, so callers must not use it then.
bool ReadWhole(const std::string& path, std::string& out) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  out.clear();
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  // fread gives 0 both at the end of the file and on an error; only ferror, asked before the
  // close, tells them apart.
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

// Temporary file beside the target, then a rename over it.
bool WriteWhole(const std::string& path, const std::vector<uint8_t>& bytes) {
  // Being in the target's own folder keeps both names on one file system, which rename needs.
  // Until the rename, an existing target stays as it was.
  std::string tmp = path + ".tmp";
  std::FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) return false;
  // An empty vector may have a null data pointer, so fwrite is not called for it and an empty file
  // results.
  bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Buffered bytes may reach the disk only in fclose, so its result counts too. It stands first in
  // the expression so that the file is closed even when the write failed.
  ok = (std::fclose(f) == 0) && ok;
  if (ok) ok = std::rename(tmp.c_str(), path.c_str()) == 0;
  // After any failure, including one of the rename, the temporary file is removed.
  if (!ok) std::remove(tmp.c_str());
  return ok;
}

const char* KindName(int kind) {
  switch (kind) {
    case kTokenInteger: return "integer";
    case kTokenIdentifier: return "identifier";
    case kTokenNumberWord: return "word";
    case kTokenString: return "string";
    case kTokenQuoted: return "quoted";
    case kTokenSymbol: return "symbol";
    default: return "?";
  }
}

// Answers the exit status: 1 with a message for a file that cannot be read or loaded, 0 once all
// tokens are printed.
int List(const std::string& path) {
  std::string data;
  if (!ReadWhole(path, data)) {
    std::fprintf(stderr, "sorvane-dev tokens: cannot read '%s'\n", path.c_str());
    return 1;
  }
  std::vector<uint8_t> bytes(data.begin(), data.end());
  ByteStream stream(ByteStream::kRead, &bytes);
  TokenStream tokens;
  int32_t r;
  // The loader reports a bad header or record through its code, but data that runs out arrives as
  // an exception.
  try {
    r = tokens.LoadTokenSet(stream);
  } catch (const CException&) {
    std::fprintf(stderr, "sorvane-dev tokens: '%s' ends inside its token records\n", path.c_str());
    return 1;
  }
  // The loader's result code is the index into this table, so the order must follow those codes
  // and a new code needs a new entry.
  static const char* const kErrors[] = {"", "cannot be read", "is not a token set (magic)",
                                        "has an unknown version", "holds a record of unknown kind"};
  if (r != TokenStream::kLoaded) {
    std::fprintf(stderr, "sorvane-dev tokens: '%s' %s\n", path.c_str(), kErrors[r]);
    return 1;
  }
  for (const Token& t : tokens.Tokens()) {
    // Three columns parted by tabs. Token text is kept as code page 932 and is converted just for
    // the print.
    std::printf("%u\t%s\t%s\n", t.line, KindName(t.kind), platform::Cp932ToUtf8(t.text).c_str());
  }
  return 0;
}

int RunTokens(const std::vector<std::string>& args) {
  // This form is tested first because the next check refuses a first argument that starts with a
  // dash.
  if (args.size() == 2 && args[0] == "--list") return List(args[1]);
  if (args.size() != 2 || args[0].empty() || args[0][0] == '-' || args[1].empty() ||
      args[1][0] == '-') {
    std::fprintf(stderr, "%s", kUsage);
    return 2;
  }
  std::string source;
  if (!ReadWhole(args[0], source)) {
    std::fprintf(stderr, "sorvane-dev tokens: cannot read '%s'\n", args[0].c_str());
    return 1;
  }
  std::vector<uint8_t> out;
  std::string error;
  // The whole token set is built in memory before the output is touched, so a source that cannot
  // be tokenised leaves an earlier .tkn in place.
  if (!TokenSetWriter::Build(source, out, error)) {
    std::fprintf(stderr, "sorvane-dev tokens: %s: %s\n", args[0].c_str(), error.c_str());
    return 1;
  }
  if (!WriteWhole(args[1], out)) {
    std::fprintf(stderr, "sorvane-dev tokens: cannot write '%s'\n", args[1].c_str());
    return 1;
  }
  return 0;
}

const DevCommandRegistrar kRegistrar({
    "tokens",
    "write the token set (.tkn) of a script, or list one",
    kUsage,
    RunTokens,
});

}  // namespace
