// A test fixture that runs each test in a fresh directory of its own, and
// reads files back byte for byte.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace talsift {

inline std::string Slurp(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class ScratchDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    namespace fs = std::filesystem;
    std::random_device random;
    do {
      dir_ = fs::temp_directory_path() / ("talsift-test-" + std::to_string(random()));
    } while (!fs::create_directory(dir_));
    old_ = fs::current_path();
    fs::current_path(dir_);
  }
  void TearDown() override {
    namespace fs = std::filesystem;
    fs::current_path(old_);
    // A read-only file would stay behind on Windows.
    for (const auto& entry : fs::directory_iterator(dir_)) {
      fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add);
    }
    fs::remove_all(dir_);
  }
  std::filesystem::path dir_, old_;
};

}  // namespace talsift
