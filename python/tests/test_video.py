"""aflitters.video records a run through the real ffmpeg, checked with ffprobe; bad input is
refused before anything starts and leaves nothing behind."""
import json
import os
import shutil
import signal
import subprocess
import sys
import threading
import time

import numpy as np
import pytest

import aflitters

FFMPEG, FFPROBE = shutil.which("ffmpeg"), shutil.which("ffprobe")
needs_ffmpeg = pytest.mark.skipif(not (FFMPEG and FFPROBE),
                                  reason="needs the ffmpeg and ffprobe programs on PATH")


def probe(path):
    """The video stream's codec, size and number of frames, as ffprobe counts them."""
    done = subprocess.run([FFPROBE, "-v", "error", "-count_frames", "-select_streams", "v:0",
                           "-show_entries", "stream=codec_name,width,height,nb_read_frames",
                           "-of", "json", str(path)], capture_output=True, check=True)
    stream, = json.loads(done.stdout)["streams"]
    return (stream["codec_name"], stream["width"], stream["height"],
            int(stream["nb_read_frames"]))


def frames(path, width, height):
    """Every frame decoded to 8-bit RGB by ffmpeg."""
    done = subprocess.run([FFMPEG, "-v", "error", "-i", str(path), "-f", "rawvideo",
                           "-pix_fmt", "rgb24", "-"], capture_output=True, check=True)
    return np.frombuffer(done.stdout, dtype=np.uint8).reshape(-1, height, width, 3)


@needs_ffmpeg
@pytest.mark.parametrize("name,arguments,expected", [
    ("run.mp4", dict(steps=30, every=10), ("h264", 640, 400, 4)),
    # The garden at one pixel per cell, each side made even: 304 x 192.
    ("run.mp4", dict(steps=2, size=None), ("h264", 304, 192, 3)),
    # A last stretch shorter than every gets no frame; 100 wide, 63 high made 62.
    ("run.webm", dict(steps=25, every=10, size=(100, None), colour="health"),
     ("vp9", 100, 62, 3)),
    ("RUN.MP4", dict(steps=3, size=(64, 40), region=(100, 50, 64, 40), frame_rate=5),
     ("h264", 64, 40, 4)),
])
def test_video_records_a_frame_every_every_steps(tmp_path, name, arguments, expected):
    path = tmp_path / name
    world = aflitters.video(7, path=path, **arguments)
    assert probe(path) == expected
    assert world.steps == arguments["steps"]
    assert sorted(p.name for p in tmp_path.iterdir()) == [name]


@needs_ffmpeg
def test_video_frames_show_the_world_at_their_steps(tmp_path):
    path = tmp_path / "run.mp4"
    end = aflitters.video(5, 40, path, every=40, size=(610, 386), food_gain=20)
    first, last = frames(path, 610, 386)
    start = aflitters.World(5, food_gain=20)
    # H.264 keeps colours only roughly: where the two steps' pictures differ, each frame is
    # near its own step's picture and far from the other's.
    mine, theirs = start.image(610, 386).astype(int), end.image(610, 386).astype(int)
    differ = (mine != theirs).any(axis=2)
    assert differ.sum() > 100
    for frame, own, other in ((first, mine, theirs), (last, theirs, mine)):
        near = np.abs(frame.astype(int) - own)[differ].mean()
        far = np.abs(frame.astype(int) - other)[differ].mean()
        assert near < 40 < far, (near, far)


@needs_ffmpeg
def test_video_goes_on_from_a_given_world(tmp_path):
    world = aflitters.World(3)
    world.step(10)
    assert aflitters.video(world, 4, tmp_path / "on.mp4", every=2) is world
    assert world.steps == 14
    assert probe(tmp_path / "on.mp4")[3] == 3
    with pytest.raises(TypeError, match=r"^video\(\) of a given World takes no parameters, "
                                        r"not food_gain$"):
        aflitters.video(world, 4, tmp_path / "x.mp4", food_gain=3)


@pytest.mark.parametrize("arguments,error,message", [
    (dict(path="{tmp}/run.avi"), ValueError, r"\.mp4.*\.webm|\.webm.*\.mp4"),
    (dict(path="{tmp}/no/such/run.mp4"), OSError, r"run\.mp4"),
    (dict(colour="helth"), ValueError, r"did you mean 'health'"),
    (dict(size=(0, 10)), ValueError, r"^width takes"),
    (dict(size="640x400"), TypeError, r"^size takes \(width, height\) in pixels"),
    (dict(region=(0, 0, 400, 10)), ValueError, r"reaches outside the garden of 305 x 193"),
    (dict(every=0), ValueError, r"^every takes"),
    (dict(steps=-1), ValueError, r"^steps takes"),
    (dict(frame_rate=0), ValueError, r"^frame_rate takes .*1 to 240"),
    (dict(fod_gain=3), TypeError, r"did you mean 'food_gain'"),
    (dict(flitters=[1, 2]), TypeError, r"sweep\(\) takes sequences"),
    # What needs no world is refused before the world is set up (this one cannot be).
    (dict(path="{tmp}/run.avi", width=2, height=2), ValueError, r"\.mp4"),
    (dict(colour="helth", width=2, height=2), ValueError, r"did you mean 'health'"),
    (dict(width=2, height=2), ValueError, r"garden"),
])
def test_video_refuses_bad_input_before_it_starts(tmp_path, arguments, error, message):
    given = dict(seed=1, steps=5, path=str(tmp_path / "run.mp4"))
    given.update({k: v.format(tmp=tmp_path) if k == "path" else v for k, v in arguments.items()})
    if "no/such" in given["path"] and not FFMPEG:
        pytest.skip("a missing folder is found when ffmpeg starts: needs the ffmpeg program")
    with pytest.raises(error, match=message):
        aflitters.video(**given)
    assert list(tmp_path.iterdir()) == []


def test_video_without_ffmpeg_says_so(tmp_path, monkeypatch):
    monkeypatch.setenv("PATH", str(tmp_path))
    with pytest.raises(RuntimeError, match="ffmpeg"):
        aflitters.video(1, 5, tmp_path / "run.mp4")
    assert list(tmp_path.iterdir()) == []


@needs_ffmpeg
def test_video_on_a_full_disk_leaves_nothing(tmp_path):
    # The file size limit stops ffmpeg's writing as a full disk would (SIGXFSZ ignored, so the
    # write fails with EFBIG as it fails with ENOSPC on a full disk).
    path = tmp_path / "run.mp4"
    script = ("import resource, signal, sys, aflitters\n"
              "signal.signal(signal.SIGXFSZ, signal.SIG_IGN)\n"
              "resource.setrlimit(resource.RLIMIT_FSIZE, (20000, 20000))\n"
              "try:\n"
              f"    aflitters.video(1, 400, {str(path)!r}, size=(610, 386))\n"
              "except OSError as e:\n"
              "    print(e)\n"
              "    sys.exit(3)\n")
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, check=False)
    assert done.returncode == 3, done.stderr.decode()
    assert b"run.mp4" in done.stdout
    assert list(tmp_path.iterdir()) == []


@needs_ffmpeg
def test_ctrl_c_leaves_the_frames_so_far_as_a_whole_video(tmp_path):
    path = tmp_path / "run.mp4"

    def interrupt():
        time.sleep(1.0)
        os.kill(os.getpid(), signal.SIGINT)

    helper = threading.Thread(target=interrupt)
    helper.start()
    with pytest.raises(KeyboardInterrupt):
        aflitters.video(1, 10**7, path, size=(64, 40))
    helper.join()
    codec, width, height, count = probe(path)
    assert (codec, width, height) == ("h264", 64, 40) and count >= 1
    assert sorted(p.name for p in tmp_path.iterdir()) == ["run.mp4"]
