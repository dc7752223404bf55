// The ROM file tests' fixture: a temporary directory and synthetic images written into it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "rom/rom_file.h"

namespace zarvo {

namespace fs = std::filesystem;

class romFile : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        dir = fs::temp_directory_path() / ("zarvo-rom-test-" + std::to_string(random()) + std::to_string(random()));
        fs::create_directories(dir);
    }
    void TearDown() override {
        reader.close();
        std::error_code ignored;
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ignored);
        for (const auto& entry : fs::recursive_directory_iterator(dir, ignored)) {
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        }
        fs::remove_all(dir, ignored);
    }

    fs::path write(const fs::path& path, const std::vector<std::uint8_t>& content) {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
        return path;
    }
    // A file of the given size filled with one byte, with internal headers put into it.
    struct Header {
        std::uint32_t base;
        std::uint8_t mapMode;
    };
    fs::path writeImage(const char* name, std::uint32_t size, std::uint8_t fill, std::vector<Header> headers) {
        std::vector<std::uint8_t> image(size, fill);
        for (const Header& header : headers) {
            image[header.base + 0x15] = header.mapMode;
            image[header.base + 0x1C] = 0xC3;  // checksum complement $A5C3
            image[header.base + 0x1D] = 0xA5;
            image[header.base + 0x1E] = 0x3C;  // checksum $5A3C
            image[header.base + 0x1F] = 0x5A;
        }
        return write(dir / name, image);
    }

    fs::path dir;
    RomFile reader;
};

// A path that the file layer must open, or refuse.
struct PathCase {
    const char* what;
    std::function<std::string()> makePath;
    bool opens;
};

// The kinds of path that only this platform has: devices, FIFOs, links.
std::vector<PathCase> platformPathCases(const fs::path& dir, const fs::path& rom);

}  // namespace zarvo
