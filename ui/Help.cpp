/*
 * Finds the help file and opens it at its contents. The path and the viewer are statics shared by
 * the whole program: SetHelpFile has to come before ShowContents, which otherwise reports the file
 * as not found. ShowContents checks the file, then hands its URL to the viewer that was set, or to
 * the one help window if none was.
 */
#include "Help.h"

#include "HelpWindow.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>

namespace Help {

namespace {

    QString& HelpFilePath()
    {
        static QString path;
        return path;
    }

    TViewer& Viewer()
    {
        static TViewer viewer;
        return viewer;
    }

    // The help window, while its owner lives.
    QPointer<THelpWindow>& HelpWindow()
    {
        // QPointer turns null when the window is deleted, so the next call makes a new one instead
        // of using a dangling pointer.
        static QPointer<THelpWindow> window;
        return window;
    }

    bool ShowInHelpWindow(QWidget* owner, const QUrl& url)
    {
        QPointer<THelpWindow>& window = HelpWindow();
        if (!window) {
            // A window of its own over the main window, closed and freed with it.
            window = new THelpWindow(owner ? owner->window() : nullptr);
            window->setWindowFlag(Qt::Window);
        }
        window->Open(url);
        return true;
    }

    void Complain(QWidget* owner, const QString& text)
    {
        // Not modal to the application: the run goes on behind the message.
        auto* box = new QMessageBox(
            QMessageBox::Warning, QStringLiteral("Help"), text, QMessageBox::Ok, owner);
        box->setObjectName(QStringLiteral("HelpMessage"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    }

} // namespace

QString HelpFileFor(const QString& applicationDir)
{
    // cleanPath folds any .. in the joined path.
    return QDir::cleanPath(QDir(applicationDir)
                               .absoluteFilePath(QStringLiteral(AFLITTERS_HELP_RELATIVE_DIR "/")
                                   + QLatin1String(HelpFileName)));
}

void SetHelpFile(const QString& path)
{
    HelpFilePath() = path;
}

QString HelpFile()
{
    return HelpFilePath();
}

void SetViewer(TViewer viewer)
{
    Viewer() = std::move(viewer);
}

bool ShowContents(QWidget* owner)
{
    const QString path = HelpFile();
    // A folder or an unreadable file counts as not found too.
    if (path.isEmpty() || !QFileInfo(path).isFile() || !QFileInfo(path).isReadable()) {
        Complain(owner,
            QStringLiteral("The help file could not be found:\n%1")
                .arg(QDir::toNativeSeparators(path)));
        return false;
    }
    QUrl url = QUrl::fromLocalFile(path);
    url.setFragment(QLatin1String(ContentsAnchor));
    // An empty viewer means the help window, which always reports success; only a viewer that was
    // set can lead to the second message.
    const bool started = Viewer() ? Viewer()(url) : ShowInHelpWindow(owner, url);
    if (!started) {
        Complain(owner,
            QStringLiteral("No viewer could be started for the help file:\n%1")
                .arg(QDir::toNativeSeparators(path)));
        return false;
    }
    return true;
}

} // namespace Help
