// The resource script and the files it names, built into the program (see embed_resources.cmake).
#pragma once

#include <cstddef>

namespace zarvo::standin::embedded {

struct EmbeddedText {
    const char* name;
    const char* text;
};

struct EmbeddedBinary {
    const char* name;
    const unsigned char* data;
    std::size_t size;
};

extern const char kMainScript[];
extern const EmbeddedText kTexts[];
extern const std::size_t kTextCount;
extern const EmbeddedBinary kBinaries[];
extern const std::size_t kBinaryCount;

}  // namespace zarvo::standin::embedded
