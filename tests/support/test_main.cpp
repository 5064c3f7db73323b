#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // A test that reaches the settings folder without naming its own files
  // finds a private one: a test run never writes to the user's ~/.config.
  char folder[] = "/tmp/corvane-test-config-XXXXXX";
  const bool isolated = mkdtemp(folder) != nullptr;
  if (isolated) setenv("XDG_CONFIG_HOME", folder, 1);
  const int result = RUN_ALL_TESTS();
  if (isolated) std::filesystem::remove_all(folder);
  return result;
}
