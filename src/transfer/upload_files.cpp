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

std::vector<Word> SplitWords(std::string_view line) {
  std::vector<Word> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && Blank(line[i])) ++i;
    if (i >= line.size()) break;
    size_t start = i;
    Word word;
    char quote = 0;
    for (; i < line.size(); ++i) {
      char c = line[i];
      if (quote == '\'') {
        if (c == '\'')
          quote = 0;
        else
          AddLiteral(word, c);
      } else if (quote == '"') {
        if (c == '"') {
          quote = 0;
        } else if (c == '\\' && i + 1 < line.size() &&
                   (line[i + 1] == '"' || line[i + 1] == '\\')) {
          AddLiteral(word, line[++i]);
        } else {
          AddLiteral(word, c);
        }
      } else if (Blank(c)) {
        break;
      } else if (c == '\'' || c == '"') {
        quote = c;
        word.quoted = true;
      } else if (c == '\\') {
        if (i + 1 < line.size()) {
          AddLiteral(word, line[++i]);
          word.quoted = true;
        }
      } else if (c == '*' || c == '?' || c == '[' || c == ']') {
        word.path.push_back(c);
        word.pattern.push_back(c);
        word.wildcard = word.wildcard || c != ']';
      } else {
        AddLiteral(word, c);
      }
    }
    word.typed = std::string(line.substr(start, i - start));
    words.push_back(std::move(word));
  }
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
