#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

// A fresh folder below the test temporary folder, removed with everything in it.
class TempDir {
  public:
    TempDir() {
      static std::atomic<int> counter{0};
      const auto*             info = ::testing::UnitTest::GetInstance()->current_test_info();
      if(info != nullptr)
        test = info->name();
      // A death test's child runs the test again in a process of its own and dies inside it,
      // before its folders could go: it takes folders named after its parent, which the parent's
      // folders for the same test remove with themselves.
      const bool        deathChild = !GTEST_FLAG_GET(internal_run_death_test).empty();
      const int         n          = counter++;
      const std::string name       = deathChild ? childName(::getppid(), n)
                                                : fileName("zorva-" + std::to_string(::getpid()) + "-" + std::to_string(n) +
                                                           (test.empty() ? "" : "-" + test));
      dir                          = std::filesystem::path(::testing::TempDir()) / name;
      std::filesystem::remove_all(dir);
      std::filesystem::create_directories(dir);
      dir = std::filesystem::canonical(dir);
    }
    TempDir(const TempDir&)            = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir() {
      std::error_code ec;
      std::filesystem::permissions(dir, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
      std::filesystem::remove_all(dir, ec);
      if(test.empty())
        return;
      // A child makes few folders; its numbering also counts those made outside a test.
      for(int k = 0; k < MaxChildFolders; ++k)
        std::filesystem::remove_all(std::filesystem::path(::testing::TempDir()) / childName(::getpid(), k), ec);
    }

    const std::filesystem::path& path() const { return dir; }
    std::filesystem::path        operator/(const std::filesystem::path& rel) const { return dir / rel; }

    // Writes a file (and its folders) below the folder; returns its path.
    std::filesystem::path write(const std::filesystem::path& rel, const std::string& text = {}) const {
      auto p = dir / rel;
      std::filesystem::create_directories(p.parent_path());
      std::ofstream(p, std::ios::binary) << text;
      return p;
    }

    // The bytes of a file below the folder; empty when it cannot be read.
    std::string read(const std::filesystem::path& rel) const {
      std::ifstream in(dir / rel, std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // A minimal project: the project file and nothing else; returns the project file.
    std::filesystem::path project(const std::string& name, const std::string& settings = "{}") const {
      return write(name + "/" + name + ".rpro", settings);
    }

  private:
    static constexpr int MaxChildFolders = 8;
    // The folder a death test's child of process `parent` takes as its k-th.
    std::string childName(int parent, int k) const {
      return fileName("zorva-" + std::to_string(parent) + "-death-" + std::to_string(k) + "-" + test);
    }
    // A parameterised test's name holds slashes.
    static std::string fileName(std::string name) {
      for(char& c : name)
        if(c == '/')
          c = '_';
      return name;
    }

    std::filesystem::path dir;
    std::string           test;
};
