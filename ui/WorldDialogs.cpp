/*
 * Asks for a world's path through a replaceable chooser, or through Qt's file dialogs while none
 * is set.
 */
#include "WorldDialogs.h"

#include <QFileDialog>

namespace WorldDialogs {

namespace {

    TChooser& Chooser()
    {
        // A function's static is built at its first use, so SetChooser does not depend on the
        // order in which globals are initialised.
        static TChooser chooser;
        return chooser;
    }

    const QString Filter = QStringLiteral("Saved worlds (*.json *.json.gz);;All files (*)");

} // namespace

void SetChooser(TChooser chooser)
{
    Chooser() = std::move(chooser);
}

QString Choose(QWidget* owner, TPurpose purpose)
{
    if (Chooser())
        return Chooser()(owner, purpose);
    if (purpose == TPurpose::Open)
        return QFileDialog::getOpenFileName(owner, QStringLiteral("Open World"), {}, Filter);
    return QFileDialog::getSaveFileName(
        owner, QStringLiteral("Save World"), QStringLiteral("world.json"), Filter);
}

} // namespace WorldDialogs
