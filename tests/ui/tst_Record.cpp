// Record of the World View: real ffmpeg recordings checked with ffprobe (frames and size),
// a frame for every step however fast the main window runs, the recording finished by Stop,
// by closing the window and by its end, the entry without ffmpeg on PATH, and the message
// when ffmpeg fails.
#include "Main.h"
#include "SmallWorld.h"
#include "Stepper.h"
#include "TimerTicks.h"
#include "WorldView.h"

#include "../ScratchDir.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <filesystem>
#include <fstream>

namespace {

// What ffprobe counts in a video's first stream: "width,height,frames", or why it could not.
QString Probe(const QString& path)
{
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"),
        { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_frames"),
            QStringLiteral("-select_streams"), QStringLiteral("v:0"),
            QStringLiteral("-show_entries"), QStringLiteral("stream=width,height,nb_read_frames"),
            QStringLiteral("-of"), QStringLiteral("csv=p=0"), path });
    if (!probe.waitForFinished(60000))
        return QStringLiteral("ffprobe did not finish");
    return QString::fromUtf8(probe.readAllStandardOutput()).trimmed()
        + QString::fromUtf8(probe.readAllStandardError()).trimmed();
}

QString Expected(const QSize& size, int frames)
{
    return QStringLiteral("%1,%2,%3").arg(size.width()).arg(size.height()).arg(frames);
}

// PATH for the length of a test, put back afterwards.
class TPath {
public:
    explicit TPath(const QByteArray& path) : Old(qgetenv("PATH")) { qputenv("PATH", path); }
    ~TPath() { qputenv("PATH", Old); }
    TPath(const TPath&) = delete;
    TPath& operator=(const TPath&) = delete;

private:
    QByteArray Old;
};

QMenu* FileMenu(TfrmWorldView& view)
{
    for (QAction* a : view.menuBar()->actions())
        if (a->menu() && a->text() == QStringLiteral("&File"))
            return a->menu();
    return nullptr;
}

// The main window with its timers' ticks held back (the test gives them), a new default world
// running at a speed, and its World View open.
struct TRunningWindow {
    TfrmMain frm;
    TTickGate steps { frm.StepTimer() };
    TTickGate frames { frm.FrameTimer() };

    explicit TRunningWindow(TfrmMain::TSpeed speed = TfrmMain::TSpeed::Normal,
        std::size_t threadedSlots = TfrmMain::DefaultThreadedSlots)
    {
        frm.show();
        frm.SetSeed(7);
        frm.SetThreadedSlots(threadedSlots);
        frm.SetSpeed(speed);
        frm.btnResetClick();
        frm.mniWorldViewClick();
    }
};

} // namespace

class TestRecord : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // Only the dialog's test runs without ffmpeg.
        if (qstrcmp(QTest::currentTestFunction(), "dialog") != 0
            && (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty()
                || QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty()))
            QSKIP("ffmpeg and ffprobe are needed to record and check videos (Debian's ffmpeg)");
        World = SmallWorld();
        View = std::make_unique<TfrmWorldView>();
        View->resize(700, 500);
        View->show();
        QVERIFY(QTest::qWaitForWindowExposed(View.get()));
        View->ShowWorld(World);
    }
    void cleanup() { View.reset(); }

    // Steps given to the window, some shown twice (a parameter changed between): the frames
    // are the first and then one every so many new steps.
    void framesOfSteps_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("every");
        QTest::addColumn<QString>("steps"); // s: a new step, p: the same step again
        QTest::addColumn<int>("frames");
        QTest::newRow("MP4, each step") << "run.mp4" << 1 << "sssss" << 6;
        QTest::newRow("WebM, each step") << "run.webm" << 1 << "sss" << 4;
        QTest::newRow("every 3 steps") << "run.mp4" << 3 << "sssssss" << 3;
        QTest::newRow("a step shown again adds none") << "run.mp4" << 1 << "spsppsp" << 4;
        QTest::newRow("every 2, shown again") << "run.mp4" << 2 << "spspsps" << 3;
    }
    void framesOfSteps()
    {
        QFETCH(QString, name);
        QFETCH(int, every);
        QFETCH(QString, steps);
        QFETCH(int, frames);
        const TScratchDir dir;
        const QString path = QString::fromStdString(dir / name.toStdString());
        int asked = 0;
        View->SetRecordChooser([&](QWidget*) {
            ++asked;
            return std::optional(TRecordChoice { path, every, 10 });
        });
        auto* entry = View->findChild<QAction*>(QStringLiteral("mniRecord"));
        auto* dot = View->findChild<QLabel*>(QStringLiteral("RecordingDot"));
        QVERIFY(entry && dot);
        QCOMPARE(entry->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_R));
        QCOMPARE(entry->text(), QStringLiteral("&Record..."));
        QVERIFY(dot->isHidden());
        QTest::keyClick(View.get(), Qt::Key_R, Qt::ControlModifier);
        QCOMPARE(asked, 1);
        QVERIFY(View->Recording());
        QCOMPARE(entry->text(), QStringLiteral("Stop &Recording"));
        QVERIFY(dot->isVisible());
        QVERIFY2(dot->text().startsWith(QStringLiteral("\u25cf")), qPrintable(dot->text()));
        // The drawing area's size in device pixels, made even.
        const QWidget* area = View->DrawingArea();
        const qreal ratio = area->devicePixelRatioF();
        const QSize size(qRound(area->width() * ratio) & ~1, qRound(area->height() * ratio) & ~1);
        QCOMPARE(View->RecordingSize(), size);
        for (const QChar c : steps) {
            if (c == u's') {
                ++World.Elapsed;
                ++World.StepCount;
                World.Population[0].X = (World.Population[0].X + 1) % World.FieldWidth;
            }
            View->ShowWorld(World);
        }
        QCOMPARE(View->RecordedFrames(), std::uint64_t(frames));
        // The same entry stops, and asks nothing.
        QTest::keyClick(View.get(), Qt::Key_R, Qt::ControlModifier);
        QCOMPARE(asked, 1);
        QVERIFY(!View->Recording());
        QVERIFY(dot->isHidden());
        QCOMPARE(entry->text(), QStringLiteral("&Record..."));
        QVERIFY(!View->findChild<QMessageBox*>());
        QCOMPARE(Probe(path), Expected(size, frames));
        QCOMPARE(dir.Names(), (std::set<std::string> { name.toStdString() }));
    }

    // Closing the window or deleting it (the program's end) finishes the video.
    void endsWithTheWindow_data()
    {
        QTest::addColumn<bool>("close");
        QTest::newRow("closed") << true;
        QTest::newRow("deleted") << false;
    }
    void endsWithTheWindow()
    {
        QFETCH(bool, close);
        const TScratchDir dir;
        const QString path = QString::fromStdString(dir / "end.mp4");
        QCOMPARE(View->StartRecording({ path, 1, 25 }), QString());
        const QSize size = View->RecordingSize();
        for (int i = 0; i < 2; ++i) {
            ++World.Elapsed;
            View->ShowWorld(World);
        }
        if (close) {
            QVERIFY(View->close());
            QVERIFY(!View->Recording());
        } else {
            View.reset();
        }
        QCOMPARE(Probe(path), Expected(size, 3));
    }

    // The main window at Fastest runs many steps a tick and shows few of them; a recording
    // still gets a frame of every one.
    void everyStepAtFastest()
    {
        View.reset();
        TRunningWindow w;
        TfrmMain& frm = w.frm;
        TfrmWorldView* view = frm.WorldView();
        QVERIFY(view);
        const TScratchDir dir;
        const QString path = QString::fromStdString(dir / "fast.mp4");
        QCOMPARE(view->StartRecording({ path, 1, 60 }), QString());
        const QSize size = view->RecordingSize();
        const std::uint64_t before = frm.Steps();
        frm.SetSpeed(TfrmMain::TSpeed::Fastest);
        QVERIFY(w.steps.Tick());
        QVERIFY(w.steps.Tick());
        QVERIFY(w.frames.Tick());
        frm.SetSpeed(TfrmMain::TSpeed::Faster);
        for (int i = 0; i < 3; ++i)
            QVERIFY(w.steps.Tick());
        const std::uint64_t stepped = frm.Steps() - before;
        QVERIFY(stepped >= 5);
        QCOMPARE(view->RecordedFrames(), stepped + 1);
        QCOMPARE(view->StopRecording(), QString());
        QCOMPARE(Probe(path), Expected(size, int(stepped + 1)));
    }

    // A world stepped on its own thread gets a frame of every step too: while recording, the
    // window asks the thread for no step before it has taken the last one, at Normal as at
    // Fastest (where the thread would otherwise step on by itself).
    void everyStepOnTheSteppingThread_data()
    {
        QTest::addColumn<int>("speed");
        QTest::newRow("Normal") << int(TfrmMain::TSpeed::Normal);
        QTest::newRow("Fastest") << int(TfrmMain::TSpeed::Fastest);
    }
    void everyStepOnTheSteppingThread()
    {
        QFETCH(int, speed);
        View.reset();
        // The default world's 50 slots go on the thread.
        TRunningWindow w(TfrmMain::TSpeed(speed), 10);
        TfrmMain& frm = w.frm;
        QVERIFY(frm.Stepper());
        TfrmWorldView* view = frm.WorldView();
        QVERIFY(view);
        const TScratchDir dir;
        const QString path = QString::fromStdString(dir / "thread.mp4");
        QCOMPARE(view->StartRecording({ path, 1, 25 }), QString());
        const QSize size = view->RecordingSize();
        const std::uint64_t before = frm.Steps();
        for (int i = 0; i < 4; ++i) {
            // Two ticks fall due before the window takes the finished step.
            QVERIFY(w.steps.Tick());
            frm.Stepper()->WaitIdle();
            QVERIFY(w.steps.Tick());
            frm.Stepper()->WaitIdle();
            QVERIFY(w.frames.Tick());
        }
        const std::uint64_t stepped = frm.Steps() - before;
        QCOMPARE(stepped, std::uint64_t(4));
        QCOMPARE(view->RecordedFrames(), stepped + 1);
        QCOMPARE(view->StopRecording(), QString());
        QCOMPARE(Probe(path), Expected(size, int(stepped + 1)));
    }

    // Without ffmpeg on PATH the entry says so and is disabled; it looks again as the menu
    // opens.
    void withoutFfmpeg()
    {
        const TScratchDir empty;
        auto* entry = View->findChild<QAction*>(QStringLiteral("mniRecord"));
        QMenu* file = FileMenu(*View);
        QVERIFY(entry && file);
        {
            const TPath path(QByteArray::fromStdString(empty / ""));
            emit file->aboutToShow();
            QVERIFY(!View->CanRecord());
            QVERIFY(!entry->isEnabled());
            QCOMPARE(entry->text(), QStringLiteral("&Record... (needs the ffmpeg program)"));
            const QString message
                = View->StartRecording({ QString::fromStdString(empty / "a.mp4"), 1, 25 });
            QVERIFY2(message.contains(QStringLiteral("needs the ffmpeg program")),
                qPrintable(message));
            QVERIFY(!View->Recording());
            // A window made now knows it from the start.
            const TfrmWorldView other;
            QVERIFY(!other.findChild<QAction*>(QStringLiteral("mniRecord"))->isEnabled());
        }
        emit file->aboutToShow();
        QVERIFY(entry->isEnabled());
        QCOMPARE(entry->text(), QStringLiteral("&Record..."));
        QVERIFY(empty.Names().empty());
    }

    // Files that cannot be recorded are refused before any frame.
    void refused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("why");
        QTest::newRow("missing folder") << "no/such/a.mp4" << "no/such";
        QTest::newRow("another suffix") << "a.avi" << ".mp4";
    }
    void refused()
    {
        QFETCH(QString, name);
        QFETCH(QString, why);
        const TScratchDir dir;
        const QString message
            = View->StartRecording({ QString::fromStdString(dir / name.toStdString()), 1, 25 });
        QVERIFY2(message.contains(why), qPrintable(message));
        QVERIFY(!View->Recording());
        QVERIFY(dir.Names().empty());
    }

    // An ffmpeg that fails stops the recording with its own last word in a message.
    void ffmpegFails()
    {
        const TScratchDir bin;
        const std::string fake = bin.Write("ffmpeg",
            "#!/bin/sh\necho \"Unknown encoder 'libx264'\" >&2\nexit 1\n");
        std::filesystem::permissions(fake, std::filesystem::perms::owner_all);
        const TPath path(QByteArray::fromStdString(bin / "") + ":/usr/bin:/bin");
        const TScratchDir dir;
        QCOMPARE(View->StartRecording({ QString::fromStdString(dir / "fail.mp4"), 1, 25 }),
            QString());
        for (int i = 0; i < 4 && View->Recording(); ++i) {
            ++World.Elapsed;
            View->ShowWorld(World);
        }
        // ffmpeg may still be taking the first frames in; stopping then hears its failure.
        if (View->Recording())
            View->findChild<QAction*>(QStringLiteral("mniRecord"))->trigger();
        QVERIFY(!View->Recording());
        QVERIFY(View->findChild<QLabel*>(QStringLiteral("RecordingDot"))->isHidden());
        auto* box = View->findChild<QMessageBox*>(QStringLiteral("WorldViewMessage"));
        QVERIFY(box);
        QVERIFY2(box->text().contains(QStringLiteral("Unknown encoder 'libx264'")),
            qPrintable(box->text()));
    }

    // The Record dialog opens Record only for a name that asks for MP4 or WebM, and gives
    // back what it was set to.
    void dialog_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("ok");
        QTest::newRow("mp4") << "/tmp/a.mp4" << true;
        QTest::newRow("WEBM in capitals") << "/tmp/a.WEBM" << true;
        QTest::newRow("avi") << "/tmp/a.avi" << false;
        QTest::newRow("no name") << "" << false;
        QTest::newRow("only the suffix") << ".mp4" << false;
    }
    void dialog()
    {
        QFETCH(QString, path);
        QFETCH(bool, ok);
        TRecordDialog dialog(View.get());
        const TRecordChoice choice { path, 4, 30 };
        dialog.SetChoice(choice);
        QCOMPARE(dialog.Choice(), choice);
        auto* buttons = dialog.findChild<QDialogButtonBox*>();
        QVERIFY(buttons);
        QCOMPARE(buttons->button(QDialogButtonBox::Ok)->isEnabled(), ok);
        QCOMPARE(buttons->button(QDialogButtonBox::Ok)->text(), QStringLiteral("&Record"));
    }

private:
    Flitters::TWorld World;
    std::unique_ptr<TfrmWorldView> View;
};

QTEST_MAIN(TestRecord)
#include "tst_Record.moc"
