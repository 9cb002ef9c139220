// THelpWindow: the program's own viewer for its manual, so help opens on every machine, with
// or without a browser. Links inside the manual (other places, other local pages) are followed
// here, with Back and Forward; links to the outside are handed to the desktop.
#pragma once

#include <QMainWindow>
#include <QUrl>

class QAction;
class QTextBrowser;

class THelpWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit THelpWindow(QWidget* parent = nullptr);

    // Shows url (a local file, with a place in it) and brings the window to the front.
    void Open(const QUrl& url);
    QUrl Source() const;

private:
    void LinkClicked(const QUrl& link);
    // Sizes the window to fit the available area of its screen (at most its usual size) and
    // moves it inside that area.
    void FitScreen();

    QTextBrowser* Browser = nullptr;
    QAction* Back = nullptr;
    QAction* Forward = nullptr;
};
