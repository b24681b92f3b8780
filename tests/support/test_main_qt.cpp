// Test entry point for suites that create widgets: one QApplication outlives every
// fixture. Without a display the offscreen platform is used.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Qt wants a runtime folder; without one the suite makes its own and removes it at the end.
  std::string runtime;
  if (getenv("XDG_RUNTIME_DIR") == nullptr) {
    std::string dir = (std::filesystem::temp_directory_path() / "vorn7q-runtime-XXXXXX").string();
    if (mkdtemp(dir.data()) != nullptr) {
      runtime = dir;
      setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    }
  }
  int result = 0;
  {
    QApplication app(argc, argv);
    result = RUN_ALL_TESTS();
  }
  if (!runtime.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(runtime, ec);
  }
  return result;
}
