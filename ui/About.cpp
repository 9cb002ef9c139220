/*
 * Builds the dialog from its form, fills in the version and centres it on the primary screen.
 */
#include "About.h"

#include "AutoSize.h"
#include "Version.h"
#include "ui_About.h"

#include <QGuiApplication>
#include <QScreen>

TAboutBox::TAboutBox(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint),
      ui(std::make_unique<Ui::TAboutBox>())
{
    ui->setupUi(this);
    ui->Version->setText(QStringLiteral("Version ") + QLatin1String(AFlitters::Version));
    OsLine::AutoSizeLabels(this);
    setObjectName(QStringLiteral("AboutBox"));
    setFixedSize(size());
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

// Defaulted here rather than in the header, because unique_ptr needs the complete form class to
// delete it.
TAboutBox::~TAboutBox() = default;
