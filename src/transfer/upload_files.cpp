#include "transfer/upload_files.h"

#include <glob.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>

#include "util/cp437.h"

namespace corvane {

namespace {

// One name of the line: the path to look up, the same path as a glob
// pattern (wildcards live, everything else escaped), whether any wildcard
// was typed outside quotes and escapes, and the name as it was typed.
struct Word {
  std::string path;
  std::string pattern;
  bool wildcard = false;
  bool quoted = false;
  std::string typed;
};

bool Blank(char c) {
  return c == ' ' || c == '\t';
}

bool GlobSpecial(char c) {
  return c == '*' || c == '?' || c == '[' || c == ']' || c == '\\';
}

void AddLiteral(Word& word, char c) {
  word.path.push_back(c);
  if (GlobSpecial(c)) word.pattern.push_back('\\');
  word.pattern.push_back(c);
}

// Reads a line one word at a time as a shell would: quotes, backslashes and
// wildcards, so that the name shown, the path opened and the glob pattern
// agree about every character.
class WordReader {
 public:
  explicit WordReader(std::string_view line) : line_(line) {}

  // The next word, or false at the end of the line.
  bool Next(Word& word) {
    while (at_ < line_.size() && Blank(line_[at_])) ++at_;
    if (at_ >= line_.size()) return false;
    const size_t start = at_;
    word = Word{};
    quote_ = 0;
    for (; at_ < line_.size(); ++at_) {
      const char c = line_[at_];
      if (quote_ == '\'')
        InSingleQuotes(word, c);
      else if (quote_ == '"')
        InDoubleQuotes(word, c);
      else if (!Unquoted(word, c))
        break;
    }
    word.typed = std::string(line_.substr(start, at_ - start));
    return true;
  }

 private:
  bool NextIs(char c) const { return at_ + 1 < line_.size() && line_[at_ + 1] == c; }

  void InSingleQuotes(Word& word, char c) {
    if (c == '\'')
      quote_ = 0;
    else
      AddLiteral(word, c);
  }

  // Inside double quotes a backslash escapes only a quote or itself.
  void InDoubleQuotes(Word& word, char c) {
    if (c == '"')
      quote_ = 0;
    else if (c == '\\' && (NextIs('"') || NextIs('\\')))
      AddLiteral(word, line_[++at_]);
    else
      AddLiteral(word, c);
  }

  // False at the blank that ends the word.
  bool Unquoted(Word& word, char c) {
    if (Blank(c)) return false;
    if (c == '\'' || c == '"') {
      quote_ = c;
      word.quoted = true;
    } else if (c == '\\') {
      if (at_ + 1 < line_.size()) {
        AddLiteral(word, line_[++at_]);
        word.quoted = true;
      }
    } else if (c == '*' || c == '?' || c == '[' || c == ']') {
      word.path.push_back(c);
      word.pattern.push_back(c);
      word.wildcard = word.wildcard || c != ']';
    } else {
      AddLiteral(word, c);
    }
    return true;
  }

  std::string_view line_;
  size_t at_ = 0;
  char quote_ = 0;
};

std::vector<Word> SplitWords(std::string_view line) {
  std::vector<Word> words;
  WordReader reader(line);
  for (Word word; reader.Next(word);) words.push_back(std::move(word));
  return words;
}

std::string Cp437ToUtf8(std::string_view text) {
  std::string out;
  for (char c : text) {
    auto byte = static_cast<uint8_t>(c);
    if (byte < 128)
      out.push_back(c);
    else
      AppendUtf8(out, Cp437ToUnicode(byte));
  }
  return out;
}

bool RegularFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

void AddOnce(UploadRequest& request, const std::string& path) {
  if (std::find(request.files.begin(), request.files.end(), path) == request.files.end())
    request.files.push_back(path);
}

void AddMatches(UploadRequest& request, const Word& word) {
  glob_t found{};
  bool matched = false;
  if (glob(word.pattern.c_str(), 0, nullptr, &found) == 0) {
    for (size_t i = 0; i < found.gl_pathc; ++i) {
      if (!RegularFile(found.gl_pathv[i])) continue;
      AddOnce(request, found.gl_pathv[i]);
      matched = true;
    }
  }
  globfree(&found);
  if (!matched) request.notes.push_back("no match: " + word.typed);
}

}  // namespace

UploadRequest ExpandUploadLine(std::string_view typed) {
  UploadRequest request;
  std::vector<Word> words = SplitWords(Cp437ToUtf8(typed));
  // The notes name what the user typed, in the code page the screen shows.
  std::vector<Word> shown = SplitWords(typed);
  size_t first = 0;
  if (!words.empty() && !words[0].quoted && words[0].path == "-r") {
    request.resume = true;
    first = 1;
  }
  for (size_t i = first; i < words.size(); ++i) {
    Word word = words[i];
    word.typed = shown[i].typed;
    if (word.wildcard) {
      AddMatches(request, word);
    } else if (RegularFile(word.path)) {
      AddOnce(request, word.path);
    } else {
      struct stat info {};
      bool there = stat(word.path.c_str(), &info) == 0;
      request.notes.push_back((there ? "not a file: " : "file not found: ") + word.typed);
    }
  }
  return request;
}

}  // namespace corvane
