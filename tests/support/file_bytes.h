// The whole of a file as the program wrote it, for comparing saved files in
// tests; empty when the file cannot be opened.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace corvane {

inline std::string FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace corvane
