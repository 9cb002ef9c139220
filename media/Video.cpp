/*
 * Records frames by feeding raw RGB through a pipe to a child ffmpeg, which encodes them into a
 * temporary file. The constructor sets up file, pipe and child, Add writes one frame, and Finish
 * ends the input, reaps the child and commits or drops the file. Failures while recording meet in
 * Broken: the first reason stays, and a later Add repeats it. Input, Child and Errors return to -1
 * once released, so Close can follow Wait or run twice.
 */
#include "Video.h"

#include "MediaError.h"
#include "OutputFile.h"
#include "Picture.h"
#include "Program.h"
#include "SystemError.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Media {

struct TVideo::TFile {
    Store::TOutputFile Out;
    explicit TFile(const std::string& path) : Out(path, true) { }
};

namespace {

    std::string Lower(std::string text)
    {
        // Only ASCII letters change, whatever the locale; the bytes of a UTF-8 name stay as they
        // are.
        for (char& c : text)
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        return text;
    }

    bool EndsWith(const std::string& text, const std::string& end)
    {
        // Strictly longer, so a file named just ".mp4" does not count as having the extension.
        return text.size() > end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
    }

    // What ffmpeg last said on stderr: its last line that gives a reason ("...: No space
    // left on device"), else its last line; ffmpeg often ends with a line that gives none.
    std::string LastLine(int fd)
    {
        std::string text;
        char buffer[4096];
        // ffmpeg wrote through a duplicate of this descriptor, and duplicates share one offset,
        // which now stands at the end of the text. Without the seek the read would find nothing.
        if (fd >= 0 && ::lseek(fd, 0, SEEK_SET) == 0)
            for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
                text.append(buffer, std::size_t(n));
        std::string last, reason;
        std::size_t start = 0;
        while (start < text.size()) {
            // A "\r\n" gives an empty piece between its two characters, which the blank tests
            // below pass over.
            std::size_t end = text.find_first_of("\r\n", start);
            if (end == std::string::npos)
                end = text.size();
            std::string line = text.substr(start, end - start);
            // For "a.webm: No space left on device" followed by "Conversion failed!", reason keeps
            // the first line while last moves on to the second, and the first is returned.
            const std::size_t colon = line.rfind(": ");
            if (colon != std::string::npos
                && line.find_first_not_of(" \t", colon + 2) != std::string::npos)
                reason = line;
            if (line.find_first_not_of(" \t") != std::string::npos)
                last = std::move(line);
            start = end + 1;
        }
        if (!reason.empty())
            last = std::move(reason);
        // One line of printable text.
        for (char& c : last)
            if (static_cast<unsigned char>(c) < 0x20)
                c = ' ';
        return last;
    }

    // Writes all of data to the pipe with SIGPIPE blocked on this thread, so that an ffmpeg that
    // has ended gives EPIPE rather than ending the caller; a SIGPIPE that write raised is taken
    // back. 0, or the error.
    int WriteToPipe(int fd, const std::uint8_t* data, std::size_t size)
    {
        sigset_t pipeSignal, old, pending;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        // Block first, then look: a SIGPIPE already pending at this point is not ours and must
        // still be pending afterwards.
        pthread_sigmask(SIG_BLOCK, &pipeSignal, &old);
        sigemptyset(&pending);
        sigpending(&pending);
        const bool wasPending = sigismember(&pending, SIGPIPE) == 1;
        int error = 0;
        // A write may take only part of the data, so done advances by what went in. EINTR tries
        // again; a write of 0 bytes becomes EIO, so the loop cannot spin.
        for (std::size_t done = 0; done < size && error == 0;) {
            const ssize_t n = ::write(fd, data + done, size - done);
            if (n > 0)
                done += std::size_t(n);
            else if (n == 0 || errno != EINTR)
                error = n < 0 ? errno : EIO;
        }
        // The SIGPIPE of our own write has to be taken before the old mask returns, or it would be
        // delivered then. The zero timeout keeps this from waiting when there is none.
        if (error == EPIPE && !wasPending) {
            const timespec none {};
            while (sigtimedwait(&pipeSignal, nullptr, &none) < 0 && errno == EINTR) { }
        }
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
        return error;
    }

    std::vector<std::string> Arguments(const std::string& ffmpeg, const TVideoSettings& s,
        TVideoFormat format, const std::string& file)
    {
        const std::string rate = std::to_string(s.FrameRate);
        // Options before -i describe the input: raw video has no header, so size, pixel format and
        // rate must be told. Those after it shape the output. -nostdin stops ffmpeg from taking
        // commands from the stdin that carries the frames, and -y lets it write over the temporary
        // file. With -g equal to the rate, 25 frames a second give a keyframe at least every 25
        // frames.
        std::vector<std::string> args { ffmpeg, "-hide_banner", "-nostdin", "-nostats",
            "-loglevel", "error", "-y", "-f", "rawvideo", "-pix_fmt", "rgb24", "-video_size",
            std::to_string(s.Width) + "x" + std::to_string(s.Height), "-framerate", rate, "-i",
            "pipe:0", "-an", "-pix_fmt", "yuv420p", "-g", rate,
            // Each fragment to the file as it is made, not held in ffmpeg's buffer: what a
            // recording cut short keeps.
            "-flush_packets", "1" };
        // -f names the container, so the temporary path need not end in the target's extension.
        // For MP4, empty_moov writes the header up front and frag_keyframe starts a fragment at
        // each keyframe; for VP9, a bit rate of 0 leaves the quality to -crf alone.
        if (format == TVideoFormat::Mp4)
            args.insert(args.end(),
                { "-c:v", "libx264", "-preset", "veryfast", "-crf", "20", "-movflags",
                    "+frag_keyframe+empty_moov+default_base_moof", "-f", "mp4" });
        else
            args.insert(args.end(),
                { "-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-row-mt",
                    "1", "-b:v", "0", "-crf", "32", "-f", "webm" });
        // "file:" keeps any name a file name: ffmpeg would read "name:..." as a protocol.
        args.push_back("file:" + file);
        return args;
    }

} // namespace

std::optional<TVideoFormat> VideoFormatOf(const std::string& path)
{
    const std::string lower = Lower(path);
    if (EndsWith(lower, ".mp4"))
        return TVideoFormat::Mp4;
    if (EndsWith(lower, ".webm"))
        return TVideoFormat::WebM;
    return std::nullopt;
}

int EvenSide(int side)
{
    // 641 gives 640; 1, 0 and negative sides give 2.
    return std::max(2, side - side % 2);
}

std::string FindFfmpeg()
{
    const auto ffmpeg = FindProgram("ffmpeg");
    if (!ffmpeg)
        throw TMediaError("recording a video needs the ffmpeg program, and there is no ffmpeg "
                          "on PATH (Debian's package ffmpeg)");
    return *ffmpeg;
}

void CheckVideo(const std::string& path, const TVideoSettings& s)
{
    if (!VideoFormatOf(path))
        throw TMediaError("the video \"" + path
            + "\" must be named .mp4 (H.264) or .webm (VP9), which says its format");
    const auto side = [](int v) { return v >= 2 && v <= MaxPictureSide && v % 2 == 0; };
    if (!side(s.Width) || !side(s.Height))
        throw TMediaError("a video's width and height must be even numbers from 2 to "
            + std::to_string(MaxPictureSide) + ", not " + std::to_string(s.Width) + " x "
            + std::to_string(s.Height));
    if (s.FrameRate < 1 || s.FrameRate > MaxFrameRate)
        throw TMediaError("a video's frame rate must be 1 to " + std::to_string(MaxFrameRate)
            + " frames a second, not " + std::to_string(s.FrameRate));
}

TVideo::TVideo(std::string path, const TVideoSettings& settings, const std::string& ffmpeg)
    : Target(std::move(path)), Settings(settings)
{
    CheckVideo(Target, Settings);
    try {
        File = std::make_unique<TFile>(Target);
    } catch (const Store::TOutputFileError& e) {
        throw TMediaError(std::string("cannot record the video: ") + e.what());
    }
    // Memory rather than a pipe: ffmpeg can write any number of messages without blocking, though
    // nobody reads them until it has ended.
    Errors = ::memfd_create("ffmpeg-stderr", MFD_CLOEXEC);
    int pipeFds[2] = { -1, -1 };
    if (Errors < 0 || ::pipe2(pipeFds, O_CLOEXEC) != 0) {
        // Saved at once, as Close makes system calls that can change errno. Close is called here
        // because the destructor does not run for an object whose constructor throws.
        const int error = errno;
        Close();
        throw TMediaError("cannot start ffmpeg: " + Store::SystemErrorText(error));
    }
    Input = pipeFds[1];
    // A larger pipe: fewer switches between this process and ffmpeg for a big frame.
    ::fcntl(Input, F_SETPIPE_SZ, 1 << 20);

    // The format is present: CheckVideo has already refused a target without one.
    const std::vector<std::string> args
        = Arguments(ffmpeg, Settings, *VideoFormatOf(Target), File->Out.TemporaryPath());
    // argv points into the strings of args, so args must stay alive and unchanged until the spawn.
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    // Duplicates made by dup2 lack the close-on-exec mark, so they live on in ffmpeg while the
    // originals close. A copy of the pipe's write end left in ffmpeg would keep it from ever
    // seeing the end of its input.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[0], STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, Errors, STDERR_FILENO);
    // ffmpeg would otherwise inherit this thread's blocked signals and the signals this process
    // ignores.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (const int s : { SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT })
        sigaddset(&defaults, s);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setpgroup(&attr, 0);
    // An attribute takes effect only when its flag is set here. Process group 0 means a new group
    // with the child's own id.
    posix_spawnattr_setflags(
        &attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    pid_t pid = -1;
    // posix_spawn returns its error instead of setting errno, and it does not search PATH.
    const int spawned = posix_spawn(&pid, args[0].c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(pipeFds[0]);
    // The read end must not stay open in this process: while it did, writing to an ended ffmpeg
    // would fill the pipe and block instead of failing with EPIPE.
    if (spawned != 0) {
        Close();
        throw TMediaError("cannot start ffmpeg (\"" + ffmpeg
            + "\"): " + Store::SystemErrorText(spawned));
    }
    Child = pid;
}

TVideo::~TVideo()
{
    try {
        Finish();
    } catch (...) { // NOLINT(bugprone-empty-catch): a destructor reports nothing
    }
    Close();
}

// The order matters: ffmpeg reads until its stdin ends, so Input is closed before the wait, which
// could otherwise last forever. File goes last, when no child writes to it any more.
void TVideo::Close()
{
    if (Input >= 0)
        ::close(Input);
    Input = -1;
    if (Child > 0) {
        int status = 0;
        while (::waitpid(Child, &status, 0) < 0 && errno == EINTR) { }
        Child = -1;
    }
    if (Errors >= 0)
        ::close(Errors);
    Errors = -1;
    File.reset();
}

std::string TVideo::Wait()
{
    if (Input >= 0)
        ::close(Input);
    Input = -1;
    if (Child <= 0)
        return "ffmpeg is not running";
    int status = 0;
    pid_t done = -1;
    while ((done = ::waitpid(Child, &status, 0)) < 0 && errno == EINTR) { }
    // Cleared on failure too: the id of a reaped process can be given to another one.
    Child = -1;
    if (done < 0)
        return "cannot wait for ffmpeg: " + Store::SystemErrorText(errno);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return {};
    std::string why = WIFEXITED(status)
        ? "ffmpeg failed (exit status " + std::to_string(WEXITSTATUS(status)) + ")"
        : "ffmpeg was ended by signal " + std::to_string(WTERMSIG(status)) + " ("
            + ::strsignal(WTERMSIG(status)) + ")";
    // Read only after the wait, when ffmpeg has written its last message.
    const std::string line = LastLine(Errors);
    if (!line.empty())
        why += ": " + line;
    return why;
}

void TVideo::Fail(const std::string& why)
{
    if (Broken.empty())
        Broken = "the video \"" + Target + "\" was broken off after " + std::to_string(Added)
            + " frames: " + why;
    // Add calls this only while Finished is false, so Finish runs in full, finds Broken set and
    // throws it.
    Finish();
    throw TMediaError(Broken); // Finish throws first; here for the compiler
}

void TVideo::Add(const Render::TFrame& frame)
{
    if (Finished)
        throw TMediaError(Broken.empty() ? "the video \"" + Target + "\" is already finished"
                                         : Broken);
    // Raw video has no marks between frames, so one frame of another size would shift all the
    // frames after it.
    if (frame.FrameWidth() != Settings.Width || frame.FrameHeight() != Settings.Height)
        throw TMediaError("a frame of " + std::to_string(frame.FrameWidth()) + " x "
            + std::to_string(frame.FrameHeight()) + " pixels for the video \"" + Target
            + "\" of " + std::to_string(Settings.Width) + " x " + std::to_string(Settings.Height));
    RgbBytes(frame, Rgb);
    if (const int error = WriteToPipe(Input, Rgb.data(), Rgb.size())) {
        // An ffmpeg that has ended says why; a pipe that failed otherwise says so.
        std::string why = Wait();
        if (why.empty())
            why = "cannot hand ffmpeg a frame: " + Store::SystemErrorText(error);
        Fail(why);
    }
    ++Added;
}

void TVideo::Finish()
{
    if (Finished)
        return;
    // Set before anything can throw, so the destructor's call after a failed Finish returns at
    // once.
    Finished = true;
    // After a failed Add, Wait has already cleared Child, and the reason stands in Broken.
    std::string why = Child > 0 ? Wait() : std::string();
    if (!why.empty() && Broken.empty())
        Broken = "the video \"" + Target + "\" was broken off after " + std::to_string(Added)
            + " frames: " + why;
    const bool keep = Broken.empty() || Settings.KeepPartial;
    std::string placing;
    // ffmpeg has ended by now, so nothing is still being written. An error in placing the file is
    // held until Close has run, and a reason in Broken is reported ahead of it.
    if (File && keep) {
        try {
            File->Out.Commit(false);
        } catch (const Store::TOutputFileError& e) {
            placing = e.what();
        }
    }
    Close();
    if (!Broken.empty())
        throw TMediaError(Broken
            + (Settings.KeepPartial ? (placing.empty() ? "; what was written is kept" : "")
                                    : "; nothing is kept"));
    if (!placing.empty())
        throw TMediaError("cannot put the video in place: " + placing);
}

} // namespace Media
