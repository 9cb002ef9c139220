// TRecordDialog: what Record... asks before the World View records itself to a video: the
// file (MP4 or WebM, by its suffix), a frame every how many steps, and the frame rate.
#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;
class QSpinBox;

struct TRecordChoice {
    QString Path;
    int Every = 1; // a frame every this many steps, from 1
    int FrameRate = 25; // frames a second of the video
    friend bool operator==(const TRecordChoice&, const TRecordChoice&) = default;
};

class TRecordDialog : public QDialog {
    Q_OBJECT

public:
    explicit TRecordDialog(QWidget* parent = nullptr);

    // Record is open only with a file name that ends in .mp4 or .webm.
    TRecordChoice Choice() const;
    void SetChoice(const TRecordChoice& choice);

private:
    QLineEdit* FileEdit = nullptr;
    QSpinBox* EverySpin = nullptr;
    QSpinBox* RateSpin = nullptr;
};
