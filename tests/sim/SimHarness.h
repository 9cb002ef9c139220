// Running the runner in this process with its output caught, and splitting that output.
#pragma once

#include "Main.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

struct Result {
    int status;
    std::string out, err;
};

inline Result RunSim(std::vector<std::string> args)
{
    args.insert(args.begin(), "aflitters-sim");
    std::vector<const char*> argv;
    for (const auto& a : args)
        argv.push_back(a.c_str());
    char *outBuf = nullptr, *errBuf = nullptr;
    std::size_t outLen = 0, errLen = 0;
    std::FILE* out = open_memstream(&outBuf, &outLen);
    std::FILE* err = open_memstream(&errBuf, &errLen);
    const int status = Sim::Main(static_cast<int>(argv.size()), argv.data(), out, err);
    std::fclose(out);
    std::fclose(err);
    Result r { status, std::string(outBuf, outLen), std::string(errBuf, errLen) };
    std::free(outBuf);
    std::free(errBuf);
    return r;
}

inline std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}
