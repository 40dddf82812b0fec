/*
 * Both helpers use binary mode, so line endings pass unchanged; the writer's temporary stream
 * closes when its statement ends.
 */
#pragma once
// Whole-file text reading and writing for the tests.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

inline void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
