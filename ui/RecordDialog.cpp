/*
 * Builds the form that asks for a recording's file, step interval and frame rate, and turns its
 * fields into a TRecordChoice and back. A change of the file name, whether typed, browsed for or
 * set by SetChoice, runs the same check, which closes the Record button on a name without a known
 * video format.
 */
#include "RecordDialog.h"

#include "Video.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <limits>

TRecordDialog::TRecordDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("RecordDialog"));
    setWindowTitle(QStringLiteral("Record"));
    auto* form = new QFormLayout(this);

    auto* fileRow = new QHBoxLayout;
    FileEdit = new QLineEdit(this);
    FileEdit->setObjectName(QStringLiteral("RecordFile"));
    FileEdit->setPlaceholderText(QStringLiteral("world.mp4"));
    fileRow->addWidget(FileEdit, 1);
    auto* browse = new QPushButton(QStringLiteral("&Browse..."), this);
    fileRow->addWidget(browse);
    form->addRow(QStringLiteral("&File (.mp4 or .webm):"), fileRow);

    EverySpin = new QSpinBox(this);
    EverySpin->setObjectName(QStringLiteral("RecordEvery"));
    EverySpin->setRange(1, std::numeric_limits<int>::max());
    EverySpin->setPrefix(QStringLiteral("every "));
    EverySpin->setSuffix(QStringLiteral(" steps"));
    form->addRow(QStringLiteral("A frame &each:"), EverySpin);

    RateSpin = new QSpinBox(this);
    RateSpin->setObjectName(QStringLiteral("RecordRate"));
    RateSpin->setRange(1, Media::MaxFrameRate);
    RateSpin->setSuffix(QStringLiteral(" frames a second"));
    form->addRow(QStringLiteral("Frame &rate:"), RateSpin);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&Record"));
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(FileEdit, &QLineEdit::textChanged, this, [this, buttons] {
        buttons->button(QDialogButtonBox::Ok)->setEnabled(
            Media::VideoFormatOf(FileEdit->text().toStdString()).has_value());
    });
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Record"),
            FileEdit->text(), QStringLiteral("MP4 video (*.mp4);;WebM video (*.webm)"));
        // A cancelled file dialog gives an empty path, which must not wipe the name already in the
        // field.
        if (!path.isEmpty())
            FileEdit->setText(path);
    });
    // The defaults are an empty path, every 1 step and 25 frames a second. Setting empty text on
    // an empty field emits no textChanged, so the check above does not run here and the next line
    // has to close the button itself.
    SetChoice({});
    buttons->button(QDialogButtonBox::Ok)->setEnabled(false);
}

TRecordChoice TRecordDialog::Choice() const
{
    return { FileEdit->text(), EverySpin->value(), RateSpin->value() };
}

void TRecordDialog::SetChoice(const TRecordChoice& choice)
{
    // A changed text reruns the button's check, and the spin boxes clamp what they are given: an
    // Every of 0 shows as 1.
    FileEdit->setText(choice.Path);
    EverySpin->setValue(choice.Every);
    RateSpin->setValue(choice.FrameRate);
}
