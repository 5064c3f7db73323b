// What the upload prompt's line asks for: the files to send in one batch,
// whether the receiver is asked to resume, and the names that found nothing.
//
// The line holds one or more names separated by blanks. A name may use the
// wildcards * ? and [...] in any part of its path; a wildcard does not match
// a leading '.', so hidden files are sent when named or matched by a pattern
// that starts with '.'. A backslash takes the next character as it is, and
// text in single or double quotes is taken as it is (blanks and wildcards
// included; inside double quotes a backslash still escapes " and \). A first
// word "-r" asks the receiver to continue a partial file of the same name
// instead of applying its own rules; "./-r" names a file called -r.
//
// The line comes from the prompt in the code page; names on disk are UTF-8,
// so the typed characters are converted before anything is looked up.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvane {

struct UploadRequest {
  bool resume = false;
  std::vector<std::string> files;  // paths as on disk, in order, each once
  std::vector<std::string> notes;  // "file not found: x", "no match: *.zip"
};

UploadRequest ExpandUploadLine(std::string_view typed);

}  // namespace corvane
