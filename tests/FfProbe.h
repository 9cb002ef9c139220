// ffmpeg's ffprobe reading a video back, for tests of recordings.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

// Whether ffmpeg and ffprobe are on PATH.
inline bool HaveFfmpeg()
{
    return std::system("command -v ffmpeg >/dev/null 2>&1 && command -v ffprobe >/dev/null 2>&1")
        == 0;
}

// What ffprobe says of the first video stream, key by key (codec_name, width, height,
// nb_read_frames, the frames it decoded); empty when it cannot read the file. The path goes
// through a shell in single quotes: a test's own path, without a quote.
inline std::map<std::string, std::string> Probe(const std::string& path)
{
    std::map<std::string, std::string> fields;
    const std::string command = "ffprobe -v error -count_frames -select_streams v:0 "
                                "-show_entries stream=codec_name,width,height,nb_read_frames "
                                "-of default=noprint_wrappers=1 '"
        + path + "' 2>/dev/null";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return fields;
    char line[256];
    while (std::fgets(line, sizeof line, pipe)) {
        std::string text(line);
        text.erase(text.find_last_not_of("\r\n") + 1);
        const auto equals = text.find('=');
        if (equals != std::string::npos)
            fields[text.substr(0, equals)] = text.substr(equals + 1);
    }
    ::pclose(pipe);
    return fields;
}
